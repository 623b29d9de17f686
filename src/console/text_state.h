#pragma once

#include <cstdint>

namespace qel::console {

// The text console as found at start. Positions are 1-based; the cursor is
// relative to the text window. An attribute has the foreground in bits 0-3,
// the background in bits 4-6 and blink in bit 7.
struct TextState {
    std::uint8_t win_left = 1;
    std::uint8_t win_top = 1;
    std::uint8_t win_right = 80;
    std::uint8_t win_bottom = 25;
    std::uint8_t current_attribute = 0x07;
    std::uint8_t normal_attribute = 0x07;
    std::uint8_t video_mode = 3;
    std::uint8_t screen_height = 25;
    std::uint8_t screen_width = 80;
    std::uint8_t cursor_column = 1;
    std::uint8_t cursor_row = 1;
};

}  // namespace qel::console
