// The built program's graphics run on a bare pseudo-terminal under faults:
// no display at all, and the display server killed mid-run. Each case checks
// that the run ends, how, and that the terminal modes are back as they were.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e/fault_support.h"
#include "support/pty_terminal.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

// An X server of its own for the test; its number is read from -displayfd.
class OwnXServer {
public:
    OwnXServer() {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        std::string number;
        char c = 0;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(ready[0]);
        // Only a server that takes connections counts as started.
        for (int i = 0; !number.empty() && i < 100; ++i) {
            if (Display* d = XOpenDisplay((":" + number).c_str())) {
                XCloseDisplay(d);
                display_ = ":" + number;
                return;
            }
            ::usleep(50000);
        }
    }
    ~OwnXServer() { kill(SIGTERM); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    const std::string& display() const { return display_; }
    void kill(int sig) {
        if (pid_ > 0) {
            ::kill(pid_, sig);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    int pid_ = -1;
    std::string display_;
};

void use_display(const std::string& display) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("SDL_VIDEODRIVER");
    ::unsetenv("WAYLAND_DISPLAY");
}

TEST(FaultInAGraphicsRun, NoDisplayAtAllEndsWithStatusSevenAndItsMessage) {
    use_display(":4711");  // no server there
    BarePty term;
    const termios before = term.modes();
    term.start({"-g", temp_file("abc\n")});
    const auto status = term.wait_exit(10s);
    ASSERT_TRUE(status) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 7);
    // The terminal turns each line feed into CR LF.
    EXPECT_NE(term.output().find("\r\nqel:graphics error: Graphics hardware not detected\r\n"), std::string::npos)
        << term.output();
    EXPECT_TRUE(same_modes(before, term.modes()));
}

TEST(FaultInAGraphicsRun, TheDisplayServerKilledMidRunEndsTheProgram) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    OwnXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    use_display(server.display());
    BarePty term;
    const termios before = term.modes();
    term.start({"-r", "-g", endless_text()});
    term.drain_for(1500ms);  // the window opens and the run goes on
    ASSERT_FALSE(term.wait_exit(0ms)) << "the run ended before the server went away: " << term.output();
    server.kill(SIGKILL);
    const auto status = term.wait_exit(5s);
    ASSERT_TRUE(status) << "the program hung after its display went away";
    EXPECT_TRUE(WIFEXITED(*status) || WIFSIGNALED(*status));
    EXPECT_TRUE(same_modes(before, term.modes()));
}

// Ctrl-C in a graphics run is the break: the screen is left the way a run
// always leaves it (a repeating run without a pause) and the program ends
// with status 0. The other signals end it as they end any program.
TEST(FaultInAGraphicsRun, SignalsRestoreTheTerminal) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    OwnXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    use_display(server.display());
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        BarePty term;
        const termios before = term.modes();
        term.start({"-r", "-g", "-d5", endless_text()});
        term.drain_for(1000ms);
        ASSERT_FALSE(term.wait_exit(0ms)) << "the run ended early: " << term.output();
        ::kill(term.program(), sig);
        const auto status = term.wait_exit(5s);
        ASSERT_TRUE(status) << "the program did not end";
        if (sig == SIGINT) {
            ASSERT_TRUE(WIFEXITED(*status));
            EXPECT_EQ(WEXITSTATUS(*status), 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(*status));
            EXPECT_EQ(WTERMSIG(*status), sig);
        }
        EXPECT_TRUE(same_modes(before, term.modes()));
    }
}

}  // namespace
}  // namespace qel::testing
