#pragma once

#include <array>
#include <cstdint>

namespace qel::graphics {

// The built-in 8x8 font: eight rows per glyph, the leftmost pixel in the
// high bit. Every printable ASCII character has a glyph, as do BEL (a bell),
// ESC (an arrow pointing left) and DEL (a house), the three control codes
// the marquee lets through, and the PC's upper half from 0x80 to 0xFE: its
// accented letters, signs, box drawing, shades and blocks, Greek and
// mathematics. Any other code shows as an empty box.
using Glyph = std::array<std::uint8_t, 8>;

const Glyph& glyph_of(unsigned char code);

inline bool glyph_pixel(const Glyph& glyph, int column, int row) {
    return ((glyph[static_cast<std::size_t>(row)] >> (7 - column)) & 1) != 0;
}

}  // namespace qel::graphics
