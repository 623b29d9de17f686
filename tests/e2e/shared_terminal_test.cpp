// The built program on a terminal it shares: with a pipeline partner that
// reads the same keyboard (less), with the shell while it runs in the
// background or under a shell without job control, with whoever stops and
// continues it from outside, and with the shell's type-ahead. The evidence
// is what the shell gets afterwards: its modes, its next command line, the
// cursor and autowrap as tmux keeps them.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e/fault_support.h"
#include "support/pty_terminal.h"
#include "support/shell_session.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

std::string numbered_text(int lines) {
    std::string text;
    for (int line = 1; line <= lines; ++line) {
        text += "Line " + std::to_string(line) + " of a long text that runs on and on.\n";
    }
    return text;
}

// The shell ran exactly the marker command: nothing was left in its input,
// and it reads its command line as it should (no Enter is swallowed). (A
// busy machine with a job spinning beside the shell takes seconds for it.)
void expect_marker_runs(const ShellSession& shell, const std::string& marker) {
    shell.run("echo " + marker);
    EXPECT_TRUE(shell.wait_until(
        [&] {
            const std::vector<std::string> rows = shell.rows();
            for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
                // (typed while the shell was still busy, the command may come
                // before its prompt; in dash, which has no line editor, what
                // it prints then follows that prompt)
                if (rows[i].find("echo " + marker) != std::string::npos &&
                    (rows[i + 1] == marker || rows[i + 1] == "$ " + marker)) {
                    return true;
                }
            }
            return false;
        },
        10s))
        << shell.screen();
}

bool process_gone(int pid) { return process_state(pid) == 0 || process_state(pid) == 'Z'; }

// less starts at the same moment as qel and changes the terminal's modes
// after qel has looked at them; `q` must quit it at once, and the shell's
// modes afterwards are those it had before.
TEST(WithAPipelinePartner, LessGetsItsKeysAndTheShellItsModes) {
    for (const char* shell_name : {"bash", "zsh"}) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(std::string(shell_name) + ", attempt " + std::to_string(attempt + 1));
            ShellSession shell({.columns = 80, .rows = 25, .window_style = {}, .shell = shell_name});
            shell.put_file("text", numbered_text(200));  // more than the pipe holds: qel waits for less
            shell.run("stty -g > before");
            ASSERT_NE(shell.wait_for_file("before", 5s), "");
            shell.run("qel -w40 text | less -R");
            ASSERT_TRUE(shell.wait_for("Line 1", 5s)) << shell.screen();
            // less reads its keys one by one, uncooked.
            ASSERT_TRUE(shell.wait_until([&] { return (shell.modes().c_lflag & ICANON) == 0; }, 5s));
            shell.type("q");
            shell.run("stty -g > after");
            EXPECT_EQ(shell.wait_for_file("after", 5s), file_content(shell.path("before")))
                << "q did not quit less, or the shell's modes changed:\n"
                << shell.screen();
        }
    }
}

// Another program of the job sets modes of its own while qel runs in the
// foreground: they are that program's now, and qel's end leaves them.
TEST(WithAPipelinePartner, ModesSetByAnotherProgramAreNotUndone) {
    ShellSession shell({});
    shell.put_file("text", numbered_text(5));
    shell.run("qel -w20 text; stty -a > after");  // a run of about two seconds that ends by itself
    ASSERT_TRUE(shell.wait_until([&] { return in_qel_key_mode(shell.modes()); }, 5s)) << shell.screen();
    termios theirs = shell.modes();
    theirs.c_lflag |= ICANON | ECHO;
    theirs.c_cc[VMIN] = 1;
    theirs.c_cc[VERASE] = 0x08;  // what only the other program sets: erase = ^H
    shell.set_modes(theirs);
    // (bash itself puts its own modes back after a job that a signal ends)
    const std::string after = shell.wait_for_file("after", 10s);
    EXPECT_NE(after.find("erase = ^H"), std::string::npos) << "the other program's modes were undone:\n" << after;
}

