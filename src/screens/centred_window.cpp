#include "screens/centred_window.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/pc_colours.h"

namespace qel::screens {

namespace {

// x to the power 2.4 for x in (0, 1], at compile time: x^2 times the square
// of x's fifth root, found by Newton's method from above.
constexpr double power_2_4(double x) {
    double root = 1.0;
    for (int i = 0; i < 100; ++i) {
        const double r4 = root * root * root * root;
        const double next = (4.0 * root + x / r4) / 5.0;
        if (next >= root) break;  // converged: from above it only falls
        root = next;
    }
    return x * x * root * root;
}

// A channel's share of light, 0 to 1, for each of its 256 values (the
// sRGB curve), worked out when the program is built.
constexpr std::array<double, 256> linear_channel = [] {
    std::array<double, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double c = static_cast<double>(i) / 255.0;
        table[i] = c <= 0.04045 ? c / 12.92 : power_2_4((c + 0.055) / 1.055);
    }
    return table;
}();

// The share of light a colour gives, 0 (black) to 1 (white), as the eye weighs its channels.
double luminance(const Rgb& colour) {
    return 0.2126 * linear_channel[colour.r] + 0.7152 * linear_channel[colour.g] + 0.0722 * linear_channel[colour.b];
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

int readable_colour(int char_color, bool colour_given, bool colour_refused, const terminal::TextState& saved) {
    if (!colour_given && (colour_refused || !saved.terminal_background)) return saved.normal_attribute & 0x0F;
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

CentredFit fit_centred_window(int width, int rows_down, int cursor_row, int columns, int rows) {
    CentredFit fit;
    fit.width = std::max(1, std::min(width, columns - 2));
    fit.left = std::max(1, (columns - fit.width) / 2);
    fit.right = fit.left + fit.width + 1;
    fit.row = std::clamp(rows_down == 0 ? cursor_row : rows_down, 1, std::max(1, rows));
    return fit;
}

CursorEndPlace centred_end_place(int start_row, int lowest_drawn_row, int rows) {
    if (start_row > lowest_drawn_row) return CursorEndPlace{};
    if (lowest_drawn_row >= rows) return {.start_place = false, .row = rows, .line_feed = true};
    return {.start_place = false, .row = lowest_drawn_row + 1, .line_feed = false};
}

CentredStart start_centred_console(const Settings& settings, const terminal::TextState& saved,
                                   textscreen::TextConsole& console, CentredHost& host) {
    const CentredFit fit =
        fit_centred_window(settings.width, settings.rows_down, saved.cursor_row, saved.screen_width, saved.screen_height);
    CentredStart start;
    start.width = static_cast<std::int16_t>(fit.width);
    start.row = static_cast<std::int16_t>(fit.row);
    console.set_text_window(fit.left, 1, fit.right, saved.screen_height);
    console.move_cursor(1, fit.row);
    start.colour = static_cast<std::int16_t>(readable_colour(settings.char_color, settings.char_color_given, settings.colour_refused, saved));
    console.set_text_color(settings.blink_on != 0 ? start.colour + 128 : start.colour);
    start.display = std::make_unique<CentredDisplay>(console, host, saved.screen_width, saved.screen_height,
                                                     saved.cursor_row, fit.width);
    return start;
}

CentredDisplay::CentredDisplay(textscreen::TextConsole& console, CentredHost& host, int screen_width,
                               int screen_height, int start_row, int width)
    : console_(console),
      host_(host),
      screen_width_(screen_width),
      screen_height_(screen_height),
      start_row_(start_row),
      width_(width) {
    tell_end_place();
}

void CentredDisplay::write_text(std::string_view text) {
    for (const char character : text) {
        if (character == '\0') return;  // the frame ends at its terminator
        console_.write_char(static_cast<std::uint8_t>(character));
    }
}

void CentredDisplay::follow(const TerminalNews& news) {
    if (news.size) follow_resize(*news.size);
    if (news.window_to_cursor_row && news.cursor_row) move_to_row(*news.cursor_row);
    if (!news.taken_back) return;
    console_.forget_terminal();
    if (news.cursor_row) {
        // The terminal keeps the cursor's place from the moment it was
        // taken back, where the shell had left it, under its own lines.
        start_row_ = *news.cursor_row;
        tell_end_place();
    }
}

void CentredDisplay::follow_resize(const textscreen::TerminalSize& size) {
    // Blanks over what the last frame showed, where the terminal still has
    // that row and those columns; the cursor stands in the window's left
    // column, as before every frame.
    console_.clip_to_terminal(size);
    for (int column = 0; column <= width_; ++column) console_.write_char(' ');
    console_.write_char('\r');
    const int row = std::min(console_.get_cursor_row(), size.rows);
    const int left = std::max(1, (size.columns - width_) / 2);
    const int right = left + width_ + 1;
    console_.replace_screen(right, size);
    console_.set_text_window(left, 1, right, size.rows);
    console_.move_cursor(1, row);
    screen_width_ = std::max(size.columns, right);
    screen_height_ = size.rows;
    // The rows drawn before are the terminal's to move now; the cursor is
    // left under the window as from the start.
    start_row_ = std::min(start_row_, size.rows);
    lowest_drawn_row_ = 0;
    tell_end_place();
}

void CentredDisplay::move_to_row(int row) {
    // What was drawn while the terminal was another job's was never shown:
    // the window starts afresh on the row the cursor is on now.
    const int left = std::max(1, (screen_width_ - width_) / 2);
    const int right = left + width_ + 1;
    console_.replace_screen(right, {.columns = screen_width_, .rows = screen_height_}, true);
    console_.set_text_window(left, 1, right, screen_height_);
    console_.move_cursor(1, std::clamp(row, 1, screen_height_));
    lowest_drawn_row_ = 0;
}

void CentredDisplay::drawn_on(int row) {
    if (row <= lowest_drawn_row_) return;
    lowest_drawn_row_ = row;
    tell_end_place();
}

void CentredDisplay::present(const marquee::Frame& frame) {
    follow(host_.look());
    // Each frame begins by showing what the last one drew.
    console_.present();
    switch (frame.kind) {
    case marquee::FrameKind::window:
        // The window is as tall as the screen: its rows are screen rows.
        drawn_on(console_.get_cursor_row());
        write_text(frame.text);
        write_text(" \r");
        break;
    case marquee::FrameKind::pacing:
        write_text("\r");
        break;
    case marquee::FrameKind::line_advance:
        drawn_on(console_.get_cursor_row());
        write_text(" \n");
        break;
    }
}

void CentredDisplay::line_advance() {
    if (console_.get_cursor_row() != screen_height_) {
        present(marquee::Frame::line_advance());
        return;
    }
    // The window's cells on the bottom row are blanked, and every row moves
    // up one: so do the rows drawn on and the row the cursor stood on.
    lowest_drawn_row_ = screen_height_;
    console_.copy_screen_block(1, 2, screen_width_, screen_height_, 1, 1);
    console_.delete_window_line();
    lowest_drawn_row_ -= 1;
    start_row_ = std::max(0, start_row_ - 1);
    tell_end_place();
}

}  // namespace qel::screens
