// The built program on a terminal that changes under it, and on terminals
// that are not its own, at a real shell (bash in tmux) or on a pseudo-
// terminal: a caller that ignores SIGPIPE, a resize mid-run, a device that
// is not the controlling terminal.

#include <gtest/gtest.h>

#include <string>

#include "support/pty_terminal.h"
#include "support/shell_session.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

const std::string fox = "The quick brown fox jumps over the lazy dog. ";

// `qel -r file | head`: the reader goes away while qel repeats for ever. A
// caller that ignores SIGPIPE hears of it as of any failed write; with the
// signal at its default qel dies by it, as Unix programs do. Either way the
// terminal, whose keys a repeating run takes, gets its modes back.
TEST(OnAChangingTerminal, AClosedPipeEndsTheRunAsTheCallerAskedForIt) {
    struct Case {
        const char* name;
        const char* trap;
        const char* status;
        std::string message;
    };
    const Case cases[] = {
        {"SIGPIPE ignored", "trap '' PIPE", "8\n", "qel: write error: Broken pipe\n"},
        {"SIGPIPE at its default", "trap - PIPE", "141\n", ""},
    };
    ShellSession shell({});
    shell.put_file("fox", fox);
    shell.run("stty -g > before");
    ASSERT_NE(shell.wait_for_file("before", 5s), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.run(std::string(c.trap) +
                  "; qel -r -w10 fox 2> err | head -c 300 > /dev/null; echo ${PIPESTATUS[0]} > rc; "
                  "stty -g > after; trap - PIPE");
        EXPECT_EQ(shell.wait_for_file("rc", 10s), c.status) << shell.screen();
        EXPECT_EQ(file_content(shell.path("err")), c.message);
        EXPECT_EQ(shell.wait_for_file("after", 5s), file_content(shell.path("before")));
        shell.run("rm rc after");
        ASSERT_TRUE(shell.wait_until([&] { return file_content(shell.path("rc")).empty(); }, 5s));
    }
}

}  // namespace
}  // namespace qel::testing
