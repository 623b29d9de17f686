// A graphics run whose input waits (a pipe held open with nothing more to
// come yet) on a real X server: it still answers a break, its window's close
// and a resize, as it does between frames.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "support/polling.h"
#include "support/pty_terminal.h"
#include "support/run_program.h"
#include "support/x_server.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

class GraphicsWhileTheInputWaits : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb_installed()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", server_.display().c_str(), 1);
        ::unsetenv("SDL_VIDEODRIVER");
        ::unsetenv("WAYLAND_DISPLAY");
    }

    // qel on a blue screen, reading a pipe that has given one line and
    // stays open; returns once its window is up and the line has gone in.
    std::string start(DetachedRun& qel) {
        pipe_.write("abc\n");
        const std::string window = find_window(server_.display());
        std::this_thread::sleep_for(300ms);  // the three characters slide in; then the read waits
        EXPECT_EQ(qel.wait_exit(0ms), std::nullopt) << "the run waits for more input";
        return window;
    }

    XServer server_;
    HeldPipe pipe_;
};

TEST_F(GraphicsWhileTheInputWaits, ABreakEndsTheRunWithStatusZero) {
    DetachedRun qel({"-g1", "-w10", "-"}, pipe_.path());
    ASSERT_FALSE(start(qel).empty()) << qel.out();
    qel.signal(SIGINT);
    // The closing path: the two-second closing pause, then the end.
    EXPECT_EQ(qel.wait_exit(20s), 0) << qel.out();
}

TEST_F(GraphicsWhileTheInputWaits, ClosingTheWindowEndsTheRunAtOnce) {
    DetachedRun qel({"-g1", "-w10", "-"}, pipe_.path());
    const std::string window = start(qel);
    ASSERT_FALSE(window.empty()) << qel.out();
    close_window(server_.display(), window);
    EXPECT_EQ(qel.wait_exit(20s), 0) << qel.out();
}

TEST_F(GraphicsWhileTheInputWaits, AResizedWindowIsDrawnAgain) {
    DetachedRun qel({"-g1", "-w10", "-"}, pipe_.path());
    const std::string window = start(qel);
    ASSERT_FALSE(window.empty()) << qel.out();
    command_output("DISPLAY=" + server_.display() + " xdotool windowsize --sync " + window + " 960 720");
    // The grown window shows the blue screen all over, its new part too.
    std::string corner;
    poll_until([&] { return (corner = window_pixel(server_.display(), window, 950, 712)) == "0000AA"; }, 20s);
    EXPECT_EQ(corner, "0000AA");
    EXPECT_EQ(qel.wait_exit(0ms), std::nullopt);
}

}  // namespace
}  // namespace qel::testing
