// Long texts through the built program: the stream is the model's at every
// length, whether the text comes from a file or through a pipe. The lengths
// are those where the window meets the end of its buffer and moves back to
// the front, and where the input's reads end.

#include <gtest/gtest.h>

#include <cmath>

#include <random>
#include <string>
#include <vector>

#include "support/frame_model.h"
#include "support/pty_terminal.h"
#include "support/run_program.h"

namespace qel::testing {
namespace {

// What the text stream delivers of `raw`: carriage returns dropped, nothing
// from a Ctrl-Z on.
std::string as_text_stream(std::string_view raw) {
    std::string text;
    for (const char c : raw) {
        if (c == '\x1a') {
            break;
        }
        if (c != '\r') {
            text += c;
        }
    }
    return text;
}

void expect_model_stream(const ProgramRun& run, std::string_view text, std::size_t width, std::size_t delay = 0) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string expected = continuous_pass_by_definition(text, width, delay);
    if (run.out == expected) {
        return;
    }
    // Frames are long and many: show where the streams part, not all of them.
    std::size_t at = 0;
    while (at < run.out.size() && at < expected.size() && run.out[at] == expected[at]) {
        ++at;
    }
    const std::size_t from = at > 100 ? at - 100 : 0;
    ADD_FAILURE() << run.out.size() << " bytes, expected " << expected.size() << "; they part at byte " << at
                  << "\n  got      ..." << ::testing::PrintToString(run.out.substr(from, 200))
                  << "\n  expected ..." << ::testing::PrintToString(expected.substr(from, 200));
}

// The window moves back to the front of its buffer when fewer than a
// window's room is left behind it; a text whose last byte comes alone (after
// a carriage return, in a read of its own) and lands in the first byte
// after such a move is the case to watch. For a text of `a`s and one last
// byte, those lengths start at 16129 - w and repeat every 16383 - w bytes,
// for 255 lengths each; each zone is tried at both ends and just outside.
std::vector<std::size_t> lengths_around_buffer_moves(std::size_t width) {
    std::vector<std::size_t> lengths;
    for (const std::size_t zone : {0U, 1U, 3U}) {  // near 16 KB, 32 KB and 64 KB
        const std::size_t first = 16129 - width + zone * (16383 - width);
        for (const std::size_t n : {first - 1, first, first + 254, first + 255}) {
            lengths.push_back(n);
        }
    }
    return lengths;
}

TEST(LongText, TheLastByteIsExactWhereverTheWindowMeetsTheBuffersEnd) {
    for (const std::size_t width : {1U, 2U, 40U, 78U}) {
        const std::vector<std::string> args = {"-w" + std::to_string(width), "-d0"};
        for (const std::size_t n : lengths_around_buffer_moves(width)) {
            const std::string body(n, 'a');
            SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(n) + " bytes and then ");
            for (const std::string_view tail : {"\rZ", "\r\n"}) {
                const std::string raw = body + std::string(tail);
                SCOPED_TRACE(::testing::PrintToString(std::string(tail)));
                {
                    SCOPED_TRACE("from a file");
                    std::vector<std::string> from_file = args;
                    from_file.push_back(temp_file(raw));
                    expect_model_stream(run_qel(from_file), as_text_stream(raw), width);
                }
                SCOPED_TRACE("through a pipe");
                expect_model_stream(run_qel_through_pipe({args[0], args[1], "-"}, {raw}), as_text_stream(raw), width);
            }
            {
                SCOPED_TRACE("Z, written to the pipe on its own");
                expect_model_stream(run_qel_through_pipe({args[0], args[1], "-"}, {body, "Z"}), body + "Z", width);
            }
            // Carriage returns ahead of the text make its last byte the first
            // of the file's second read.
            SCOPED_TRACE("Z, first in the file's second 64 KB read");
            const std::string raw = std::string(65536 - n, '\r') + body + "Z";
            std::vector<std::string> from_file = args;
            from_file.push_back(temp_file(raw));
            expect_model_stream(run_qel(from_file), body + "Z", width);
        }
    }
}

