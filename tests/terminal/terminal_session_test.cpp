// The terminal session on a real pseudo-terminal that is the controlling
// terminal of a child process: what reaches the terminal, and in which
// modes it is left, at each take and release, from normal code and from
// the handlers' entry points.

#include "terminal/terminal_session.h"
#include "terminal/terminal_watch.h"
#include "support/own_terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace qel::terminal {
namespace {

using testing::expect;
using testing::ForegroundElsewhere;
using testing::in_a_terminal_of_its_own;
using testing::sent;

bool in_key_mode(int fd) {
    termios t{};
    // (reads wait for one byte: a terminal left so is still safe for a shell)
    return ::tcgetattr(fd, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

// Each undo reaches the terminal exactly once for each time the terminal
// was taken, whichever way it goes back: the run's end (the screen first,
// then the modes), a stop and a continue, or only the session's end.
TEST(TerminalSession, EachUndoIsWrittenOnceForEachTake) {
    const std::string wrong = in_a_terminal_of_its_own([](int slave, int master, std::string& failures) {
        TerminalSession session(slave);
        session.set_changes(true, "<redo>", "<undo>");
        expect(failures, sent(master).empty(), "setting the changes wrote to the terminal");
        const unsigned resumes = resume_count();
        expect(failures, session.take() && session.taken() && session.in_key_mode(), "take did not take");
        expect(failures, sent(master) == "<redo>", "take did not write the redo bytes once");
        expect(failures, in_key_mode(slave), "take did not set the key mode");
        expect(failures, resume_count() == resumes + 1, "a take is not counted as a resume");
        expect(failures, session.take() && sent(master).empty(), "a second take wrote again");

        // A stop, and a continue in the foreground.
        release_terminal_from_handler();
        expect(failures, sent(master) == "<undo>", "the stop did not write the undo bytes once");
        expect(failures, !in_key_mode(slave), "the stop did not put the modes back");
        take_terminal_from_handler();
        expect(failures, sent(master) == "<redo>", "the continue did not write the redo bytes once");
        expect(failures, in_key_mode(slave), "the continue did not set the key mode");

        // Where the cursor is left changes the undo; the end of the run.
        session.set_cursor_end("<place>");
        session.release_screen();
        expect(failures, sent(master) == "<undo><place>", "the end of the run did not write the undo and the place once");
        expect(failures, in_key_mode(slave), "the end of the run gave up the keys before the session's end");
        release_terminal_from_handler();  // a signal now
        expect(failures, sent(master).empty(), "a signal after the end of the run wrote the undo again");
        expect(failures, !in_key_mode(slave), "a signal after the end of the run left the key mode");
        take_terminal_from_handler();
        expect(failures, sent(master).empty(), "a continue after the end of the run made the screen changes again");
        session.release();
        expect(failures, !in_key_mode(slave), "the session's end left the key mode");
        session.release();
        expect(failures, sent(master).empty(), "a second release wrote again");
    });
    EXPECT_EQ(wrong, "");
}

TEST(TerminalSession, TheSessionsEndPutsBackWhatTheRunDidNot) {
    const std::string wrong = in_a_terminal_of_its_own([](int slave, int master, std::string& failures) {
        {
            TerminalSession session(slave);
            session.set_changes(true, "<redo>", "<undo>");
            session.take();
            sent(master);
        }
        expect(failures, sent(master) == "<undo>", "the session's end did not write the undo bytes once");
        expect(failures, !in_key_mode(slave), "the session's end left the key mode");
        release_terminal_from_handler();
        expect(failures, sent(master).empty(), "a handler after the session's end wrote to the terminal");
    });
    EXPECT_EQ(wrong, "");
}

// A process outside the terminal's foreground leaves it alone.
TEST(TerminalSession, InTheBackgroundNothingIsTaken) {
    const std::string wrong = in_a_terminal_of_its_own([](int slave, int master, std::string& failures) {
        const ForegroundElsewhere shell(slave);
        expect(failures, shell.given(), "the foreground could not be given to another group");
        TerminalSession session(slave);
        session.set_changes(true, "<redo>", "<undo>");
        expect(failures, !session.take() && !session.taken(), "a background process took the terminal");
        expect(failures, session.recheck() == Foreground::another_group, "the recheck took it in the background");
        expect(failures, sent(master).empty() && !in_key_mode(slave), "a background process changed the terminal");
    });
    EXPECT_EQ(wrong, "");
}

// Where the cursor is left goes after the undo bytes; each take starts
// again from the return to the place it saved, until the screen says where
// (a continue in the foreground, the shell's lines written meanwhile above
// that place); a signal that ends the program sends its own bytes first.
TEST(TerminalSession, EachTakeLeavesTheCursorWhereItSavedItUntilTold) {
    const std::string wrong = in_a_terminal_of_its_own([](int slave, int master, std::string& failures) {
        TerminalSession session(slave);
        session.set_changes(false, "<redo>", "<undo>");
        session.set_cursor_end_on_take("<saved place>");
        session.set_signal_end("<clear>");
        session.take();
        sent(master);
        session.set_cursor_end("<under the window>");
        release_terminal_from_handler();  // a stop
        expect(failures, sent(master) == "<undo><under the window>", "the stop left the cursor elsewhere");
        take_terminal_from_handler();  // `fg`
        expect(failures, sent(master) == "<redo>", "the continue did not take the terminal");
        end_terminal_from_handler();  // a signal before the screen says where
        expect(failures, sent(master) == "<clear><undo><saved place>",
               "a signal after the continue did not go back to the place the take saved");
    });
    EXPECT_EQ(wrong, "");
}

// Runs `steps` as a child on a new pseudo-terminal of its own, as above;
// its exit status, or nothing when it has not ended within the deadline
// (it is killed then). `master` is left with what the terminal was sent.
std::optional<int> exit_in_a_terminal_of_its_own(const std::function<void(int slave, int master)>& steps,
                                                 std::string& master_got) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(99);
        steps(slave, master);
        ::_exit(0);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::optional<int> status;
    for (int waited_ms = 0; waited_ms < 10000 && !status; waited_ms += 10) {
        int raw = 0;
        if (::waitpid(child, &raw, WNOHANG) == child) status = raw;
        else ::usleep(10000);
    }
    if (!status) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    master_got = sent(master);
    ::close(master);
    ::close(slave);
    return status;
}

// The signal comes while the terminal takes no output: it ends the program
// through its handler, which puts the terminal back.
void on_alarm(int) {
    release_terminal_from_handler();
    ::_exit(42);
}

// A terminal whose output is stopped (Ctrl-S) blocks the writes of the
// redo and undo bytes until Ctrl-Q; meanwhile every signal still reaches
// its handler, which puts the terminal back without waiting, and writes the
// undo bytes once, and only what normal code had not yet written.
TEST(TerminalSession, ASignalEndsAWriteThatTheStoppedTerminalHolds) {
    const struct {
        const char* what;
        std::function<void(TerminalSession&)> blocked;
    } cases[] = {
        {"take", [](TerminalSession& session) { session.take(); }},
        {"release_screen", [](TerminalSession& session) { session.release_screen(); }},
        {"release", [](TerminalSession& session) { session.release(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool taken_first = std::string(c.what) != "take";
        std::string got;
        const auto status = exit_in_a_terminal_of_its_own(
            [&](int slave, int master) {
                TerminalSession session(slave);
                session.set_changes(true, "<redo>", "<undo>");
                if (taken_first) session.take();
                ::signal(SIGALRM, on_alarm);
                sent(master);
                [[maybe_unused]] const ssize_t n = ::write(master, "\x13", 1);  // Ctrl-S, typed
                ::usleep(100000);  // (the terminal takes the key in a moment later)
                ::alarm(1);
                c.blocked(session);
                ::_exit(0);  // the stopped terminal took the bytes after all
            },
            got);
        ASSERT_TRUE(status) << "the signal was held back while the write waited";
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 42) << "the write never waited";
        // (the redo of a take that never reached the terminal needs no undo)
        EXPECT_EQ(got, taken_first ? "<undo>" : "");
    }
}

// The handlers know one terminal: a second session while the first lives
// would leave one of them unrestored, and is refused at once.
TEST(TerminalSessionDeathTest, ASecondSessionWhileOneLivesEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int fd = ::open("/dev/null", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_DEATH(
        {
            const TerminalSession first(fd);
            const TerminalSession second(fd);
        },
        "a second terminal session");
    {
        const TerminalSession one_after_another(fd);
    }
    const TerminalSession again(fd);  // the first has ended: a new one is fine
    ::close(fd);
}

}  // namespace
}  // namespace qel::terminal
