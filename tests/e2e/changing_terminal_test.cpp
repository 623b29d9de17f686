// The built program on a terminal that changes under it, is shared, or is
// not its own, at a real shell (bash in tmux) or on a pseudo-terminal: a
// caller that ignores SIGPIPE, the shell's next lines after a centred run, a
// multiplexer that does not tell its background, resizes mid-run and while
// stopped, a terminal device that is not the controlling terminal.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_terminal.h"
#include "support/run_program.h"
#include "support/shell_session.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

const std::string fox = "The quick brown fox jumps over the lazy dog. ";

// `qel -r file | head`: the reader goes away while qel repeats for ever. A
// caller that ignores SIGPIPE hears of it as of any failed write; with the
// signal at its default qel dies by it, as Unix programs do. Either way the
// terminal, whose keys a repeating run takes, gets its modes back.
TEST(OnAChangingTerminal, AClosedPipeEndsTheRunAsTheCallerAskedForIt) {
    struct Case {
        const char* name;
        const char* trap;
        const char* status;
        std::string message;
    };
    const Case cases[] = {
        {"SIGPIPE ignored", "trap '' PIPE", "8\n", "qel: write error: Broken pipe\n"},
        {"SIGPIPE at its default", "trap - PIPE", "141\n", ""},
    };
    ShellSession shell({});
    shell.put_file("fox", fox);
    shell.run("stty -g > before");
    ASSERT_NE(shell.wait_for_file("before", 5s), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.run(std::string(c.trap) +
                  "; qel -r -w10 fox 2> err | head -c 300 > /dev/null; echo ${PIPESTATUS[0]} > rc; "
                  "stty -g > after; trap - PIPE");
        EXPECT_EQ(shell.wait_for_file("rc", 10s), c.status) << shell.screen();
        EXPECT_EQ(file_content(shell.path("err")), c.message);
        EXPECT_EQ(shell.wait_for_file("after", 5s), file_content(shell.path("before")));
        shell.run("rm rc after");
        ASSERT_TRUE(shell.wait_until([&] { return file_content(shell.path("rc")).empty(); }, 5s));
    }
}

std::string long_text() {
    std::string text;
    for (int line = 1; line <= 20; ++line) text += "Line " + std::to_string(line) + " runs on and on. ";
    return text;
}

// The columns of a row that hold something other than blanks.
std::string::size_type first_letter(const std::string& row) { return row.find_first_not_of(' '); }

int rows_with_text(const std::vector<std::string>& rows) {
    int count = 0;
    for (const std::string& row : rows) count += first_letter(row) != std::string::npos ? 1 : 0;
    return count;
}

// A terminal made wider mid-run, or while the run was stopped: the centred
// window erases itself where it was and is centred again on the new width,
// on the same row.
TEST(OnAChangingTerminal, TheCentredWindowIsCentredAgainAfterAResize) {
    for (const bool while_stopped : {false, true}) {
        SCOPED_TRACE(while_stopped ? "resized while stopped" : "resized while running");
        ShellSession shell({});
        shell.put_file("t", long_text());
        shell.run("qel -c -w30 -r t");  // row 1; the window on row 2, columns 25-56
        const auto on_row_2_from = [&](std::string::size_type column) {
            const std::vector<std::string> rows = shell.rows();
            return rows.size() > 1 && first_letter(rows[1]) == column && rows[1].find("on") != std::string::npos;
        };
        ASSERT_TRUE(shell.wait_until([&] { return on_row_2_from(24); }, 5s)) << shell.screen();
        if (while_stopped) {
            shell.press("C-z");
            ASSERT_TRUE(shell.wait_for("Stopped", 5s)) << shell.screen();
        }
        shell.resize(120, 25);
        if (while_stopped) shell.run("fg");
        // Columns 45-76 now, and nothing left at 25.
        EXPECT_TRUE(shell.wait_until([&] { return on_row_2_from(44); }, 5s)) << shell.screen();
        EXPECT_EQ(shell.history_size(), 0) << shell.screen();
        shell.press("C-c");
    }
}

// Ctrl-Z and Ctrl-C of a centred run drawn over older text (row 3, with
// the prompt on row 12): the cursor goes back where it stood, so what the
// shell prints next (the job's state, the prompt) lands under the older
// text instead of over it.
TEST(OnAChangingTerminal, TheShellGoesOnUnderWhatItShowedBefore) {
    for (const char* const key : {"C-z", "C-c"}) {
        SCOPED_TRACE(key);
        ShellSession shell({});
        shell.put_file("t", long_text());
        shell.run("seq 10");  // rows 2-11; the prompt on row 12
        // Typed only at the prompt: typed ahead, the terminal would echo it
        // wherever the cursor stands.
        ASSERT_TRUE(shell.wait_for_prompt(5s)) << shell.screen();
        shell.run("qel -c3 -w30 -r t");
        ASSERT_TRUE(shell.wait_until([&] { const auto rows = shell.rows();
                                           return rows.size() > 2 && rows[2].find("on") != std::string::npos; },
                                     5s))
            << shell.screen();
        shell.press(key);
        // The next command goes to the shell, not to the run still taking keys.
        ASSERT_TRUE(shell.wait_for_prompt(5s)) << shell.screen();
        shell.run("echo MARK");
        ASSERT_TRUE(shell.wait_for("MARK\n", 5s)) << shell.screen();
        const std::vector<std::string> rows = shell.rows();
        ASSERT_GE(rows.size(), 14u);
        for (int line = 3; line <= 10; ++line) {
            EXPECT_EQ(rows[static_cast<std::size_t>(line)], std::to_string(line)) << shell.screen();
        }
        EXPECT_EQ(rows[11], "$ qel -c3 -w30 -r t") << shell.screen();
        if (std::string(key) == "C-z") shell.run("kill %1");
    }
}

