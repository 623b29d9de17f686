// The built program on a bare pseudo-terminal under faults: signals at
// random moments, a stop and a continue, a resize, a terminal that never
// answers and one that goes away. Each case checks how the program ended,
// what it wrote and that the terminal modes are back as they were.

#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstring>
#include <random>

#include "e2e/fault_support.h"
#include "support/polling.h"
#include "support/pty_terminal.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

// The cursor is visible when the last cursor-visibility change written is "show".
bool cursor_left_visible(const std::string& output) {
    const auto hidden = output.rfind("\x1b[?25l");
    const auto shown = output.rfind("\x1b[?25h");
    return hidden == std::string::npos || (shown != std::string::npos && shown > hidden);
}

BareStart starting(std::string stdout_path, bool own_process_group, bool ignore_hangup) {
    BareStart options;
    options.stdout_path = std::move(stdout_path);
    options.own_process_group = own_process_group;
    options.ignore_hangup = ignore_hangup;
    return options;
}

TEST(FaultOnTheTerminalLine, SignalsAtRandomMomentsRestoreTheTerminal) {
    for (const SignalMoment& moment : signal_moments(20240611, 400ms)) {
        SCOPED_TRACE(moment.trace());
        BarePty term;
        const termios before = term.modes();
        term.start({"-r", "-w20", endless_text()});
        term.drain_for(moment.after);
        ::kill(term.program(), moment.signal_number);
        const auto status = term.wait_exit(5s);
        ASSERT_TRUE(status) << "the program did not end";
        ASSERT_TRUE(WIFSIGNALED(*status));
        EXPECT_EQ(WTERMSIG(*status), moment.signal_number);
        EXPECT_TRUE(same_modes(before, term.modes()));
        EXPECT_TRUE(cursor_left_visible(term.output()));
    }
}

TEST(FaultOnTheTerminalLine, AStopRestoresTheTerminalAndAContinueResumesTheRun) {
    BarePty term;
    const termios before = term.modes();
    term.start({"-r", "-w20", endless_text()}, starting({}, true, false));
    ASSERT_GT(term.program(), 0);
    ASSERT_TRUE(term.drain_until([&] { return term.output().find("runs") != std::string::npos; }, 5s));
    EXPECT_FALSE(same_modes(before, term.modes()));

    term.send("\x1a");  // Ctrl-Z, as typed
    ASSERT_TRUE(term.drain_until([&] { return process_state(term.program()) == 'T'; }, 5s)) << "not stopped";
    EXPECT_TRUE(same_modes(before, term.modes())) << "the modes were not restored for the shell";
    // What it wrote before it stopped reaches the master a moment later.
    EXPECT_TRUE(term.drain_until([&] { return cursor_left_visible(term.output()); }, 3s));
    const std::size_t written_while_stopped = term.output().size();

    ::kill(term.program(), SIGCONT);
    ASSERT_TRUE(term.drain_until([&] { return term.output().size() > written_while_stopped + 200; }, 5s))
        << "the run did not resume";
    EXPECT_FALSE(same_modes(before, term.modes())) << "the run's modes were not set again";

    term.send("x");  // a key ends the repeating run after its pass
    const auto status = term.wait_exit(10s);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(same_modes(before, term.modes()));
    EXPECT_TRUE(cursor_left_visible(term.output()));
}

// On the terminal line and in the centred window, whose screen keeps the
// size found at start.
TEST(FaultOnTheTerminalLine, AResizeMidRunChangesNothingForTheRun) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-c10"}}) {
        SCOPED_TRACE(options.empty() ? "terminal line" : "centred window");
        BarePty term;
        const termios before = term.modes();
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"-r", "-w30", endless_text()});
        term.start(arguments, starting({}, true, false));
        ASSERT_TRUE(term.drain_until([&] { return term.output().find("runs") != std::string::npos; }, 5s));
        for (const auto& [rows, columns] :
             {std::pair{10, 20}, std::pair{50, 200}, std::pair{1, 1}, std::pair{25, 80}}) {
            term.resize(static_cast<unsigned short>(rows), static_cast<unsigned short>(columns));
            const std::size_t so_far = term.output().size();
            ASSERT_TRUE(term.drain_until([&] { return term.output().size() > so_far + 100; }, 5s))
                << "the run stalled after a resize to " << rows << "x" << columns;
        }
        term.send("x");
        const auto status = term.wait_exit(10s);
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_TRUE(same_modes(before, term.modes()));
    }
}

