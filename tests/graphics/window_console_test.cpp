// The console of a graphics run: window keys before terminal keys, the
// window's events (close, break, a lost display) kept as values, the pace of
// the steps, and when the drawing reaches the window.

#include <gtest/gtest.h>

#include "driver/run_loop.h"

#include "graphics/graphics_display.h"
#include "graphics/window_console.h"
#include "graphics_fakes.h"
#include "support/fakes.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;
using graphics::WindowEvent;

// The break hooks are plain functions with no fixture to reach, so their state lives out here and
// carries over from one test to the next. A test that sets fake_break has to put it back to false,
// or later waits would see a break.
bool fake_break = false;
bool fake_break_requested() { return fake_break; }
int breaks_caught = 0;
void fake_catch_breaks() { ++breaks_caught; }

// The window is open before a test's first line, since the constructor's body runs after all
// members are built. The console is declared last because it is built from the other four. Time
// comes from the fake clock, so the tests can compare exact durations without really sleeping.
struct Fixture {
    Fixture() { presenter.open(); }
    FakeConsole terminal;
    FakePresenter presenter;
    graphics::Framebuffer fb;
    FakeClock clock;
    graphics::WindowConsole console{terminal, presenter, fb, clock,
                                    {.breaks = {.catch_breaks = &fake_catch_breaks,
                                                .break_requested = &fake_break_requested}}};
};

TEST(WindowConsole, WindowKeysArePendingAndReadBeforeTerminalKeys) {
    Fixture f;
    EXPECT_FALSE(f.console.key_pending());
    f.presenter.script.push_back({.keys = "ab"});
    // Gives the terminal a key as well, so the order of the reads below shows which source goes
    // first.
    f.terminal.key_after_polls = 0;
    EXPECT_EQ(f.console.service(), WindowEvent::none);
    EXPECT_TRUE(f.console.key_pending()) << "the window was looked at just now";
    // The one look came from service(); key_pending() answered from the keys already taken in.
    EXPECT_EQ(f.presenter.polls, 1);
    f.console.service();
    EXPECT_EQ(f.presenter.polls, 1) << "not again within 2 ms";
    // Exactly 2 ms is enough: the limit itself counts as passed.
    f.clock.advance(2ms);
    f.console.service();
    EXPECT_EQ(f.presenter.polls, 2) << "and again once 2 ms have passed";
    EXPECT_EQ(f.console.read_key(), 'a');
    EXPECT_EQ(f.console.read_key(), 'b');
    // The terminal is left alone until both window keys have been used up.
    EXPECT_EQ(f.terminal.keys_read, 0);
    EXPECT_EQ(f.console.read_key(), 'x') << "then the terminal's";
    EXPECT_EQ(f.terminal.keys_read, 1);
}

TEST(WindowConsole, AKeyPollOnlyAnswers) {
    Fixture f;
    // A changed picture and a waiting close give the polls something to pick up, so the zero
    // counts below mean more than an idle window.
    f.fb.set_pixel(1, 1, 3);
    f.presenter.script.push_back({.keys = {}, .closed = true});
    // The steps of 20 ms are far longer than the 2 ms between two looks at the window, so the time
    // limit cannot be what holds the poll back.
    for (int i = 0; i < 3; ++i) {
        f.clock.advance(20ms);
        EXPECT_FALSE(f.console.key_pending());
    }
    EXPECT_EQ(f.presenter.polls, 0) << "no window events taken in";
    EXPECT_EQ(f.presenter.presents, 0) << "nothing shown";
    EXPECT_EQ(f.console.pending_event(), WindowEvent::none);
}

TEST(WindowConsole, ClosingTheWindowIsKeptAsItsEventAndEndsAWait) {
    Fixture f;
    f.presenter.script.push_back({.keys = {}, .closed = true});
    EXPECT_EQ(f.console.service(), WindowEvent::closed);
    EXPECT_EQ(f.console.pending_event(), WindowEvent::closed) << "kept until taken";
    // pending_event() leaves the event in place; take_event() returns it and clears it.
    EXPECT_EQ(f.console.take_event(), WindowEvent::closed);
    EXPECT_EQ(f.console.pending_event(), WindowEvent::none);

    Fixture during_wait;
    // Two quiet polls come before the close, so the wait has to go on serving the window after it
    // has begun. It returns nothing; the caller learns the cause from pending_event().
    during_wait.presenter.script = {{}, {}, {.keys = {}, .closed = true}};
    during_wait.console.wait_ms(2000);
    EXPECT_EQ(during_wait.console.pending_event(), WindowEvent::closed);
    EXPECT_LT(during_wait.clock.elapsed(), 2000ms) << "the wait ends with the window";
}