// An ordinary DOS text: at some numbers of lines its end lands where the
// window has just moved back to the front of its buffer.
TEST(LongText, ADosTextOfManyLinesEndsExactly) {
    const std::string line = "The quick brown fox jumps over the lazy dog.\r\n";
    for (const std::size_t width : {40U, 78U}) {
        for (const std::size_t lines : {356U, 357U, 358U, 714U, 716U, 1071U, 1074U}) {
            std::string raw;
            for (std::size_t i = 0; i < lines; ++i) {
                raw += line;
            }
            SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(lines) + " lines");
            const std::vector<std::string> args = {"-w" + std::to_string(width), "-d0"};
            std::vector<std::string> from_file = args;
            from_file.push_back(temp_file(raw));
            expect_model_stream(run_qel(from_file), as_text_stream(raw), width);
            expect_model_stream(run_qel_through_pipe({args[0], args[1], "-"}, {raw}), as_text_stream(raw), width);
        }
    }
}

// Texts of random bytes, lines and lengths up to 200 KB: whatever the read
// boundaries, the stream from a pipe fed in random pieces is the one from
// the same text in a file (and, for a continuous pass, the model's).
TEST(LongText, AnyTextMakesTheSameStreamFromAFileAsFromAPipeInRandomPieces) {
    for (unsigned seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        // Lengths spread evenly over their orders of magnitude, up to 200 KB.
        const auto length = static_cast<std::size_t>(std::exp2(std::uniform_real_distribution<double>(4, 17.6)(random)));
        std::string raw;
        while (raw.size() < length) {
            switch (below(6)) {
                case 0:
                    raw += "\r\n";
                    break;
                case 1: {
                    const auto byte = static_cast<char>(below(255));
                    raw += byte == '\x1a' ? '\xff' : byte;  // a Ctrl-Z comes only where it is put
                    break;
                }
                default:
                    raw.append(below(120), static_cast<char>('a' + below(26)));
                    break;
            }
        }
        raw.resize(length);
        if (below(4) == 0) {
            raw[below(raw.size())] = '\x1a';  // the text ends there
        }
        const std::size_t width = 1 + below(78);
        std::vector<std::string> args = {"-w" + std::to_string(width), "-d" + std::to_string(below(3))};
        const bool stick = below(4) == 0;
        if (stick) {
            args.emplace_back("-s");
        }
        std::vector<std::string_view> pieces;
        for (std::size_t at = 0; at < raw.size();) {
            // From one byte to more than a read takes, spread as the lengths are.
            const auto most = static_cast<std::size_t>(std::exp2(std::uniform_real_distribution<double>(0, 16.2)(random)));
            const std::size_t piece = std::min(raw.size() - at, 1 + below(most));
            pieces.push_back(std::string_view(raw).substr(at, piece));
            at += piece;
        }
        SCOPED_TRACE("width " + std::to_string(width) + (stick ? ", stick" : "") + ", " + std::to_string(raw.size()) +
                     " bytes in " + std::to_string(pieces.size()) + " pieces");

        std::vector<std::string> from_file = args;
        from_file.push_back(temp_file(raw));
        const ProgramRun file = run_qel(from_file);
        std::vector<std::string> from_pipe = args;
        from_pipe.emplace_back("-");
        const ProgramRun pipe = run_qel_through_pipe(from_pipe, pieces);
        EXPECT_EQ(file.status, 0);
        EXPECT_EQ(pipe.status, 0);
        EXPECT_TRUE(pipe.out == file.out) << pipe.out.size() << " bytes from the pipe, " << file.out.size()
                                          << " from the file";
        const std::string text = as_text_stream(raw);
        if (!stick && text.size() + 1 >= width) {
            expect_model_stream(file, text, width, std::stoul(args[1].substr(2)));
        }
    }
}

}  // namespace
}  // namespace qel::testing
