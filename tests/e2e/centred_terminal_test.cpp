// The centred window of the built program on a pseudo-terminal, seen through
// a real terminal emulator: where it is, its colours, stick mode at the
// bottom of the screen, and where the cursor is left.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <regex>
#include <string>

#include "support/pty_terminal.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

// Runs qel to its end on a fresh terminal after `before` has been drawn on it.
struct CentredRun {
    CentredRun(int rows, int columns, std::string_view before, const std::vector<std::string>& arguments,
               StartOptions options = {})
        : term(rows, columns) {
        term.draw(before);
        options.env.emplace_back("LC_ALL=C.UTF-8");
        term.start(arguments, options);
        status = term.wait_exit(20s);
    }
    bool ended_well() const { return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0; }
    // 1-based screen positions, as the window is described.
    std::string text(int row, int from, int to) const {
        std::string out;
        for (int column = from; column <= to; ++column) {
            const std::string cell = term.cell(row - 1, column - 1).text;
            out += cell.empty() ? " " : cell;
        }
        return out;
    }

    PtyTerminal term;
    std::optional<int> status;
};

std::string fox_like() { return "The quick brown fox jumps over the lazy dog.\n"; }

std::string dots_on_row(int row, int columns) { return "\x1b[" + std::to_string(row) + "H" + std::string(columns, '.'); }

TEST(CentredOnATerminal, TheWindowIsCentredOnTheTerminalsWidth) {
    struct Case {
        int rows, columns, width;
        int first, last;  // the columns frames write
    };
    const Case cases[] = {
        {25, 80, 78, 1, 79},   {25, 80, 40, 20, 60},  {25, 80, 10, 35, 45},   {25, 80, 1, 39, 40},
        {40, 120, 78, 21, 99}, {40, 120, 40, 40, 80}, {40, 120, 10, 55, 65}, {40, 120, 1, 59, 60},
    };
    const std::string text = temp_file("Z");
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.columns << 'x' << test.rows << " width " << test.width);
        const CentredRun run(test.rows, test.columns, dots_on_row(5, test.columns),
                             {"-c5", "-w" + std::to_string(test.width), text});
        ASSERT_TRUE(run.ended_well());
        // The text has scrolled out by the end: the frames' columns are blank.
        const std::string expected = std::string(static_cast<std::size_t>(test.first - 1), '.') +
                                     std::string(static_cast<std::size_t>(test.last - test.first + 1), ' ') +
                                     std::string(static_cast<std::size_t>(test.columns - test.last), '.');
        if (test.width > 1) {
            EXPECT_EQ(run.text(5, 1, test.columns), expected);
        } else {
            // A window of one character ends with it still showing.
            EXPECT_EQ(run.text(5, 1, test.columns).substr(test.last, test.columns - test.last),
                      expected.substr(test.last, test.columns - test.last));
            EXPECT_EQ(run.text(5, 1, test.first - 1), expected.substr(0, test.first - 1));
        }
    }
}

TEST(CentredOnATerminal, RunsOnTheCursorsRowOrTheRowGiven) {
    const std::string text = temp_file("Z");
    struct Case {
        const char* option;
        int row;
        int other_row;
    };
    for (const Case& test : {Case{"-c", 12, 8}, Case{"-c8", 8, 12}}) {
        SCOPED_TRACE(test.option);
        // The emulator answers the program's cursor position question.
        const CentredRun run(25, 80, dots_on_row(8, 80) + dots_on_row(12, 80) + "\x1b[12;5H",
                             {test.option, "-w10", text});
        ASSERT_TRUE(run.ended_well());
        EXPECT_EQ(run.text(test.row, 34, 47), ".           ..");
        EXPECT_EQ(run.text(test.other_row, 34, 47), "..............");
    }
}

