// The moving line on the graphics screen: cells, erasing, line advance and
// wrap-around, and the polls and waits each frame costs.

#include <gtest/gtest.h>

#include <string>

#include "graphics/stage.h"
#include "graphics_fakes.h"

namespace qel::testing {
namespace {

using graphics::Framebuffer;
using marquee::Frame;

struct Screen {
    // `paced_by_run`: the run paces the steps (--speed).
    explicit Screen(Settings s, bool paced_by_run = false)
        : settings(s), stage{settings, layer, console, [](std::string_view) {}, paced_by_run} {
        // Each Screen starts its graphics on construction, so tests can draw at once. An EXPECT is
        // used because the ASSERT macros return from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(std::holds_alternative<graphics::Fitted>(stage.start_graphics()));
    }

    // Rows 0 to 71 hold the banner when there is one; the tests look below.
    ::testing::AssertionResult row_shows(int row_y, int x_offset, std::string_view cells) {
        for (std::size_t j = 0; j < cells.size(); ++j) {
            const int x = x_offset + static_cast<int>(j) * 8;
            // The result is not const so that the cell and its x can be appended to the glyph's
            // own failure text. A space in cells demands a blank cell.
            auto r = glyph_at(fb, x, row_y, static_cast<unsigned char>(cells[j]), 3);
            if (!r) {
                return r << "cell " << j << " ('" << cells[j] << "') at x " << x;
            }
        }
        return ::testing::AssertionSuccess();
    }

