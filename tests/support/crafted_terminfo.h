#pragma once

// A terminal entry of the test's own making, compiled by the terminal
// database's own compiler (tic) into a directory of its own: a program run
// with its environment() reads it as its terminal's entry.

#include <string>
#include <string_view>
#include <vector>

namespace qel::testing {

class CraftedTerminfo {
public:
    // `capabilities` in terminfo source form ("sgr0=\\E[m, cnorm=\\E[?25h,"),
    // on top of xterm-256color's.
    explicit CraftedTerminfo(std::string_view capabilities);
    ~CraftedTerminfo();
    CraftedTerminfo(const CraftedTerminfo&) = delete;
    CraftedTerminfo& operator=(const CraftedTerminfo&) = delete;

    // TERMINFO and TERM, as NAME=value.
    std::vector<std::string> environment() const;
    const std::string& directory() const { return directory_; }
    static constexpr const char* name = "qel-crafted";

private:
    std::string directory_;
};

// `unit` (terminfo source, e.g. "\\E[m", which is `unit_bytes` bytes on the
// terminal) repeated until the string is at least `bytes` long.
std::string repeated_to(std::string_view unit, std::size_t unit_bytes, std::size_t bytes);

}  // namespace qel::testing