// A default tmux answers the cursor's place but not the question about its
// background, so the theme behind it may be light: without -a the text is
// drawn in the terminal's own colour, not bright white; -a15 is drawn as asked.
TEST(OnAChangingTerminal, BehindAMultiplexerTheDefaultColourIsTheTerminalsOwn) {
    struct Case {
        const char* options;
        bool bright_white;
    };
    for (const Case& c : {Case{"", false}, Case{"-a15 ", true}}) {
        SCOPED_TRACE(c.options);
        ShellSession shell({});
        shell.put_file("z", "Zz\n");
        shell.run(std::string("qel ") + c.options + "-s -c3 -w10 z; echo $? > rc");
        EXPECT_EQ(shell.wait_for_file("rc", 10s), "0\n");
        const std::vector<std::string> rows = shell.rows(true);
        ASSERT_GE(rows.size(), 3u);
        EXPECT_NE(rows[2].find("Zz"), std::string::npos) << rows[2];
        EXPECT_EQ(rows[2].find("\x1b[97m") != std::string::npos, c.bright_white) << rows[2];
    }
}

// A terminal made narrower than the window, then wide again: the window is
// cut at the edge, so no frame scrolls the terminal, and afterwards one row
// holds the marquee, not the whole screen. The same for the terminal line
// where its autowrap is left on (TERM=dumb).
TEST(OnAChangingTerminal, ANarrowerTerminalIsNeverScrolledByTheFrames) {
    for (const char* const command : {"qel -c -w30 -r t", "TERM=dumb qel -w78 -r t"}) {
        SCOPED_TRACE(command);
        ShellSession shell({.columns = 80, .rows = 12, .window_style = {}});
        shell.put_file("t", long_text());
        shell.run(command);
        ASSERT_TRUE(shell.wait_until([&] { return shell.rows().size() > 1 && first_letter(shell.rows()[1]) !=
                                                                                  std::string::npos; },
                                     5s))
            << shell.screen();
        // Once a frame has been drawn at the new width, the run has followed it.
        const std::string before_resize = shell.screen();
        shell.resize(16, 12);
        ASSERT_TRUE(shell.wait_until([&] { return shell.screen() != before_resize; }, 5s));
        const std::string after_resize = shell.screen();
        ASSERT_TRUE(shell.wait_until([&] { return shell.screen() != after_resize; }, 5s)) << "no frame after the resize";
        const int history = shell.history_size();
        std::this_thread::sleep_for(1s);  // some 20 frames at the terminal's pace
        EXPECT_EQ(shell.history_size(), history) << "the frames scrolled the terminal: " << shell.screen();
        shell.resize(80, 12);
        // the command, the marquee, a remnant
        EXPECT_TRUE(shell.wait_until([&] { return rows_with_text(shell.rows()) <= 3; }, 5s)) << shell.screen();
        shell.press("C-c");
    }
}

// `qel -w20 notice.txt > /dev/ttyUSB0`: a terminal device that is not the
// controlling terminal (here a pty nobody has as its terminal) gets the
// frame stream a file gets, pause returns included, in a UTF-8 locale too;
// only ESC and DEL go out as '?'.
TEST(OnAChangingTerminal, ATerminalDeviceThatIsNotOursGetsTheFrameStream) {
    const std::string text = temp_file("A pole \x1b[2J display\x7f, on and on.\nSecond line.\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"continuous, with a pause", {"-w20", "-d3", text}},
        {"stick mode", {"-s", "-d2", "-w12", text}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1;
        int slave = -1;
        open_fast_pty(25, 80, master, slave);
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);  // the device's own modes, as `stty -F` sets them: no CR LF of its own
        ::tcsetattr(slave, TCSANOW, &raw);
        const pid_t pid = start_qel(c.arguments, [&] {
            ::setsid();  // no controlling terminal: the pty is only a device
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::dup2(slave, 1);
            ::close(master);
        });
        ::close(slave);
        std::string received;
        char buffer[4096];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) break;
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // EIO once qel has closed its side
            received.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::string expected = run_qel(c.arguments).out;
        for (char& byte : expected) {
            if (byte == '\x1b' || byte == '\x7f') byte = '?';
        }
        EXPECT_EQ(received, expected);
        EXPECT_NE(received.find("\r\r\r"), std::string::npos) << "pause returns";
    }
}

}  // namespace
}  // namespace qel::testing
