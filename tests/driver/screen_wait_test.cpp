// The wait for input: whatever a screen has drawn reaches its device before
// the wait sleeps, and the wait ends when the input can be read.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>

#include "common/settings.h"
#include "screens/centred_screen.h"
#include "screens/plain_screen.h"
#include "terminal/terminal.h"
#include "driver/screen_wait.h"
#include "support/fakes.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

struct Pipe {
    // A constructor can't hold a fatal ASSERT, so a failed pipe2 is only recorded and the test
    // runs on with both descriptors at -1.
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

// Bytes a pseudo-terminal's master has received, without waiting.
std::string drain(int master) {
    std::string bytes;
    char buffer[4096];
    ssize_t n = 0;
    // The master must be non-blocking: once it is empty, read returns -1 and the loop ends, where
    // a blocking master would hang here.
    while ((n = ::read(master, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// A screen under test and a look at what its device has received so far.
struct ScreenCase {
    const char* name;
    // Builds a screen and its device as locals and calls the test with them, so both are valid
    // only during that call. The second argument returns everything the device has received up to
    // then.
    std::function<void(const std::function<void(screens::Screen&, const std::function<std::string()>&)>&)> with;
};

TEST(ScreenWait, TheLatestFrameReachesTheDeviceBeforeTheWaitSleeps) {
    FakeClock clock;
    FakeConsole keyboard;
    keyboard.state.screen_width = 80;
    keyboard.state.screen_height = 25;
    keyboard.state.cursor_row = 5;
    const ScreenCase cases[] = {
        {"the terminal line into a pipe",
         [&](const auto& test) {
             StringOutput output;
             screens::PlainScreen screen(output, keyboard, clock,
                                         {.paced = false, .baud = 0, .utf8 = true});
             test(screen, [&] { return output.written; });
         }},
        {"the centred window",
         [&](const auto& test) {
             int master = -1;
             int slave = -1;
             winsize size{25, 80, 0, 0};
             // A failure here leaves only this lambda; the loop over the cases goes on.
             ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
             ::fcntl(master, F_SETFL, O_NONBLOCK);
             std::string received;
             {
                 // Declared before the watch and the screen so that it is destroyed after them, as
                 // the watch holds its address.
                 terminal::Terminal terminal(slave);  // closes the slave when it goes
                 Settings settings;
                 settings.centre_on = 1;
                 settings.width = 10;
                 terminal::TerminalWatch watch(&terminal, clock, true);
                 screens::CentredScreen screen(settings, keyboard, watch, clock, keyboard.state,
                                               {.utf8 = true, .drawn = true});
                 // Draining removes the bytes from the master, so they are added up to keep
                 // earlier ones in view.
                 test(screen, [&] { return received += drain(master); });
             }
             ::close(master);
         }},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.with([](screens::Screen& screen, const std::function<std::string()>& received) {
            screen.display().present(marquee::Frame::window_of("abc"));
            Pipe input;
            std::string seen_while_waiting;
            // Real time, not the fake clock: the pause lets the main thread enter its wait. The
            // snapshot is taken before the byte is written, so output that follows the wake-up
            // can't count.
            std::thread feeder([&] {
                std::this_thread::sleep_for(100ms);
                seen_while_waiting = received();
                EXPECT_EQ(::write(input.fds[1], "x", 1), 1);
            });
            EXPECT_TRUE(driver::ScreenWait(screen, {}).until_readable(input.fds[0]));
            // The join must come before seen_while_waiting is read, since the feeder writes it.
            feeder.join();
            EXPECT_NE(seen_while_waiting.find("abc"), std::string::npos)
                << "what the device had while the input waited: " << seen_while_waiting;
        });
    }
}

}  // namespace
}  // namespace qel::testing
