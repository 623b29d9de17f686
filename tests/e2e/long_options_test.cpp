// The built program with the long options: what each writes, where, and
// with which status.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>


#include "support/pty_terminal.h"
#include "support/shell_session.h"
#include "support/vterm_cell.h"
#include "support/run_program.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

TEST(LongOptions, HelpAndVersionGoToStandardOutputWithStatusZero) {
    const ProgramRun help = run_qel({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.substr(0, expected_usage().size()), expected_usage());
    EXPECT_NE(help.out.find("\n  --version "), std::string::npos) << help.out;

    const ProgramRun version = run_qel({"-w10", "--version", "-x"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "qel " QEL_VERSION);
    EXPECT_NE(version.out.find("MIT licence"), std::string::npos) << version.out;
}

TEST(LongOptions, AFaultyLongOptionSaysWhatIsWrongOnStandardError) {
    const ProgramRun run = run_qel({"--help=me"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "qel: --help takes no value\nTry 'qel --help' for the options.\n");
}

TEST(LongOptions, ANameThatIsNoLongOptionKeepsTheClassicUsageAndStatus) {
    for (const auto& [args, status] : std::vector<std::pair<std::vector<std::string>, int>>{
             {{"--help-me"}, 3}, {{"--", "f"}, 5}}) {
        SCOPED_TRACE(args.front());
        const ProgramRun run = run_qel(args);
        EXPECT_EQ(run.status, status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, expected_usage());
    }
}

TEST(LongOptions, ATextOnTheCommandLineRunsAsAFileWithThatContent) {
    struct Case {
        std::vector<std::string> args;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"-w5"}, "ab"},
        {{"-w8"}, "a longer text than the window"},  // the run ends by its scroll-out, not at the input's end
        {{"-w5", "-r3"}, "abcdefg"},                   // three passes, rewound as a file is
        {{"-s", "-w6"}, "hi\nabcdefgh\nlast"},          // line by line, the long line cut
        {{"-w6"}, "cr\r\nline\x1a after the end"},      // carriage returns dropped, Ctrl-Z ends the text
        {{"-w4"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> from_file = c.args;
        from_file.push_back(temp_file(c.text));
        std::vector<std::string> from_text = c.args;
        from_text.insert(from_text.begin(), "--text=" + c.text);
        const ProgramRun file = run_qel(from_file);
        const ProgramRun text = run_qel(from_text);
        EXPECT_EQ(text.status, file.status);
        EXPECT_EQ(text.err, file.err);
        EXPECT_EQ(text.out, file.out);
        EXPECT_NE(text.out, "");
    }
}

// The frames of a classic frame stream, in order, but for the pauses: a
// window frame is its text, a blank and a carriage return, a line advance a
// blank and CR LF, and a pause a lone return.
std::vector<std::string> classic_frames_without_pauses(const std::string& stream) {
    std::vector<std::string> frames;
    std::size_t at = 0;
    while (at < stream.size()) {
        if (stream[at] == '\r') {
            ++at;
        } else if (stream.compare(at, 3, " \r\n") == 0) {
            frames.emplace_back(" \r\n");
            at += 3;
        } else {
            const std::size_t end = stream.find('\r', at) + 1;  // a window's text holds no return
            frames.push_back(stream.substr(at, end - at));
            at = end;
        }
    }
    return frames;
}

TEST(LongOptions, LinesAreTheClassicWindowsOneALineAtTheFullWidth) {
    const std::string text = "Tick\x1btock\x07 at ten\x7f past";
    const ProgramRun classic = run_qel({"-w12", "-d2", temp_file(text)});
    const ProgramRun lines = run_qel({"--lines", "--speed=1000", "-w12", "-d2", "--text=" + text});
    ASSERT_EQ(lines.status, 0);
    EXPECT_EQ(lines.err, "");
    std::string expected;
    for (const std::string& frame : classic_frames_without_pauses(classic.out)) {
        std::string line;
        // The PC's glyphs for ESC, BEL and DEL, in the UTF-8 locale run_qel gives.
        for (const char c : frame.substr(0, frame.size() - 2)) {
            line += c == '\x1b' ? "\u2190" : c == '\x07' ? "\u2022" : c == '\x7f' ? "\u2302" : std::string(1, c);
        }
        expected += line + std::string(12 - (frame.size() - 2), ' ') + "\n";
    }
    EXPECT_EQ(lines.out, expected);
}

TEST(LongOptions, AtASpeedAFileGetsTheWindowFramesWithoutThePauses) {
    for (const char* stick : {"", "-s"}) {
        SCOPED_TRACE(stick);
        const std::string file = temp_file("one\ntwo three\n");
        std::vector<std::string> args = {"-w6", "-d3", file};
        if (*stick) args.insert(args.begin(), stick);
        const ProgramRun classic = run_qel(args);
        args.insert(args.begin(), "--speed=1000");
        const ProgramRun paced = run_qel(args);
        ASSERT_EQ(paced.status, 0);
        std::string expected;
        for (const std::string& frame : classic_frames_without_pauses(classic.out)) expected += frame;
        EXPECT_EQ(paced.out, expected);
        EXPECT_NE(paced.out, classic.out);
    }
}

TEST(LongOptions, ABarThatStopsReadingEndsTheLinesAsAClosedPipeEndsAProgram) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string err = temp_file("");
    const pid_t pid = start_qel({"--lines", "--speed=200", "-r", "-w10", "--text=endless"}, [&] {
        ::setsid();
        ::dup2(fds[1], 1);
        const int e = ::open(err.c_str(), O_WRONLY | O_TRUNC);
        ::dup2(e, 2);
        ::close(fds[0]);
    });
    ::close(fds[1]);
    char line[11];
    ASSERT_EQ(::read(fds[0], line, sizeof line), static_cast<ssize_t>(sizeof line));
    EXPECT_EQ(std::string(line, sizeof line), "         e\n");
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    std::ifstream in(err);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
}

TEST(LongOptions, ALoopReadsItsFileAgainEachTimeRound) {
    const std::string file = temp_file("first\n");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = start_qel({"--lines", "--speed=400", "--loop=|", "-w8", file}, [&] {
        ::setsid();
        ::dup2(fds[1], 1);
        ::close(fds[0]);
    });
    ::close(fds[1]);
    std::string seen;
    bool changed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[512];
    while (std::chrono::steady_clock::now() < until && seen.find("|second|") == std::string::npos) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
        if (!changed && seen.find("first|fi") != std::string::npos) {
            std::ofstream(file, std::ios::trunc) << "second\n";  // seen to loop once: now the text changes
            changed = true;
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_NE(seen.find("|second|"), std::string::npos) << seen.substr(0, 400);
    // Seamless: the separator right behind the text's last character, no blank
    // between, and the window never empty.
    EXPECT_EQ(seen.find("        \n"), std::string::npos);
}

TEST(LongOptions, ALineOfStandardInputReplacesTheTextFromTheNextLoopOn) {
    int in[2];
    int out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    const std::string err = temp_file("");
    const pid_t pid = start_qel({"--lines", "--speed=50", "--replace", "-w12", "-"}, [&] {
        ::setsid();
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_TRUNC), 2);
        ::close(in[1]);
        ::close(out[0]);
    });
    ::close(in[0]);
    ::close(out[1]);
    const std::string_view first = "Now: first\n";
    ASSERT_EQ(::write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    // The second line goes in once the first text's loop has begun (its
    // first frame is out), so that it is news to a loop under way: lines
    // that come together make the newest the text at once.
    std::string seen;
    bool second_sent = false;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        seen.append(buffer, static_cast<std::size_t>(n));
        if (!second_sent && seen.find("           N\n") != std::string::npos) {
            const std::string_view second = "Now: second\n";
            ASSERT_EQ(::write(in[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
            ::close(in[1]);
            second_sent = true;
        }
    }
    ::close(out[0]);
    if (!second_sent) ::close(in[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;  // the lines' end ends the loop
    std::ifstream errors(err);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(errors), {}), "");
    // The first text whole, its separator, then the new one right behind.
    EXPECT_NE(seen.find("Now: first  \n"), std::string::npos);
    EXPECT_NE(seen.find("first   Now:\n"), std::string::npos) << seen.substr(0, 600);
    EXPECT_EQ(seen.find("first   Now: f"), std::string::npos);  // not the old one again
    EXPECT_NE(seen.find("Now: second\n"), std::string::npos);
    ASSERT_GE(seen.size(), 13U);
    EXPECT_EQ(seen.substr(seen.size() - 13), "            \n");  // and it scrolls out at the end
}

// Standard input past the 1 MiB that --loop keeps, or a line of it past the
// 1 MiB that --replace keeps: the run goes on, and at its end a message says
// which was cut short.
TEST(LongOptions, StandardInputLongerThanItsKeepSaysSoAtTheEnd) {
    const std::string past_the_keep((std::size_t{1} << 20) + 1, 'a');
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string message;
    };
    const Case cases[] = {
        {{"--loop", "-w1", "-"}, past_the_keep,
         "qel: standard input is longer than the 1 MiB that --loop keeps to show again: it was shown once\n"},
        {{"--replace", "-w1", "-"}, past_the_keep + "\n",
         "qel: a line of standard input is longer than the 1 MiB that --replace keeps: its rest was left out\n"},
        {{"--loop", "-w1", "-"}, "abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " of " + std::to_string(c.input.size()) + " bytes");
        const std::string err = temp_file("");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);  // a pipe: what cannot be read again
        const pid_t pid = start_qel(c.args, [&] {
            ::setsid();
            ::dup2(fds[0], 0);
            ::close(fds[0]);
            ::close(fds[1]);
            ::dup2(::open("/dev/null", O_WRONLY), 1);  // not a regular file: an endless run is let through
            ::dup2(::open(err.c_str(), O_WRONLY | O_TRUNC), 2);
        });
        ::close(fds[0]);
        for (std::size_t at = 0; at < c.input.size();) {
            const ssize_t n = ::write(fds[1], c.input.data() + at, c.input.size() - at);
            ASSERT_GT(n, 0);
            at += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
        if (c.message.empty()) {
            // A short input loops until a signal ends it: nothing said before that.
            std::this_thread::sleep_for(300ms);
            ::kill(pid, SIGTERM);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!c.message.empty()) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        std::ifstream in(err);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.message);
    }
}

TEST(LongOptions, ALoopIntoAFileThatNoKeyCanEndIsRefused) {
    const ProgramRun run = run_qel({"--loop", "--text=endless"});  // standard output a file, no terminal
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "qel: --loop into a file, and no key can end it\n");
}

TEST(LongOptions, AKeyEndsALoopOnTheTerminalAtTheEndOfTheText) {
    PtyTerminal term(25, 80);
    term.start({"--loop", "--speed=50", "-w10", "--text=looping"});
    ASSERT_TRUE(term.pump_until_shown([&] { return term.row_text(0).find("looping   l") != std::string::npos ||
                                                   term.row_text(0).find("ping   loo") != std::string::npos; },
                                      5s))
        << term.row_text(0);
    term.send("x");
    const auto status = term.wait_exit(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(term.unread_input(), 0);  // the key was taken, not left for the shell
}

// Lines from a pipe whose writer stays open and says nothing more: a Ctrl-Z
// among the bytes already read ends the lines as a closed pipe does; else the
// text goes round without waiting for another byte, and the keys act as in
// any other run.
TEST(LongOptions, ReplacedLinesFromAQuietPipeEndAtACtrlZOrAKey) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string lines;
        std::string shown;  // waited for before the key
        std::string key;
        int status;  // the wait status
    };
    const std::vector<std::string> replace = {"--replace", "--speed=50", "-w10", "-"};
    std::vector<std::string> decoded = replace;
    decoded.insert(decoded.begin(), "--charset=UTF-8");
    const std::string round_again = "o   hel";  // the text's end, the separator and the text again
    const Case cases[] = {
        {"a Ctrl-Z in the pipe", replace, "hello\n\x1a after", "hello", "", 0},
        {"a Ctrl-Z in a decoded pipe", decoded, "hello\n\x1a after", "hello", "", 0},
        {"a key", replace, "hello\n", round_again, "x", 0},
        {"a key, decoded", decoded, "hello\n", round_again, "x", 0},
        {"Ctrl-C", replace, "hello\n", round_again, "\x03", SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldPipe pipe;
        pipe.write(c.lines);
        PtyTerminal term(25, 80);
        bool after_shown = false;
        term.look_at_each_piece([&] { after_shown = after_shown || term.row_text(0).find("after") != std::string::npos; });
        StartOptions options;
        options.stdin_path = pipe.path();
        term.start(c.args, options);
        ASSERT_TRUE(term.pump_until_shown([&] { return term.row_text(0).find(c.shown) != std::string::npos; }, 5s))
            << term.row_text(0);
        term.send(c.key);
        const auto status = term.wait_exit(10s);  // the pipe stays open and quiet meanwhile
        ASSERT_TRUE(status) << "still running: " << term.row_text(0);
        EXPECT_EQ(*status, c.status);
        EXPECT_FALSE(after_shown);
    }
}

// In a shell with job control, Ctrl-Z stops a run whose lines come from a
// pipe that stays open and quiet, at once, as it stops every other run.
TEST(LongOptions, CtrlZStopsReplacedLinesFromAQuietPipeAtOnce) {
    ShellSession shell({});
    shell.run("(echo hello; sleep 100) | qel --replace -w20 -");
    ASSERT_TRUE(shell.wait_for("hello   hello", 5s)) << shell.screen();
    shell.press("C-z");
    EXPECT_TRUE(shell.wait_for("Stopped", 5s)) << shell.screen();
    EXPECT_TRUE(shell.wait_for_prompt(5s)) << shell.screen();
    shell.run("kill %1");
}

}  // namespace
}  // namespace qel::testing
