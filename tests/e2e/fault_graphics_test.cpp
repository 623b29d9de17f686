// The built program's graphics run on a bare pseudo-terminal under faults:
// no display at all, and the display lost mid-run. Each case checks
// that the run ends, how, and that the terminal modes are back as they were.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/fault_support.h"
#include "support/pty_terminal.h"
#include "support/x_server.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;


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

// However the display goes away in the middle of a run, the run ends at
// once with the status of a screen that cannot be used and our own message
// (not Xlib's, whose handler would end the process with status 1), and the
// terminal is as it was.
struct DisplayLoss {
    const char* name;
    void (*cause)(XServer& server, const std::string& window);
};

TEST(FaultInAGraphicsRun, ALostDisplayEndsWithStatusSevenAndOurMessage) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    const DisplayLoss losses[] = {
        {"the X server is killed", [](XServer& server, const std::string&) { server.signal(SIGKILL); }},
        {"another client kills our connection (xdotool windowkill)",
         [](XServer&, const std::string& window) {
             EXPECT_EQ(std::system(("xdotool windowkill " + window).c_str()), 0);
         }},
        {"another client destroys the window (xdotool windowclose)",
         [](XServer&, const std::string& window) {
             EXPECT_EQ(std::system(("xdotool windowclose " + window).c_str()), 0);
         }},
    };
    for (const DisplayLoss& loss : losses) {
        for (const bool stick_wait : {false, true}) {
            SCOPED_TRACE(std::string(loss.name) + (stick_wait ? ", in the closing wait for a key" : ", mid-run"));
            XServer server;
            ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
            use_display(server.display());
            BarePty term;
            const termios before = term.modes();
            term.start(stick_wait ? std::vector<std::string>{"-s", "-g", temp_file("Hi\n")}
                                  : std::vector<std::string>{"-r", "-g", endless_text()});
            const std::string window = find_window(server.display());
            ASSERT_FALSE(window.empty()) << term.output();
            term.drain_for(stick_wait ? 1500ms : 500ms);
            ASSERT_FALSE(term.wait_exit(0ms)) << "the run ended before the display went away: " << term.output();
            loss.cause(server, window);
            const auto status = term.wait_exit(20s);
            ASSERT_TRUE(status) << "the program hung after its display went away";
            ASSERT_TRUE(WIFEXITED(*status)) << "signal " << WTERMSIG(*status);
            EXPECT_EQ(WEXITSTATUS(*status), 7) << term.output();
            // The terminal turns each line feed into CR LF.
            EXPECT_NE(term.output().find("\r\nqel:graphics error: Graphics display lost\r\n"), std::string::npos)
                << term.output();
            EXPECT_EQ(term.output().find("XIO"), std::string::npos) << "Xlib's message: " << term.output();
            EXPECT_TRUE(same_modes(before, term.modes()));
        }
    }
}

// Too little memory, wherever the start runs out of it: no SDL to map is a
// driver without memory to load, our own allocation failing is the memory
// allocation error, and nothing ends as "no graphics in this build" or as
// an uncaught exception. A run that starts is stopped with SIGTERM.
TEST(FaultInAGraphicsRun, TooLittleMemoryIsReportedAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit here";
#else
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::string text = temp_file("abc\n");
    bool driver_lacked_memory = false;
    bool started = false;
    for (rlim_t limit_kb = 16 * 1024; limit_kb <= 40 * 1024; limit_kb += 256) {
        SCOPED_TRACE("address space " + std::to_string(limit_kb) + " KiB");
        const std::string out_path = temp_file("");
        const MeasuredRun run = run_measured(
            {"-g", text},
            [&] {
                const int out = ::open(out_path.c_str(), O_WRONLY | O_TRUNC);
                ::dup2(out, 1);
                const rlimit limit{limit_kb * 1024, limit_kb * 1024};
                ::setrlimit(RLIMIT_AS, &limit);
            },
            300ms, 10s);
        std::ifstream in(out_path);
        std::string out;
        std::getline(in, out, '\0');
        if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 127 &&
            run.err.find("error while loading shared libraries") != std::string::npos) {
            continue;  // too little even for the program itself to be loaded
        }
        if (WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM) {
            started = true;
            continue;
        }
        ASSERT_TRUE(WIFEXITED(run.status)) << "signal " << WTERMSIG(run.status) << ": " << run.err;
        const int status = WEXITSTATUS(run.status);
        if (status == 7) {
            EXPECT_EQ(out, "\nqel:graphics error: Not enough memory to load driver\n");
            driver_lacked_memory = true;
        } else {
            EXPECT_EQ(status, 251) << out << run.err;
            EXPECT_EQ(out, "\nqel:Memory allocation error\n");
        }
    }
    EXPECT_TRUE(driver_lacked_memory) << "no limit was too small for SDL";
    EXPECT_TRUE(started) << "no limit was large enough to start";
#endif
}

// Ctrl-C in a graphics run is the break: the screen is left the way a run
// always leaves it (a repeating run without a pause) and the program ends
// with status 0. The other signals end it as they end any program.
TEST(FaultInAGraphicsRun, SignalsRestoreTheTerminal) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    XServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    use_display(server.display());
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        BarePty term;
        const termios before = term.modes();
        term.start({"-r", "-g", "-d5", endless_text()});
        ASSERT_FALSE(find_window(server.display()).empty()) << "no window: " << term.output();  // mid-run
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