TEST(CentredOnATerminal, ShowsTheColourAndBlinkOverTheTerminalsBackground) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string background_answer;
        int fg;
        bool blink;
        std::string hint = {};  // COLORFGBG or NO_COLOR
    };
    const Case cases[] = {
        {"yellow, blinking", {"-a14", "-b"}, "", 11, true},
        {"the default colour on a terminal that does not tell its background is the terminal's own", {}, "", -1,
         false},
        {"bright white asked for on such a terminal", {"-a15"}, "", 15, false},
        {"the default colour when COLORFGBG tells of a dark theme", {}, "", 15, false, "COLORFGBG=15;0"},
        {"the default colour when COLORFGBG tells of a light theme", {}, "", -1, false, "COLORFGBG=0;15"},
        {"the answer wins over COLORFGBG", {}, "rgb:ffff/ffff/ffff", -1, false, "COLORFGBG=15;0"},
        {"blue on a blue terminal becomes white", {"-a1"}, "rgb:0000/0000/a0a0", 15, false},
        {"light blue on a blue terminal stays", {"-a9"}, "rgb:0000/0000/a0a0", 12, false},
        {"a negative colour blinks in light magenta", {"-a-3"}, "", 13, true},
        {"bright white stays on a dark theme", {}, "rgb:1e1e/1e1e/2e2e", 15, false},
        {"the default colour on a light theme is the terminal's own", {}, "rgb:ffff/ffff/ffff", -1, false},
        {"yellow on a light theme is the terminal's own", {"-a14", "-b"}, "rgb:fdfd/f6f6/e3e3", -1, true},
        {"blue on a light theme stays", {"-a1"}, "rgb:ffff/ffff/ffff", 4, false},
        {"light grey on a light theme, the PC's background colour, is the terminal's own", {"-a7"},
         "rgb:ffff/ffff/ffff", -1, false},
        // NO_COLOR (set and not empty): no colour unless -a asks for one; -b still blinks.
        {"NO_COLOR: the default colour on a dark theme is the terminal's own", {}, "rgb:1e1e/1e1e/2e2e", -1, false,
         "NO_COLOR=1"},
        {"NO_COLOR: blinking, in the terminal's own colour", {"-b"}, "rgb:1e1e/1e1e/2e2e", -1, true, "NO_COLOR=1"},
        {"NO_COLOR: yellow asked for with -a", {"-a14", "-b"}, "rgb:1e1e/1e1e/2e2e", 11, true, "NO_COLOR=1"},
        {"NO_COLOR empty counts as not set", {}, "rgb:1e1e/1e1e/2e2e", 15, false, "NO_COLOR="},
    };
    // A stuck line stays: one blank, then the line.
    const std::string text = temp_file("Zz\n");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> arguments = test.options;
        arguments.insert(arguments.end(), {"-s", "-c3", "-w10", text});
        StartOptions options;
        options.background_answer = test.background_answer;
        if (!test.hint.empty()) options.env.push_back(test.hint);
        const CentredRun run(25, 80, "", arguments, options);
        ASSERT_TRUE(run.ended_well());
        const ScreenCell cell = run.term.cell(2, 35);
        ASSERT_EQ(cell.text, "Z") << run.term.row_text(2);
        EXPECT_EQ(cell.fg, test.fg);
        EXPECT_EQ(cell.bg, -1) << "the background found is the terminal's own";
        EXPECT_EQ(cell.blink, test.blink);
        // The terminal's own colour is no colour at all: none is sent.
        static const std::regex colour("\x1b\\[[0-9;]*(3|4|9)[0-7]m");
        if (test.fg == -1) {
            EXPECT_FALSE(std::regex_search(run.term.output(), colour)) << ::testing::PrintToString(run.term.output());
        }
    }
}

TEST(CentredOnATerminal, ShowsEscapeAsAnArrowAndRingsTheBellWithoutACell) {
    const CentredRun run(25, 80, "", {"-s", "-c3", "-w10", temp_file("a\ab\x1b" "c\n")});
    ASSERT_TRUE(run.ended_well());
    EXPECT_EQ(run.text(3, 35, 39), " ab\u2190c");
    EXPECT_NE(run.term.output().find('\a'), std::string::npos);
    EXPECT_EQ(run.term.output().find('\x1b' + std::string("c")), std::string::npos) << "no raw ESC from the text";
}

TEST(CentredOnATerminal, StickModeMovesTheWholeScreenUpAtTheBottom) {
    // Text the shell left: one line high up and one on the bottom row.
    const std::string before = "\x1b[10Hearlier\x1b[25Hprompt$ ";
    const CentredRun run(25, 80, before, {"-s", "-c23", "-w10", temp_file("L1\nL2\nL3\nL4\nL5\n")});
    ASSERT_TRUE(run.ended_well());
    // Lines 1-3 went to rows 23-25; each of lines 3, 4 and 5 then moved the
    // screen up one row, the last one leaving the bottom row blank for the
    // cursor to end on: everything stands three rows higher.
    for (int line = 1; line <= 5; ++line) {
        SCOPED_TRACE(line);
        const int row = 19 + line;
        const std::string label = std::to_string(line).insert(0, 1, 'L');
        EXPECT_EQ(run.text(row, 35, 46).find(label), 1u) << run.term.row_text(row - 1);
    }
    EXPECT_EQ(run.text(25, 35, 46), "            ");
    EXPECT_EQ(run.text(7, 1, 7), "earlier");
    EXPECT_EQ(run.text(22, 1, 8), "prompt$ ");
    EXPECT_EQ(run.text(10, 1, 7), "       ");
    EXPECT_EQ(run.term.cursor(), std::make_pair(24, 0));
}

