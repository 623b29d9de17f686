/*
 * Writes a terminfo entry into a fresh temporary directory and has tic compile it there; the
 * directory goes with the object, so environment() is of use only while the object lives.
 */
#include "support/crafted_terminfo.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qel::testing {

CraftedTerminfo::CraftedTerminfo(std::string_view capabilities) {
    char name_template[] = "/tmp/qel-terminfo-XXXXXX";
    // mkdtemp fills in the X's in place, so the name must be a writable array.
    if (::mkdtemp(name_template) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = name_template;
    const std::string source = directory_ + "/entry.src";
    // The unnamed stream closes at the end of this statement, so the source is written out before
    // tic reads it.
    std::ofstream(source) << name << "|a terminal of the tests' making,\n\t" << capabilities
                          << "\n\tuse=xterm-256color,\n";
    // tic warns of very long strings: they are what is tested.
    const std::string compile = "tic -x -o '" + directory_ + "' '" + source + "' 2>/dev/null";
    if (std::system(compile.c_str()) != 0) throw std::runtime_error("tic could not compile " + source);
}

CraftedTerminfo::~CraftedTerminfo() {
    std::error_code ignored;
    // With an error_code, a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(directory_, ignored);
}

std::vector<std::string> CraftedTerminfo::environment() const {
    return {"TERMINFO=" + directory_, std::string("TERM=") + name};
}

std::string repeated_to(std::string_view unit, std::size_t unit_bytes, std::size_t bytes) {
    std::string out;
    // Counts terminal bytes, not source characters: 3-byte units for 10 bytes give four copies, 12
    // bytes.
    for (std::size_t made = 0; made < bytes; made += unit_bytes) out += unit;
    return out;
}

}  // namespace qel::testing
