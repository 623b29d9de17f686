// The console of a graphics run: window keys before terminal keys, window
// close and breaks, and when the drawing reaches the window.

#include <gtest/gtest.h>

#include "common/program_exit.h"
#include "graphics/window_console.h"
#include "graphics_fakes.h"
#include "support/fakes.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

bool fake_break = false;
bool fake_break_requested() { return fake_break; }
int breaks_caught = 0;
void fake_catch_breaks() { ++breaks_caught; }

struct Fixture {
    Fixture() { presenter.open(); }
    FakeConsole terminal;
    FakePresenter presenter;
    graphics::Framebuffer fb;
    FakeClock clock;
    graphics::WindowConsole console{terminal, presenter, fb, clock,
                                    {.breaks = {&fake_catch_breaks, &fake_break_requested}}};
};

// The status ProgramExit carries, or -1000 when nothing was thrown.
template <typename F>
int exit_status_of(F&& f) {
    try {
        f();
    } catch (const ProgramExit& exit) {
        return exit.status;
    }
    return -1000;
}

TEST(WindowConsole, WindowKeysArePendingAndReadBeforeTerminalKeys) {
    Fixture f;
    EXPECT_FALSE(f.console.key_pending());
    f.presenter.script.push_back({.keys = "ab"});
    f.terminal.key_after_polls = 0;
    EXPECT_TRUE(f.console.key_pending()) << "the window was looked at just now";
    EXPECT_EQ(f.presenter.polls, 1);
    f.clock.advance(2ms);
    EXPECT_TRUE(f.console.key_pending());
    EXPECT_EQ(f.presenter.polls, 2) << "and again once 2 ms have passed";
    EXPECT_EQ(f.console.read_key(), 'a');
    EXPECT_EQ(f.console.read_key(), 'b');
    EXPECT_EQ(f.terminal.keys_read, 0);
    EXPECT_EQ(f.console.read_key(), 'x') << "then the terminal's";
    EXPECT_EQ(f.terminal.keys_read, 1);
}

TEST(WindowConsole, ClosingTheWindowEndsTheRunWithStatusZero) {
    Fixture f;
    f.presenter.script.push_back({.keys = {}, .closed = true});
    EXPECT_EQ(exit_status_of([&] { f.console.key_pending(); }), 0);
    Fixture during_wait;
    during_wait.presenter.script = {{}, {}, {.keys = {}, .closed = true}};
    EXPECT_EQ(exit_status_of([&] { during_wait.console.wait_ms(2000); }), 0);
    EXPECT_LT(during_wait.clock.elapsed(), 2000ms) << "the wait ends with the window";
}

TEST(WindowConsole, ABreakRunsTheHandlerOnceAndEndsWithStatusZero) {
    for (const bool from_window : {true, false}) {
        SCOPED_TRACE(from_window ? "Ctrl+C in the window" : "SIGINT at the terminal");
        Fixture f;
        int handled = 0;
        int status_inside = -1000;
        f.console.install_break_handler([&] {
            ++handled;
            // The handler's own polls and waits do not break again.
            status_inside = exit_status_of([&] {
                f.console.key_pending();
                f.console.wait_ms(30);
            });
        });
        EXPECT_EQ(exit_status_of([&] { f.console.key_pending(); }), -1000) << "no break yet";
        if (from_window) {
            f.presenter.script.push_back({.keys = {}, .closed = false, .break_pressed = true});
        } else {
            fake_break = true;
        }
        EXPECT_EQ(exit_status_of([&] { f.console.wait_ms(100); }), 0);
        fake_break = false;
        EXPECT_EQ(handled, 1);
        EXPECT_EQ(status_inside, -1000);
    }
    Fixture f;
    f.console.set_break_checking();
    EXPECT_EQ(breaks_caught, 1);
}

TEST(WindowConsole, WaitsSleepToAnAbsoluteDeadlineAndKeepTheWindowServed) {
    Fixture f;
    f.clock.advance(3ms);
    f.console.wait_ms(101);
    EXPECT_EQ(f.clock.elapsed(), 104ms);
    EXPECT_GE(f.presenter.polls, 5) << "events are taken in during a long wait";
    f.console.wait_ms(0);
    EXPECT_EQ(f.clock.elapsed(), 104ms);
}

TEST(WindowConsole, DrawingIsShownAtTheNextPollOrWaitAtMostOncePerRefresh) {
    Fixture f;
    f.fb.set_pixel(1, 1, 3);
    f.console.key_pending();
    EXPECT_EQ(f.presenter.presents, 1) << "first drawing shown at the poll";
    EXPECT_EQ(f.presenter.last_presented_version, f.fb.version());

    f.fb.set_pixel(2, 2, 3);
    f.console.key_pending();
    EXPECT_EQ(f.presenter.presents, 1) << "not again within one refresh";
    f.console.wait_ms(40);
    EXPECT_EQ(f.presenter.presents, 2) << "shown during the wait";
    EXPECT_EQ(f.presenter.last_presented_version, f.fb.version());
    f.console.wait_ms(40);
    EXPECT_EQ(f.presenter.presents, 2) << "nothing new, nothing shown";

    f.fb.set_pixel(3, 3, 3);
    f.console.show_now();
    EXPECT_EQ(f.presenter.presents, 3) << "before blocking, shown at once";
}

TEST(WindowConsole, KeysCanComeFromTheTerminalOrAWindowThatTakesThem) {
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
    EXPECT_EQ(f.terminal.cursor_moves, (std::vector<std::pair<int, int>>{{5, 3}}));
}

}  // namespace
}  // namespace qel::testing
