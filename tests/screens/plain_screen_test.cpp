// The terminal line's look at the terminal before a frame.

#include "screens/plain_screen.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/fakes.h"

namespace qel::screens {
namespace {

using testing::FakeClock;
using testing::FakeConsole;
using testing::StringOutput;

// The line drawn on a terminal that becomes narrower is cut at its new edge
// from the next frame on; into a pipe nothing is watched and nothing cut.
TEST(PlainScreen, CutsTheLineAtTheTerminalsNewWidth) {
    int master = -1;
    int slave = -1;
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    FakeClock clock;
    FakeConsole console;
    terminal::Terminal terminal(slave);  // closes the slave when it goes
    terminal::TerminalWatch watch(&terminal, clock, true);
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "on the terminal" : "into a pipe");
        StringOutput output;
        PlainScreen screen(output, console, clock,
                           {.paced = watched, .baud = 9600, .columns = 80, .utf8 = true,
                            .watch = watched ? &watch : nullptr});
        screen.display().present(marquee::Frame::window_of("abcdefgh"));
        const winsize narrower{25, static_cast<unsigned short>(watched ? 5 : 6), 0, 0};
        ::ioctl(master, TIOCSWINSZ, &narrower);
        terminal::count_resize();
        screen.display().present(marquee::Frame::window_of("bcdefghi"));
        screen.show_now();
        EXPECT_EQ(output.written, watched ? "abcdefgh \rbcdef\r" : "abcdefgh \rbcdefghi \r");
    }
    ::close(master);
}

}  // namespace
}  // namespace qel::screens
