#include "driver/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qel::driver {
namespace {

// A descriptor that answers each write with the next scripted result: a
// count taken (at most what was asked), or -errno; past the script it
// takes all it is given.
struct ScriptedWrites {
    static inline std::vector<long> script;
    static inline std::size_t calls = 0;
    static inline std::string taken;

    static ssize_t write(int /*fd*/, const void* bytes, std::size_t count) {
        const long result = calls < script.size() ? script[calls] : static_cast<long>(count);
        ++calls;
        if (result < 0) {
            errno = static_cast<int>(-result);
            return -1;
        }
        const std::size_t n = std::min(count, static_cast<std::size_t>(result));
        taken.append(static_cast<const char*>(bytes), n);
        return static_cast<ssize_t>(n);
    }
};

// The write loop over what write(2) can answer (a regular file's
// descriptor, so no hang-up rule applies).
TEST(StandardOutput, WritesUntilAllIsTakenAndStopsAtAFailure) {
    struct Case {
        const char* name;
        std::vector<long> script;
        std::string taken;
        std::size_t calls;
        bool failed;
        std::string message;
    };
    const Case cases[] = {
        {"all at once", {100}, "abcdef", 1, false, ""},
        {"in short writes", {2, 1, 3}, "abcdef", 3, false, ""},
        {"an interrupted write is asked again", {-EINTR, 6}, "abcdef", 2, false, ""},
        {"a full disk", {2, -ENOSPC}, "ab", 2, true, "qel: write error: No space left on device\n"},
        {"nothing taken: asked once, a failure", {0}, "", 1, true, "qel: write error: Input/output error\n"},
        {"nothing taken after a short write", {4, 0}, "abcd", 2, true, "qel: write error: Input/output error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWrites::script = c.script;
        ScriptedWrites::calls = 0;
        ScriptedWrites::taken.clear();
        ::testing::internal::CaptureStderr();
        {
            FILE* file = std::tmpfile();
            ASSERT_NE(file, nullptr);
            StandardOutput output(::fileno(file), 0, &ScriptedWrites::write);
            output.write("abcdef");
            output.flush();
            EXPECT_EQ(output.failed(), c.failed);
            output.write("gh");  // after a failure the rest is dropped
            output.flush();
            std::fclose(file);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(ScriptedWrites::taken, c.failed ? c.taken : c.taken + "gh");
        EXPECT_EQ(ScriptedWrites::calls, c.calls + (c.failed ? 0U : 1U));
    }
}

}  // namespace
}  // namespace qel::driver
