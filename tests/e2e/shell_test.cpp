// The built program at a real shell prompt (bash in tmux): text typed at the
// terminal, background jobs, a stop and a continue, a narrow terminal and a
// light theme. What a run leaves in the terminal's input shows on the
// shell's next command line, so each case types a marker command after it
// and looks at what the shell ran.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "support/pty_terminal.h"
#include "support/run_program.h"
#include "e2e/fault_support.h"
#include "support/shell_session.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

const std::string fox = "The quick brown fox jumps over the lazy dog. ";

std::string long_text() {
    std::string text;
    for (int line = 1; line <= 20; ++line) {
        text += "Line " + std::to_string(line) + " of a long text that runs on and on. ";
    }
    return text;
}

// The shell ran exactly the marker command: nothing was left in its input.
void expect_marker_runs_alone(const ShellSession& shell, const std::string& marker) {
    shell.run("echo " + marker);
    ASSERT_TRUE(shell.wait_until(
        [&] {
            const std::vector<std::string> rows = shell.rows();
            for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
                if (rows[i].ends_with("$ echo " + marker) && rows[i + 1] == marker) return true;
            }
            return false;
        },
        10s))
        << shell.screen();
    EXPECT_EQ(shell.screen().find("command not found"), std::string::npos) << shell.screen();
}

// `fg` gives the job the terminal (its keys one by one); Ctrl-C then ends it
// with the shell's modes as they were ("before").
void bring_back_and_break(const ShellSession& shell) {
    shell.run("fg");
    EXPECT_TRUE(shell.wait_until([&] { return in_qel_key_mode(shell.modes()); }, 10s)) << "fg did not take the terminal";
    shell.press("C-c");
    shell.run("stty -g > after");
    EXPECT_EQ(shell.wait_for_file("after", 5s), file_content(shell.path("before")));
    expect_marker_runs_alone(shell, "MARK");
}

struct TypedCase {
    const char* name;
    std::string command;
    std::function<void(const ShellSession&, const Gate&)> typing;
    std::string frame;  // only qel's frames have it; the echo goes to the terminal, not the file
    std::string echo;   // a row of the screen: the terminal's echo of what was typed
};

// `program` is the terminal's foreground job: what is typed now is a job's
// input, and the terminal echoes it (the shell's line editor, which echoes
// nothing itself, has let go of the terminal).
bool in_the_foreground(const ShellSession& shell, std::string_view program = "qel") {
    return shell.wait_until(
        [&] {
            const int job = shell.process_of(program);
            return job != 0 && shell.foreground_group() == job;
        },
        5s);
}

// A line typed while the command waits at its gate, which opens only once
// the terminal has echoed the line, so the line is in the terminal's input
// before the program starts, however slowly the machine runs.
void type_ahead(const ShellSession& shell, const Gate& gate, const std::string& line) {
    EXPECT_TRUE(in_the_foreground(shell, "cat")) << shell.screen();
    shell.run(line);
    EXPECT_TRUE(shell.wait_until(
        [&] {
            const std::vector<std::string> rows = shell.rows();
            return std::find(rows.begin(), rows.end(), line) != rows.end();
        },
        5s))
        << "not echoed before the start:\n" << shell.screen();
    EXPECT_TRUE(gate.open()) << shell.screen();
}

