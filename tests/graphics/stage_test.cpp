// The graphics stage: fitting the settings, the failures, the banner, the
// placement of the marquee row and the closing wait.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "graphics/stage.h"
#include "graphics_fakes.h"

namespace qel::testing {
namespace {

using graphics::Framebuffer;

// The canvas with images too large for one on demand.
class FailingCanvas final : public graphics::CgaCanvas {
public:
    using CgaCanvas::CgaCanvas;
    // Answers for the stage's size request. With the flag set, the size is 0xFFFF whatever the
    // corners, which the stage must treat as an image it cannot allocate: start() then gives -5.
    // With the flag clear the real canvas answers, so the other tests get true sizes.
    std::uint16_t image_size(int l, int t, int r, int b) const override {
        return huge_images ? std::uint16_t{0xFFFF} : CgaCanvas::image_size(l, t, r, b);
    }
    bool huge_images = false;
};

// A stage wired to fakes, with everything it touches open to inspection. The member order matters:
// the canvas is built from `fb` and `presenter`, and the stage from the settings, canvas and
// console, so each must be declared after what it uses. The message callback captures `this`, so a
// StageRun must stay where it was built; a copy's stage would still write to the first object's
// `out`.
struct StageRun {
    explicit StageRun(Settings s = {}) : settings(s) {}

    // Runs start_graphics; the status when the screen cannot be used.
    std::optional<int> start() {
        auto started = stage.start_graphics();
        // The result holds either a failure or the fitted values. `fitted` is assigned on success
        // alone, so after a failed start it still has its defaults and says nothing about the run.
        if (const auto* failure = std::get_if<graphics::StartFailure>(&started)) {
            return failure->status;
        }
        fitted = std::get<graphics::Fitted>(started);
        return std::nullopt;
    }

