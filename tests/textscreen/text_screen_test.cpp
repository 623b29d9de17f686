/*
 * Checks a character-cell screen model by running it through small operations and comparing the
 * outcome with letters worked out by hand. Most tests start from lettered_screen, apply an
 * operation, and read the result back through rows_of, so a cell touched by mistake shows up as a
 * wrong letter. Tables of cases drive the larger tests, and a fresh screen is built for each case
 * so that cursor, window and counters do not leak from one to the next. Columns and rows count
 * from 1. Cursor positions are relative to the text window, while cells, windows and block copies
 * use screen coordinates.
 */
#include "textscreen/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::textscreen {
namespace {

// A 6x3 screen whose cells all hold known letters, so every test can see
// which cells an operation touched.
//   ABCDEF
//   GHIJKL
//   MNOPQR
TextScreen lettered_screen(std::uint8_t attribute = 0x07) {
    // The attribute parameter sets only the colour the screen starts writing in; the letters
    // themselves get 0x07 regardless.
    TextScreen screen(6, 3, attribute, 0x07);
    char letter = 'A';
    for (int row = 1; row <= 3; ++row) {
        for (int column = 1; column <= 6; ++column) {
            // Filling runs along the rows, so the cell at column c, row r holds 'A' + (r - 1) * 6
            // + (c - 1): column 5, row 2 is 'A' + 10, a 'K'.
            screen.set_cell(column, row, Cell{static_cast<std::uint8_t>(letter++), 0x07, true});
        }
    }
    return screen;
}

// The screen's characters row by row; '.' for a cell that is not known.
std::vector<std::string> rows_of(const TextScreen& screen) {
    std::vector<std::string> rows;
    for (int row = 1; row <= screen.height(); ++row) {
        std::string text;
        for (int column = 1; column <= screen.width(); ++column) {
            const Cell& cell = screen.cell(column, row);
            // A known blank comes out as a space and an unknown cell as a dot, so expected rows
            // can tell the two apart.
            text += cell.known ? static_cast<char>(cell.character) : '.';
        }
        rows.push_back(text);
    }
    return rows;
}

// One run of write_char: the window and cursor to start from, the bytes to write, and the state
// expected afterwards. The rows cover the whole screen, including the columns outside the window.
struct WriteCase {
    const char* name;
    ScreenRect window;
    int column;  // start cursor, window-relative
    int row;
    // A std::string and not a C string, because one case has a NUL between two letters and has to
    // give its length explicitly.
    std::string bytes;
    std::vector<std::string> rows;
    // Window-relative like the start cursor: with inner_window, column 2 here is screen column 3.
    int end_column;
    int end_row;
    std::uint64_t bells;
    // Counts upward moves of the whole screen only. A scroll inside a narrower window leaves it at
    // 0.
    std::uint64_t screen_scrolls;
};

// Leaves screen columns 1 and 6 outside, so A, G, M and F, L, R must survive whatever is written
// through it. Window column n is screen column n + 1.
const ScreenRect inner_window{2, 1, 5, 3};
const ScreenRect whole_screen{1, 1, 6, 3};

// In the case that goes past the right edge, writing starts at window column 3, which is D. 'a'
// and 'b' replace D and E, the cursor wraps to the left column of row 2, and 'c' replaces H,
// leaving the cursor at 2,2. In the case below the bottom row, 'x' fills the last cell, so the
// window scrolls at once and carries 'x' up to row 2 before 'y' is written.
const WriteCase write_cases[] = {
    {"carriage return goes to the window's left column", inner_window, 2, 2, "ab\r",
     {"ABCDEF", "GHabKL", "MNOPQR"}, 1, 2, 0, 0},
    {"line feed goes to the next row's left column", inner_window, 3, 1, "\nx",
     {"ABCDEF", "GxIJKL", "MNOPQR"}, 2, 2, 0, 0},
    {"backspace stops at the window's left edge", inner_window, 2, 1, "\b\b\bx",
     {"AxCDEF", "GHIJKL", "MNOPQR"}, 2, 1, 0, 0},
    {"bell rings and takes no cell", inner_window, 1, 1, "a\ab",
     {"AabDEF", "GHIJKL", "MNOPQR"}, 3, 1, 1, 0},
    {"nul does nothing at all", inner_window, 1, 1, std::string("a\0b", 3),
     {"AabDEF", "GHIJKL", "MNOPQR"}, 3, 1, 0, 0},
    {"escape and delete are glyphs that advance", inner_window, 1, 1, "\x1b\x7f",
     {"A\x1b\x7f" "DEF", "GHIJKL", "MNOPQR"}, 3, 1, 0, 0},
    {"past the right edge the cursor wraps to the next row", inner_window, 3, 1, "abc",
     {"ABCabF", "GcIJKL", "MNOPQR"}, 2, 2, 0, 0},
    {"filling the last column wraps at once", inner_window, 4, 1, "a",
     {"ABCDaF", "GHIJKL", "MNOPQR"}, 1, 2, 0, 0},
    {"below the bottom row the window moves up inside its columns", inner_window, 4, 3, "xy",
     {"AHIJKF", "GNOPxL", "My   R"}, 2, 3, 0, 0},
    {"line feed on the bottom row of the whole screen moves the screen up", whole_screen, 2, 3, "\n",
     {"GHIJKL", "MNOPQR", "      "}, 1, 3, 0, 1},
};

TEST(TextScreenWriteChar, HandlesEachKindOfByte) {
    for (const WriteCase& test : write_cases) {
        SCOPED_TRACE(test.name);
        TextScreen screen = lettered_screen();
        // The window has to be set before the cursor: accepting a window sends the cursor to 1,1,
        // and move_cursor counts from the window's corner.
        screen.set_text_window(test.window.left, test.window.top, test.window.right, test.window.bottom);
        screen.move_cursor(test.column, test.row);
        for (const char byte : test.bytes) screen.write_char(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(rows_of(screen), test.rows);
        EXPECT_EQ(screen.cursor_column(), test.end_column);
        EXPECT_EQ(screen.cursor_row(), test.end_row);
        EXPECT_EQ(screen.bell_count(), test.bells);
        EXPECT_EQ(screen.screen_scroll_count(), test.screen_scrolls);
    }
}

TEST(TextScreenWriteChar, WritesInTheCurrentAttributeAndBlanksNewRowsInIt) {
    TextScreen screen = lettered_screen();
    screen.set_text_window(2, 1, 5, 3);
    screen.set_text_color(0x8E);
    screen.move_cursor(4, 3);
    // Window column 4 is screen column 5, the window's last cell. Writing it scrolls the window,
    // so this 'x' is looked up on row 2 below, and 'y' lands at the left of the new bottom row.
    screen.write_char('x');
    screen.write_char('y');
    EXPECT_EQ(screen.cell(5, 2), (Cell{'x', 0x8E, true}));
    EXPECT_EQ(screen.cell(2, 3), (Cell{'y', 0x8E, true}));
    EXPECT_EQ(screen.cell(3, 3), (Cell{' ', 0x8E, true}));
    EXPECT_EQ(screen.cell(6, 3), (Cell{'R', 0x07, true})) << "outside the window";
}

TEST(TextScreenWindow, AcceptsOnlyWindowsThatLieOnTheScreen) {
    struct Case {
        ScreenRect wanted;
        bool accepted;
    };
    // After a full-screen and a one-cell window, four cases overstep one screen edge by one, and
    // the last two have left past right and top past bottom.
    const Case cases[] = {
        {{1, 1, 6, 3}, true},  {{2, 2, 2, 2}, true},  {{0, 1, 6, 3}, false}, {{1, 0, 6, 3}, false},
        {{1, 1, 7, 3}, false}, {{1, 1, 6, 4}, false}, {{4, 1, 3, 3}, false}, {{1, 3, 6, 2}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.wanted.left << ',' << test.wanted.top << ','
                                          << test.wanted.right << ',' << test.wanted.bottom);
        TextScreen screen(6, 3, 0x07, 0x07);
        screen.set_text_window(3, 2, 5, 3);
        // A cursor away from 1,1 makes the two outcomes distinct: an accepted window homes it, a
        // refused one leaves both window and cursor as they were.
        screen.move_cursor(2, 2);
        screen.set_text_window(test.wanted.left, test.wanted.top, test.wanted.right, test.wanted.bottom);
        EXPECT_EQ(screen.window(), test.accepted ? test.wanted : (ScreenRect{3, 2, 5, 3}));
        EXPECT_EQ(screen.cursor_column(), test.accepted ? 1 : 2);
        EXPECT_EQ(screen.cursor_row(), test.accepted ? 1 : 2);
    }
}

TEST(TextScreenWindow, CursorMovesOnlyInsideTheWindowAndIsRelativeToIt) {
    TextScreen screen(6, 3, 0x07, 0x07);
    screen.set_text_window(2, 2, 5, 3);
    screen.move_cursor(4, 2);
    // The window's left column plus the cursor column less one: 2 + 4 - 1 = 5. The row works the
    // same way, 2 + 2 - 1 = 3.
    EXPECT_EQ(screen.cursor_screen_column(), 5);
    EXPECT_EQ(screen.cursor_screen_row(), 3);
    EXPECT_EQ(screen.get_cursor_row(), 2);
    // The window is 4 columns by 2 rows. A position outside it is ignored as a whole, not clamped:
    // 5,1 would otherwise end at 4,1, but the cursor stays at 4,2. The first element names
    // std::pair so that the braced ones after it can take its type.
    for (const auto& [column, row] : {std::pair{0, 1}, {5, 1}, {1, 0}, {1, 3}, {-2, 1}}) {
        screen.move_cursor(column, row);
        EXPECT_EQ(screen.cursor_column(), 4) << column << ',' << row;
        EXPECT_EQ(screen.cursor_row(), 2) << column << ',' << row;
    }
}

TEST(TextScreenWindow, ResetKeepsTheCursorsPlaceOnTheScreen) {
    TextScreen screen(6, 3, 0x07, 0x07);
    screen.set_text_window(3, 2, 5, 3);
    screen.set_text_color(0x0E);
    screen.move_cursor(2, 2);
    // Window position 2,2 in a window starting at 3,2 is screen position 4,3. The cursor stays on
    // that cell, so its relative numbers change, and the colour goes back to 0x07.
    screen.reset_window();
    EXPECT_EQ(screen.window(), (ScreenRect{1, 1, 6, 3}));
    EXPECT_EQ(screen.cursor_column(), 4);
    EXPECT_EQ(screen.cursor_row(), 3);
    EXPECT_EQ(screen.attribute(), 0x07);
}

TEST(TextScreenColor, KeepsTheBackgroundAndTakesForegroundAndBlink) {
    struct Case {
        int color;
        std::uint8_t attribute;
    };
    // The result is the old attribute's 0x70 bits joined with the colour's 0x8F bits. For -3 the
    // low byte is 0xFD, which gives 0x8D, and with background 0x10 that makes 0x9D. A colour
    // without bit 0x80 turns blinking off, as 4 does: 0x14.
    const Case cases[] = {{4, 0x14}, {0xFF, 0x9F}, {0x70, 0x10}, {-3, 0x9D}, {125, 0x1D}, {14 + 128, 0x9E}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.color);
        TextScreen screen(6, 3, 0x9E, 0x07);  // yellow on blue, blinking
        screen.set_text_color(test.color);
        EXPECT_EQ(screen.attribute(), test.attribute);
    }
}

TEST(TextScreenCopy, CopiesOverlappingBlocksAsThroughAScratchCopy) {
    struct Case {
        const char* name;
        // The source corners are inclusive; to_left and to_top give the target's top-left corner.
        int left, top, right, bottom, to_left, to_top;
        std::vector<std::string> rows;
        std::uint64_t screen_scrolls;
    };
    // The overlapping cases depend on copy order. Copying ABCD two columns right cell by cell from
    // the left would read cells already overwritten and give ABABAB instead of ABABCD. A block
    // that does not fit is dropped entirely, not clipped. A copy blanks nothing, so moving the
    // whole screen up leaves MNOPQR on the bottom row too, yet it still counts as a screen scroll.
    const Case cases[] = {
        {"down and right over itself", 1, 1, 4, 2, 2, 2, {"ABCDEF", "GABCDL", "MGHIJR"}, 0},
        {"up and left over itself", 2, 2, 6, 3, 1, 1, {"HIJKLF", "NOPQRL", "MNOPQR"}, 0},
        {"the whole screen up one row", 1, 2, 6, 3, 1, 1, {"GHIJKL", "MNOPQR", "MNOPQR"}, 1},
        {"right along its own rows", 1, 1, 4, 2, 3, 1, {"ABABCD", "GHGHIJ", "MNOPQR"}, 0},
        {"left along its own row", 3, 3, 6, 3, 1, 3, {"ABCDEF", "GHIJKL", "OPQRQR"}, 0},
        {"down one row onto itself", 1, 1, 6, 2, 1, 2, {"ABCDEF", "ABCDEF", "GHIJKL"}, 0},
        {"a single cell", 6, 3, 6, 3, 1, 1, {"RBCDEF", "GHIJKL", "MNOPQR"}, 0},
        {"nothing when the target runs off the right", 1, 1, 3, 1, 5, 1, {"ABCDEF", "GHIJKL", "MNOPQR"}, 0},
        {"nothing when the target runs off the bottom", 1, 1, 2, 2, 1, 3, {"ABCDEF", "GHIJKL", "MNOPQR"}, 0},
        {"nothing when the source is wider than the screen", 1, 2, 80, 3, 1, 1, {"ABCDEF", "GHIJKL", "MNOPQR"}, 0},
        {"nothing for a block with its corners swapped", 3, 1, 2, 1, 1, 2, {"ABCDEF", "GHIJKL", "MNOPQR"}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TextScreen screen = lettered_screen();
        screen.copy_screen_block(test.left, test.top, test.right, test.bottom, test.to_left, test.to_top);
        EXPECT_EQ(rows_of(screen), test.rows);
        EXPECT_EQ(screen.screen_scroll_count(), test.screen_scrolls);
    }
}

TEST(TextScreenCopy, UnknownCellsTravelWithTheBlock) {
    TextScreen screen(4, 2, 0x07, 0x07);
    // The only known cell. Its three neighbours must arrive on row 1 still unknown, not as blanks,
    // which rows_of would show as spaces.
    screen.set_cell(1, 2, Cell{'x', 0x07, true});
    screen.copy_screen_block(1, 2, 4, 2, 1, 1);
    EXPECT_EQ(rows_of(screen), (std::vector<std::string>{"x...", "x..."}));
}

TEST(TextScreenDeleteLine, PullsTheWindowRowsBelowTheCursorUp) {
    struct Case {
        const char* name;
        int cursor_row;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"from the top row", 1, {"AHIJKF", "GNOPQL", "M    R"}},
        {"from the middle row", 2, {"ABCDEF", "GNOPQL", "M    R"}},
        {"on the bottom row only that row is blanked", 3, {"ABCDEF", "GHIJKL", "M    R"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TextScreen screen = lettered_screen();
        screen.set_text_window(2, 1, 5, 3);
        screen.set_text_color(0x0E);
        // The cursor's column plays no part: the whole width of the window moves, though the
        // cursor stands at window column 3.
        screen.move_cursor(3, test.cursor_row);
        screen.delete_window_line();
        EXPECT_EQ(rows_of(screen), test.rows);
        // The window's bottom row is blanked in the current colour wherever the deletion starts.
        EXPECT_EQ(screen.cell(3, 3), (Cell{' ', 0x0E, true}));
        EXPECT_EQ(screen.cursor_row(), test.cursor_row);
        // Even from the top row this is no screen scroll, because columns 1 and 6 stay put.
        EXPECT_EQ(screen.screen_scroll_count(), 0u);
    }
}

// Every operation, from the lettered screen: the rows whose cells it changes
// must carry a newer change stamp than before (a renderer looks at no other
// row), and an operation that changes no cell moves no stamp.
struct ChangeCase {
    const char* name;
    void (*operation)(TextScreen&);
    // In ascending order, since the test gathers stamped rows from the top down and compares the
    // lists directly.
    std::vector<int> stamped_rows;
};

const ChangeCase change_cases[] = {
    {"a glyph", [](TextScreen& s) { s.move_cursor(3, 2); s.write_char('x'); }, {2}},
    {"a glyph that wraps", [](TextScreen& s) { s.move_cursor(6, 1); s.write_char('x'); s.write_char('y'); }, {1, 2}},
    {"a line feed on the bottom row moves every row up",
     [](TextScreen& s) { s.move_cursor(1, 3); s.write_char('\n'); }, {1, 2, 3}},
    {"a line feed inside a window moves only its rows",
     [](TextScreen& s) { s.set_text_window(2, 2, 5, 3); s.move_cursor(1, 2); s.write_char('\n'); }, {2, 3}},
    {"a block copy stamps the rows it lands on", [](TextScreen& s) { s.copy_screen_block(1, 1, 3, 1, 4, 3); }, {3}},
    {"an overlapping block copy", [](TextScreen& s) { s.copy_screen_block(1, 2, 6, 3, 1, 1); }, {1, 2}},
    {"a line deletion stamps the rows below the cursor",
     [](TextScreen& s) { s.move_cursor(1, 2); s.delete_window_line(); }, {2, 3}},
    {"a cell put in directly", [](TextScreen& s) { s.set_cell(4, 3, Cell{'z', 0x1E, true}); }, {3}},
    {"cursor moves, colours, windows and control bytes change no cell",
     [](TextScreen& s) {
         s.move_cursor(2, 2);
         s.set_text_color(0x0E);
         for (const char c : {'\r', '\b', '\a', '\0'}) s.write_char(static_cast<std::uint8_t>(c));
         s.set_text_window(2, 1, 4, 3);
         s.reset_window();
         s.copy_screen_block(1, 1, 6, 3, 2, 1);  // does not fit: nothing happens
     },
     {}},
};

TEST(TextScreenChanges, StampsEveryRowAnOperationChanges) {
    for (const ChangeCase& c : change_cases) {
        SCOPED_TRACE(c.name);
        TextScreen screen = lettered_screen();
        // Taken after the letters are in, because set_cell stamps rows too. Only what the
        // operation does then counts as newer.
        const std::uint64_t before = screen.change_count();
        const std::vector<std::string> rows_before = rows_of(screen);
        c.operation(screen);
        const std::vector<std::string> rows_after = rows_of(screen);
        std::vector<int> stamped;
        for (int row = 1; row <= screen.height(); ++row) {
            const bool is_stamped = screen.row_change(row) > before;
            if (is_stamped) stamped.push_back(row);
            EXPECT_LE(screen.row_change(row), screen.change_count());
            // Compares characters only, so a change of colour alone would not be noticed here; the
            // comparison with stamped_rows below does not depend on the text.
            if (rows_before[static_cast<std::size_t>(row - 1)] != rows_after[static_cast<std::size_t>(row - 1)]) {
                EXPECT_TRUE(is_stamped) << "row " << row << " changed without a stamp";
            }
        }
        // Catches both directions: a changed row left without a stamp, and a stamp on a row that
        // was not touched, such as source row 3 of the overlapping copy.
        EXPECT_EQ(stamped, c.stamped_rows);
        EXPECT_EQ(screen.change_count() == before, c.stamped_rows.empty());
    }
}

TEST(TextScreenSize, FollowsTheTerminalBeyond255Cells) {
    const TextScreen big(300, 400, 0x07, 0x07);
    EXPECT_EQ(big.width(), 300);
    EXPECT_EQ(big.height(), 400);
    // Reads the far corner, where both coordinates exceed 255. A new screen's cells are unknown
    // until something is written.
    EXPECT_FALSE(big.cell(300, 400).known);
    // Sizes out of range are brought to the nearest limit: one past max_side becomes max_side, and
    // a height of 0 becomes 1.
    const TextScreen clamped(TextScreen::max_side + 1, 0, 0x07, 0x07);
    EXPECT_EQ(clamped.width(), TextScreen::max_side);
    EXPECT_EQ(clamped.height(), 1);
}

}  // namespace
}  // namespace qel::textscreen
