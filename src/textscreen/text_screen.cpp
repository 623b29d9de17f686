/*
 * Keeps a text screen in memory while characters, cursor moves and block copies come in. A shown
 * character goes from write_char into the cell under the cursor, whose window-relative place is
 * first turned into a screen position; a step below the window's bottom row pulls the window's
 * rows up. Code that alters cells also stamps the rows it touches through changed(), because a
 * renderer finds its work by those stamps. Windows and cursor places that do not fit are dropped
 * whole, which keeps the cursor inside the window.
 */
#include "textscreen/text_screen.h"

#include <algorithm>

namespace qel::textscreen {

namespace {
constexpr std::uint8_t carriage_return = '\r';
constexpr std::uint8_t line_feed = '\n';
constexpr std::uint8_t backspace = '\b';
constexpr std::uint8_t bell = '\a';
constexpr std::uint8_t nul = 0;
}  // namespace

// Both vectors are sized from the clamped members, which works because width_ and height_ are
// declared before them; a request for 0 x 0 gives one cell.
TextScreen::TextScreen(int width, int height, std::uint8_t attribute, std::uint8_t normal_attribute)
    : width_(std::clamp(width, 1, max_side)),
      height_(std::clamp(height, 1, max_side)),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)),
      row_changes_(static_cast<std::size_t>(height_)),
      window_{1, 1, width_, height_},
      attribute_(attribute),
      normal_attribute_(normal_attribute) {}

bool TextScreen::on_screen(const ScreenRect& rect) const {
    return 1 <= rect.left && rect.left <= rect.right && rect.right <= width_ && 1 <= rect.top &&
           rect.top <= rect.bottom && rect.bottom <= height_;
}

void TextScreen::set_text_window(int left, int top, int right, int bottom) {
    const ScreenRect wanted{left, top, right, bottom};
    if (!on_screen(wanted)) return;
    window_ = wanted;
    cursor_column_ = 1;
    cursor_row_ = 1;
}

void TextScreen::move_cursor(int column, int row) {
    if (column < 1 || column > window_.width() || row < 1 || row > window_.height()) return;
    cursor_column_ = column;
    cursor_row_ = row;
}

void TextScreen::set_text_color(int color) {
    // Bits 4-6 stay and the others come from color: 0x1F with color 0x8C gives 0x10 | 0x8C = 0x9C.
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (color & 0x8F));
}

void TextScreen::blank_row(int row, int left, int right) {
    for (int column = left; column <= right; ++column) {
        cells_[index(column, row)] = Cell{' ', attribute_, true};
    }
    changed(row);
}

// Goes downwards so that each row is read before it is overwritten. With from_row at the window's
// bottom the loop does nothing and that row is just blanked.
void TextScreen::pull_window_rows_up(int from_row) {
    for (int row = from_row; row < window_.bottom; ++row) {
        std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(window_.left, row + 1)), window_.width(),
                    cells_.begin() + static_cast<std::ptrdiff_t>(index(window_.left, row)));
        changed(row);
    }
    blank_row(window_.bottom, window_.left, window_.right);
}

void TextScreen::write_char(std::uint8_t character) {
    switch (character) {
    case carriage_return:
        cursor_column_ = 1;
        return;
    case backspace:
        // Moves without erasing, and stops at column 1 instead of going back to the row above.
        cursor_column_ = std::max(1, cursor_column_ - 1);
        return;
    case bell:
        ++bells_;
        return;
    case nul:
        return;
    case line_feed:
        cursor_column_ = 1;
        break;
    default:
        cells_[index(cursor_screen_column(), cursor_screen_row())] = Cell{character, attribute_, true};
        changed(cursor_screen_row());
        // The wrap is immediate: in an 80-column window, writing column 80 puts the cursor in
        // column 1 of the next row, so a character in the bottom right corner already scrolls.
        if (++cursor_column_ <= window_.width()) return;
        cursor_column_ = 1;
        break;
    }
    // Down one row; below the window's bottom the window moves up instead.
    if (++cursor_row_ <= window_.height()) return;
    cursor_row_ = window_.height();
    // A smaller window's scroll is not counted, since the screen around it stays where it is.
    if (window_ == ScreenRect{1, 1, width_, height_}) ++screen_scrolls_;
    pull_window_rows_up(window_.top);
}

void TextScreen::copy_screen_block(int left, int top, int right, int bottom, int to_left, int to_top) {
    const ScreenRect from{left, top, right, bottom};
    const ScreenRect to{to_left, to_top, to_left + right - left, to_top + bottom - top};
    if (!on_screen(from) || !on_screen(to)) return;
    if (from == ScreenRect{1, 2, width_, height_} && to.left == 1 && to.top == 1) ++screen_scrolls_;
    // Row by row in the order that reads each source row before anything
    // lands on it: downwards when the block moves up, upwards when it moves
    // down; within a row, copy and copy_backward handle the overlap.
    const auto copy_row = [&](int row) {
        const auto source = cells_.begin() + static_cast<std::ptrdiff_t>(index(from.left, row));
        const int to_row = to.top + row - from.top;
        const auto target = cells_.begin() + static_cast<std::ptrdiff_t>(index(to.left, to_row));
        // The direction matters when both blocks share a row: moving columns 1-5 to 3-7 must write
        // column 7 first, or column 3 would be overwritten before it is read.
        if (target <= source) {
            std::copy(source, source + from.width(), target);
        } else {
            std::copy_backward(source, source + from.width(), target + from.width());
        }
        changed(to_row);
    };
    if (to.top <= from.top) {
        for (int row = from.top; row <= from.bottom; ++row) copy_row(row);
    } else {
        for (int row = from.bottom; row >= from.top; --row) copy_row(row);
    }
}

void TextScreen::delete_window_line() { pull_window_rows_up(cursor_screen_row()); }

void TextScreen::reset_window() {
    // The cursor keeps its place on the screen.
    cursor_column_ = cursor_screen_column();
    cursor_row_ = cursor_screen_row();
    window_ = ScreenRect{1, 1, width_, height_};
    attribute_ = normal_attribute_;
}

}  // namespace qel::textscreen
