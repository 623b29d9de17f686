// The built program reading texts in a character set (--charset): the PC
// codes its frames carry into a file and a pipe, however the text is cut
// into reads, and the letters the terminal line and the centred window show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/charset_texts.h"
#include "support/frame_model.h"
#include "support/pty_terminal.h"
#include "support/run_program.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

// Narrow enough for the shortest text to fill it.
constexpr std::size_t width = 3;

class ReadInACharset : public ::testing::TestWithParam<CharsetText> {};

// From a file, and from a pipe that brings it a byte at a time (so every
// sequence is cut between reads), the frames carry the PC codes, one byte a
// character; without the option the same bytes are blanks, as they always were.
TEST_P(ReadInACharset, FramesCarryThePcCodesFromAFileAndAPipe) {
    const CharsetText& c = GetParam();
    const std::string expected = continuous_pass_by_definition(c.pc, width, 0, true);
    const std::string file = temp_file(c.text);
    const std::vector<std::string> args = {"--charset=" + std::string(c.charset), "-w" + std::to_string(width)};

    std::vector<std::string> from_file = args;
    from_file.push_back(file);
    const ProgramRun run = run_qel(from_file);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected) << "from a file";

    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < c.text.size(); ++i) bytes.push_back(std::string_view(c.text).substr(i, 1));
    std::vector<std::string> from_pipe = args;
    from_pipe.push_back("-");
    const ProgramRun piped = run_qel_through_pipe(from_pipe, bytes);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, expected) << "from a pipe, a byte a read";

    EXPECT_EQ(run_qel({"-w" + std::to_string(width), file}).out, continuous_pass_by_definition(c.text, width, 0))
        << "without --charset";
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadInACharset, ::testing::ValuesIn(charset_texts()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A character cut by the end of a 64 KB read, from a file and from a pipe
// whose first write fills one read, comes whole; one cut by the end of the
// text is a '?'.
TEST(ReadInACharsetAcrossReads, ASequenceCutByA64KReadComesWhole) {
    const std::string first(65535, 'a');
    const std::string text = first + "é ★ ü\xC3";
    const std::string pc = first + "\x82 ? \x81?";
    const std::string expected = continuous_pass_by_definition(pc, 78, 0, true);
    const ProgramRun run = run_qel({"--charset=UTF-8", temp_file(text)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == expected) << run.out.size() << " bytes, expected " << expected.size();
    const std::string_view all(text);
    const ProgramRun piped = run_qel_through_pipe({"--charset=UTF-8", "-"}, {all.substr(0, 65536), all.substr(65536)});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == expected) << piped.out.size() << " bytes, expected " << expected.size();
}

TEST(ReadInACharsetRefused, AnUnknownOrUnreadableSetEndsWithStatusTwo) {
    struct Case {
        const char* charset;
        const char* message;
    };
    for (const Case& c : {Case{"NO-SUCH-SET", "qel: --charset=NO-SUCH-SET: the C library knows no character set "
                                              "NO-SUCH-SET (iconv -l lists those it knows)\n"},
                          Case{"UTF-16", "qel: --charset=UTF-16: the character set UTF-16 is not one qel reads: its "
                                         "bytes below 0x80 are not each a character\n"}}) {
        SCOPED_TRACE(c.charset);
        const ProgramRun run = run_qel({std::string("--charset=") + c.charset, "-w5", temp_file("x")});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string(c.message) + "Try 'qel --help' for the options.\n");
    }
}

// "locale" takes the locale's character set: UTF-8 letters in a UTF-8
// locale, and in the plain C locale (ASCII) a '?' for each byte.
TEST(ReadInACharsetOfTheLocale, TakesTheLocalesCharacterSet) {
    const std::string file = temp_file("caf\xC3\xA9 ok");
    for (const auto& [locale, pc] : {std::pair{"C.UTF-8", "caf\x82 ok"}, std::pair{"C", "caf?? ok"}}) {
        SCOPED_TRACE(locale);
        ::setenv("LC_ALL", locale, 1);  // the program's locale; the test's own is C.UTF-8 again below
        const ProgramRun run = run_qel({"--charset=locale", "-w6", file});
        ::setenv("LC_ALL", "C.UTF-8", 1);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, continuous_pass_by_definition(pc, 6, 0, true));
    }
}

// Lines for a status bar (--lines) of a text read in its character set are
// UTF-8, which bars take, in any locale.
TEST(ReadInACharsetAsLines, TheLinesAreUtf8WhateverTheLocale) {
    const std::string file = temp_file("Gr\xFC\xDF" "e!");
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        ::setenv("LC_ALL", locale, 1);
        const ProgramRun run = run_qel({"--lines", "--speed=1000", "--charset=ISO-8859-1", "-w6", file});
        ::setenv("LC_ALL", "C.UTF-8", 1);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find("e!\n") + 3), "     G\n    Gr\n   Gr\u00fc\n  Gr\u00fc\u00df\n"
                                                                 " Gr\u00fc\u00dfe\nGr\u00fc\u00dfe!\n");
    }
}

const std::string greeting = "Grüße aus Köln, café";

// A greeting with umlauts and accents on a real terminal emulator: every letter on a
// UTF-8 terminal, a '?' for each on a terminal without UTF-8; nothing from
// 0x80 up reaches either raw.
TEST(ReadInACharsetOnATerminal, TheTerminalLineShowsEveryLetter) {
    struct Case {
        const char* locale;
        std::string shown;
    };
    for (const Case& c : {Case{"C.UTF-8", greeting}, Case{"C", "Gr??e aus K?ln, caf?"}}) {
        const std::string_view locale = c.locale;
        const std::string& shown = c.shown;
        SCOPED_TRACE(locale);
        PtyTerminal term(5, 40);
        StartOptions options;
        options.stdin_path = temp_file(greeting + "\n");
        options.env.emplace_back("LC_ALL=" + std::string(locale));
        term.start({"--charset=UTF-8", "-w30", "-d200", "-"}, options);
        EXPECT_TRUE(term.pump_until_shown([&] { return term.row_text(0).find(shown) != std::string::npos; }, 10s))
            << term.row_text(0);
        ASSERT_TRUE(term.wait_exit(20s).has_value());
        if (locale == "C") {
            const std::string& out = term.output();
            EXPECT_EQ(std::count_if(out.begin(), out.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; }), 0)
                << "nothing from 0x80 up reaches a terminal without UTF-8";
        }
    }
}

TEST(ReadInACharsetOnATerminal, TheCentredWindowShowsEveryLetter) {
    PtyTerminal term(10, 60);
    StartOptions options;
    options.stdin_path = temp_file(greeting + "\n");
    options.env.emplace_back("LC_ALL=C.UTF-8");
    term.start({"--charset=UTF-8", "-c4", "-w30", "-d200", "-"}, options);
    EXPECT_TRUE(term.pump_until_shown([&] { return term.row_text(3).find(greeting) != std::string::npos; }, 10s))
        << term.row_text(3);
    ASSERT_TRUE(term.wait_exit(20s).has_value());
}

}  // namespace
}  // namespace qel::testing