    // The order of these members matters, since they are initialised as declared: the layer needs
    // fb and presenter, and the stage, last of all, needs settings, layer and console. The stage
    // is also destroyed first.
    Settings settings;
    FakePresenter presenter;
    Framebuffer fb;
    graphics::CgaCanvas layer{fb, presenter};
    FakeGraphicsConsole console;
    graphics::Stage stage;
};

Settings with(std::int16_t width, std::int16_t rows_down, std::uint16_t centre_on = 0) {
    // For a non-zero rows_down the tests below expect row_y = (rows_down - 1) * 12: 1 gives 0, 3
    // gives 24, 16 gives 180 and -1 gives -24. Zero starts under the banner, at 72.
    Settings s;
    s.width = width;
    s.rows_down = rows_down;
    s.centre_on = centre_on;
    return s;
}

TEST(GraphicsFrame, AWindowFrameDrawsItsCharactersAndTheBlankCellByCell) {
    const std::string text38 = "The quick brown fox jumps over a dog!!";  // 38 characters
    ASSERT_EQ(text38.size(), 38U);
    const struct {
        const char* what;
        Settings settings;
        std::string text;
        // The centred offsets are the middle position less one cell: for width 20, (320 - 160) / 2
        // - 8 = 72, and for width 1, (320 - 8) / 2 - 8 = 148.
        int row_y, x_offset;
    } cases[] = {
        {"width 38, not centred", with(78, 0), text38, 72, 0},
        {"width 20, centred", with(20, 0, 1), "Twenty characters ok", 72, 72},
        {"width 1, centred, row 1", with(1, 1, 1), "Z", 0, 148},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen(c.settings);
        screen.stage.draw_graphics_frame(Frame::window_of(c.text));
        EXPECT_TRUE(screen.row_shows(c.row_y, c.x_offset, c.text + " "));
        // Nothing outside the row's cells: the last blank cell ends one
        // pixel right of the last character cell.
        const Box ink = ink_box(screen.fb, c.row_y, c.row_y + 12);
        EXPECT_GE(ink.left, c.x_offset);
        EXPECT_LE(ink.right, c.x_offset + static_cast<int>(c.text.size()) * 8 - 1);
        EXPECT_LE(ink.bottom, c.row_y + 7);
    }
}

TEST(GraphicsFrame, TheBlankCellErasesWhatThePreviousFrameLeft) {
    Screen screen(with(10, 3));  // row_y 24
    screen.stage.draw_graphics_frame(Frame::window_of("HELLO WMWM"));
    // Each frame blanks just the one cell after its text, so clearing a line relies on the text
    // shrinking by one character at a time. This frame blanks cell 9 (x 72 to 79) and the next one
    // cell 8 (x 64 to 71), the two cells checked at the end.
    screen.stage.draw_graphics_frame(Frame::window_of("ELLO WMWM"));  // scrolling out: one shorter
    screen.stage.draw_graphics_frame(Frame::window_of("LLO WMWM"));
    EXPECT_TRUE(screen.row_shows(24, 0, "LLO WMWM  "));
    EXPECT_TRUE(pixels_match(screen.fb, 64, 24, 16, 13, [](int, int) { return 0; }))
        << "the old last characters have gone";
}

TEST(GraphicsFrame, BelEscAndDelAreDrawnAsGlyphs) {
    Screen screen(with(10, 2));
    screen.stage.draw_graphics_frame(Frame::window_of("a\a\x1b\x7f"));
    EXPECT_TRUE(screen.row_shows(12, 0, "a\a\x1b\x7f "));
    EXPECT_NE(ink_box(screen.fb, 12, 19).right, -1);
}

TEST(GraphicsFrame, LineAdvancesMoveDownARowAndWrapToAClearedScreenAfter192) {
    {
        SCOPED_TRACE("with the banner");
        Screen screen(with(10, 0));
        std::vector<int> rows;
        for (int line = 0; line < 13; ++line) {
            // The row is noted before the advance. Steps of 12 lead from 72 to 192 in eleven rows;
            // the next would be 204, where a character no longer fits, so the line goes to 0.
            // After the wrap the rows start at the very top, not below the banner.
            rows.push_back(screen.stage.state().row_y);
            screen.stage.draw_graphics_frame(Frame::window_of("ab"));
            screen.stage.draw_graphics_frame(Frame::line_advance());
        }
        EXPECT_EQ(rows, (std::vector<int>{72, 84, 96, 108, 120, 132, 144, 156, 168, 180, 192, 0, 12}));
    }
    {
        SCOPED_TRACE("from row 16");
        Screen screen(with(10, 16));
        screen.stage.draw_graphics_frame(Frame::window_of("16"));
        screen.stage.draw_graphics_frame(Frame::line_advance());
        EXPECT_EQ(screen.stage.state().row_y, 192);
        screen.stage.draw_graphics_frame(Frame::window_of("gy"));
        EXPECT_TRUE(screen.row_shows(180, 0, "16"));
        EXPECT_TRUE(screen.row_shows(192, 0, "gy ")) << "the last row is drawn in full, descenders too";
        EXPECT_EQ(ink_box(screen.fb).bottom, 199);

        // The start and the window frames have logged events of their own; emptying the log leaves
        // only what the line advance causes.
        screen.console.events.clear();
        screen.stage.draw_graphics_frame(Frame::line_advance());
        EXPECT_EQ(screen.stage.state().row_y, 0);
        EXPECT_GT(ink_box(screen.fb).left, ink_box(screen.fb).right) << "cleared";
        EXPECT_TRUE(screen.console.events.empty()) << "a line advance neither polls nor waits";
        screen.stage.draw_graphics_frame(Frame::window_of("18"));
        EXPECT_TRUE(screen.row_shows(0, 0, "18 "));
    }
}

TEST(GraphicsFrame, ARowAboveTheScreenDrawsNothingUntilItComesDown) {
    Screen screen(with(10, -1));  // row_y -24
    screen.stage.draw_graphics_frame(Frame::window_of("hidden"));
    // Each advance adds 12, taking the row from -24 to -12 and then to 0. Characters at -12 would
    // end on row -5, so the second "hidden" must not show either.
    screen.stage.draw_graphics_frame(Frame::line_advance());
    screen.stage.draw_graphics_frame(Frame::window_of("hidden"));
    EXPECT_GT(ink_box(screen.fb).left, ink_box(screen.fb).right) << ascii_crop(screen.fb, 0, 0, 60, 12);
    screen.stage.draw_graphics_frame(Frame::line_advance());
    screen.stage.draw_graphics_frame(Frame::window_of("seen"));
    EXPECT_TRUE(screen.row_shows(0, 0, "seen "));
}

TEST(GraphicsFrame, EachKindOfFrameCostsItsPollsAndWaits) {
    const struct {
        const char* what;
        std::int16_t delay;
        Frame frame;
        // The events are compared in order, so at delay 0 the poll must come before the wait. An
        // unpaced window frame waits delay + 1 ms, but never less than 0: 2 gives 3, -1 and -7
        // give 0. Pacing frames ignore the delay, as the one with delay 3 shows.
        std::vector<std::string> events;
        bool draws;
        bool paced_by_run = false;
    } cases[] = {
        {"delay 0: a poll, then 1 ms", 0, Frame::window_of("abc"), {"poll", "wait 1"}, true},
        {"delay 2: 3 ms, no poll", 2, Frame::window_of("abc"), {"wait 3"}, true},
        {"delay 500", 500, Frame::window_of("abc"), {"wait 501"}, true},
        {"delay -1: no poll, no pause", -1, Frame::window_of("abc"), {"wait 0"}, true},
        {"delay below -1 waits nothing either", -7, Frame::window_of("abc"), {"wait 0"}, true},
        {"a pacing frame is one poll", 3, Frame::pacing(), {"poll"}, false},
        {"an empty window frame counts as pacing", 0, Frame::window_of(""), {"poll"}, false},
        {"a line advance draws nothing and waits for nothing", 0, Frame::line_advance(), {}, false},
        // Paced by the run at a rate of its own: a window frame only looks at the window.
        {"paced by the run, delay 0", 0, Frame::window_of("abc"), {"poll"}, true, true},
        {"paced by the run, delay 80", 80, Frame::window_of("abc"), {"poll"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s = with(10, 1);
        s.delay_value = c.delay;
        // The delay has to be set before this line, because Screen keeps its own copy of the
        // settings.
        Screen screen(s, c.paced_by_run);
        screen.console.events.clear();
        // The version serves as a sign of drawing: it must differ after a frame that draws and
        // stay the same after one that does not. By how much it moves is left open.
        const std::uint64_t before = screen.fb.version();
        screen.stage.draw_graphics_frame(c.frame);
        EXPECT_EQ(screen.console.events, c.events);
        EXPECT_EQ(screen.fb.version() != before, c.draws);
    }
}

}  // namespace
}  // namespace qel::testing
