#pragma once

#include <array>
#include <cstdint>

namespace qel {

// A colour as a screen shows it.
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The 16 colours of the PC's colour monitor (CGA), by colour number: black,
// blue, green, cyan, red, magenta, brown, light grey, then the eight bright
// ones. The text screen's backgrounds are the first eight.
inline constexpr std::array<Rgb, 16> pc_colours = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// PC colour order (blue, green, cyan, red...) to ANSI order (red, green,
// yellow, blue...), for the eight base colours. The swap is its own inverse:
// it also takes an ANSI colour number to the PC's.
inline constexpr std::array<int, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace qel
