#pragma once

#include <cstdint>
#include <string_view>

namespace qel::marquee {

// What a terminal is sent to show the PC glyph of `code`. On a UTF-8
// terminal every code has its PC glyph (ESC shows as U+2190, DEL as U+2302);
// otherwise printable ASCII is shown as itself, code 0 as a blank and every
// other code as '?'. Never a control byte, so the text cannot command the terminal.
std::string_view pc_glyph(std::uint8_t code, bool utf8);

}  // namespace qel::marquee