// With -r, keys end the run, but into a pipe they may be a partner's: qel
// leaves the terminal's modes and keys alone, and a key typed meanwhile
// does not end it.
TEST(WithAPipelinePartner, ARepeatedRunIntoAPipeTakesNoKey) {
    ShellSession shell({});
    shell.put_file("text", numbered_text(3));
    shell.run("qel -r -w40 text | cat > /dev/null");
    ASSERT_TRUE(shell.wait_until([&] { return shell.foreground_group() != 0 && process_state(shell.foreground_group()) != 0 &&
                                              shell.screen().find("cat > /dev/null") != std::string::npos; },
                                 5s));
    std::this_thread::sleep_for(500ms);
    const int job = shell.foreground_group();
    EXPECT_FALSE(in_qel_key_mode(shell.modes())) << "the terminal was taken";
    shell.type("x");
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(process_gone(job)) << "the key meant for a partner ended the run";
    shell.press("C-c");
    expect_marker_runs(shell, "MARK");
}

// A job that draws a window on the terminal does not draw while it is not
// in the foreground: it stops as with `stty tostop`, and `fg` brings the
// window back on its row.
TEST(InTheBackground, TheCentredWindowStopsUntilFg) {
    struct Case {
        const char* name;
        bool started_in_background;
    };
    for (const Case& c : {Case{"started with &", true}, Case{"Ctrl-Z, then bg", false}}) {
        SCOPED_TRACE(c.name);
        ShellSession shell({});
        shell.put_file("text", numbered_text(20));
        const auto row_12 = [&] { return shell.rows().at(11); };
        long switches_before = 0;  // qel has run since: it has been switched out more often
        if (c.started_in_background) {
            shell.run("qel -c12 -a14 -w30 -r text &");
        } else {
            shell.run("qel -c12 -a14 -w30 -r text");
            ASSERT_TRUE(shell.wait_until([&] { return row_12().find("on") != std::string::npos; }, 5s)) << shell.screen();
            shell.press("C-z");
            ASSERT_TRUE(shell.wait_for("Stopped", 5s)) << shell.screen();
            ASSERT_TRUE(shell.wait_until([&] { return process_state(shell.process_of("qel")) == 'T'; }, 5s));
            switches_before = context_switches(shell.process_of("qel"));
            shell.run("clear; bg");
        }
        // It stops at its first draw in the background.
        ASSERT_TRUE(shell.wait_until(
            [&] {
                const int qel = shell.process_of("qel");
                return process_state(qel) == 'T' && context_switches(qel) > switches_before;
            },
            5s))
            << shell.screen();
        EXPECT_EQ(row_12().find("on"), std::string::npos) << "drawn in the background:\n" << shell.screen();
        EXPECT_TRUE(shell.cursor_visible()) << "the cursor is hidden";
        shell.run("jobs");
        EXPECT_TRUE(shell.wait_for("Stopped", 10s)) << shell.screen();
        expect_marker_runs(shell, "MARK");

        shell.run("fg");
        EXPECT_TRUE(shell.wait_until([&] { return row_12().find("on") != std::string::npos; }, 5s))
            << "fg did not bring the window back:\n"
            << shell.screen();
        shell.press("C-c");
        expect_marker_runs(shell, "DONE");
    }
}

// The terminal line in the background writes as any background job may,
// and `stty tostop` stops it as it stops every other.
TEST(InTheBackground, TostopStopsTheTerminalLine) {
    ShellSession shell({});
    shell.put_file("text", numbered_text(5));
    shell.run("stty tostop; qel -r -w20 text & echo $! > pid");
    // Stopped at its first frame, however long the start takes.
    const int job = std::atoi(shell.wait_for_file("pid", 5s).c_str());
    ASSERT_GT(job, 0);
    EXPECT_TRUE(shell.wait_until([&] { return process_state(job) == 'T'; }, 20s)) << shell.screen();
    shell.run("jobs");
    EXPECT_TRUE(shell.wait_for("Stopped", 10s)) << shell.screen();
    shell.run("kill -9 %1; stty -tostop");
    expect_marker_runs(shell, "MARK");
}

