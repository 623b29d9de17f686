// The terminal watcher on a pseudo-terminal that is the controlling
// terminal of a child: when it looks, what it takes, and what it tells
// once after a continue or a resize.

#include "terminal/terminal_watch.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "support/fakes.h"
#include "support/own_terminal.h"

namespace qel::terminal {
namespace {

using namespace std::chrono_literals;
using testing::expect;
using testing::ForegroundElsewhere;
using testing::in_a_terminal_of_its_own;
using testing::sent;

// Looks come at most once a look interval, but at once after a continue;
// the first, at the start, takes a terminal that is the job's; a take or a
// continue is told once to the one who asks.
TEST(TerminalWatch, LooksOnceAnIntervalAndAtOnceAfterAContinue) {
    const std::string wrong = in_a_terminal_of_its_own([](int slave, int master, std::string& failures) {
        testing::FakeClock clock;
        Terminal terminal(::dup(slave));
        terminal.session().set_changes(false, "<redo>", "<undo>");
        TerminalWatch watch(&terminal, clock, true);
        expect(failures, sent(master) == "<redo>", "the first look did not take the terminal that is the job's");
        expect(failures, watch.taken_back() && !watch.taken_back(), "the take was not told once");
        expect(failures, !watch.in_background(), "the foreground taken for another group's");
        expect(failures, !watch.look(), "looked again at once");
        clock.advance(TerminalWatch::look_interval - 1ms);
        expect(failures, !watch.look(), "looked again within the interval");
        clock.advance(1ms);
        expect(failures, watch.look(), "did not look after the interval");
        count_resume();
        expect(failures, watch.look(), "did not look at once after a continue");
        expect(failures, watch.taken_back() && !watch.taken_back(), "the continue was not told once");
        watch.stop_taking();
        clock.advance(1s);
        expect(failures, !watch.look(), "looked after the run's end");
        expect(failures, sent(master).empty(), "a look wrote to the terminal that was already taken");
    });
    EXPECT_EQ(wrong, "");
}

// A background job pays a system call for each look, and looks before
// every frame: a second of frames 11 ms apart (a terminal line at 38400
// baud) costs a look a background interval, not one a frame. A continue
// still looks at once, and `fg` of the running job (the foreground handed
// back without a signal) is taken within one background interval.
TEST(TerminalWatch, InTheBackgroundLooksOnceABackgroundInterval) {
    const std::string wrong = in_a_terminal_of_its_own([](int slave, int master, std::string& failures) {
        const ForegroundElsewhere shell(slave);
        if (!shell.given()) {
            failures += "the foreground could not be given to another group\n";
        } else {
            testing::FakeClock clock;
            Terminal terminal(::dup(slave));
            terminal.session().set_changes(false, "<redo>", "<undo>");
            TerminalWatch watch(&terminal, clock, true);
            expect(failures, watch.in_background(), "the first look did not find the job in the background");
            int looks = 0;
            for (auto spent = 0ms; spent < 1s; spent += 11ms) {
                clock.advance(11ms);
                looks += watch.look() ? 1 : 0;
            }
            expect(failures, looks >= 1 && looks <= 1s / TerminalWatch::background_look_interval,
                   "a second of frames in the background looked " + std::to_string(looks) + " times");
            count_resume();
            expect(failures, watch.look(), "did not look at once after a continue");
            expect(failures, watch.in_background(), "continued in the background, taken for the foreground");
            // `fg`: the foreground handed back, from outside and without a
            // signal (SIGTTOU ignored lets this background job do it itself).
            std::signal(SIGTTOU, SIG_IGN);
            ::tcsetpgrp(slave, ::getpgrp());
            const auto before_fg = clock.elapsed();
            while (!watch.look() && clock.elapsed() - before_fg <= TerminalWatch::background_look_interval) {
                clock.advance(11ms);
            }
            expect(failures, !watch.in_background() && sent(master) == "<redo>",
                   "fg was not taken within a background look interval");
        }
    });
    EXPECT_EQ(wrong, "");
}

// The size is told once after it has changed: after the resize signal, or
// after a continue (a stopped job is not told of resizes); a signal that
// leaves the size as it was tells nothing.
TEST(TerminalWatch, TellsANewSizeOnceAfterAResizeOrAContinue) {
    int master = -1;
    int slave = -1;
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    testing::FakeClock clock;
    Terminal terminal(slave);  // closes the slave when it goes
    TerminalWatch watch(&terminal, clock, true);
    const auto resize = [&](unsigned short columns, unsigned short rows) {
        const winsize now{rows, columns, 0, 0};
        ::ioctl(master, TIOCSWINSZ, &now);
    };
    EXPECT_FALSE(watch.size_changed());
    resize(40, 10);
    EXPECT_FALSE(watch.size_changed()) << "told before the signal";
    count_resize();
    const auto told = watch.size_changed();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->columns, 40);
    EXPECT_EQ(told->rows, 10);
    EXPECT_FALSE(watch.size_changed()) << "told twice";
    count_resize();
    EXPECT_FALSE(watch.size_changed()) << "the same size told as new";
    resize(50, 12);
    count_resume();
    const auto after_continue = watch.size_changed();
    ASSERT_TRUE(after_continue);
    EXPECT_EQ(after_continue->columns, 50);
    EXPECT_EQ(after_continue->rows, 12);
    ::close(master);
}

}  // namespace
}  // namespace qel::terminal
