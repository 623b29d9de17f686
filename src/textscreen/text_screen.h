#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qel::textscreen {

// One character cell of the text screen: a character byte and its attribute
// (foreground bits 0-3, background bits 4-6, blink bit 7). A cell that qel
// has not written is not known: it shows whatever the terminal showed before
// the program started, and it keeps that content when it moves.
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
    bool known = false;

    friend bool operator==(const Cell&, const Cell&) = default;
};

// A 1-based rectangle of screen positions, corners included.
struct ScreenRect {
    int left = 1;
    int top = 1;
    int right = 1;
    int bottom = 1;

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The PC text screen: cells, a text window, a cursor relative to that window,
// and the current and normal attributes. Pure: it only records what the
// screen holds; a renderer mirrors it onto a terminal. Besides the cells it
// counts two things a renderer must act on rather than redraw: bells, and
// moves of the whole screen up by one row (a terminal can scroll those, and
// then what it showed before qel started moves up too). It also counts the
// changes made to its cells and stamps each row with the count at its last
// change, so a renderer need only look at the rows changed since it last
// looked.
class TextScreen {
public:
    // Far beyond any real terminal; it only bounds what a bogus size report
    // could make the model cost.
    static constexpr int max_side = 4096;

    // A screen of `width` x `height` cells, clamped to 1..max_side, every cell
    // unknown; the window is the whole screen and the cursor at its top-left.
    TextScreen(int width, int height, std::uint8_t attribute, std::uint8_t normal_attribute);

    int width() const { return width_; }
    int height() const { return height_; }
    const ScreenRect& window() const { return window_; }
    std::uint8_t attribute() const { return attribute_; }
    std::uint8_t normal_attribute() const { return normal_attribute_; }
    // Cursor, window-relative and 1-based.
    int cursor_column() const { return cursor_column_; }
    int cursor_row() const { return cursor_row_; }
    // Cursor on the screen, 1-based.
    int cursor_screen_column() const { return window_.left + cursor_column_ - 1; }
    int cursor_screen_row() const { return window_.top + cursor_row_ - 1; }

    // Screen positions, 1-based; the caller keeps them on the screen.
    const Cell& cell(int column, int row) const { return cells_[index(column, row)]; }
    // The cells of one row, left to right.
    std::span<const Cell> row_cells(int row) const {
        return std::span<const Cell>(cells_).subspan(index(1, row), static_cast<std::size_t>(width_));
    }
    // Puts known content into a cell directly, as a test or a start-up would.
    void set_cell(int column, int row, Cell cell) {
        cells_[index(column, row)] = cell;
        changed(row);
    }

    std::uint64_t bell_count() const { return bells_; }
    std::uint64_t screen_scroll_count() const { return screen_scrolls_; }
    // How many changes the cells have had, and the count at the last change
    // of `row` (0: never changed). A row whose stamp is above the count seen
    // at some moment has changed since.
    std::uint64_t change_count() const { return changes_; }
    std::uint64_t row_change(int row) const { return row_changes_[static_cast<std::size_t>(row - 1)]; }

    // Ignored unless 1 <= left <= right <= width and 1 <= top <= bottom <= height;
    // when set, the cursor goes to the window's top-left cell.
    void set_text_window(int left, int top, int right, int bottom);
    // Window-relative; a place outside the window is ignored.
    void move_cursor(int column, int row);
    // The background of the current attribute stays; `color` brings the
    // foreground and the blink bit.
    void set_text_color(int color);
    // CR, LF, BS, BEL and NUL act; every other byte is shown and advances.
    void write_char(std::uint8_t character);
    int get_cursor_row() const { return cursor_row_; }
    // Copies the block (left, top)-(right, bottom) so that its top-left lands
    // at (to_left, to_top); overlapping blocks are copied as if through a
    // scratch copy. Nothing happens unless both blocks lie on the screen.
    void copy_screen_block(int left, int top, int right, int bottom, int to_left, int to_top);
    // The window rows below the cursor's move up one; the window's bottom row
    // becomes blanks in the current attribute.
    void delete_window_line();
    // The window becomes the whole screen and the attribute the normal one.
    void reset_window();

private:
    std::size_t index(int column, int row) const {
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(column - 1);
    }
    bool on_screen(const ScreenRect& rect) const;
    // Moves the window's rows below `from_row` (screen row) up one and blanks
    // the window's bottom row.
    void pull_window_rows_up(int from_row);
    void blank_row(int row, int left, int right);
    void changed(int row) { row_changes_[static_cast<std::size_t>(row - 1)] = ++changes_; }

    int width_ = 80;
    int height_ = 25;
    std::vector<Cell> cells_;
    std::vector<std::uint64_t> row_changes_;
    ScreenRect window_{};
    int cursor_column_ = 1;
    int cursor_row_ = 1;
    std::uint8_t attribute_ = 0x07;
    std::uint8_t normal_attribute_ = 0x07;
    std::uint64_t bells_ = 0;
    std::uint64_t screen_scrolls_ = 0;
    std::uint64_t changes_ = 0;
};

}  // namespace qel::textscreen
