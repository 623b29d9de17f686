// The built program's centred window under faults: signals at random
// moments and a terminal that never answers its questions (a resize is
// among the terminal line's cases).
// Each case checks how the program ended, that the terminal modes are back
// as they were, and what the screen shows afterwards.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include "e2e/fault_support.h"
#include "support/pty_terminal.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

// The window's columns of a row (0-based) as the emulator shows them.
std::string window_row(const PtyTerminal& term, int row, int left, int width) {
    return term.row_text(row).substr(static_cast<std::size_t>(left), static_cast<std::size_t>(width));
}

bool has_letters(const std::string& text) { return text.find_first_not_of(' ') != std::string::npos; }

// Never a clear, an erase or the alternate screen: the window is drawn over
// what the terminal shows, and that stays after the run.
void expect_screen_kept(const std::string& output) {
    for (const std::string_view wiping : {"\x1b[2J", "\x1b[J", "\x1b[K", "\x1b[?1049h", "\x1b[?47h", "\x1b" "c"}) {
        EXPECT_EQ(output.find(wiping), std::string::npos) << "the program sent a wiping sequence";
    }
}

// A long text without blanks: its window is never empty but for an instant
// between passes, so a signal finds the window showing letters.
const std::string& unbroken_text() {
    static const std::string path = temp_file(std::string(4000, 'R'));
    return path;
}

TEST(FaultInTheCentredWindow, SignalsAtRandomMomentsRestoreTheTerminalAndKeepTheScreen) {
    for (const SignalMoment& moment : signal_moments(20240612, 300ms)) {
        SCOPED_TRACE(moment.trace());
        PtyTerminal term(25, 80);
        term.draw("an earlier program's line\r\n");
        const termios before = term.modes();
        // Width 20 on row 5: the window's columns are 30..51, its text in 30..49 (1-based).
        term.start({"-c5", "-a14", "-r", "-w20", unbroken_text()});
        term.pump_for(moment.after);
        ASSERT_TRUE(term.pump_until([&] { return has_letters(window_row(term, 4, 29, 20)); }, 5s))
            << "the window never showed the text";
        term.signal(moment.signal_number);
        const auto status = term.wait_exit(5s);
        ASSERT_TRUE(status) << "the program did not end";
        ASSERT_TRUE(WIFSIGNALED(*status));
        EXPECT_EQ(WTERMSIG(*status), moment.signal_number);
        EXPECT_TRUE(same_modes(before, term.modes()));
        // What was drawn stays, in the colour asked for, over what was there before.
        EXPECT_TRUE(has_letters(window_row(term, 4, 29, 20))) << "the window was wiped";
        EXPECT_EQ(term.row_text(0).substr(0, 25), "an earlier program's line");
        const ScreenCell letter = term.cell(4, 30);
        EXPECT_TRUE(letter.text == " " || letter.fg == 11) << "yellow letters, as asked";
        expect_screen_kept(term.output());
        const auto hidden = term.output().rfind("\x1b[?25l");
        if (hidden != std::string::npos) {
            EXPECT_NE(term.output().find("\x1b[?25h", hidden), std::string::npos) << "the cursor stays hidden";
        }
    }
}

// A terminal that answers neither the cursor position nor the background
// colour: the run starts after the deadlines, takes the bottom row and a
// black background, and completes.
TEST(FaultInTheCentredWindow, ATerminalThatNeverAnswersStillGetsTheWholeRun) {
    BarePty term;  // 80x25, nothing behind the master answers
    const termios before = term.modes();
    term.start({"-c", "-s", "-w12", temp_file("0123456789\n")});
    const auto status = term.wait_exit(10s);
    ASSERT_TRUE(status) << "the program waited for an answer that never came";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_NE(term.output().find("\x1b[6n"), std::string::npos) << "the cursor position was asked";
    EXPECT_NE(term.output().find("\x1b]11;?"), std::string::npos) << "the background colour was asked";
    EXPECT_TRUE(same_modes(before, term.modes()));
    expect_screen_kept(term.output());

    // What the program wrote, shown by an emulator: the stuck line at rest on
    // the bottom row, where a cursor that cannot be asked is taken to be,
    // then the line advance moves the screen up one, which leaves the
    // cursor a row of its own.
    PtyTerminal shown(25, 80);
    shown.draw("\x1b[25;1H");
    shown.draw(term.output());
    EXPECT_EQ(window_row(shown, 23, 33, 12), " 0123456789 ");
}

}  // namespace
}  // namespace qel::testing
