// Where a run leaves the cursor, and what it leaves on the screen, at a real
// shell: stuck lines that reach the bottom row, a stop and `fg` with the
// shell's own lines written meanwhile, a continue that finds qel in the
// background, a centred run started with `&`, and a signal that ends the
// terminal line. The evidence is the screen the shell goes on with: where
// its next prompt lands, and what tmux says of the cursor and autowrap.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "e2e/fault_support.h"
#include "support/shell_session.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

bool in_key_mode(const termios& t) { return (t.c_lflag & (ICANON | ECHO)) == 0; }

bool process_gone(int pid) { return process_state(pid) == 0 || process_state(pid) == 'Z'; }

std::string long_text() {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Word " + std::to_string(i) + " of a text that runs for a while. ";
    return text;
}

// The 0-based index of the last row that holds `text`; -1 when none does.
int last_row_with(const std::vector<std::string>& rows, const std::string& text) {
    for (int row = static_cast<int>(rows.size()) - 1; row >= 0; --row) {
        if (rows[static_cast<std::size_t>(row)].find(text) != std::string::npos) return row;
    }
    return -1;
}

// The shell is at its prompt again, alone on the last row that holds anything.
int prompt_row(const ShellSession& shell) {
    EXPECT_TRUE(shell.wait_for_prompt(10s)) << shell.screen();
    const std::vector<std::string> rows = shell.rows();
    return last_row_with(rows, "$");
}

