#include "textscreen/screen_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "textscreen/text_screen.h"

namespace qel::textscreen {
namespace {

// A renderer with a terminal whose cursor stands at `column`, `row`.
struct Rendered {
    // The screen's current attribute is the normal one unless `attribute` is given.
    explicit Rendered(int width = 80, int height = 25, RenderStyle style = {}, int column = 1, int row = 1,
                      std::optional<std::uint8_t> attribute = std::nullopt)
        : screen(width, height, attribute.value_or(style.normal_attribute), style.normal_attribute),
          renderer(screen, style, column, row) {
        screen.move_cursor(column, row);
    }
    std::string render() {
        std::string out;
        renderer.render(screen, out);
        return out;
    }
    void write(std::string_view text) {
        for (const char c : text) screen.write_char(static_cast<std::uint8_t>(c));
    }

    TextScreen screen;
    ScreenRenderer renderer;
};

TEST(ScreenRenderer, SendsNothingWhenTheTerminalShowsTheScreenAlready) {
    Rendered r;
    EXPECT_EQ(r.render(), "") << "nothing written, the cursor where it was";
    r.screen.move_cursor(20, 7);
    r.write("hello");
    EXPECT_NE(r.render(), "");
    EXPECT_EQ(r.render(), "");
    r.screen.move_cursor(20, 7);
    r.write("hello");  // the same text over itself
    r.screen.write_char('\r');
    EXPECT_EQ(r.render(), "\r") << "only the cursor moved";
}

// A screen wider than the terminal (the smallest window on a terminal of one
// or two columns): what lies past the terminal's edge is never sent, so the
// terminal never wraps, and the cursor waits at the edge.
TEST(ScreenRenderer, DrawsNothingPastTheTerminalsEdge) {
    for (const int columns : {1, 2}) {
        SCOPED_TRACE(columns);
        Rendered r(4, 2, RenderStyle{.utf8 = true, .start_background = 0, .normal_attribute = 0x07,
                                     .terminal_columns = columns},
                   1, 1);
        r.write("abc\r");
        const std::string sent = r.render();
        EXPECT_EQ(sent, columns == 1 ? "\x1b[0ma\x1b[1H" : "\x1b[0mab\x1b[1H");
    }
}

TEST(ScreenRenderer, OneChangedCellCostsTheCellItsMoveAndItsColour) {
    Rendered r;
    r.screen.move_cursor(20, 7);
    r.screen.set_text_color(0x0E);
    r.screen.write_char('Z');
    EXPECT_EQ(r.render(), "\x1b[7;20H\x1b[0;93mZ");
    r.screen.move_cursor(30, 7);
    r.screen.write_char('Y');
    EXPECT_EQ(r.render(), "\x1b[9CY") << "same row and colour: a relative move";
    r.screen.move_cursor(31, 7);
    r.screen.write_char('X');
    EXPECT_EQ(r.render(), "X") << "the cursor already stands there";
}

TEST(ScreenRenderer, AFrameOnItsRowCostsItsChangedCellsAndOneMove) {
    Rendered r;
    r.screen.set_text_window(20, 1, 61, 25);
    r.screen.move_cursor(1, 12);
    EXPECT_EQ(r.render(), "\x1b[12;20H");
    struct Step {
        std::string_view frame;
        std::string sent;
    };
    // Unchanged cells before a change are written again when that is shorter
    // than a move; the cursor then goes back to the window's left column.
    const Step steps[] = {
        {"    a \r", "\x1b[0m    a \x1b[6D"},
        {"   ab \r", "   ab\x1b[5D"},
        {"  abc \r", "  abc\x1b[5D"},
        {"abc   \r", "abc  \x1b[5D"},
        {"\r", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frame);
        r.write(step.frame);
        EXPECT_EQ(r.render(), step.sent);
    }
}

TEST(ScreenRenderer, MapsPcAttributesToSgr) {
    struct Case {
        std::uint8_t attribute;
        const char* sgr;
    };
    const Case on_dark[] = {
        {0x01, "\x1b[0;34m"},    {0x02, "\x1b[0;32m"},    {0x03, "\x1b[0;36m"},   {0x04, "\x1b[0;31m"},
        {0x05, "\x1b[0;35m"},    {0x06, "\x1b[0;33m"},    {0x08, "\x1b[0;90m"},   {0x09, "\x1b[0;94m"},
        {0x0C, "\x1b[0;91m"},    {0x0E, "\x1b[0;93m"},    {0x0F, "\x1b[0;97m"},   {0x00, "\x1b[0;30m"},
        {0x17, "\x1b[0;44m"},    {0x4E, "\x1b[0;93;41m"}, {0x70, "\x1b[0;30;47m"}, {0x8E, "\x1b[0;5;93m"},
        {0x07, "\x1b[0m"},
    };
    const Case on_light[] = {{0x70, "\x1b[0m"}, {0x7E, "\x1b[0;93m"}, {0x0E, "\x1b[0;93;40m"}, {0xF0, "\x1b[0;5m"}};
    const auto check = [](RenderStyle style, const Case& test) {
        SCOPED_TRACE(::testing::Message() << "attribute " << int{test.attribute});
        Rendered r(80, 25, style, 1, 1, test.attribute);
        r.screen.write_char('x');
        EXPECT_EQ(r.render(), std::string(test.sgr) + "x");
    };
    for (const Case& test : on_dark) check(RenderStyle{true, 0, 0x07}, test);
    for (const Case& test : on_light) check(RenderStyle{true, 7, 0x70}, test);
}

TEST(ScreenRenderer, ShowsPcGlyphsAndNeverRawControlBytes) {
    struct Case {
        std::uint8_t code;
        bool utf8;
        const char* shown;
    };
    const Case cases[] = {{0x1B, true, "\u2190"}, {0x7F, true, "\u2302"}, {0x1B, false, "?"},
                          {0x7F, false, "?"},     {0xB0, true, "\u2591"}, {'A', false, "A"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << int{test.code} << (test.utf8 ? " utf-8" : " ascii"));
        Rendered r(80, 25, RenderStyle{test.utf8, 0, 0x07}, 1, 1);
        r.screen.write_char(test.code);
        EXPECT_EQ(r.render(), std::string("\x1b[0m") + test.shown);
    }
}

TEST(ScreenRenderer, RingsTheBellWithoutTakingACell) {
    Rendered r;
    r.write("a\ab");
    EXPECT_EQ(r.render(), "\a\x1b[0mab");
    EXPECT_EQ(r.render(), "") << "a bell rings once";
}

TEST(ScreenRenderer, ScrollsTheTerminalWhenTheWholeScreenMovesUp) {
    Rendered r(10, 3, {}, 1, 3);
    r.write("abc");
    EXPECT_EQ(r.render(), "\x1b[0mabc");
    r.screen.copy_screen_block(1, 2, 10, 3, 1, 1);
    r.screen.delete_window_line();
    // To the bottom row's first column, one line feed, and the cursor back:
    // "abc" now shows on row 2 without being sent again.
    EXPECT_EQ(r.render(), "\r\n\x1b[4G");
    EXPECT_EQ(r.render(), "");
}

TEST(ScreenRenderer, RedrawsTheBottomRowOutsideTheWindowAfterAScroll) {
    // The screen moves up, but the model's bottom row keeps its characters
    // outside the window: they must show on both rows.
    Rendered r(6, 2, {}, 1, 2);
    r.write("xy");
    r.screen.set_text_window(3, 1, 6, 2);
    r.screen.move_cursor(1, 2);
    r.render();
    r.screen.copy_screen_block(1, 2, 6, 2, 1, 1);
    r.screen.delete_window_line();
    EXPECT_EQ(r.render(), "\r\nxy") << "the scroll, then row 2's outside cells again";
}

TEST(ScreenRenderer, ResetsColoursBeforeScrollingSoTheNewRowTakesTheTerminalsBackground) {
    Rendered r(4, 2, {}, 1, 2, 0x1E);
    r.write("ab");
    r.render();
    r.screen.copy_screen_block(1, 2, 4, 2, 1, 1);
    const std::string sent = r.render();
    EXPECT_TRUE(sent.starts_with("\x1b[0m\r\n")) << sent;
}

TEST(ScreenRenderer, RedrawsOtherBlockCopiesFromTheModelButLeavesUnknownCellsAlone) {
    Rendered r(10, 3, {}, 1, 1);
    r.write("abc");
    r.render();
    r.screen.copy_screen_block(1, 1, 3, 1, 5, 2);
    EXPECT_EQ(r.render(), "\x1b[2;5Habc\x1b[1;4H");
    r.screen.copy_screen_block(6, 3, 9, 3, 1, 1);  // four unknown cells over "abc"
    EXPECT_EQ(r.render(), "");
}

TEST(ScreenRenderer, DrawsEveryRowChangedSinceItLastLooked) {
    // Cells known before the renderer starts are drawn by its first render.
    TextScreen screen(10, 25, 0x07, 0x07);
    screen.set_cell(2, 20, Cell{'p', 0x07, true});
    ScreenRenderer renderer(screen, {}, 1, 1);
    std::string out;
    renderer.render(screen, out);
    EXPECT_EQ(out, "\x1b[20;2H\x1b[0mp\x1b[1H");
    // Changes in several rows between two renders all arrive, and only they.
    screen.move_cursor(5, 3);
    screen.write_char('a');
    screen.move_cursor(1, 24);
    screen.write_char('b');
    screen.copy_screen_block(5, 3, 5, 3, 9, 12);
    screen.move_cursor(1, 1);
    out.clear();
    renderer.render(screen, out);
    EXPECT_EQ(out, "\x1b[3;5Ha\x1b[12;9Ha\x1b[24Hb\x1b[1H");
    out.clear();
    renderer.render(screen, out);
    EXPECT_EQ(out, "");
}

TEST(ScreenRenderer, AfterAScrollComparesRowsTheScreenDidNotChange) {
    // A block copy one row up scrolls the terminal; the model's bottom row
    // keeps its text, which the terminal's scroll has blanked.
    Rendered r(4, 2, {}, 1, 2);
    r.write("ab");
    r.render();
    r.screen.copy_screen_block(1, 2, 4, 2, 1, 1);
    EXPECT_EQ(r.render(), "\r\nab");
}

TEST(ScreenRenderer, DrawsTheCellsRightAfterARunItPassesOver) {
    // Columns 1-16 and 17-32 stay as the terminal shows them; the changes
    // come right after each run.
    Rendered r(40, 2, {}, 1, 1);
    r.screen.move_cursor(17, 1);
    r.write("a");
    EXPECT_EQ(r.render(), "\x1b[17G\x1b[0ma");
    r.screen.move_cursor(33, 1);
    r.write("bc");
    EXPECT_EQ(r.render(), "\x1b[33Gbc");
}

TEST(ScreenRenderer, RedrawsACellOnlyWhenItLooksDifferent) {
    struct Case {
        const char* name;
        Cell before;
        Cell after;
        bool redrawn;
    };
    const Case cases[] = {
        {"a blank becomes a NUL", {' ', 0x07, true}, {0, 0x07, true}, false},
        {"a blank becomes a NUL in another foreground", {' ', 0x07, true}, {0, 0x0E, true}, false},
        {"a blank takes another background", {' ', 0x07, true}, {' ', 0x17, true}, true},
        {"a letter takes another foreground", {'a', 0x07, true}, {'a', 0x0E, true}, true},
        {"a letter becomes another letter", {'a', 0x07, true}, {'b', 0x07, true}, true},
        {"a letter stays, blinking as before", {'a', 0x87, true}, {'a', 0x87, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rendered r(10, 1, {}, 1, 1);
        r.screen.set_cell(5, 1, c.before);
        r.render();
        r.screen.set_cell(5, 1, c.after);
        EXPECT_EQ(r.render().empty(), !c.redrawn);
    }
}

TEST(ScreenRenderer, MovesAbsolutelyAfterTheLastColumn) {
    Rendered r(5, 2, {}, 4, 1);
    r.write("ab");  // 'b' in the last column; the model's cursor wraps to row 2
    EXPECT_EQ(r.render(), "\x1b[0mab\x1b[2H");
}

TEST(ScreenRenderer, WritesThroughShortUnchangedGapsInsteadOfMoving) {
    Rendered r;
    r.write("abcdef");
    r.render();
    r.screen.move_cursor(1, 1);
    r.write("xbcdez");
    r.screen.write_char('\r');
    EXPECT_EQ(r.render(), "\rxbcdez\r");
}

}  // namespace
}  // namespace qel::textscreen
