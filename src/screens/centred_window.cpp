#include "screens/centred_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/pc_colours.h"

namespace qel::screens {

namespace {

// The share of light a colour gives, 0 (black) to 1 (white), as the eye weighs its channels.
double luminance(const Rgb& colour) {
    const auto linear = [](std::uint8_t channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

// How far apart two colours stand for the eye: 1 (the same light) to 21
// (black and white).
double contrast(const Rgb& a, const Rgb& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Below this a colour is lost in the background: bright white, yellow or
// light cyan on a light theme (tmux's "white" is rgb c0c0c0, where bright
// white stands at about 1.8), dark grey on a mid-grey one, dark blue on
// black (1.6). Red and dark grey on black (about 2.7) are kept.
constexpr double least_contrast = 2.0;

}  // namespace

int readable_colour(int char_color, const terminal::TextState& saved) {
    // Text in the colour of the background it stands on would not be seen.
    const int background = (saved.current_attribute & 0x7F) >> 4;
    if (background == char_color) char_color = 15;
    // Nor would text whose colour the terminal's real background swallows:
    // the terminal's own foreground, which its theme makes readable on it,
    // takes its place (the attribute's normal foreground is drawn as such).
    if (saved.terminal_background && char_color >= 0 && char_color <= 15 &&
        contrast(pc_colours[static_cast<std::size_t>(char_color)], *saved.terminal_background) < least_contrast) {
        char_color = saved.normal_attribute & 0x0F;
    }
    return char_color;
}

CentredStart start_centred_console(const Settings& settings, const terminal::TextState& saved,
                                   textscreen::TextConsole& console) {
    // Signed 16-bit arithmetic: the half is rounded toward zero.
    const auto left = static_cast<std::int16_t>((saved.screen_width - settings.width) / 2);
    console.set_text_window(left, 1, left + settings.width + 1, saved.screen_height);
    CentredStart start;
    start.row = settings.rows_down != 0 ? settings.rows_down : static_cast<std::int16_t>(saved.cursor_row);
    console.move_cursor(1, start.row);
    start.colour = static_cast<std::int16_t>(readable_colour(settings.char_color, saved));
    console.set_text_color(settings.blink_on != 0 ? start.colour + 128 : start.colour);
    start.display = std::make_unique<CentredDisplay>(console, saved.screen_width, saved.screen_height);
    return start;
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
    console_.copy_screen_block(1, 2, screen_width_, screen_height_, 1, 1);
    console_.delete_window_line();
}

}  // namespace qel::screens
