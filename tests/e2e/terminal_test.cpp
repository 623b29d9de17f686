// The built program on a pseudo-terminal that is its controlling terminal,
// seen through a real terminal emulator.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "support/pty_terminal.h"
#include "support/run_program.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// The cursor is visible when the last cursor-visibility change shown is "show".
bool cursor_left_visible(const std::string& output) {
    const auto hidden = output.rfind("\x1b[?25l");
    const auto shown = output.rfind("\x1b[?25h");
    return hidden == std::string::npos || (shown != std::string::npos && shown > hidden);
}

TEST(OnATerminal, TheMarqueeRunsAlongTheCursorLine) {
    PtyTerminal term(25, 80);
    term.draw("\x1b[6;1H$ ");
    const std::string text = temp_file("0123456789ABCDEFGHIJ");
    StartOptions slow;
    slow.baud = 38400;
    term.start({"-w10", "-d20", text}, slow);
    ASSERT_TRUE(term.pump_until_shown([&] { return term.row_text(5).find("789ABCDEFG") == 0; }, 5s))
        << term.row_text(5) << "\noutput: " << ::testing::PrintToString(term.output());
    const auto status = term.wait_exit(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // The run went through to its end: the cursor is back where it stood.
    EXPECT_EQ(term.cursor(), std::make_pair(5, 2));
    EXPECT_TRUE(cursor_left_visible(term.output()));
    // The pause is waited, not sent: of each step's twenty returns only the
    // first one, which took the cursor from after the prompt, reached the line.
    EXPECT_EQ(term.output().find("\r\r"), std::string::npos) << ::testing::PrintToString(term.output());
}

TEST(OnATerminal, AShortTextLeavesTheCursorWhereTheLastFrameDid) {
    PtyTerminal term(25, 80);
    term.draw("\x1b[6;1H$ ");
    term.start({"-w30", temp_file("short")});
    const auto status = term.wait_exit(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(term.cursor(), std::make_pair(5, 0));
}

TEST(OnATerminal, AKeyEndsARepeatingRunAfterThePass) {
    PtyTerminal term(25, 80);
    term.start({"-r", "-w10", temp_file("0123456789abcdefghij")});
    ASSERT_TRUE(term.pump_until([&] { return term.output().find("abc") != std::string::npos; }, 5s));
    term.send("x");
    const auto status = term.wait_exit(10s);
    ASSERT_TRUE(status) << "the run did not end after a key";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    // The key was taken by qel, not left for the shell.
    EXPECT_FALSE(term.pump_until([&] { return term.output().find('x') != std::string::npos; }, 50ms));
}

TEST(OnATerminal, SignalsRestoreTheTerminalAndEndTheProgram) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        PtyTerminal term(25, 80);
        const termios before = term.modes();
        term.start({"-r", "-w20", temp_file("a text that runs and runs ")});
        ASSERT_TRUE(term.pump_until([&] { return term.output().find("runs") != std::string::npos; }, 5s));
        EXPECT_FALSE(same_modes(before, term.modes()));  // keys are read one by one meanwhile
        term.signal(sig);
        const auto status = term.wait_exit(5s);
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFSIGNALED(*status));
        EXPECT_EQ(WTERMSIG(*status), sig);
        EXPECT_TRUE(same_modes(before, term.modes()));
        EXPECT_TRUE(cursor_left_visible(term.output()));
    }
}