TEST(WindowConsole, ALostDisplayOutweighsEveryOtherEvent) {
    {
        Fixture f;
        f.presenter.script.push_back({.keys = {}, .closed = true});
        f.console.service();
        f.presenter.lost = true;
        f.fb.set_pixel(0, 0, 1);
        f.clock.advance(20ms);
        EXPECT_EQ(f.console.service(), WindowEvent::graphics_lost) << "found while presenting";
    }
    Fixture f;
    f.presenter.script.push_back({.keys = {}, .closed = false, .break_pressed = true, .graphics_lost = true});
    f.console.wait_ms(500);
    EXPECT_EQ(f.console.take_event(), WindowEvent::graphics_lost);
    EXPECT_LT(f.clock.elapsed(), 500ms);
}

TEST(WindowConsole, ABreakIsReportedUntilTakenThenNoMore) {
    for (const bool from_window : {true, false}) {
        SCOPED_TRACE(from_window ? "Ctrl+C in the window" : "SIGINT at the terminal");
        Fixture f;
        // A wait without a break first, so that the event seen later can come from nothing but the
        // break set below.
        f.console.wait_ms(30);
        EXPECT_EQ(f.console.pending_event(), WindowEvent::none) << "no break yet";
        if (from_window) {
            f.presenter.script.push_back({.keys = {}, .closed = false, .break_pressed = true});
        } else {
            // This stays true until the end of the loop. The hook therefore goes on answering yes
            // during the closing wait, and the console has to remember that this break was already
            // taken.
            fake_break = true;
        }
        const auto before = f.clock.elapsed();
        f.console.wait_ms(100);
        EXPECT_LT(f.clock.elapsed() - before, 100ms) << "the wait ends at the break";
        EXPECT_EQ(f.console.take_event(), WindowEvent::break_pressed);
        // The closing wait that follows is not cut short by the same break.
        const auto closing = f.clock.elapsed();
        f.console.wait_ms(60);
        // Exactly 60 ms: the wait runs its full length although the break was reported just
        // before.
        EXPECT_EQ(f.clock.elapsed() - closing, 60ms);
        EXPECT_EQ(f.console.pending_event(), WindowEvent::none);
        // Put back for the next round and for the tests that follow.
        fake_break = false;
    }
    Fixture f;
    f.console.set_break_checking();
    EXPECT_EQ(breaks_caught, 1);
}

TEST(WindowConsole, WaitsSleepToAnAbsoluteDeadlineAndKeepTheWindowServed) {
    Fixture f;
    // An odd starting time shows that the deadline is counted from the call: 3 + 101 = 104.
    f.clock.advance(3ms);
    f.console.wait_ms(101);
    EXPECT_EQ(f.clock.elapsed(), 104ms);
    // Five looks within 101 ms mean that the wait is made of shorter sleeps, and these still have
    // to end on the deadline without running over.
    EXPECT_GE(f.presenter.polls, 5) << "events are taken in during a long wait";
    f.console.wait_ms(0);
    EXPECT_EQ(f.clock.elapsed(), 104ms);
}