// dash without job control starts `&` commands in its own process group,
// the terminal's foreground, with SIGINT and SIGQUIT ignored and standard
// input from /dev/null: such a run leaves the terminal's modes and keys to
// the shell, which goes on reading its commands.
TEST(UnderAShellWithoutJobControl, AnAsynchronousRunLeavesTheTerminalAlone) {
    ShellSession shell({.columns = 80, .rows = 25, .window_style = {}, .shell = "dash"});
    shell.put_file("text", numbered_text(5));
    shell.run("set +m");
    shell.run("stty -g > before");
    ASSERT_NE(shell.wait_for_file("before", 5s), "");
    // (Into /dev/null: into a regular file such a run, which no key can end, is refused.)
    const char* const commands[] = {"qel -r -w20 text > /dev/null &", "qel -c3 -r -w20 text &"};
    for (int i = 0; i < 2; ++i) {
        const char* const command = commands[i];
        SCOPED_TRACE(command);
        // Markers of this command's own: the rows the one before left on the
        // screen cannot meet its checks.
        const std::string n = std::to_string(i + 1);
        shell.run(command);
        // Time for the run to do whatever it does to the terminal, counted
        // from its start, however long the shell takes to start it.
        ASSERT_TRUE(shell.wait_until([&] { return shell.process_of("qel") != 0; }, 10s)) << shell.screen();
        std::this_thread::sleep_for(500ms);
        EXPECT_FALSE(shell.shell_gone()) << "the shell has gone";
        expect_marker_runs(shell, "MARK" + n);
        shell.run("stty -g > after");
        EXPECT_EQ(shell.wait_for_file("after", 5s), file_content(shell.path("before")));
        shell.run("kill $!; rm after");
        expect_marker_runs(shell, "KILLED" + n);
    }
}

// Breaks ignored alone do not make a background job: a foreground run from a
// script that ignores SIGINT and SIGQUIT, reading the terminal's keys, is
// the terminal's, and a key is the only way left to end its passes.
TEST(WithBreaksIgnored, AForegroundRunTakesTheTerminalAndEndsAtAKey) {
    ShellSession shell({});
    shell.put_file("text", numbered_text(2));
    shell.run("(trap '' INT QUIT; qel -r -w20 text); echo ENDED $?");
    ASSERT_TRUE(shell.wait_until([&] { return in_qel_key_mode(shell.modes()); }, 5s))
        << "the terminal was not taken:\n" << shell.screen();
    shell.type("x");
    EXPECT_TRUE(shell.wait_for("ENDED 0", 10s)) << "the key did not end the run:\n" << shell.screen();
    expect_marker_runs(shell, "MARK");
}

// kill -STOP and kill -CONT from outside: the shell takes the terminal back
// at the stop without qel knowing. Continued in the background, qel must
// leave the shell's modes alone to the end, and give back the cursor and
// autowrap; brought back with fg, it must take the terminal again.
TEST(StoppedFromOutside, OwnershipIsLookedAtAgainAtTheContinueAndAtTheEnd) {
    for (const bool continued_by_fg : {false, true}) {
        SCOPED_TRACE(continued_by_fg ? "kill -STOP, then fg" : "kill -STOP, then kill -CONT");
        ShellSession shell({});
        std::string text;
        for (int i = 0; i < 12; ++i) text += "Twelve words of a text that takes about three seconds. ";
        shell.put_file("text", text);
        shell.run("stty -g > before");
        ASSERT_NE(shell.wait_for_file("before", 5s), "");
        shell.run("qel -w20 text");
        ASSERT_TRUE(shell.wait_until([&] { return in_qel_key_mode(shell.modes()); }, 5s)) << shell.screen();
        const int job = shell.foreground_group();
        ASSERT_GT(job, 0);
        ::kill(-job, SIGSTOP);
        ASSERT_TRUE(shell.wait_for("Stopped", 5s)) << shell.screen();
        ASSERT_TRUE(shell.wait_for_prompt(5s)) << shell.screen();  // the shell has the terminal back
        if (continued_by_fg) {
            shell.run("fg");
            EXPECT_TRUE(shell.wait_until([&] { return in_qel_key_mode(shell.modes()); }, 10s))
                << "fg did not take the terminal again";
            ASSERT_TRUE(shell.wait_until([&] { return process_gone(job); }, 15s)) << "the run did not end";
        } else {
            const termios at_the_prompt = shell.modes();
            ::kill(-job, SIGCONT);
            ASSERT_TRUE(shell.wait_until([&] { return process_gone(job); }, 15s)) << "the run did not end";
            std::this_thread::sleep_for(300ms);
            EXPECT_TRUE(same_modes(shell.modes(), at_the_prompt)) << "the run's end changed the modes under the prompt";
        }
        EXPECT_TRUE(shell.cursor_visible()) << "the cursor is left hidden";
        EXPECT_TRUE(shell.autowrap()) << "autowrap is left off";
        shell.run("stty -g > after");
        EXPECT_EQ(shell.wait_for_file("after", 5s), file_content(shell.path("before")));
        expect_marker_runs(shell, "MARK");
    }
}