TEST(OnATerminal, EscapesFromTheTextNeverReachTheTerminalRaw) {
    PtyTerminal term(25, 80);
    term.draw("\x1b[3;1H");
    // A text that would set the window title and clear the screen.
    term.start({"-w40", temp_file("A\x1b]0;owned\x07" "B\x1b[2J\x7f" "C")});
    const auto status = term.wait_exit(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(term.output().find("\x1b]0;owned"), std::string::npos);
    EXPECT_EQ(term.output().find("\x1b[2J"), std::string::npos);
    EXPECT_NE(term.output().find("A\xE2\x86\x90]0;owned\x07" "B\xE2\x86\x90[2J\xE2\x8C\x82" "C"), std::string::npos);
}

TEST(OnATerminal, RedirectedOutputGetsTheFramesAndTheTerminalOnlyTheCursor) {
    PtyTerminal term(25, 80);
    const std::string out = temp_file("");
    StartOptions to_file;
    to_file.stdout_path = out;
    term.start({"-w5", temp_file("ab")}, to_file);
    const auto status = term.wait_exit(10s);
    ASSERT_TRUE(status);
    std::ifstream in(out, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "    a \r   ab \r  ab  \r ab  \r\rab  \r\r\rb  \r\r\r\r  \r\r\r\r\r");
    EXPECT_EQ(term.output().find("ab"), std::string::npos);
}

// Text typed at the terminal is read as the terminal reads lines: echoed as
// typed (the echo of a line end is CR LF, which no frame has) and whole.
TEST(OnATerminal, TypedTextEndsWithItsLine) {
    PtyTerminal term(25, 80);
    term.start({"-w20", "-"});
    term.pump_for(100ms);
    term.send("hello\n");
    const auto status = term.wait_exit(10s);
    ASSERT_TRUE(status) << "a typed line did not end the input";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_NE(term.output().find("hello\r\n"), std::string::npos) << "not echoed";
    // Only a frame has "hello" before " \r".
    EXPECT_NE(term.output().find("hello \r"), std::string::npos) << ::testing::PrintToString(term.output());
    EXPECT_EQ(term.unread_input(), 0);
}

// The centred window polls for keys at every frame: the polls leave the
// typed text to the input. A line longer than the window does not end it.
TEST(OnATerminal, KeyPollsLeaveTypedTextToTheInput) {
    PtyTerminal term(25, 80);
    StartOptions options;
    options.env.emplace_back("LC_ALL=C.UTF-8");
    term.start({"-c5", "-w10", "-"}, options);
    term.pump_for(100ms);
    term.send("a line longer than ten\n");
    EXPECT_TRUE(term.pump_until([&] { return term.row_text(4).find("than ten") != std::string::npos; }, 5s))
        << term.row_text(4);
    EXPECT_FALSE(term.wait_exit(200ms)) << "the line ended the input";
    term.send("\x04");  // Ctrl-D
    const auto status = term.wait_exit(10s);
    ASSERT_TRUE(status) << "Ctrl-D did not end the input";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// A slow link. The terminal line asks nothing. The centred window waits
// half a second for its answers, so those of a slow link are used (its row
// is the cursor's); an answer later still is taken in when it comes. Either
// way nothing is left in the terminal's input for the shell, and the cursor
// goes back to its place.
TEST(OnATerminal, LateAnswersAreNeverLeftForTheShell) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool asks;
        bool on_the_cursors_row;
    };
    const Case cases[] = {
        {"terminal line", {}, false, false},
        {"centred window on the cursor's row", {"-c"}, true, true},
        {"centred window on row 5", {"-c5"}, true, false},
    };
    for (const auto delay : {150ms, 300ms, 800ms}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", answers after " << delay.count() << " ms");
            PtyTerminal term(25, 80);
            term.draw("\x1b[9;1H" + std::string(80, '.') + "\x1b[9;4H");
            StartOptions options;
            options.answer_delay = delay;
            options.background_answer = "rgb:0000/0000/0000";
            std::vector<std::string> arguments = c.options;
            arguments.insert(arguments.end(), {"-w10", temp_file("0123456789ABCDEF")});
            term.start(arguments, options);
            const auto status = term.wait_exit(10s);
            ASSERT_TRUE(status);
            ASSERT_TRUE(WIFEXITED(*status));
            EXPECT_EQ(WEXITSTATUS(*status), 0);
            // An answer not waited for arrives.
            ASSERT_TRUE(term.pump_until([&] { return !term.answers_due(); }, 5s));
            EXPECT_EQ(term.output().find("\x1b[6n") != std::string::npos, c.asks);
            EXPECT_EQ(term.unread_input(), 0) << "answers left in the terminal's input";
            // The cursor goes back to its place, or under the window when
            // the window was drawn on its row or (the answer too late for
            // the start) on the bottom row.
            const std::pair<int, int> end_place = !c.on_the_cursors_row ? std::make_pair(8, 3)
                                                  : delay < 500ms       ? std::make_pair(9, 0)
                                                                        : std::make_pair(24, 0);
            EXPECT_EQ(term.cursor(), end_place);
            if (c.asks) {
                // The window's columns on the dotted row are blank once its
                // text has gone by. A window on the bottom row has moved the
                // screen up one row at the end.
                const int dots = c.on_the_cursors_row && delay >= 500ms ? 7 : 8;
                const bool drawn_on_dots = term.row_text(dots).substr(34, 11) == std::string(11, ' ');
                EXPECT_EQ(drawn_on_dots, c.on_the_cursors_row && delay < 500ms) << term.row_text(dots);
                EXPECT_EQ(term.row_text(dots).substr(0, 10), std::string(10, '.'));
            }
        }
    }
}

// TERM=dumb, and TERM not set, which says no more of the terminal.
TEST(OnATerminal, ADumbTerminalGetsNoEscapeAtAll) {
    const std::string text = temp_file("0123456789ABCDEF");
    for (const char* const setting : {"TERM=dumb", "TERM"}) {  // putenv("TERM") unsets it
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-c5"}}) {
        SCOPED_TRACE(::testing::Message() << setting << ", " << (options.empty() ? "terminal line" : "centred window"));
        PtyTerminal term(25, 80);
        StartOptions dumb;
        dumb.env.emplace_back(setting);
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"-w10", text});
        term.start(arguments, dumb);
        const auto status = term.wait_exit(10s);
        ASSERT_TRUE(status);
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_EQ(term.output().find('\x1b'), std::string::npos) << ::testing::PrintToString(term.output());
        // The frames on the line, as on a teletype; the centred window says why it is not there.
        EXPECT_NE(term.output().find("6789ABCDEF \r"), std::string::npos);
        EXPECT_EQ(term.output().find("cannot place") != std::string::npos, !options.empty());
    }
    }
}