TEST(AtTheShellPrompt, TextTypedAtTheTerminalIsTheInput) {
    // (Time for a run that wrongly ends to do so.)
    const auto still_running = [](const ShellSession& shell) {
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(file_content(shell.path("rc")), "") << "the input ended early";
    };
    const TypedCase cases[] = {
        {"a typed line ends the input", "qel -w30 - > out", [](const ShellSession& shell, const Gate&) {
             EXPECT_TRUE(in_the_foreground(shell)) << shell.screen();
             shell.run("hello there");
         },
         "hello there \r", "hello there"},
        {"a line longer than the window goes on until Ctrl-D", "qel -w10 - > out",
         [&](const ShellSession& shell, const Gate&) {
             EXPECT_TRUE(in_the_foreground(shell)) << shell.screen();
             shell.run("a line longer than ten");
             still_running(shell);
             shell.run("more");
             shell.press("C-d");
         },
         "ten more \r", "more"},
        {"a line typed before qel started", std::string(Gate::command) + "; qel -w30 - > out",
         [](const ShellSession& shell, const Gate& gate) { type_ahead(shell, gate, "typed ahead"); },
         "typed ahead \r", "typed ahead"},
        {"a line typed before a centred run started: it asks the terminal nothing",
         std::string(Gate::command) + "; qel -c5 -w10 - > out",
         [&](const ShellSession& shell, const Gate& gate) {
             type_ahead(shell, gate, "typed ahead and longer");
             EXPECT_TRUE(shell.wait_until(
                 [&] {
                     const std::vector<std::string> rows = shell.rows();
                     return rows.size() > 4 && rows[4].find("longer") != std::string::npos;
                 },
                 5s))
                 << shell.screen();
             shell.press("C-d");
         },
         "", "typed ahead and longer"},
        {"the terminal named as the input reads until Ctrl-D", "qel -w10 /dev/tty > out",
         [&](const ShellSession& shell, const Gate&) {
             EXPECT_TRUE(in_the_foreground(shell)) << shell.screen();
             shell.run("hi");
             still_running(shell);
             shell.run("there");
             shell.press("C-d");
         },
         "hi there \r", "there"},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShellSession shell({});
        const Gate gate(shell);
        shell.run(c.command + "; echo $? > rc");
        c.typing(shell, gate);
        EXPECT_EQ(shell.wait_for_file("rc", 10s), "0\n") << shell.screen();
        const std::string frames = file_content(shell.path("out"));
        EXPECT_NE(frames.find(c.frame), std::string::npos) << ::testing::PrintToString(frames);
        const std::vector<std::string> rows = shell.rows();
        EXPECT_NE(std::find(rows.begin(), rows.end(), c.echo), rows.end()) << "not echoed:\n" << shell.screen();
        expect_marker_runs_alone(shell, "MARK");
    }
}

TEST(AtTheShellPrompt, ABackgroundJobLeavesTheTerminalToTheShell) {
    ShellSession shell({});
    const std::string text = temp_file(fox);
    shell.run("stty -g > before");
    shell.run("qel -w30 " + text + " > frames &");
    expect_marker_runs_alone(shell, "MARK1");
    shell.run("wait; echo $? > rc; stty -g > after");
    EXPECT_EQ(shell.wait_for_file("rc", 10s), "0\n") << shell.screen();
    EXPECT_EQ(shell.wait_for_file("after", 5s), file_content(shell.path("before")));
    EXPECT_EQ(shell.screen().find("Stopped"), std::string::npos) << shell.screen();
    // The frames arrived whole, as from a run without a terminal.
    EXPECT_EQ(file_content(shell.path("frames")), run_qel({"-w30", text}).out);
    expect_marker_runs_alone(shell, "MARK2");
}

TEST(AtTheShellPrompt, AStopGivesTheTerminalBackUntilTheJobIsInTheForegroundAgain) {
    ShellSession shell({});
    shell.run("stty -g > before");
    ASSERT_NE(shell.wait_for_file("before", 5s), "");
    shell.run("qel -r -w20 " + temp_file(fox));
    ASSERT_TRUE(shell.wait_until([&] { return shell.screen().find("fox") != std::string::npos; }, 5s));
    EXPECT_TRUE(in_qel_key_mode(shell.modes()));

    shell.press("C-z");
    ASSERT_TRUE(shell.wait_until([&] { return shell.screen().find("Stopped") != std::string::npos; }, 5s));
    shell.run("stty -g > stopped");
    EXPECT_EQ(shell.wait_for_file("stopped", 5s), file_content(shell.path("before")));

    shell.run("bg");
    // Running in the background, its frames still on the terminal.
    ASSERT_TRUE(shell.wait_for(" &", 5s)) << shell.screen();
    // The screen changes twice: only one of the changes can be the shell's prompt.
    for (int change = 0; change < 2; ++change) {
        const std::string screen = shell.screen();
        ASSERT_TRUE(shell.wait_until([&] { return shell.screen() != screen; }, 5s)) << "no frame in the background";
    }
    shell.run("stty -g > background");
    EXPECT_EQ(shell.wait_for_file("background", 5s), file_content(shell.path("before")))
        << "the background job changed the shell's modes";

    bring_back_and_break(shell);
}

TEST(AtTheShellPrompt, AJobStartedInTheBackgroundTakesTheTerminalAtFg) {
    ShellSession shell({});
    shell.run("stty -g > before");
    ASSERT_NE(shell.wait_for_file("before", 5s), "");
    shell.run("qel -r -w20 " + temp_file(fox) + " &");
    ASSERT_TRUE(shell.wait_until([&] { return shell.screen().find("fox") != std::string::npos; }, 5s));
    shell.run("stty -g > background");
    EXPECT_EQ(shell.wait_for_file("background", 5s), file_content(shell.path("before")));
    bring_back_and_break(shell);
}