TEST(WindowConsole, StepsArePacedFromThePreviousDeadline) {
    Fixture f;
    f.clock.advance(5ms);
    // The deadlines are 15, 25, 35 and 45. The second call comes at 19 and sleeps 6 ms; the third
    // comes at 37, past its deadline, and does not sleep; the fourth sleeps 8 ms, to 45 and not
    // 47, so a small delay is made up.
    f.console.pace_ms(10);
    EXPECT_EQ(f.clock.elapsed(), 15ms) << "the first step: from now";
    f.clock.advance(4ms);  // drawing the next step took 4 ms
    f.console.pace_ms(10);
    EXPECT_EQ(f.clock.elapsed(), 25ms) << "the drawing's time is part of the step";
    f.clock.advance(12ms);  // a step late by 2 ms has no pause left
    f.console.pace_ms(10);
    EXPECT_EQ(f.clock.elapsed(), 37ms);
    f.console.pace_ms(10);
    EXPECT_EQ(f.clock.elapsed(), 45ms) << "and the schedule is kept";
    f.clock.advance(500ms);  // a stall: the schedule starts again from now
    // The clock stands at 545 while the next deadline would be 55. Keeping that schedule would let
    // a long run of steps go by without a pause, so it starts again at 545 + 10 = 555.
    f.console.pace_ms(10);
    EXPECT_EQ(f.clock.elapsed(), 555ms);
    f.console.pace_ms(0);
    EXPECT_EQ(f.clock.elapsed(), 555ms);
}

// A window that wakes the sleep for its events is read when it woke it,
// and otherwise once a second, not at every step: a read of a window with
// nothing to tell fails and costs system calls. One that cannot wake a
// sleep is looked at every step.
TEST(WindowConsole, AWindowThatWakesTheSleepIsReadWhenItHasEvents) {
    for (const bool wakes : {true, false}) {
        SCOPED_TRACE(wakes ? "a window that wakes the sleep" : "one that cannot");
        Fixture f;
        f.presenter.wakes = wakes;
        for (int step = 0; step < 30; ++step) {  // three seconds of steps
            f.console.pace_ms(100);
        }
        if (wakes) {
            EXPECT_GE(f.presenter.polls, 3);
            EXPECT_LE(f.presenter.polls, 4) << "the first look, then one a second";
        } else {
            EXPECT_GE(f.presenter.polls, 30);
        }
        const int before = f.presenter.polls;
        f.presenter.wakings = {false, true};
        f.presenter.script.push_back({.keys = "k"});
        f.console.pace_ms(100);
        f.console.pace_ms(100);
        f.console.service();
        if (wakes) {
            EXPECT_EQ(f.presenter.polls, before + 1) << "read when it woke the sleep, and only then";
        }
        EXPECT_TRUE(f.console.key_pending());
        EXPECT_EQ(f.console.read_key(), 'k');
    }
}

TEST(WindowConsole, DrawingIsShownAtTheNextServiceOrWaitAtMostOncePerRefresh) {
    Fixture f;
    f.fb.set_pixel(1, 1, 3);
    f.console.service();
    EXPECT_EQ(f.presenter.presents, 1) << "first drawing shown at the service";
    EXPECT_EQ(f.presenter.last_presented_version, f.fb.version());

    f.fb.set_pixel(2, 2, 3);
    // No time has passed since the first picture, so this change is held back, and the wait below
    // has to bring it out.
    f.console.service();
    EXPECT_EQ(f.presenter.presents, 1) << "not again within one refresh";
    f.console.wait_ms(40);
    EXPECT_EQ(f.presenter.presents, 2) << "shown during the wait";
    // Equal versions mean that the window shows the latest drawing, not just that something was
    // presented.
    EXPECT_EQ(f.presenter.last_presented_version, f.fb.version());
    f.console.wait_ms(40);
    EXPECT_EQ(f.presenter.presents, 2) << "nothing new, nothing shown";

    f.fb.set_pixel(3, 3, 3);
    // Presents within the call itself, with no service or wait after it.
    f.console.show_now();
    EXPECT_EQ(f.presenter.presents, 3) << "before blocking, shown at once";
}

// Steps shorter than the refresh interval (10 ms, -d9) each draw a new
// picture: a step wakes the sleep once, at its deadline, not again for a
// present between two deadlines; every second step is shown, at the end of
// its wait, so each picture moves as far as the one before. A drawing
// followed by a long wait is still shown once its refresh is due.
TEST(WindowConsole, StepsShorterThanTheRefreshWakeOnceAStepAndShowEverySecondStep) {
    Fixture f;
    f.presenter.wakes = true;
    f.presenter.timing = &f.clock;
    constexpr int steps = 100;
    for (int step = 0; step < steps; ++step) {
        f.fb.set_pixel(step % 320, 0, 1 + step % 3);
        f.console.pace_ms(10);
    }
    EXPECT_EQ(f.clock.sleeps, steps) << "a step woke the sleep more than once";
    ASSERT_GE(f.presenter.presented_at.size(), 2u);
    for (std::size_t i = 1; i < f.presenter.presented_at.size(); ++i) {
        EXPECT_EQ(f.presenter.presented_at[i] - f.presenter.presented_at[i - 1], 20ms) << "present " << i;
    }

    f.fb.set_pixel(1, 1, 3);
    f.console.show_now();
    const auto last_shown = f.presenter.presented_at.back();
    f.fb.set_pixel(1, 1, 2);
    f.console.wait_ms(1000);
    EXPECT_EQ(f.presenter.last_presented_version, f.fb.version());
    EXPECT_EQ(f.presenter.presented_at.back() - last_shown, 16ms) << "shown when its refresh was due";
}

