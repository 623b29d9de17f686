// The built program on a terminal that is hostile to it: an entry in the
// terminal database of the user's own making (TERMINFO and TERM are the
// user's to set) with strings far longer than any terminal's or parameters
// qel cannot give, and a flood of typed or pasted bytes. Seen through a real
// terminal emulator: the run ends well, and the terminal is left usable.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/fault_support.h"
#include "support/crafted_terminfo.h"
#include "support/pty_terminal.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

// The terminal after the run: the cursor shown, no sequence left unfinished
// (text written next shows whole, where the cursor stands) and autowrap on
// (a line longer than the terminal goes on on the next row).
void expect_terminal_usable(PtyTerminal& term, int columns) {
    EXPECT_TRUE(term.cursor_visible()) << "the cursor was left hidden";
    const auto [row, column] = term.cursor();
    term.draw("MARK");
    EXPECT_EQ(term.row_text(row).substr(static_cast<std::size_t>(column), 4), "MARK")
        << "a sequence was left unfinished: " << term.row_text(row);
    term.draw("\r" + std::string(static_cast<std::size_t>(columns) + 3, 'w'));
    EXPECT_EQ(term.cursor().second, 3) << "autowrap was left off";
}

// Each capability the terminal line or the centred window keeps for the
// end (or sends first) as a string of 300 or 4,000 bytes, made of one
// sequence of the terminal's again and again: cut anywhere but between two,
// it leaves a sequence unfinished, which swallows what comes next.
TEST(OnAHostileTerminal, StringsLongerThanAnyTerminalsAreNeverSentInPart) {
    struct Case {
        const char* capability;
        std::string unit;  // terminfo source
        std::size_t unit_bytes;
        bool centred;
        std::string prefix = {};
    };
    const Case cases[] = {
        {"cnorm", "\\E[?25h", 6, false},
        {"smam", "\\E[?7h", 5, false},
        {"civis", "\\E[?25l", 6, false},
        {"rmam", "\\E[?7l", 5, false},
        {"sgr0", "\\E[m", 3, true},
        {"cup", "\\E[%p1%d;%p2%dH", 6, true, "%i"},
    };
    const std::string text = temp_file("0123456789ABCDEFGHIJ");
    for (const Case& c : cases) {
        for (const std::size_t bytes : {300u, 4000u}) {
            SCOPED_TRACE(::testing::Message() << c.capability << " of " << bytes << " bytes"
                                              << (c.centred ? ", centred" : ""));
            const CraftedTerminfo entry(std::string(c.capability) + "=" + c.prefix +
                                        repeated_to(c.unit, c.unit_bytes, bytes) + ",");
            PtyTerminal term(25, 80);
            StartOptions options;
            options.env = entry.environment();
            std::vector<std::string> arguments = {"-w10", text};
            if (c.centred) arguments.insert(arguments.begin(), "-c5");
            term.start(arguments, options);
            // The first frame of the terminal line: the text's first character
            // at the window's right edge.
            if (!c.centred) {
                EXPECT_TRUE(term.pump_until_shown([&] { return term.row_text(0).substr(0, 11) == "         0 "; }, 5s))
                    << "the first frame was swallowed";
            }
            const auto status = term.wait_exit(10s);
            ASSERT_TRUE(status);
            ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
            EXPECT_EQ(WEXITSTATUS(*status), 0);
            expect_terminal_usable(term, 80);
        }
    }
}

// The database's interpreter takes a %s parameter for a pointer, where qel
// gives numbers: such a string counts as absent. Without a cup that takes
// numbers, -c runs on the terminal line and says so; without such a setaf,
// there are no colours; without such hpa, cuf or cub, cup does their moves.
TEST(OnAHostileTerminal, ACapabilityThatWantsAStringParameterIsAbsent) {
    struct Case {
        const char* capability;
        bool on_the_line;  // -c runs on the terminal line
    };
    const Case cases[] = {
        {"cup=\\E[%p1%s;%p2%sH", true}, {"hpa=\\E[%p1%sG", false},  {"cuf=\\E[%p1%sC", false},
        {"cub=\\E[%p1%sD", false},      {"setaf=\\E[3%p1%sm", false}, {"setab=\\E[4%p1%sm", false},
    };
    const std::string text = temp_file("0123456789ABCDEFGHIJ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capability);
        const CraftedTerminfo entry(std::string(c.capability) + ",");
        PtyTerminal term(25, 80);
        StartOptions options;
        options.env = entry.environment();
        term.start({"-c5", "-a14", "-w10", text}, options);
        const auto status = term.wait_exit(10s);
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        expect_terminal_usable(term, 80);
        // The centred window's colour reaches the terminal, but for a setaf
        // that is absent.
        const bool yellow = term.output().find("\x1b[93m") != std::string::npos;
        EXPECT_EQ(yellow, !c.on_the_line && std::string_view(c.capability).substr(0, 5) != "setaf");
        // The terminal line's frames end in a carriage return; the window's do not.
        EXPECT_EQ(term.output().find("ABCDEFGHIJ \r") != std::string::npos, c.on_the_line);
        EXPECT_EQ(term.output().find("cannot place a window") != std::string::npos, c.on_the_line);
    }
}

