// The terminal line's look at the terminal before a frame.

#include "screens/plain_screen.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace qel::screens {
namespace {

using testing::FakeClock;
using testing::FakeConsole;
using testing::StringOutput;

// Frames that go out together (a window frame and the pacing frames of its
// pause) cost one look at the terminal: on a paced terminal the look comes
// with the first frame after each sleep, never with every frame. Into a pipe,
// where nothing sleeps, every frame looks.
TEST(PlainScreen, LooksAtTheTerminalOncePerSleepOfThePacer) {
    struct Case {
        const char* name;
        bool paced;
        int looks;
    };
    // Three steps: a window frame and ten pacing frames each. Paced, the
    // first frame looks; the second step's window frame sleeps for the
    // first step's characters, the third's for the second's: the frames
    // after those two sleeps look.
    const Case cases[] = {{"paced at the terminal's speed", true, 3}, {"into a pipe", false, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        FakeConsole console;
        StringOutput output;
        int looks = 0;
        PlainScreen screen(output, console, clock,
                           {.paced = c.paced, .baud = 9600, .utf8 = true, .before_frame = [&] { ++looks; }});
        for (int step = 0; step < 3; ++step) {
            screen.display().present(marquee::Frame::window_of("abc"));
            for (int pause = 0; pause < 10; ++pause) {
                screen.display().present(marquee::Frame::pacing());
            }
        }
        EXPECT_EQ(looks, c.looks);
        if (c.paced) {
            EXPECT_EQ(clock.sleeps, 2);
        }
    }
}

}  // namespace
}  // namespace qel::screens