TEST(WindowConsole, KeysCanComeFromTheTerminalOrAWindowThatTakesThem) {
    // A terminal with keys is enough by itself. A window counts when it both takes keys and is
    // open, so the last row, with the window never opened, expects false.
    const struct {
        bool terminal, window_keys, open;
        bool expected;
    } cases[] = {
        {true, false, true, true},
        {false, true, true, true},
        {false, false, true, false},
        {false, true, false, false},
    };
    for (const auto& c : cases) {
        // Built by hand because Fixture opens its window at once and leaves terminal_has_keys at
        // its default.
        FakeConsole terminal;
        FakePresenter presenter;
        presenter.keys = c.window_keys;
        if (c.open) {
            presenter.open();
        }
        graphics::Framebuffer fb;
        FakeClock clock;
        graphics::WindowConsole console(terminal, presenter, fb, clock, {.breaks = {}, .terminal_has_keys = c.terminal});
        EXPECT_EQ(console.keys_can_come(), c.expected)
            << "terminal " << c.terminal << " window keys " << c.window_keys << " open " << c.open;
    }
}

TEST(WindowConsole, TheTerminalCursorMovesOnlyOnceTheWindowIsDown) {
    Fixture f;
    f.console.move_cursor(1, 10);
    EXPECT_TRUE(f.terminal.cursor_moves.empty());
    f.presenter.close();
    f.console.move_cursor(5, 3);
    // The move to (1, 10) was dropped and not put off: it does not turn up once the window is
    // closed.
    EXPECT_EQ(f.terminal.cursor_moves, (std::vector<std::pair<int, int>>{{5, 3}}));
}

// The window's event, reported by the display, decides how the run loop
// ends the run: a close at once with status 0, a break after the closing
// wait with status 0, a lost display with its message and status 7.
TEST(GraphicsDisplay, TheWindowsEventEndsTheRunWithItsStatus) {
    const struct {
        const char* what;
        graphics::WindowInput input;
        int status;
        std::chrono::milliseconds waited;
        const char* message;
    } cases[] = {
        {"closed", {.keys = {}, .closed = true}, 0, 0ms, ""},
        {"break", {.keys = {}, .closed = false, .break_pressed = true}, 0, 2000ms, ""},
        {"display lost", {.keys = {}, .closed = false, .break_pressed = false, .graphics_lost = true}, 7, 0ms,
         "\nqel:graphics error: Graphics display lost\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        Settings settings;
        graphics::CgaCanvas canvas(f.fb, f.presenter);
        graphics::Stage stage(settings, canvas, f.console, [](std::string_view) {});
        ASSERT_TRUE(std::holds_alternative<graphics::Fitted>(stage.start_graphics()));
        std::string out;
        graphics::GraphicsDisplay display(stage, f.console, [&](std::string_view m) { out += m; });
        EXPECT_EQ(display.event(), screens::ScreenEvent::nothing) << "nothing to say yet";

        f.presenter.script.push_back(c.input);
        f.clock.advance(10ms);
        display.service();
        const auto before = f.clock.elapsed();
        StringInput input("text");
        FakeScreen screen(f.console, display);
        screen.report = [&] { return display.event(); };
        EXPECT_EQ(driver::RunLoop(settings, input, screen, f.console.capture_text_state()).run(), c.status);
        EXPECT_EQ(f.clock.elapsed() - before, c.waited);
        EXPECT_EQ(out, c.message);
    }
}

}  // namespace
}  // namespace qel::testing
