// The built program with its output going to a file: the exact bytes, the
// messages and the exit statuses.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>
#include <sstream>

#include "support/frame_model.h"
#include "support/pty_terminal.h"
#include "support/run_program.h"

namespace qel::testing {
namespace {

// One frame is the window's text, a blank that wipes the column to its right, and a return. Each
// unit of pause adds a further return, so frame("ab ", 2) is "ab", two blanks and three returns.
std::string frame(std::string_view text, int pause = 0) { return std::string(text) + " \r" + std::string(pause, '\r'); }

TEST(ByteStream, AFileReceivesEveryFrameByteForByte) {
    const std::string ab = temp_file("ab");
    const ProgramRun run = run_qel({"-w5", ab});
    EXPECT_EQ(run.status, 0);
    // Text shorter than the window keeps one blank behind it. As the frames shrink, returns make
    // up the width: " ab " is 4 and 1, "ab " 3 and 2, "b " 2 and 3, " " 1 and 4, each totalling 5.
    EXPECT_EQ(run.out, frame("    a") + frame("   ab") + frame("  ab ") + frame(" ab ", 1) + frame("ab ", 2) +
                           frame("b ", 3) + frame(" ", 4));
    EXPECT_EQ(run.err, "");
}

TEST(ByteStream, TextModeDropsCarriageReturnsAndStopsAtCtrlZ) {
    const std::string text = temp_file("a\r\nb\x1a" "zzz");
    const ProgramRun run = run_qel({"-w3", text});
    // The line feed shows as the blank in "a b", the return takes no column, and no z appears.
    EXPECT_EQ(run.out, frame("  a") + frame(" a ") + frame("a b") + frame(" b") + frame("b", 1) + frame("", 2));
}

TEST(ByteStream, StickModeEndsLinesWithCrLfAndPausesWithDelay) {
    const std::string text = temp_file("hi\nabcdefgh\n");
    const ProgramRun run = run_qel({"-s", "-w6", "-d1", text});
    EXPECT_EQ(run.status, 0);
    const std::string p = "\r";
    // With -d1 a return goes before each frame. A line stops with one blank at its left, so "hi"
    // ends as " hi " and only five of the eight letters of the second line fit in the six columns.
    EXPECT_EQ(run.out, p + frame("     h") + p + frame("    hi") + p + frame("   hi ") + p + frame("  hi ", 1) + p +
                           frame(" hi ", 2) + " \r\n" + p + frame("     a") + p + frame("    ab") + p +
                           frame("   abc") + p + frame("  abcd") + p + frame(" abcde") + " \r\n");
}

TEST(ByteStream, StandardInputIsOnePassEvenWithRepeat) {
    const std::string text = temp_file("abcdefg");
    RunOptions from_text;
    from_text.stdin_path = text;
    const ProgramRun run = run_qel({"-w5", "-r5", "-"}, from_text);
    EXPECT_EQ(run.status, 0);
    // This text fills the window, so no blank trails it and the first short frame, "defg", has no
    // pause; from there length and pause total 4, not 5.
    EXPECT_EQ(run.out, frame("    a") + frame("   ab") + frame("  abc") + frame(" abcd") + frame("abcde") +
                           frame("bcdef") + frame("cdefg") + frame("defg") + frame("efg", 1) + frame("fg", 2) +
                           frame("g", 3) + frame("", 4));
}

TEST(ByteStream, RepeatedPassesRewindTheFile) {
    const std::string text = temp_file("abc");
    const ProgramRun once = run_qel({"-w3", text});
    const ProgramRun thrice = run_qel({"-w3", "-r3", text});
    EXPECT_EQ(thrice.status, 0);
    // The passes join with nothing between them, and no text or position carries over from one to
    // the next.
    EXPECT_EQ(thrice.out, once.out + once.out + once.out);
}

TEST(ByteStream, ControlAndHighBytesBecomeBlanksButBelAndEscPass) {
    const std::string text = temp_file(std::string("\x07\x1b\t\x80\xff\x7f", 6));
    const ProgramRun run = run_qel({"-w7", text});
    // Width 7 holds all six bytes in one frame, so they can be found side by side. Tab, 0x80 and
    // 0xff become one blank each, and DEL passes unchanged.
    EXPECT_NE(run.out.find("\x07\x1b   \x7f"), std::string::npos);
}

// A long text read in many reads: CR LF line ends, every byte value, and a
// Ctrl-Z far into it, from a file and from a pipe that delivers it in odd
// pieces; the stream is exactly the model's, whatever the read boundaries.
TEST(ByteStream, ALongTextIsExactAcrossReadsFromAFileAndAPipe) {
    std::string raw;
    for (std::size_t i = 0; raw.size() < 300000; ++i) {
        raw += "line " + std::to_string(i) + "\r\n";
        if (i % 97 == 0) {
            for (int b = 0; b < 256; ++b) {
                // A Ctrl-Z here would end the text at the very first line, since i = 0 already
                // adds the byte block.
                if (b != 0x1A) {
                    raw += static_cast<char>(b);
                }
            }
        }
    }
    raw += std::string(5000, 'z') + "\x1a" "never shown";
    std::string text;  // what the text stream delivers
    // Control and high bytes stay in the text given to the model; only returns and what follows
    // the Ctrl-Z are taken out.
    for (const char c : raw) {
        if (c == '\x1a') {
            break;
        }
        if (c != '\r') {
            text += c;
        }
    }
    const std::string path = temp_file(raw);
    for (const int width : {1, 7, 78}) {
        const std::string expected = continuous_pass_by_definition(text, static_cast<std::size_t>(width), 1);
        const std::vector<std::string> args = {"-w" + std::to_string(width), "-d1"};
        {
            // The inner block ends this trace, so a failure in the pipe half is not also labelled
            // as the file's.
            SCOPED_TRACE("width " + std::to_string(width) + ", a file");
            std::vector<std::string> from_file = args;
            from_file.push_back(path);
            const ProgramRun run = run_qel(from_file);
            EXPECT_EQ(run.status, 0);
            // EXPECT_EQ would print both streams, hundreds of kilobytes, on a mismatch; the sizes
            // are enough.
            EXPECT_TRUE(run.out == expected) << run.out.size() << " bytes, expected " << expected.size();
        }
        SCOPED_TRACE("width " + std::to_string(width) + ", a pipe");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const std::string out = temp_file("");
        // The child must drop its copy of the write end, or its input could never reach end of
        // file. The output is opened without O_CREAT because temp_file has already made it.
        const pid_t pid = start_qel({args[0], args[1], "-"}, [&] {
            ::setsid();
            ::dup2(fds[0], 0);
            ::close(fds[0]);
            ::close(fds[1]);
            ::dup2(::open(out.c_str(), O_WRONLY | O_TRUNC), 1);
        });
        ::close(fds[0]);
        // The program may end at the Ctrl-Z before it has all the rest.
        const auto old_pipe_action = ::signal(SIGPIPE, SIG_IGN);
        for (std::size_t at = 0; at < raw.size();) {
            // Pieces run from 1 to 9000 bytes and follow from the offset, so failures repeat:
            // offset 0 gives 1, offset 1 gives 32, offset 33 gives 1024.
            const std::size_t piece = std::min<std::size_t>(raw.size() - at, 1 + (at * 31) % 9000);
            const ssize_t n = ::write(fds[1], raw.data() + at, piece);
            if (n <= 0) {
                break;  // it read up to the Ctrl-Z and is gone
            }
            // A write may take less than the piece, so the offset moves by what was accepted.
            at += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
        ::signal(SIGPIPE, old_pipe_action);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The output is read only after the child has been waited for, when it is complete.
        std::ifstream in(out, std::ios::binary);
        std::ostringstream got;
        got << in.rdbuf();
        EXPECT_TRUE(got.str() == expected) << got.str().size() << " bytes, expected " << expected.size();
    }
}

struct FailureCase {
    std::vector<std::string> args;
    int status;
    bool usage;  // else the "Can't open" message
};

TEST(ByteStream, FailuresPrintTheirMessageOnStandardErrorWithTheirStatus) {
    const std::string dir = "/tmp";
    const std::vector<FailureCase> cases = {
        {{}, 1, true},
        {{"-w10"}, 3, true},
        {{"-x", "-w5", "MISSING.TXT"}, 5, true},
        {{"-W25", "f"}, 5, true},
        {{"-w10", "MISSING.TXT"}, 4, false},
        {{dir}, 4, false},
        {{""}, 4, false},
    };
    for (const FailureCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) {
            // The brackets keep an empty argument visible, as [].
            shown += "[" + a + "]";
        }
        SCOPED_TRACE(shown);
        const ProgramRun run = run_qel(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        // args.back() is evaluated only for the "Can't open" cases, which all have an argument;
        // the case with no arguments expects the usage.
        EXPECT_EQ(run.err, c.usage ? expected_usage() : "Can't open " + c.args.back() + "\n");
    }
}

// The program's standard output into a pipe that the test reads in pieces
// of `piece(i)` bytes for the i-th read; returns what came and the exit
// status. The pipe's size after the run is told in `pipe_size`.
struct PipedRun {
    std::string out;
    int status = -1;
    int pipe_size = 0;
};
PipedRun run_qel_into_pipe(const std::vector<std::string>& arguments, const std::function<std::size_t(std::size_t)>& piece) {
    int fds[2];
    PipedRun run;
    if (::pipe(fds) != 0) {
        return run;
    }
    const pid_t pid = start_qel(arguments, [&] {
        ::setsid();
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
    });
    ::close(fds[1]);
    std::vector<char> buffer(1 << 17);
    for (std::size_t i = 0;; ++i) {
        const ssize_t n = ::read(fds[0], buffer.data(), std::min(buffer.size(), piece(i)));
        if (n <= 0) {
            break;
        }
        if (i == 0) {
            run.pipe_size = ::fcntl(fds[0], F_GETPIPE_SZ);
        }
        run.out.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

int pipe_max_size() {
    std::ifstream in("/proc/sys/fs/pipe-max-size");
    int size = 0;
    in >> size;
    return size;
}

// Into a pipe the frames go in blocks of their own size, whose ends fall
// anywhere in a frame: read back in pieces of every size, from one byte to
// more than the pipe holds, the stream is the one a file receives, at every
// width the frames are made a different way. The pipe is enlarged as far as
// the system lets a user (1 MiB at most), so the writer runs ahead of the
// reader.
TEST(ByteStream, APipeReadInPiecesGetsTheStreamAFileGets) {
    std::string raw;
    for (std::size_t i = 0; i < 30011; ++i) {
        raw += i % 97 == 0 ? "\r\n" : std::string(1, static_cast<char>('a' + (i * 7919) % 26));
    }
    const std::string text = temp_file(raw);
    const std::size_t pieces[] = {1, 7, 4095, 8191, 8192, 8193, 65537, 1 << 17};
    for (const std::string width : {"-w1", "-w2", "-w10", "-w40", "-w78", "-w100"}) {
        for (const std::string delay : {"-d0", "-d3"}) {
            const ProgramRun file = run_qel({width, delay, text});
            ASSERT_EQ(file.status, 0);
            for (std::size_t first = 0; first < std::size(pieces); first += 3) {
                SCOPED_TRACE(width + " " + delay + ", reads cycling from " + std::to_string(pieces[first]) + " bytes");
                const PipedRun pipe =
                    run_qel_into_pipe({width, delay, text}, [&](std::size_t i) { return pieces[(first + i) % std::size(pieces)]; });
                EXPECT_EQ(pipe.status, 0);
                EXPECT_TRUE(pipe.out == file.out) << pipe.out.size() << " bytes from the pipe, " << file.out.size()
                                                  << " into the file";
                if (const int most = pipe_max_size(); most > 0) {
                    EXPECT_EQ(pipe.pipe_size, std::min(most, 1 << 20));
                }
            }
        }
    }
}

TEST(ByteStream, AClosedPipeEndsAnEndlessRun) {
    // `qel -r file | head -c 100`: once the reader has gone, the run ends as
    // SIGPIPE ends Unix programs instead of repeating for ever.
    const std::string text = temp_file("endless text ");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The child closes its read end, since a pipe that still has a reader would never raise
    // SIGPIPE.
    const pid_t pid = start_qel({"-r", "-w10", text}, [&] {
        ::setsid();
        ::dup2(fds[1], 1);
        ::close(fds[0]);
    });
    ::close(fds[1]);
    char buffer[100];
    ASSERT_EQ(::read(fds[0], buffer, sizeof buffer), static_cast<ssize_t>(sizeof buffer));
    ::close(fds[0]);
    // The wait has no time limit, so a run that failed to end would hang here.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WTERMSIG means something only for a process ended by a signal, so this check has to stop the
    // test first.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

}  // namespace
}  // namespace qel::testing
