#pragma once

#include <optional>
#include <string>

namespace qel {

// What the long options (--name=VALUE) ask for: behaviour the classic
// options never had. Filled by the command line next to the settings and
// only read afterwards; with no long option every field keeps its default,
// and a default asks for nothing new.
struct LongOptions {
    // --text: the text, shown as a file with these contents would be; the
    // command line then names no input.
    std::optional<std::string> text;
    // --charset: the character set the text is read in ("locale": the
    // locale's); its characters are shown as the PC's. Without it every
    // byte is taken as it is.
    std::optional<std::string> charset;

    bool operator==(const LongOptions&) const = default;
};

}  // namespace qel
