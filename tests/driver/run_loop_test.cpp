#include "driver/run_loop.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "graphics/stage.h"
#include "graphics/graphics_fakes.h"
#include "support/fakes.h"

namespace qel::driver {
namespace {

using testing::FakeConsole;
using testing::FakeScreen;
using testing::RecordingDisplay;
using testing::StringInput;

// What the display gets of `input` with no long option: what an option that
// leaves a run unchanged must give too.
RecordingDisplay classic_run(const Settings& settings, StringInput input) {
    FakeConsole console;
    RecordingDisplay display;
    FakeScreen screen(console, display);
    RunLoop(settings, input, screen, console.state).run();
    return display;
}

struct PassCase {
    const char* name;
    int repeat_flags;
    std::int16_t repeat_count;
    int key_after_polls;  // -1: never
    int expected_passes;
};

// Counts passes by the rewinds between them.
TEST(RunLoop, RepeatsAsOftenAsAskedOrUntilAKey) {
    const std::vector<PassCase> cases = {
        {"no repeat", 0, 0, -1, 1},
        {"-r1", 1, 1, -1, 1},
        {"-r3", 1, 3, -1, 3},
        {"-r3, key during the first pass", 1, 3, 0, 1},
        {"-r3, key during the second pass", 1, 3, 1, 2},
        {"-r, key during the fifth pass", 1, 0, 4, 5},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.width = 4;
        settings.repeat_on = static_cast<std::uint16_t>(c.repeat_flags);
        settings.repeat_count = c.repeat_count;
        StringInput input("hello");
        FakeConsole console;
        console.key_after_polls = c.key_after_polls;
        RecordingDisplay display;
        testing::FakeScreen screen_of_display(console, display);
        RunLoop loop(settings, input, screen_of_display, console.state);
        loop.run();
        EXPECT_EQ(input.rewinds + 1, c.expected_passes);
        EXPECT_EQ(display.windows.size(), static_cast<std::size_t>(c.expected_passes) * (5 + 4));
    }
}

// Keys that never stop coming (a stuck key, an endless paste) are taken for
// a while, not waited out: the run ends all the same.
TEST(RunLoop, TheShutDownDiscardsKeysAndPutsTheCursorBack) {
    struct Case {
        const char* name;
        int keys;
        int least_read, most_read;
    };
    const Case cases[] = {
        {"two keys", 2, 2, 2},
        {"a flood that does not stop", 1'000'000'000, 18, 1'000'000'000 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.width = 3;
        settings.repeat_on = 1;
        settings.repeat_count = 3;
        StringInput input("abcdef");
        FakeConsole console;
        console.state.cursor_column = 7;
        console.state.cursor_row = 12;
        console.key_after_polls = 0;
        console.keys_left = c.keys;
        RecordingDisplay display;
        testing::FakeScreen screen_of_display(console, display);
        EXPECT_EQ(RunLoop(settings, input, screen_of_display, console.state).run(), 0);
        EXPECT_GE(console.keys_read, c.least_read);
        EXPECT_LE(console.keys_read, c.most_read);
        EXPECT_EQ(display.finishes, 1);
        EXPECT_EQ(console.resets, 1);
        EXPECT_EQ(console.cursor_moves, (std::vector<std::pair<int, int>>{{7, 12}}));
    }
}

TEST(RunLoop, AShortTextEndsWhereTheLastFrameLeftTheCursor) {
    Settings settings;
    settings.width = 10;
    StringInput input("abc");
    FakeConsole console;
    console.key_after_polls = 0;
    RecordingDisplay display;
    testing::FakeScreen screen_of_display(console, display);
    RunLoop(settings, input, screen_of_display, console.state).run();
    EXPECT_EQ(console.keys_read, 0);  // keys are left alone
    EXPECT_TRUE(console.cursor_moves.empty());
    EXPECT_EQ(console.resets, 1);
    EXPECT_EQ(display.finishes, 1);
}

TEST(RunLoop, AShortTextWithRepeatEndsThroughTheShutDown) {
    Settings settings;
    settings.width = 10;
    settings.repeat_on = 1;
    settings.repeat_count = 1;
    StringInput input("abc");
    FakeConsole console;
    RecordingDisplay display;
    testing::FakeScreen screen_of_display(console, display);
    RunLoop(settings, input, screen_of_display, console.state).run();
    EXPECT_EQ(console.cursor_moves.size(), 1U);
    EXPECT_EQ(display.windows.size(), 3U + 10U);  // the run loop's own scroll-out adds nothing
}

TEST(RunLoop, StickModeInAOneCharacterWindowAdvancesOnceALineAndEndsWithTheInput) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"ab", " \n"},
        {"ab\n", " \n"},
        {"a\n\nbc", " \n \n \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings settings;
        settings.width = 1;
        settings.stick_on = 1;
        StringInput input(c.text);
        FakeConsole console;
        RecordingDisplay display;
        testing::FakeScreen screen_of_display(console, display);
        RunLoop(settings, input, screen_of_display, console.state).run();
        EXPECT_EQ(display.bytes, c.bytes);
        EXPECT_EQ(display.finishes, 1) << "the run ends through the end of the input";
        EXPECT_TRUE(console.cursor_moves.empty());
    }
}

// What the screen reports ends the run where it is seen, before another frame
// is drawn or another byte read; the run loop alone picks the status and
// whether the screen's closing wait runs.
TEST(RunLoop, TheScreensReportEndsTheRunWithItsStatus) {
    using screens::ScreenEvent;
    struct Case {
        const char* name;
        ScreenEvent event;
        int status;
        int finishes;  // a break's closing wait: the display's finish
    };
    const Case cases[] = {
        {"a break", ScreenEvent::break_requested, 0, 1},
        {"a closed window", ScreenEvent::window_closed, 0, 0},
        {"a lost display", ScreenEvent::graphics_lost, 7, 0},
        {"a failed write", ScreenEvent::write_failed, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At the third frame (the window filling, reads follow) and at the
        // thirteenth (the scroll-out, only frames follow); 15 frames in all.
        for (const std::size_t report_at : {3U, 13U}) {
            SCOPED_TRACE(::testing::Message() << "reported at frame " << report_at);
            Settings settings;
            settings.width = 4;
            settings.repeat_on = 1;
            StringInput input("hello world");
            FakeConsole console;
            RecordingDisplay display;
            FakeScreen screen(console, display);
            screen.report = [&] { return display.windows.size() >= report_at ? c.event : ScreenEvent::nothing; };
            EXPECT_EQ(RunLoop(settings, input, screen, console.state).run(), c.status);
            EXPECT_EQ(display.windows.size(), report_at) << "no frame after the report";
            if (report_at == 3) {
                EXPECT_EQ(input.bytes_read, 3) << "no read after the report";
            }
            EXPECT_EQ(input.rewinds, 0);
            EXPECT_EQ(display.finishes, c.finishes);
            EXPECT_EQ(console.resets, 0) << "an ended run leaves the console to the way out";
        }
    }
}

// A text that ends with a failed read is shown to its end as any text is,
// and then the run ends with the read error's status: no further pass, and
// the cursor stays where the last frame left it.
TEST(RunLoop, ATextEndedByAFailedReadEndsTheRunWithStatusNine) {
    struct Case {
        const char* name;
        std::int16_t repeat_on;
        std::int16_t stick_on;
        std::int16_t width;
        const char* text;
    };
    const Case cases[] = {
        {"one pass", 0, 0, 4, "hello"},
        {"repeated", 1, 0, 4, "hello"},
        {"repeated, ended in the scroll-in", 1, 0, 8, "hi"},
        {"stick mode", 0, 1, 4, "hi\nthere"},
        {"stick mode, one column", 0, 1, 1, "hi\nthere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.width = c.width;
        settings.repeat_on = c.repeat_on;
        settings.stick_on = c.stick_on;
        // The same text, ended by its end, in one pass: the frames to expect.
        StringInput ended(c.text);
        FakeConsole console_at_end;
        RecordingDisplay display_at_end;
        FakeScreen screen_at_end(console_at_end, display_at_end);
        Settings one_pass = settings;
        one_pass.repeat_on = 0;
        EXPECT_EQ(RunLoop(one_pass, ended, screen_at_end, console_at_end.state).run(), 0);

        StringInput input(c.text);
        input.fails_with = EIO;
        FakeConsole console;
        RecordingDisplay display;
        FakeScreen screen(console, display);
        EXPECT_EQ(RunLoop(settings, input, screen, console.state).run(), status_read_error);
        EXPECT_EQ(input.rewinds, 0);
        EXPECT_EQ(display.bytes, display_at_end.bytes) << "the frames of one pass";
        EXPECT_EQ(display.finishes, 1);
        EXPECT_EQ(console.resets, 1);
        EXPECT_TRUE(console.cursor_moves.empty());
    }
}

// Reports that come where no frame is drawn: during the reads of a stuck line
// in a one-character window (a wait for the input that gives it up), and at
// the last flush of the display's finish.
TEST(RunLoop, AReportWithoutAFrameEndsTheRunToo) {
    using screens::ScreenEvent;
    {
        Settings settings;
        settings.width = 1;
        settings.stick_on = 1;
        StringInput input("abc\ndef\n");
        FakeConsole console;
        RecordingDisplay display;
        FakeScreen screen(console, display);
        screen.report = [&] { return input.bytes_read >= 2 ? ScreenEvent::graphics_lost : ScreenEvent::nothing; };
        EXPECT_EQ(RunLoop(settings, input, screen, console.state).run(), 7);
        EXPECT_EQ(display.bytes, "") << "no line advance after the report";
        EXPECT_EQ(input.bytes_read, 2);
    }
    {
        Settings settings;
        settings.width = 10;
        StringInput input("abc");
        FakeConsole console;
        RecordingDisplay display;
        FakeScreen screen(console, display);
        screen.report = [&] { return display.finishes > 0 ? ScreenEvent::write_failed : ScreenEvent::nothing; };
        EXPECT_EQ(RunLoop(settings, input, screen, console.state).run(), 8);
        EXPECT_EQ(display.finishes, 1);
    }
}

// A key poll between passes can see a report (the graphics window's close).
TEST(RunLoop, AReportSeenAtTheKeyPollBetweenPassesEndsTheRun) {
    using screens::ScreenEvent;
    Settings settings;
    settings.width = 4;
    settings.repeat_on = 1;
    StringInput input("hi");
    FakeConsole console;
    RecordingDisplay display;
    FakeScreen screen(console, display);
    screen.report = [&] { return console.polls > 0 ? ScreenEvent::window_closed : ScreenEvent::nothing; };
    EXPECT_EQ(RunLoop(settings, input, screen, console.state).run(), 0);
    EXPECT_EQ(input.rewinds, 0) << "no second pass";
    EXPECT_EQ(display.finishes, 0);
}

// Why the run ended, as the display's finish is told it and as the run
// reports it after the finish (a last write that fails changes it).
TEST(RunLoop, TheRunSaysWhyItEnded) {
    using marquee::RunEnd;
    using screens::ScreenEvent;
    struct Case {
        const char* name;
        std::uint16_t repeat_on, stick_on;
        std::int16_t repeat_count;
        const char* text;
        int key_after_polls;        // -1: never
        int fails_with;             // the text ends with a failed read
        ScreenEvent report;         // reported at the third frame
        bool write_fails_at_finish; // the finish's last flush fails
        std::vector<RunEnd> finish_told;
        RunEnd end;
    };
    const auto no = ScreenEvent::nothing;
    const Case cases[] = {
        {"one pass", 0, 0, 0, "hello", -1, 0, no, false, {RunEnd::input_ended}, RunEnd::input_ended},
        {"a short text", 0, 0, 0, "hi", -1, 0, no, false, {RunEnd::input_ended}, RunEnd::input_ended},
        {"a stick run", 0, 1, 0, "a\nb\n", -1, 0, no, false, {RunEnd::input_ended}, RunEnd::input_ended},
        {"-r1", 1, 0, 1, "hello", -1, 0, no, false, {RunEnd::count_used_up}, RunEnd::count_used_up},
        {"-r3", 1, 0, 3, "hello", -1, 0, no, false, {RunEnd::count_used_up}, RunEnd::count_used_up},
        {"-r3, a key in the first pass", 1, 0, 3, "hello", 0, 0, no, false, {RunEnd::key_after_pass},
         RunEnd::key_after_pass},
        {"-r, a key in the third pass", 1, 0, 0, "hello", 2, 0, no, false, {RunEnd::key_after_pass},
         RunEnd::key_after_pass},
        {"-r, a failed read", 1, 0, 0, "hello", -1, EIO, no, false, {RunEnd::read_failed}, RunEnd::read_failed},
        {"a stick run, a failed read", 0, 1, 0, "a\nb", -1, EIO, no, false, {RunEnd::read_failed},
         RunEnd::read_failed},
        {"a break", 1, 0, 0, "hello", -1, 0, ScreenEvent::break_requested, false, {RunEnd::break_requested},
         RunEnd::break_requested},
        {"a closed window", 1, 0, 0, "hello", -1, 0, ScreenEvent::window_closed, false, {}, RunEnd::window_closed},
        {"a lost display", 0, 0, 0, "hello", -1, 0, ScreenEvent::graphics_lost, false, {}, RunEnd::graphics_lost},
        {"a failed write", 0, 0, 0, "hello", -1, 0, ScreenEvent::write_failed, false, {}, RunEnd::write_failed},
        {"the last flush fails", 1, 0, 2, "hello", -1, 0, no, true, {RunEnd::count_used_up}, RunEnd::write_failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.width = 4;
        settings.repeat_on = c.repeat_on;
        settings.stick_on = c.stick_on;
        settings.repeat_count = c.repeat_count;
        StringInput input(c.text);
        input.fails_with = c.fails_with;
        FakeConsole console;
        console.key_after_polls = c.key_after_polls;
        RecordingDisplay display;
        FakeScreen screen(console, display);
        screen.report = [&] {
            if (c.write_fails_at_finish && display.finishes > 0) return ScreenEvent::write_failed;
            return display.windows.size() >= 3 ? c.report : ScreenEvent::nothing;
        };
        RunLoop loop(settings, input, screen, console.state);
        EXPECT_EQ(loop.run(), exit_status(c.end));
        EXPECT_EQ(loop.end(), c.end);
        EXPECT_EQ(display.ends, c.finish_told);
    }
    EXPECT_EQ(exit_status(RunEnd::graphics_lost), status_graphics_lost);
    EXPECT_EQ(exit_status(RunEnd::write_failed), status_write_error);
    EXPECT_EQ(exit_status(RunEnd::read_failed), status_read_error);
    for (const RunEnd end : {RunEnd::input_ended, RunEnd::count_used_up, RunEnd::key_after_pass,
                             RunEnd::break_requested, RunEnd::window_closed}) {
        EXPECT_EQ(exit_status(end), 0);
    }
}

// The graphics screen's closing at the end of each kind of run, the run loop
// and the stage together, as the manual gives it: a stick run from a file
// waits for a key; a run of -r that a key has ended closes at once; every
// other run, the last pass of -rN and a break included, pauses two seconds.
TEST(RunLoop, TheGraphicsScreenClosesAsTheRunEnded) {
    // The stage's frames and its closing, as the graphics screen's display.
    class StageDisplay final : public marquee::Display {
    public:
        StageDisplay(graphics::Stage& stage, const std::vector<std::string>& events)
            : stage_(stage), events_(events) {}
        void present(const marquee::Frame& frame) override { stage_.draw_graphics_frame(frame); }
        void finish(marquee::RunEnd end) override {
            finished_at = events_.size();
            stage_.finish_graphics(end);
        }
        std::size_t finished_at = 0;  // the console's events before the closing

    private:
        graphics::Stage& stage_;
        const std::vector<std::string>& events_;
    };
    using screens::ScreenEvent;
    struct Case {
        const char* name;
        std::uint16_t repeat_on, stick_on;
        std::int16_t repeat_count;
        int key_after_polls;  // -1: never
        bool break_at_third_frame;
        std::vector<std::string> closing;  // the console's events during the closing
    };
    const Case cases[] = {
        {"one pass", 0, 0, 0, -1, false, {"wait 2000"}},
        {"-r1", 1, 0, 1, -1, false, {"wait 2000"}},
        {"-r3, the count used up", 1, 0, 3, -1, false, {"wait 2000"}},
        {"-r, ended by a key after the second pass", 1, 0, 0, 1, false, {}},
        {"-r, a break", 1, 0, 0, -1, true, {"wait 2000"}},
        {"stick mode on a file", 0, 1, 0, 1, false, {"poll", "wait 10", "poll"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.width = 4;
        settings.repeat_on = c.repeat_on;
        settings.repeat_count = c.repeat_count;
        settings.stick_on = c.stick_on;
        settings.input_is_stdin = false;
        testing::FakePresenter presenter;
        graphics::Framebuffer framebuffer;
        graphics::CgaCanvas canvas(framebuffer, presenter);
        testing::FakeGraphicsConsole console;
        graphics::Stage stage(settings, canvas, console, [](std::string_view) {});
        ASSERT_TRUE(std::holds_alternative<graphics::Fitted>(stage.start_graphics()));
        StageDisplay display(stage, console.events);
        FakeScreen screen(console, display);
        screen.report = [&] {
            return c.break_at_third_frame && console.waits_ms.size() >= 3 ? ScreenEvent::break_requested
                                                                          : ScreenEvent::nothing;
        };
        StringInput input("hi");
        console.events.clear();
        console.key_after_polls = c.key_after_polls;
        RunLoop(settings, input, screen, console.capture_text_state()).run();
        const std::vector<std::string> closing(console.events.begin() + static_cast<long>(display.finished_at),
                                               console.events.end());
        EXPECT_EQ(closing, c.closing);
        EXPECT_FALSE(presenter.is_open());
    }
}

// Keeps when each frame reached it, by the clock, and its kind.
class TimedDisplay final : public marquee::Display {
public:
    // The first `costly` window frames take `cost` each to go out.
    explicit TimedDisplay(testing::FakeClock& clock, std::chrono::milliseconds cost = {}, std::size_t costly = 0)
        : clock_(clock), cost_(cost), costly_(costly) {}
    void present(const marquee::Frame& frame) override {
        kinds.push_back(frame.kind);
        if (frame.kind == marquee::FrameKind::window) {
            shown_at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock_.elapsed()).count());
            windows.emplace_back(frame.text);
            if (windows.size() <= costly_) clock_.advance(cost_);  // what the line takes to carry the frame
        }
    }
    void finish(marquee::RunEnd) override {}
    std::vector<marquee::FrameKind> kinds;
    std::vector<long> shown_at;  // ms
    std::vector<std::string> windows;

private:
    testing::FakeClock& clock_;
    std::chrono::milliseconds cost_;
    std::size_t costly_ = 0;
};

TEST(RunLoop, AtAStepRateEachWindowFrameComesARateStepAfterTheOneBefore) {
    for (const bool stick : {false, true}) {
        SCOPED_TRACE(stick ? "stick" : "continuous");
        Settings settings;
        settings.width = 4;
        settings.delay_value = 3;  // its pause and the scroll-out's take no time, and make no frames
        settings.stick_on = stick ? 1 : 0;
        StringInput input(stick ? "ab\ncd\n" : "hello");
        FakeConsole console;
        testing::FakeClock clock;
        TimedDisplay display(clock);
        testing::FakeScreen screen(console, display);
        RunLoop(settings, input, screen, console.state, {.clock = &clock, .steps_per_second = 4}).run();

        // The same frames as without a rate, but for the pacing ones.
        const RecordingDisplay unpaced = classic_run(settings, StringInput(stick ? "ab\ncd\n" : "hello"));
        EXPECT_EQ(display.windows, unpaced.windows);
        EXPECT_NE(unpaced.bytes.find("\r\r"), std::string::npos);  // the unpaced run has pauses to leave out
        EXPECT_EQ(std::count(display.kinds.begin(), display.kinds.end(), marquee::FrameKind::pacing), 0);

        std::vector<long> expected;
        for (std::size_t k = 0; k < display.shown_at.size(); ++k) expected.push_back(static_cast<long>(k) * 250);
        EXPECT_EQ(display.shown_at, expected);
        // The screen was given each deadline to wait in its own way first.
        ASSERT_EQ(screen.waits.size(), display.shown_at.size());
        EXPECT_EQ(screen.waits.back() - terminal::Clock::TimePoint{}, std::chrono::milliseconds(expected.back()));
        // And each frame was sent out at once, not held in an output's buffer.
        EXPECT_GE(screen.shows, static_cast<int>(display.shown_at.size()));
    }
}

TEST(RunLoop, AStepRateTheLineCannotCarryGoesAsFastAsTheLineCan) {
    Settings settings;
    settings.width = 4;
    StringInput input("hello world");
    FakeConsole console;
    testing::FakeClock clock;
    // The first six frames take 300 ms each to go out, the rest nothing.
    TimedDisplay display(clock, std::chrono::milliseconds(300), 6);
    testing::FakeScreen screen(console, display);
    RunLoop(settings, input, screen, console.state, {.clock = &clock, .steps_per_second = 10}).run();
    ASSERT_GT(display.shown_at.size(), 10U);
    for (std::size_t k = 1; k < display.shown_at.size(); ++k) {
        SCOPED_TRACE(k);
        // As fast as the line carries them, then at the rate again: never a
        // burst to catch up with the time the slow frames lost.
        EXPECT_EQ(display.shown_at[k] - display.shown_at[k - 1], k <= 6 ? 300 : 100);
    }
}

TEST(RunLoop, FitShowsATextThatFitsStandingStillAndScrollsAnyOther) {
    struct Case {
        const char* text;
        std::size_t ready_chunk;  // bytes at hand for the fast route; 0: one read at a time
        std::vector<std::string> still;  // empty: the frames of a run without --fit
    };
    const std::vector<Case> cases = {
        {"hi\n", 0, {"hi   "}},
        {"hello", 0, {"hello"}},
        {"hello\n", 0, {"hello"}},  // a last line end takes no place
        {"a\tb\nc", 0, {"a b c"}},  // cleaned as the window cleans its bytes
        {"", 0, {"     "}},
        {"hello!", 0, {}},
        {"hello\n\n", 0, {}},
        {"a text much longer than the window", 0, {}},
        {"a text much longer than the window", 4, {}},  // what was read ahead goes to the window first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.ready_chunk);
        Settings settings;
        settings.width = 5;
        FakeConsole console;
        StringInput input(c.text, c.ready_chunk);
        RecordingDisplay display;
        testing::FakeScreen screen(console, display);
        RunLoop(settings, input, screen, console.state, {.fit = true}).run();
        if (!c.still.empty()) {
            EXPECT_EQ(display.windows, c.still);
            continue;
        }
        EXPECT_EQ(display.bytes, classic_run(settings, StringInput(c.text, c.ready_chunk)).bytes);
    }
}

TEST(RunLoop, FitShowsEachPassStillAndLeavesStickModeAlone) {
    Settings settings;
    settings.width = 5;
    settings.repeat_on = 1;
    settings.repeat_count = 3;
    FakeConsole console;
    StringInput input("hi");
    RecordingDisplay display;
    testing::FakeScreen screen(console, display);
    RunLoop(settings, input, screen, console.state, {.fit = true}).run();
    EXPECT_EQ(display.windows, (std::vector<std::string>{"hi   ", "hi   ", "hi   "}));
    EXPECT_EQ(input.rewinds, 2);

    Settings stick;
    stick.width = 5;
    stick.stick_on = 1;
    StringInput lines("ab\ncd\n");
    RecordingDisplay stuck;
    testing::FakeScreen stuck_screen(console, stuck);
    RunLoop(stick, lines, stuck_screen, console.state, {.fit = true}).run();
    EXPECT_EQ(stuck.bytes, classic_run(stick, StringInput("ab\ncd\n")).bytes);
}

TEST(RunLoop, ALoopNeverEmptiesTheWindowAndAKeyEndsItAtTheEndOfTheText) {
    Settings settings;
    settings.width = 3;
    settings.repeat_on = 1;  // -r3 means nothing beside --loop
    settings.repeat_count = 3;
    StringInput input("abc\n");
    FakeConsole console;
    console.key_after_polls = 3;  // a key comes after the third loop
    RecordingDisplay display;
    testing::FakeScreen screen(console, display);
    const int status =
        RunLoop(settings, input, screen, console.state, {.loop_separator = std::string("-")}).run();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(display.ends, (std::vector<marquee::RunEnd>{marquee::RunEnd::key_after_pass}));
    EXPECT_EQ(input.rewinds, 3);
    // The character each step brings in, until the text scrolls out.
    std::string entered;
    for (const std::string& window : display.windows) {
        if (window.size() == 3) entered += window.back();
    }
    EXPECT_EQ(entered, "abc-abc-abc-abc");
    EXPECT_EQ(display.windows.back(), "");  // then it leaves, as any text does
    EXPECT_EQ(console.keys_read, 1);           // and the key is taken, as after a pass of -r
}

TEST(RunLoop, WithALoopATextThatFitsStandsStillAStepAtATimeUntilAKeyOrItsEnd) {
    Settings settings;
    settings.width = 5;
    FakeConsole console;
    console.key_after_polls = 3;
    StringInput input("hi\n");
    RecordingDisplay display;
    testing::FakeScreen screen(console, display);
    RunLoop(settings, input, screen, console.state, {.fit = true, .loop_separator = std::string("-")}).run();
    EXPECT_EQ(display.windows, std::vector<std::string>(4, "hi   "));
    EXPECT_EQ(input.rewinds, 3);  // read again for each step
    EXPECT_EQ(display.ends, (std::vector<marquee::RunEnd>{marquee::RunEnd::key_after_pass}));

    // The end of --replace's lines ends it too, with no key.
    int asked = 0;
    StringInput lines("hi");
    RecordingDisplay replaced;
    testing::FakeScreen replaced_screen(console, replaced);
    RunLoop(settings, lines, replaced_screen, console.state,
            {.fit = true, .loop_separator = std::string("-"), .loop_ends = [&] { return ++asked == 2; }})
        .run();
    EXPECT_EQ(replaced.windows.size(), 2U);
    EXPECT_EQ(replaced.ends, (std::vector<marquee::RunEnd>{marquee::RunEnd::input_ended}));
}

// A text that is another one after each rewind (a file rewritten, a new
// line of --replace), the last one from then on.
class ChangingInput final : public marquee::InputStream {
public:
    explicit ChangingInput(std::vector<std::string> texts) : texts_(std::move(texts)) {}
    bool read_byte(char& byte) override {
        const std::string& text = texts_[which_];
        if (next_ >= text.size()) return false;
        byte = text[next_++];
        return true;
    }
    void rewind() override {
        which_ = std::min(which_ + 1, texts_.size() - 1);
        next_ = 0;
    }

private:
    std::vector<std::string> texts_;
    std::size_t which_ = 0;
    std::size_t next_ = 0;
};

TEST(RunLoop, ALoopingTextThatComesToFitLeavesAndStandsStill) {
    Settings settings;
    settings.width = 5;
    FakeConsole console;
    console.key_after_polls = 3;
    ChangingInput input({"abcdefgh", "hi"});
    RecordingDisplay display;
    testing::FakeScreen screen(console, display);
    RunLoop(settings, input, screen, console.state, {.fit = true, .loop_separator = std::string("-")}).run();
    ASSERT_GE(display.windows.size(), 3U);
    EXPECT_NE(std::find(display.windows.begin(), display.windows.end(), "defgh"), display.windows.end());
    for (const std::string& window : display.windows) {
        EXPECT_EQ(window.find('-'), std::string::npos) << "the separator of a loop that stopped: " << window;
    }
    EXPECT_EQ(std::vector<std::string>(display.windows.end() - 3, display.windows.end()),
              std::vector<std::string>(3, "hi   "));
    EXPECT_EQ(display.ends, (std::vector<marquee::RunEnd>{marquee::RunEnd::key_after_pass}));
}

}  // namespace
}  // namespace qel::driver