// Stuck lines that reach the bottom row move the screen up one row a line;
// the row the last line advance left blank is the cursor's: nothing more
// scrolls at the end, and everything above stays on the screen.
TEST(TheEndPlace, StuckLinesOnTheBottomRowScrollNoFurtherAtTheEnd) {
    struct Case {
        const char* name;
        int rows;
        std::string command;
        std::vector<std::pair<int, std::string>> expected;  // 0-based row, what it holds
    };
    const Case cases[] = {
        {"80x25, a marker on row 24", 25, "clear; tput cup 23 0; printf MARKER; qel -s -c25 -w20 three",
         {{20, "MARKER"}, {21, "one"}, {22, "two"}, {23, "three"}, {24, "$"}}},
        {"80x2, from row 1", 2, "clear; qel -s -c1 -w20 three", {{0, "three"}, {1, "$"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellSession shell({.columns = 80, .rows = c.rows, .window_style = {}, .shell = "bash"});
        shell.put_file("three", "one\ntwo\nthree\n");
        shell.run(c.command);
        ASSERT_TRUE(shell.wait_until([&] { return shell.rows().size() == static_cast<std::size_t>(c.rows) &&
                                                  shell.rows().back() == "$"; },
                                     10s))
            << shell.screen();
        const std::vector<std::string> rows = shell.rows();
        for (const auto& [row, text] : c.expected) {
            SCOPED_TRACE(row + 1);
            const std::string& shown = rows.at(static_cast<std::size_t>(row));
            if (text == "$") {
                EXPECT_EQ(shown, "$") << shell.screen();
            } else {
                EXPECT_NE(shown.find(text), std::string::npos) << shell.screen();
            }
        }
    }
}

// Ctrl-Z, then lines the shell writes (its "Stopped" line, a command and
// what it prints, the job's line at `fg`), then the run ends: the shell's
// next prompt comes under all of them, however the run ends.
class TheEndPlaceInEachShell : public ::testing::TestWithParam<ShellKind> {};

TEST_P(TheEndPlaceInEachShell, AfterFgTheCursorEndsUnderWhatTheShellWroteDuringTheStop) {
    const ShellKind& kind = GetParam();
    struct Case {
        const char* name;
        std::string options;
        bool break_it;
    };
    const Case cases[] = {
        {"ended by Ctrl-C", "-c -w30 -r", true},
        {"ended by its text", "-c -w30 -d40", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellSession shell({.columns = 80, .rows = 25, .window_style = {}, .shell = kind.name});
        shell.put_file("text", c.break_it ? long_text() : "A text of a few words that ends soon after fg.");
        shell.run("clear; qel " + c.options + " text");
        ASSERT_TRUE(shell.wait_until([&] { return in_key_mode(shell.modes()); }, 5s)) << shell.screen();
        std::this_thread::sleep_for(300ms);
        shell.press("C-z");
        const std::string stopped = kind.stopped;
        ASSERT_TRUE(shell.wait_for(stopped, 5s)) << shell.screen();
        shell.run("echo PRINTED_MEANWHILE");
        ASSERT_TRUE(shell.wait_for("\nPRINTED_MEANWHILE", 5s)) << shell.screen();
        shell.run("fg");
        ASSERT_TRUE(shell.wait_until([&] { return in_key_mode(shell.modes()); }, 10s)) << shell.screen();
        std::this_thread::sleep_for(300ms);
        if (c.break_it) shell.press("C-c");
        const int prompt = prompt_row(shell);
        const std::vector<std::string> rows = shell.rows();
        EXPECT_GT(prompt, last_row_with(rows, stopped)) << shell.screen();
        EXPECT_GT(prompt, last_row_with(rows, "PRINTED_MEANWHILE")) << shell.screen();
        EXPECT_GT(prompt, last_row_with(rows, "$ fg")) << shell.screen();
        EXPECT_NE(last_row_with(rows, stopped), -1) << "the shell's line was overwritten:\n" << shell.screen();
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, TheEndPlaceInEachShell, ::testing::ValuesIn(interactive_shells), NamedAfterTheShell());

// A terminal-line run stopped and continued from outside runs on in the
// background: the screen is the shell's then, with the cursor shown and
// lines that wrap, while the frames go on as any background job's do.
class ContinuedInTheBackground : public ::testing::TestWithParam<ShellKind> {};

TEST_P(ContinuedInTheBackground, TheTerminalLineGivesBackTheCursorAndAutowrap) {
    ShellSession shell({.columns = 80, .rows = 25, .window_style = {}, .shell = GetParam().name});
    shell.put_file("text", long_text());
    shell.run("qel -w20 -r text");
    ASSERT_TRUE(shell.wait_until([&] { return in_key_mode(shell.modes()); }, 5s)) << shell.screen();
    const int job = shell.foreground_group();
    ASSERT_GT(job, 0);
    ::kill(-job, SIGSTOP);
    ASSERT_TRUE(shell.wait_until([&] { return shell.foreground_group() != job; }, 5s)) << shell.screen();
    std::this_thread::sleep_for(300ms);
    ::kill(-job, SIGCONT);
    EXPECT_TRUE(shell.wait_until([&] { return shell.cursor_visible() && shell.autowrap(); }, 5s))
        << "the cursor hidden or autowrap off while the shell has the terminal";
    EXPECT_FALSE(process_gone(job)) << "the run ended";
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(shell.cursor_visible() && shell.autowrap()) << "taken again in the background";
    ::kill(-job, SIGKILL);
    EXPECT_FALSE(shell.shell_gone());
}

// A centred run stopped and continued from outside in the background draws
// nothing more and leaves the shell's cursor where the shell has it.
TEST_P(ContinuedInTheBackground, TheCentredWindowLeavesTheShellsCursorAlone) {
    ShellSession shell({.columns = 80, .rows = 25, .window_style = {}, .shell = GetParam().name});
    shell.put_file("text", long_text());
    shell.run("clear; qel -c5 -w30 -r text");
    ASSERT_TRUE(shell.wait_until([&] { return shell.rows().size() > 4 && !shell.rows()[4].empty(); }, 5s))
        << shell.screen();
    const int job = shell.foreground_group();
    ASSERT_GT(job, 0);
    ::kill(-job, SIGSTOP);
    ASSERT_TRUE(shell.wait_until([&] { return shell.foreground_group() != job; }, 5s)) << shell.screen();
    ASSERT_TRUE(shell.wait_for_prompt(5s)) << shell.screen();
    std::this_thread::sleep_for(300ms);
    const std::pair<int, int> at_the_prompt = shell.cursor();
    const std::string window_row = shell.rows()[4];
    ::kill(-job, SIGCONT);
    std::this_thread::sleep_for(1500ms);  // past the moment a shell may still take to hand over
    std::pair<int, int> shells_place = at_the_prompt;
    if (GetParam().may_tell_a_stop_again) {
        // (the run stops again at its next draw, and the shell may tell of
        // it under a new prompt: its cursor is at its last prompt)
        shells_place.second = prompt_row(shell);
    }
    EXPECT_EQ(shell.cursor(), shells_place) << "the shell's cursor was moved:\n" << shell.screen();
    EXPECT_TRUE(shell.rows().at(static_cast<std::size_t>(at_the_prompt.second)).starts_with("$"))
        << "the shell wrote over its prompt:\n" << shell.screen();
    EXPECT_TRUE(shell.cursor_visible());
    EXPECT_EQ(shell.rows()[4], window_row) << "drawn in the background";
    // (dash, which puts back no modes after a stop from outside, reads
    // this command unechoed in the modes the run had set)
    shell.run("echo MARK");
    EXPECT_TRUE(shell.wait_until(
        [&] {
            const std::vector<std::string> rows = shell.rows();
            return std::find(rows.begin(), rows.end(), "MARK") != rows.end() ||
                   std::find(rows.begin(), rows.end(), "$ MARK") != rows.end();
        },
        5s))
        << shell.screen();
    ::kill(-job, SIGKILL);
    ::kill(-job, SIGCONT);
}

INSTANTIATE_TEST_SUITE_P(Shells, ContinuedInTheBackground, ::testing::ValuesIn(interactive_shells), NamedAfterTheShell());

// Started with `&`, the centred window stops before it draws; `fg` draws
// it on the row the cursor is on then, under the shell's lines.
class StartedInTheBackground : public ::testing::TestWithParam<ShellKind> {};

TEST_P(StartedInTheBackground, FgDrawsTheCentredWindowOnTheCursorsRow) {
    ShellSession shell({.columns = 80, .rows = 25, .window_style = {}, .shell = GetParam().name});
    shell.put_file("text", long_text());
    shell.run("clear; qel -c -w30 -r text &");
    std::this_thread::sleep_for(500ms);
    shell.run("jobs");
    ASSERT_TRUE(shell.wait_for(GetParam().stopped, 5s)) << shell.screen();
    shell.run("fg");
    ASSERT_TRUE(shell.wait_until([&] { return last_row_with(shell.rows(), "Word") != -1; }, 10s)) << shell.screen();
    const std::vector<std::string> rows = shell.rows();
    const int window = last_row_with(rows, "Word");
    EXPECT_GT(window, last_row_with(rows, "$ fg")) << shell.screen();
    EXPECT_FALSE(rows.at(static_cast<std::size_t>(window - 1)).empty())
        << "empty rows between the shell's lines and the window:\n"
        << shell.screen();
    shell.press("C-c");
    EXPECT_GT(prompt_row(shell), window) << shell.screen();
}

INSTANTIATE_TEST_SUITE_P(Shells, StartedInTheBackground, ::testing::ValuesIn(interactive_shells), NamedAfterTheShell());

// A signal that ends the terminal line clears the frame it left, so the
// shell's next output starts on a clean line: also where the line held
// text before the run (the frames, drawn from the line's start, covered it).
class EndedByASignal : public ::testing::TestWithParam<ShellKind> {};

TEST_P(EndedByASignal, TheTerminalLineLeavesACleanLine) {
    for (const char* before : {"", "printf abc; "}) {
        SCOPED_TRACE(std::string("command: ") + before);
        ShellSession shell({.columns = 80, .rows = 25, .window_style = {}, .shell = GetParam().name});
        shell.put_file("fox.txt", long_text());
        shell.run(std::string(before) + "timeout 2 qel -w30 -d100 -r fox.txt; echo rc=" + GetParam().status);
        ASSERT_TRUE(shell.wait_for("rc=", 10s)) << shell.screen();
        ASSERT_TRUE(shell.wait_for_prompt(5s)) << shell.screen();
        const std::vector<std::string> rows = shell.rows();
        EXPECT_NE(std::find(rows.begin(), rows.end(), "rc=124"), rows.end()) << shell.screen();
        EXPECT_EQ(last_row_with(rows, "Word"), -1) << "the last frame is left:\n" << shell.screen();
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, EndedByASignal, ::testing::ValuesIn(interactive_shells), NamedAfterTheShell());

}  // namespace
}  // namespace qel::testing
