/*
 * Centres a text window on the screen and writes the marquee's frames into it, one character at a
 * time. The start function fits the row and colour in the settings to the screen, then hands back
 * a display bound to the same console, which must outlive it. From then on each frame goes through
 * `present`, except a line advance on the bottom row, which scrolls the screen instead.
 */
#include "console/centred_window.h"

#include <cstdint>

namespace qel::console {

std::unique_ptr<marquee::Display> start_centred_console(Settings& settings, const TextState& saved,
                                                        TextConsole& console) {
    // Signed 16-bit arithmetic: the half is rounded toward zero.
    const auto left = static_cast<std::int16_t>((saved.screen_width - settings.width) / 2);
    // On 80 columns a width of 40 gives left 20 and right 61.
    console.set_text_window(left, 1, left + settings.width + 1, saved.screen_height);
    if (settings.rows_down == 0) settings.rows_down = saved.cursor_row;
    // The window starts at row 1, so a screen row serves unchanged as a window row.
    console.move_cursor(1, settings.rows_down);
    // Text in the colour of the background it stands on would not be seen.
    const int background = (saved.current_attribute & 0x7F) >> 4;
    // The background is 0 to 7, so 15 always differs from it.
    if (background == settings.char_color) settings.char_color = 15;
    console.set_text_color(settings.blink_on != 0 ? settings.char_color + 128 : settings.char_color);
    return std::make_unique<CentredDisplay>(console, saved.screen_width, saved.screen_height);
}

void CentredDisplay::write_text(std::string_view text) {
    for (const char character : text) {
        if (character == '\0') return;  // the frame ends at its terminator
        console_.write_char(static_cast<std::uint8_t>(character));
    }
}

void CentredDisplay::present(const marquee::Frame& frame) {
    console_.key_pending();
    switch (frame.kind) {
    case marquee::FrameKind::window:
        write_text(frame.text);
        // The blank overwrites the cell after the text; the return lets the next frame overwrite
        // this one.
        write_text(" \r");
        break;
    case marquee::FrameKind::pacing:
        write_text("\r");
        break;
    case marquee::FrameKind::line_advance:
        write_text(" \n");
        break;
    }
}

void CentredDisplay::line_advance() {
    if (console_.get_cursor_row() != screen_height_) {
        present(marquee::Frame::line_advance());
        return;
    }
    // Moves rows 2 and below up by one across the full screen width, not just the window.
    console_.copy_screen_block(1, 2, screen_width_, screen_height_, 1, 1);
    console_.delete_window_line();
}

}  // namespace qel::console