// Each terminal gets the sequences of its own terminfo entry; one the
// database does not know gets xterm's. A vt100 has no invisible cursor and
// no colours, but blinks; the Linux console has eight colours, so bright
// yellow is bold yellow there.
TEST(OnATerminal, EachTerminalGetsTheSequencesOfItsOwnEntry) {
    struct Case {
        const char* term;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        int fg;
    };
    const Case cases[] = {
        {"TERM=xterm-256color", {"\x1b[?25l", "\x1b[93m", "\x1b[5m", "\x1b[?12l\x1b[?25h", "\x1b]11;?"}, {"\x1b[1m"},
         11},
        {"TERM=no-such-terminal", {"\x1b[?25l", "\x1b[0;5;93m", "\x1b[?25h", "\x1b]11;?"}, {"\x1b[?12l"}, 11},
        {"TERM=vt100", {"\x1b[m\x0f", "\x1b[5m", "\x1b[5;35H", "\x1b[6n"}, {"\x1b[?25", "3m", "$<", "\x1b]"}, -1},
        {"TERM=linux", {"\x1b[?25l\x1b[?1c", "\x1b[1m\x1b[33m", "\x1b[5m", "\x1b[6n"}, {"\x1b[93m", "\x1b]"}, 3},
    };
    const std::string text = temp_file("Zz\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        PtyTerminal term(25, 80);
        StartOptions options;
        options.env.emplace_back(c.term);
        term.start({"-s", "-c5", "-a14", "-b", "-w10", text}, options);
        const auto status = term.wait_exit(10s);
        ASSERT_TRUE(status && WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        for (const std::string& bytes : c.present) {
            EXPECT_NE(term.output().find(bytes), std::string::npos)
                << ::testing::PrintToString(bytes) << " in " << ::testing::PrintToString(term.output());
        }
        for (const std::string& bytes : c.absent) {
            EXPECT_EQ(term.output().find(bytes), std::string::npos)
                << ::testing::PrintToString(bytes) << " in " << ::testing::PrintToString(term.output());
        }
        const ScreenCell cell = term.cell(4, 35);
        EXPECT_EQ(cell.text, "Z") << term.row_text(4);
        EXPECT_EQ(cell.fg, c.fg);
        EXPECT_TRUE(cell.blink);
    }
}

// An earlier program has set the pen (`tput setaf 2`): whichever way a run
// ends, the shell's next output is written with it again. The terminal line
// sets no colour, so it leaves the pen alone; the centred window draws in
// colours of its own and gives back the pen the terminal saved with the
// cursor at the start (an emulator that keeps the pen with it, as xterm,
// libvterm and tmux do).
TEST(OnATerminal, TheUsersPenComesBackAfterEveryKindOfEnd) {
    const std::string short_text = temp_file("hi\n");
    const std::string long_text = temp_file("A text longer than the window of ten.\n");
    const std::string lines = temp_file("one\ntwo\nthree\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int signal_number;  // sent once the run shows its text; 0: the run ends by itself
    };
    const Case cases[] = {
        {"terminal line, a complete pass", {"-w10", long_text}, 0},
        {"terminal line, a text shorter than the window", {"-w10", short_text}, 0},
        {"terminal line, stick", {"-s", "-w10", lines}, 0},
        {"terminal line, SIGTERM", {"-r", "-w10", long_text}, SIGTERM},
        {"centred window, the end", {"-c5", "-a14", "-w10", short_text}, 0},
        {"centred window, stick", {"-c5", "-a14", "-s", "-w10", lines}, 0},
        {"centred window, SIGTERM", {"-c5", "-a14", "-r", "-w10", long_text}, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal term(25, 80);
        term.draw("\x1b[32m");
        term.start(c.arguments);
        if (c.signal_number != 0) {
            ASSERT_TRUE(term.pump_until([&] { return term.output().find("text") != std::string::npos; }, 5s));
            term.signal(c.signal_number);
        }
        ASSERT_TRUE(term.wait_exit(10s)) << "the run did not end";
        const ScreenCell pen = pen_after(term);
        EXPECT_EQ(pen.fg, 2) << "the shell's next output is not in the pen it had";
        EXPECT_EQ(pen.bg, -1);
    }
}

// No controlling terminal at all (setsid, cron): the frames go to standard
// output as on the terminal line, and standard error says why.
TEST(WithoutATerminal, TheCentredWindowGivesWayToTheTerminalLine) {
    const ProgramRun centred = run_qel({"-c5", "-w5", temp_file("ab")});
    const ProgramRun line = run_qel({"-w5", temp_file("ab")});
    EXPECT_EQ(centred.status, 0);
    EXPECT_EQ(centred.out, line.out);
    EXPECT_EQ(centred.out, "    a \r   ab \r  ab  \r ab  \r\rab  \r\r\rb  \r\r\r\r  \r\r\r\r\r");
    EXPECT_EQ(centred.err, "qel: no terminal to centre the window on; the marquee runs on standard output\n");
    EXPECT_EQ(line.err, "");
}

}  // namespace
}  // namespace qel::testing