// The terminal line asks the terminal nothing; the centred window asks for
// the cursor's row and gets on without it.
TEST(FaultOnTheTerminalLine, ATerminalThatNeverAnswersStillGetsTheRun) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool asks;
        std::string frame;
    };
    const Case cases[] = {
        {"terminal line", {}, false, "ABCDEFGHIJ \r"},
        {"centred window on the cursor's row", {"-c"}, true, "ABCDEFGHIJ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarePty term;  // nothing behind the master answers a question
        const termios before = term.modes();
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"-w10", temp_file("0123456789ABCDEFGHIJ")});
        term.start(arguments);
        const auto status = term.wait_exit(5s);
        ASSERT_TRUE(status) << "the program waited for an answer that never came";
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_EQ(term.output().find("\x1b[6n") != std::string::npos, c.asks);
        EXPECT_NE(term.output().find(c.frame), std::string::npos);
        EXPECT_TRUE(same_modes(before, term.modes()));
    }
}

// (With the hang-up ignored and the frames going into a file, the run goes
// on, as nohup promises; only its keyboard is gone.)
// A terminal that has hung up takes no more output (EIO): the run ends as a
// closed pipe ends it, by SIGPIPE, not with a write error.
struct GoneCase {
    const char* name;
    BareStart options;
    int ends_by;  // the signal
    bool centred = false;
};

TEST(FaultOnTheTerminalLine, ATerminalThatGoesAwayEndsTheRun) {
    const std::string frames_file = temp_file("");
    const GoneCase cases[] = {
        {"frames on the terminal", starting({}, false, false), SIGHUP},
        {"frames into a file", starting(frames_file, false, false), SIGHUP},
        {"frames on the terminal, hang-up ignored", starting({}, false, true), SIGPIPE},
        {"the centred window", starting({}, false, false), SIGHUP, true},
        {"the centred window, hang-up ignored", starting({}, false, true), SIGPIPE, true},
    };
    for (const GoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        BarePty term;
        std::vector<std::string> arguments = {"-r", "-w20", "-d50", endless_text()};
        if (c.centred) {
            arguments.insert(arguments.begin(), "-c5");
        }
        term.start(arguments, c.options);
        term.drain_for(300ms);
        ASSERT_NE(process_state(term.program()), 0);
        term.close_master();
        const auto status = term.wait_exit(3s);
        ASSERT_TRUE(status) << "still running after its terminal went away";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.ends_by) << "wait status " << *status;
    }
}

// The frames on a terminal device that is not qel's own (a serial line), and
// the device hangs up: the same end, by SIGPIPE.
TEST(FaultOnTheTerminalLine, AnOutputDeviceThatHangsUpEndsTheRunAsAClosedPipe) {
    const int device = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);  // qel must not hold it
    ASSERT_GE(device, 0);
    ASSERT_EQ(::grantpt(device), 0);
    ASSERT_EQ(::unlockpt(device), 0);
    BarePty term;
    term.start({"-r", "-w20", endless_text()}, starting(::ptsname(device), false, false));
    std::string frames;
    keep_stepping_until([&](int ms) { return !read_some(device, frames, ms).empty(); },
                        [&] { return frames.size() > 1000; }, 5s);
    ASSERT_GT(frames.size(), 1000U) << "the frames did not reach the device";
    ::close(device);
    const auto status = term.wait_exit(3s);
    ASSERT_TRUE(status) << "still running after its output device went away";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGPIPE) << "wait status " << *status;
}

}  // namespace
}  // namespace qel::testing