// Once in the foreground, the frames go to row 12 in yellow, and nowhere
// else, wherever the shell left the cursor.
TEST(AtTheShellPrompt, TheCentredWindowGoesOnWhereItWasAfterAStop) {
    const std::string command = "qel -c12 -a14 -w40 -d5 -r " + temp_file(long_text());
    struct Case {
        const char* name;
        std::string command;
        bool stop;
    };
    for (const Case& c :
         {Case{"Ctrl-Z, then fg", command, true}, Case{"started in the background, then fg", command + " &", false}}) {
        SCOPED_TRACE(c.name);
        ShellSession shell({});
        shell.run(c.command);
        const auto row_12_runs = [&] { return shell.rows()[11].find("on and on") != std::string::npos; };
        if (c.stop) {
            ASSERT_TRUE(shell.wait_until(row_12_runs, 5s)) << shell.screen();
            shell.press("C-z");
            ASSERT_TRUE(shell.wait_until([&] { return shell.screen().find("Stopped") != std::string::npos; }, 5s));
        } else {
            // In the background it stops before it draws.
            ASSERT_TRUE(shell.wait_until([&] { return process_state(shell.process_of("qel")) == 'T'; }, 5s));
            shell.run("jobs");
            ASSERT_TRUE(shell.wait_until([&] { return shell.screen().find("Stopped") != std::string::npos; }, 5s));
        }
        // Once row 12 moves again, the shell has written all it writes at fg.
        const auto row_12 = [&] {
            const std::vector<std::string> rows = shell.rows(true);
            return rows.size() > 11 ? rows[11] : std::string();
        };
        const std::string stopped_row = row_12();
        shell.run("fg");
        ASSERT_TRUE(shell.wait_until([&] { return row_12() != stopped_row; }, 5s)) << shell.screen();
        const std::vector<std::string> first = shell.rows(true);
        ASSERT_GE(first.size(), 12u);
        shell.wait_until([&] { return row_12() != first[11]; }, 5s);
        const std::vector<std::string> later = shell.rows(true);
        shell.press("C-c");
        ASSERT_EQ(first.size(), later.size());
        ASSERT_GE(later.size(), 12u);
        EXPECT_NE(first[11], later[11]) << "row 12 stands still";
        EXPECT_NE(later[11].find("\x1b[93m"), std::string::npos) << "not yellow: " << later[11];
        for (std::size_t row = 0; row < later.size(); ++row) {
            if (row != 11) {
                EXPECT_EQ(first[row], later[row]) << "frames on row " << row + 1;
            }
        }
    }
}

// The default width on a 40-column terminal: the line is cut at the edge,
// one row changes and nothing scrolls into the history, also where qel
// leaves the terminal's autowrap on (TERM=dumb: no escape sequence at all),
// since qel cuts each frame itself.
TEST(AtTheShellPrompt, ANarrowTerminalShowsOneRowAndScrollsNothing) {
    for (const char* const command : {"qel fox", "TERM=dumb qel fox"}) {
        SCOPED_TRACE(command);
        ShellSession shell({.columns = 40, .rows = 10, .window_style = {}});
        shell.put_file("fox", fox);
        shell.run(std::string(command) + "; echo $? > rc");  // row 1; qel runs on row 2
        bool stayed_on_one_row = true;
        while (stayed_on_one_row && file_content(shell.path("rc")).empty()) {
            const std::vector<std::string> rows = shell.rows();
            for (std::size_t row = 2; row < rows.size(); ++row) {
                stayed_on_one_row = stayed_on_one_row && rows[row].empty();
            }
        }
        EXPECT_TRUE(stayed_on_one_row) << shell.screen();
        EXPECT_EQ(shell.wait_for_file("rc", 20s), "0\n");
        EXPECT_EQ(shell.history_size(), 0) << shell.screen();
    }
}

TEST(AtTheShellPrompt, TheDefaultColourIsReadableOnALightTheme) {
    ShellSession shell({.columns = 80, .rows = 25, .window_style = "bg=white,fg=black"});
    shell.run("qel -s -c3 -w10 " + temp_file("Zz\n") + "; echo $? > rc");
    EXPECT_EQ(shell.wait_for_file("rc", 10s), "0\n");
    const std::vector<std::string> rows = shell.rows(true);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_NE(rows[2].find("Zz"), std::string::npos) << rows[2];
    EXPECT_EQ(rows[2].find("\x1b[97m"), std::string::npos) << "bright white on white: " << rows[2];
}

}  // namespace
}  // namespace qel::testing