// What is typed for the shell during a centred run that ends by itself
// (its text runs out) is the shell's next command line.
TEST(TypeAhead, SurvivesACentredRun) {
    ShellSession shell({});
    shell.put_file("short", "A short text.");
    shell.run("qel -c5 -w30 -d500 short");
    ASSERT_TRUE(shell.wait_until([&] { return shell.rows().at(4).find('A') != std::string::npos; }, 5s))
        << shell.screen();
    shell.run("echo AHEAD_$((6 * 7))");
    EXPECT_TRUE(shell.wait_for("AHEAD_42", 10s)) << "the type-ahead was eaten:\n" << shell.screen();
}

// A slow link: the terminal's answers come 0.8 s after the question. A run
// ended by a signal before then takes the answer in, so the shell never
// reads it as typed text.
TEST(ASlowLink, ALateAnswerNeverReachesTheShellAfterASignal) {
    PtyTerminal term(25, 80);
    StartOptions slow;
    slow.answer_delay = 800ms;
    term.start({"-c", "-r", "-w20", temp_file(numbered_text(5))}, slow);
    ASSERT_TRUE(term.pump_until([&] { return term.output().find("\x1b[6n") != std::string::npos; }, 5s));
    term.signal(SIGTERM);
    const auto status = term.wait_exit(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
    ASSERT_TRUE(term.pump_until([&] { return !term.answers_due(); }, 5s));  // the answer, if not taken in yet
    EXPECT_EQ(term.unread_input(), 0) << "the answer is left for the shell";
}

// An answer that comes in pieces a few milliseconds apart is one answer,
// not keys that end a repeated run.
TEST(ASlowLink, AnAnswerInPiecesIsNotTakenForKeys) {
    PtyTerminal term(25, 80);
    StartOptions in_pieces;
    in_pieces.answer_delay = 600ms;  // after the first wait for it
    in_pieces.answer_byte_gap = 8ms;
    term.start({"-c", "-r", "-w20", temp_file("Short.")}, in_pieces);
    term.pump_for(2s);
    EXPECT_FALSE(term.wait_exit(1ms)) << "the run ended as if a key had been pressed";
    term.send("x");
    const auto status = term.wait_exit(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// An answer whose bytes come a few milliseconds apart, each in a look at the
// input of its own, is put together and used: the window stands on the
// cursor's row.
TEST(ASlowLink, AnAnswerInPiecesIsUsed) {
    PtyTerminal term(25, 80);
    term.draw("\x1b[12;5H$ ");
    bool on_the_cursors_row = false;
    term.look_at_each_piece(
        [&] { on_the_cursors_row = on_the_cursors_row || term.row_text(11).find('a') != std::string::npos; });
    StartOptions in_pieces;
    in_pieces.answer_byte_gap = 8ms;
    term.start({"-c", "-w20", temp_file(std::string(30, 'a') + "\n")}, in_pieces);
    const auto status = term.wait_exit(60s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(on_the_cursors_row) << "the answer was not used; qel wrote: " << ::testing::PrintToString(term.output());
}

}  // namespace
}  // namespace qel::testing