// The peak resident memory of a running process so far (VmHWM), in kB.
long peak_memory_kb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// Writes bytes to the terminal as typed or pasted, as fast as it takes them,
// until `bytes` are written or it is told to stop. The first write is
// `first`, the terminal's answers behind the keys typed before them: one
// delivery, which the pty takes whole, so that the answers reach the program
// as soon as any terminal's answer would, however slowly a busy machine
// moves the flood after them through the pty.
class Flood {
public:
    Flood(PtyTerminal& term, std::size_t bytes, std::string first)
        : term_(term), writer_([this, bytes, first] {
              const std::string chunk(64 * 1024, 'x');
              std::string_view pending_first = first;
              for (std::size_t written = 0; written < bytes && !stop_;) {
                  const std::string_view next =
                      !pending_first.empty() ? pending_first
                                             : std::string_view(chunk).substr(0, std::min(chunk.size(), bytes - written));
                  const ssize_t n = ::write(term_.master(), next.data(), next.size());
                  if (n <= 0) break;
                  if (!pending_first.empty()) {
                      pending_first.remove_prefix(static_cast<std::size_t>(n));
                  } else {
                      written += static_cast<std::size_t>(n);
                  }
              }
              done_ = true;
          }) {}
    // A write that waits for a program that has gone is let through.
    ~Flood() {
        stop_ = true;
        while (!done_) {
            term_.discard_unread_input();
            ::usleep(1000);
        }
        writer_.join();
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

private:
    PtyTerminal& term_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread writer_;
};

// A centred run of three passes on the cursor's row, flooded with keys
// from the moment it asks the terminal for its background and the cursor's
// place (100 MB, or without end), or not: the answers, behind 8 kB of keys
// (two of qel's reads, hundreds of times the keys its decoder holds), which
// it must read to find them, are found among the keys (the window is drawn
// in bright white on the dark background on the cursor's row), the keys end
// the run after its first pass, a flood that does not stop is not waited
// out, and the peak memory is that of a run without a flood. (What the flood
// sends after the end is the shell's, which the terminal echoes.) The answers
// and the keys before them go in one write that the pty takes whole: behind
// a longer flood they would have to come through the pty within qel's
// answer deadline (500 ms), a speed a busy machine does not always have.
// Nothing here waits on a time but for a hang.
TEST(OnAHostileTerminal, AFloodOfKeysCostsNoMemory) {
    const std::string text = temp_file(std::string(100, 'a') + "\n");
    const std::string dark = "rgb:0000/0000/0000";
    struct Case {
        const char* name;
        std::size_t flood_bytes;
    };
    const Case cases[] = {{"no flood", 0}, {"100 MB", 100u << 20}, {"without end", SIZE_MAX}};
    long peak_without_kb = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool flooded = c.flood_bytes > 0;
        // Seen in any piece of the run's output: the end and the echoed
        // flood after it may write over the window before a look at the
        // screen between two reads.
        bool on_the_cursors_row = false;
        PtyTerminal term(25, 80);
        term.look_at_each_piece(
            [&] { on_the_cursors_row = on_the_cursors_row || term.row_text(11).find('a') != std::string::npos; });
        term.draw("\x1b[12;5H$ ");
        StartOptions options;
        if (flooded) {
            options.answer_delay = 1h;  // the flood brings the answers
        } else {
            options.background_answer = dark;
        }
        term.start({"-c", "-r3", "-w20", text}, options);
        const int pid = term.pid();
        ASSERT_TRUE(term.pump_until([&] { return term.output().find("\x1b[6n") != std::string::npos; }, 60s));
        std::optional<Flood> flood;
        if (flooded) flood.emplace(term, c.flood_bytes, std::string(8u << 10, 'x') + "\x1b]11;" + dark + "\x1b\\\x1b[12;7R");
        long peak_kb = 0;
        EXPECT_TRUE(term.pump_until(
            [&] {
                peak_kb = std::max(peak_kb, peak_memory_kb(pid));
                const char state = process_state(pid);
                return state == 0 || state == 'Z';
            },
            60s))
            << "the run did not end";
        flood.reset();
        const auto status = term.wait_exit(5s);
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_NE(term.output().find("\x1b[97m"), std::string::npos) << "the background's answer was lost";
        EXPECT_TRUE(on_the_cursors_row) << "the cursor's answer was lost";
        ASSERT_GT(peak_kb, 0);
        if (!flooded) {
            peak_without_kb = peak_kb;
        } else {
            EXPECT_LT(peak_kb - peak_without_kb, 1024) << peak_kb << " kB against " << peak_without_kb << " kB";
        }
    }
}

}  // namespace
}  // namespace qel::testing
