#pragma once

// The frame stream of one continuous pass, built from its definition rather
// than by moving a window: an independent model to compare whole runs with.

#include <string>
#include <string_view>

namespace qel::testing {

// The stream a continuous pass without repeat makes of `text` (bytes as the
// text stream delivers them, at least `width` - 1 of them): the text cleaned
// and after `width` blanks, each byte's frame the `width` characters ending
// with it; then the last `width` - 1 leave one by one with a growing pause
// (none are left at width 1). Bytes from 0x80 up are blanks, but for
// `pc_codes` decoded from a character set, whose 0x80 to 0xFE are letters.
inline std::string continuous_pass_by_definition(std::string_view text, std::size_t width, std::size_t delay,
                                                 bool pc_codes = false) {
    std::string line(width, ' ');
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool high_blank = pc_codes ? b == 0xFF : b >= 0x80;
        line += (b < 0x20 && b != 0x07 && b != 0x1B) || high_blank ? ' ' : c;
    }
    const auto frame = [&](std::string_view shown, std::size_t pause) {
        return std::string(delay, '\r') + std::string(shown) + " \r" + std::string(pause, '\r');
    };
    std::string out;
    for (std::size_t j = 1; j <= text.size(); ++j) {
        out += frame(std::string_view(line).substr(j, width), 0);
    }
    const std::string_view rest = std::string_view(line).substr(text.size() + 1);
    for (std::size_t i = 0; i < width && width > 1; ++i) {
        out += frame(i < rest.size() ? rest.substr(i) : "", i);
    }
    return out;
}

}  // namespace qel::testing