    Settings settings;
    graphics::Fitted fitted;
    FakePresenter presenter;
    Framebuffer fb;
    FailingCanvas layer{fb, presenter};
    FakeGraphicsConsole console;
    std::string out;
    graphics::Stage stage{settings, layer, console, [this](std::string_view m) { out += m; }};
};

TEST(GraphicsStage, FailuresPrintTheirMessageAndEndWithTheirStatus) {
    {
        StageRun run;
        run.presenter.has_backend = false;
        // start() returns an optional, so a run that wrongly succeeds compares nullopt with 6 and
        // fails here as well.
        EXPECT_EQ(run.start(), 6);
        EXPECT_EQ(run.out, "\nqel: No CGA\n");
        EXPECT_FALSE(run.presenter.is_open());
    }
    // A window that does not open says why.
    const struct {
        graphics::OpenFailure failure;
        const char* out;
    } open_failures[] = {
        {graphics::OpenFailure::no_display, "\nqel:graphics error: Graphics hardware not detected\n"},
        {graphics::OpenFailure::unknown_driver, "\nqel:graphics error: Device driver file not found (nonsense)\n"},
        {graphics::OpenFailure::no_memory, "\nqel:graphics error: Not enough memory to load driver\n"},
    };
    // The backend is named "nonsense" in each case, yet the name may appear in the unknown-driver
    // message alone; the full text comparison catches it leaking into the others.
    for (const auto& c : open_failures) {
        StageRun run;
        run.presenter.opens = false;
        run.presenter.failure = c.failure;
        run.presenter.backend = "nonsense";
        EXPECT_EQ(run.start(), 7) << c.out;
        EXPECT_EQ(run.out, c.out);
    }
    {
        // Our own memory running out while the window opens: no screen is
        // up to keep the message on, so there is no wait.
        StageRun run;
        // The fake throws before it marks itself open. The stage has to catch std::bad_alloc and
        // turn it into a status, or the exception would leave start() and fail the test.
        run.presenter.out_of_memory = true;
        EXPECT_EQ(run.start(), -5);
        EXPECT_EQ(run.out, "\nqel:Memory allocation error\n");
        EXPECT_TRUE(run.console.events.empty());
        EXPECT_FALSE(run.presenter.is_open());
    }
    // -3 is the first refused value going down: -1 and -2 have meanings of their own, checked in
    // the colour table further on.
    for (std::int16_t color : {-3, -4, -100}) {
        StageRun run;
        // Changing the settings after the stage is built still takes effect, because they are read
        // when graphics starts.
        run.settings.char_color = color;
        EXPECT_EQ(run.start(), 7) << color;
        EXPECT_EQ(run.out, "\nqel:graphics error: Invalid graphics mode for selected driver\n");
        EXPECT_FALSE(run.presenter.is_open());
    }
    {
        StageRun run;
        // Unlike the case above, the window is already open when memory runs out, so the message
        // can be kept on screen and the window has to be closed again.
        run.layer.huge_images = true;
        EXPECT_EQ(run.start(), -5);
        EXPECT_EQ(run.out, "\nqel:Memory allocation error\n");
        // The message stays on the screen for 5 seconds, then the closing
        // pause of a run that does not repeat, then graphics is closed.
        EXPECT_EQ(run.console.events, (std::vector<std::string>{"wait 5 s", "wait 2000"}));
        EXPECT_FALSE(run.presenter.is_open());
        // The fake counts a close only when the window was open, so 1 proves that it did open and
        // was shut once.
        EXPECT_EQ(run.presenter.closes, 1);
    }
}

TEST(GraphicsStage, BreakCheckingComesBeforeTheBackendIsLookedFor) {
    StageRun run;
    run.presenter.has_backend = false;
    run.start();
    // The start above fails for want of a backend, so a count of 1 shows that break checking was
    // set before that failure ended it.
    EXPECT_EQ(run.console.break_checking, 1);
    run.stage.finish_graphics(marquee::RunEnd::break_requested);  // before graphics started: closing does nothing
    EXPECT_EQ(run.presenter.closes, 0);
}

TEST(GraphicsStage, CharacterColourPicksTheModeAndTheDrawingColour) {
    // From 0 to 11 the mode is char_color / 3 and the drawing colour char_color % 3 + 1: 5 gives
    // mode 1 and colour 3. From 12 up the result stays at mode 1, colour 3. The two negative
    // values both use mode 0, with colour 0 for -1 and colour 3 for -2.
    const struct {
        std::int16_t char_color;
        int mode;
        int drawing;
    } cases[] = {
        {0, 0, 1},  {1, 0, 2},  {2, 0, 3},  {3, 1, 1},  {5, 1, 3},  {6, 2, 1},  {8, 2, 3},
        {9, 3, 1},  {11, 3, 3}, {12, 1, 3}, {15, 1, 3}, {500, 1, 3}, {-1, 0, 0}, {-2, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("char_color " + std::to_string(c.char_color));
        Settings s;
        s.char_color = c.char_color;
        s.rows_down = 1;  // the colour is set directly, without the banner
        StageRun run(s);
        ASSERT_EQ(run.start(), std::nullopt) << run.out;
        EXPECT_EQ(run.fb.mode(), c.mode);
        EXPECT_EQ(run.stage.state().cga_palette, c.mode);
        EXPECT_EQ(run.fitted.cga_palette, c.mode);
        EXPECT_EQ(run.layer.drawing_color(), c.drawing);
        // Just the low two bits are compared, which is enough for the pixel colours 0 to 3.
        EXPECT_EQ(run.fitted.drawing_color & 3, c.drawing);
        EXPECT_EQ(run.settings.char_color, c.char_color) << "the settings stay as the command line made them";
    }
}

TEST(GraphicsStage, WidthRowAndOffsetAreFittedToTheScreen) {
    // Widths above 38 are cut to 38. A rows_down of 0 means the default row at y 72, with the
    // banner; any other value gives (rows_down - 1) * 12, so 8 gives 84 and -2 gives -36, above
    // the screen. 20 is cut to 16, whose row starts at 180 and ends within the 200 lines. When
    // centred, x_offset is (38 - width) * 4: width 20 gives 72.
    const struct {
        std::int16_t width, rows_down;
        std::uint16_t centre_on;
        std::int16_t fitted_width, fitted_rows_down, row_y, x_offset;
        bool banner;
    } cases[] = {
        {78, 0, 0, 38, 0, 72, 0, true},     {39, 0, 0, 38, 0, 72, 0, true},    {38, 0, 0, 38, 0, 72, 0, true},
        {38, 0, 1, 38, 0, 72, 0, true},     {20, 0, 1, 20, 0, 72, 72, true},   {1, 0, 1, 1, 0, 72, 148, true},
        {25, 8, 1, 25, 8, 84, 52, false},   {20, 1, 0, 20, 1, 0, 0, false},    {20, 16, 0, 20, 16, 180, 0, false},
        {20, 20, 0, 20, 16, 180, 0, false}, {20, -2, 0, 20, -2, -36, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " rows_down " + std::to_string(c.rows_down) + " centre " +
                     std::to_string(c.centre_on));
        Settings s;
        s.width = c.width;
        s.rows_down = c.rows_down;
        s.centre_on = c.centre_on;
        StageRun run(s);
        ASSERT_EQ(run.start(), std::nullopt);
        EXPECT_EQ(run.fitted.width, c.fitted_width);
        EXPECT_EQ(run.fitted.rows_down, c.fitted_rows_down);
        EXPECT_EQ(run.fitted.row_y, c.row_y);
        EXPECT_EQ(run.fitted.x_offset, c.x_offset);
        EXPECT_EQ(run.stage.state().row_y, c.row_y);
        EXPECT_EQ(run.stage.state().x_offset, c.x_offset);
        // The settings stay as the command line made them.
        EXPECT_EQ(run.settings.width, c.width);
        EXPECT_EQ(run.settings.rows_down, c.rows_down);
        EXPECT_EQ(run.settings.centre_on, c.centre_on);
        // Nothing but the banner has been drawn yet. On an empty screen the box keeps its starting
        // values, left 1 << 20 and right -1, so the comparison below is false exactly when there
        // is no ink.
        const Box ink = ink_box(run.fb);
        EXPECT_EQ(ink.left <= ink.right, c.banner) << "banner drawn";
        EXPECT_EQ(run.stage.state().cell_width, 8);
        EXPECT_EQ(run.stage.state().cell_height, 12);
    }
}

TEST(GraphicsStage, BackgroundColourIsSetAndANegativeOneLeavesItBlack) {
    // 15 is the highest colour taken; 16, one past it, leaves the background at 0 just as -1 does.
    for (const auto& [back, shown] : {std::pair{1, 1}, {15, 15}, {-1, 0}, {16, 0}}) {
        Settings s;
        s.back_color = static_cast<std::int16_t>(back);
        StageRun run(s);
        ASSERT_EQ(run.start(), std::nullopt);
        EXPECT_EQ(run.fb.background(), shown) << back;
    }
}

TEST(GraphicsStage, TheBlankCellIsANineByThirteenImageOfColourZero) {
    StageRun run;
    ASSERT_EQ(run.start(), std::nullopt);
    const graphics::GraphicsState& state = run.stage.state();
    EXPECT_EQ(state.blank_cell_size, run.layer.image_size(0, 0, 10, 12));
    // The size has to be right before the image is used below, so a mismatch ends the test here.
    ASSERT_EQ(state.blank_cell.size(), state.blank_cell_size);

    // Put over a solid area it clears exactly 9 by 13 pixels.
    for (int y = 100; y < 120; ++y) {
        // The solid square is larger than the image on all four sides, so an image too wide or too
        // tall shows up as cleared pixels outside x 104 to 112 and y 104 to 116.
        for (int x = 100; x < 120; ++x) {
            run.fb.set_pixel(x, y, 2);
        }
    }
    run.layer.put_image(104, 104, state.blank_cell);
    EXPECT_TRUE(pixels_match(run.fb, 100, 100, 20, 20, [](int x, int y) {
        return x >= 104 && x <= 112 && y >= 104 && y <= 116 ? 0 : 2;
    }));
}

TEST(GraphicsStage, BannerLinesAreCentredOnTheirRowsInTheDrawingColour) {
    Settings s;
    s.char_color = 4;  // mode 1, drawing colour 2
    StageRun run(s);
    ASSERT_EQ(run.start(), std::nullopt);

    // The row ranges 0 to 25, 26 to 45 and 46 to 199 each hold one banner line, so each box
    // measures a single line. A line of width w starts at 160 - (w / 2 - 1): the title, 64 pixels
    // wide, starts at 129.
    const Box title = ink_box(run.fb, 0, 25);
    EXPECT_EQ(title.left, 129) << ascii_crop(run.fb, 124, 4, 72, 22);
    EXPECT_EQ(title.top, 8);
    EXPECT_LE(title.bottom, 23);
    EXPECT_LE(title.right, 129 + 63);

    const Box version = ink_box(run.fb, 26, 45);
    EXPECT_EQ(version.top, 28);
    EXPECT_LE(version.bottom, 35);
    // Glyphs may have blank columns at their edges, so the ink is held within the text's 104
    // pixels, 109 to 212, rather than matched to them exactly.
    EXPECT_GE(version.left, 160 - (104 / 2 - 1));
    EXPECT_LE(version.right, 160 - (104 / 2 - 1) + 103);

    const int credit_width = static_cast<int>(graphics::banner_credit.size()) * 8;
    // 39 characters are 312 pixels, which by the same centring run from 5 to 316 and still fit the
    // 320 columns.
    EXPECT_LE(graphics::banner_credit.size(), 39U);
    const Box credit = ink_box(run.fb, 46, 199);
    EXPECT_EQ(credit.top, 50);
    EXPECT_LE(credit.bottom, 57);
    EXPECT_GE(credit.left, 160 - (credit_width / 2 - 1));
    EXPECT_LE(credit.right, 160 - (credit_width / 2 - 1) + credit_width - 1);

    // The version line, glyph by glyph, at size 1.
    for (std::size_t i = 0; i < graphics::banner_version.size(); ++i) {
        EXPECT_TRUE(glyph_at(run.fb, 109 + static_cast<int>(i) * 8, 28,
                             static_cast<unsigned char>(graphics::banner_version[i]), 2))
            << "character " << i;
    }
    // Two colours at most may appear on the whole screen, so no line can slip into another colour.
    // ASSERT stops at the first bad pixel instead of reporting up to 64000.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            ASSERT_TRUE(run.fb.pixel(x, y) == 0 || run.fb.pixel(x, y) == 2) << x << "," << y;
        }
    }
    EXPECT_EQ(run.console.cursor_moves, (std::vector<std::pair<int, int>>{{1, 10}}));
}

// The closing by how the run ended, as the manual gives it: a stick run
// reading a file waits for a key (pressed in the window or typed on the
// terminal); a run of -r that a key has ended closes at once; every other
// run, the last pass of -rN and a break included, closes after two seconds.
// A closed window or a lost display leaves nothing to wait on.
TEST(GraphicsStage, FinishWaitsForAKeyPausesOrGoesAtOnce) {
    using marquee::RunEnd;
    // The key is set to come after 2 polls, so the first two polls find nothing and are each
    // followed by a 10 ms wait; the third finds it and ends the wait.
    const std::vector<std::string> key_wait = {"poll", "wait 10", "poll", "wait 10", "poll"};
    const std::vector<std::string> pause = {"wait 2000"};
    const struct {
        const char* what;
        std::uint16_t stick_on, repeat_on;
        bool from_stdin;
        RunEnd end;
        bool keys_possible;
        std::vector<std::string> events;
        // The default lets rows without a window event leave this field out.
        graphics::WindowEvent window = graphics::WindowEvent::none;
    } cases[] = {
        {"stick mode on a file waits for the key", 1, 0, false, RunEnd::input_ended, true, key_wait},
        {"a break in stick mode on a file: the same wait", 1, 0, false, RunEnd::break_requested, true, key_wait},
        {"a stick run ended by a failed read", 1, 0, false, RunEnd::read_failed, true, key_wait},
        {"no key can ever come", 1, 0, false, RunEnd::input_ended, false, {"poll"}},
        {"the window closed during the key wait", 1, 0, false, RunEnd::input_ended, true, {"poll"},
         graphics::WindowEvent::closed},
        {"stick mode on standard input pauses", 1, 0, true, RunEnd::input_ended, true, pause},
        {"one pass pauses", 0, 0, false, RunEnd::input_ended, true, pause},
        {"the last pass of a count pauses", 0, 1, false, RunEnd::count_used_up, true, pause},
        {"a repeated run that a key ended goes at once", 0, 1, false, RunEnd::key_after_pass, true, {}},
        {"a break in a repeated run pauses", 0, 1, false, RunEnd::break_requested, true, pause},
        {"a break in a run of one pass pauses", 0, 0, false, RunEnd::break_requested, true, pause},
        {"a failed read pauses", 0, 1, false, RunEnd::read_failed, true, pause},
        {"a closed window: at once", 0, 0, false, RunEnd::window_closed, true, {}},
        {"a lost display: at once", 1, 0, false, RunEnd::graphics_lost, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        s.stick_on = c.stick_on;
        s.repeat_on = c.repeat_on;
        s.input_is_stdin = c.from_stdin;
        StageRun run(s);
        ASSERT_EQ(run.start(), std::nullopt);
        // Starting may have used the console too. Clearing the record and the poll count here
        // makes both describe the closing alone, and the key and window event are set after the
        // start so that they cannot affect it.
        run.console.events.clear();
        run.console.polls = 0;
        run.console.key_after_polls = 2;
        run.console.keys_possible = c.keys_possible;
        run.console.event = c.window;
        run.stage.finish_graphics(c.end);
        EXPECT_EQ(run.console.events, c.events);
        EXPECT_FALSE(run.presenter.is_open());
    }
}

TEST(GraphicsStage, FinishingTwiceWaitsOnce) {
    StageRun run;
    ASSERT_EQ(run.start(), std::nullopt);
    run.console.events.clear();
    run.stage.finish_graphics(marquee::RunEnd::input_ended);
    EXPECT_EQ(run.console.events, (std::vector<std::string>{"wait 2000"}));
    EXPECT_FALSE(run.presenter.is_open());
    // The second call gives a different ending on purpose: once graphics is closed, the way the
    // run ended no longer matters.
    run.stage.finish_graphics(marquee::RunEnd::break_requested);  // a break during the closing wait adds no wait
    EXPECT_EQ(run.console.events.size(), 1U);
}

}  // namespace
}  // namespace qel::testing