// However the run ends, the cursor ends under what the marquee drew, at
// column 1, or where it stood at start when that is lower.
TEST(CentredOnATerminal, LeavesTheCursorUnderTheMarqueeOrWhereItStood) {
    struct Case {
        const char* name;
        std::string row_option;
        std::string text;
        bool stick;
        std::pair<int, int> cursor;  // 0-based row, column
    };
    const std::string through = "0123456789abcdefghij";
    const Case cases[] = {
        {"above the start row, the input ends while it slides in", "-c5", "short", false, {11, 6}},
        {"above the start row, the run goes through", "-c5", through, false, {11, 6}},
        {"on the start row, the input ends while it slides in", "-c", "short", false, {12, 0}},
        {"on the start row, the run goes through", "-c", through, false, {12, 0}},
        {"below the start row", "-c20", through, false, {20, 0}},
        {"stuck lines from the start row", "-c", "one\ntwo\nthree\n", true, {14, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> arguments = {test.row_option, "-w10", temp_file(test.text)};
        if (test.stick) arguments.insert(arguments.begin(), "-s");
        const CentredRun run(25, 80, "\x1b[12;5H$ ", arguments);
        ASSERT_TRUE(run.ended_well());
        EXPECT_EQ(run.term.cursor(), test.cursor);
        EXPECT_EQ(run.text(12, 5, 6), "$ ") << "the screen keeps what it showed";
    }
    // Ended by a signal, mid-run: the same place.
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        PtyTerminal term(25, 80);
        term.draw("\x1b[12;5H$ ");
        term.start({"-c", "-r", "-w10", temp_file(through)});
        ASSERT_TRUE(term.pump_until([&] { return term.row_text(11).find("abc") != std::string::npos; }, 5s));
        term.signal(signal_number);
        ASSERT_TRUE(term.wait_exit(5s));
        EXPECT_EQ(term.cursor(), std::make_pair(12, 0));
    }
}

// A row past the bottom is the bottom row; a window wider than the terminal
// is narrowed to it: the stuck line stays on its row, and the screen moves
// up only once, by the line advance on the bottom row, which leaves the
// cursor a row of its own.
TEST(CentredOnATerminal, TheWindowFitsTheTerminal) {
    const CentredRun run(24, 20, dots_on_row(3, 20) + "\x1b[5H", {"-s", "-c25", temp_file(fox_like())});
    ASSERT_TRUE(run.ended_well());
    EXPECT_EQ(run.text(23, 1, 20), " The quick brown f  ");
    EXPECT_EQ(run.text(24, 1, 20), std::string(20, ' '));
    EXPECT_EQ(run.term.cursor(), std::make_pair(23, 0));
    EXPECT_EQ(run.text(2, 1, 20), std::string(20, '.')) << "the screen moved up more than once";
}

// Sizes and places beyond 255 are used as the terminal reports them.
TEST(CentredOnATerminal, ABigTerminalIsUsedAtItsFullSize) {
    const std::string text = temp_file("0123456789ABCDEF");
    const CentredRun run(300, 300, dots_on_row(280, 300) + "\x1b[280;290H", {"-c", "-w10", text});
    ASSERT_TRUE(run.ended_well());
    // The window's frames use columns 145-155, on the cursor's row.
    EXPECT_EQ(run.text(280, 140, 160), ".....           .....");
    EXPECT_EQ(run.term.cursor(), std::make_pair(280, 0)) << "the cursor is under the window";
}

TEST(CentredOnATerminal, EachCharacterShowsAsItArrivesWhileThePipeWaits) {
    HeldPipe pipe;
    PtyTerminal term(25, 80);
    StartOptions options;
    options.stdin_path = pipe.path();
    options.env = {"LC_ALL=C.UTF-8"};
    term.start({"-c5", "-w10", "-"}, options);
    for (const std::string_view typed : {"a", "b", "c"}) {
        pipe.write(typed);
        // The window's text ends in the newest character, though nothing
        // more comes after it yet.
        const std::string expected = std::string(typed) + " ";
        EXPECT_TRUE(term.pump_until([&] { return term.row_text(4).substr(34, 11).find(expected) != std::string::npos; },
                                    2s))
            << "'" << typed << "' is not shown while the input waits: " << term.row_text(4);
    }
    pipe.close();
    const auto status = term.wait_exit(5s);
    ASSERT_TRUE(status && WIFEXITED(*status)) << "the run ends with its input";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
}  // namespace qel::testing
