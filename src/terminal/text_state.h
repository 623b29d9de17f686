#pragma once

#include <cstdint>
#include <optional>

#include "common/pc_colours.h"

namespace qel::terminal {

// The text console as found at start. Positions are 1-based; the cursor is
// relative to the text window. Sizes and places are as large as the
// terminal reports them. An attribute has the foreground in bits 0-3, the
// background in bits 4-6 and blink in bit 7.
struct TextState {
    std::uint16_t win_left = 1;
    std::uint16_t win_top = 1;
    std::uint16_t win_right = 80;
    std::uint16_t win_bottom = 25;
    std::uint8_t current_attribute = 0x07;
    std::uint8_t normal_attribute = 0x07;
    std::uint16_t screen_height = 25;
    std::uint16_t screen_width = 80;
    std::uint16_t cursor_column = 1;
    std::uint16_t cursor_row = 1;
    // The terminal's own background colour, as it reported it; empty when
    // it did not say. The attributes' background is the PC colour nearest to it.
    std::optional<Rgb> terminal_background;
};

}  // namespace qel::terminal
