#include "driver/text_file.h"

#include <unistd.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace qel::driver {
namespace {

// Everything a read has brought in comes out of take_ready, whatever the
// carriage returns among it, which are dropped: --replace looks no further
// than the bytes at hand while the writer is quiet, so a line end behind a
// CR would otherwise wait for the next line or the end of the input.
TEST(TextFile, BytesAtHandComeWithoutAWaitWhateverTheCarriageReturnsAmongThem) {
    struct Case {
        const char* name;
        std::string_view written;
        std::string_view expected;
    };
    const Case cases[] = {
        {"a line end", "two\n", "two\n"},
        {"CR LF", "two\r\n", "two\n"},
        {"CRs in a row, and inside a line", "t\rw\r\r\ro\r\n", "two\n"},
        {"a CR last", "two\r", "two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::write(fds[1], c.written.data(), c.written.size()), static_cast<ssize_t>(c.written.size()));
        // The write end stays open: a quiet writer, not the end.
        TextFile file(fds[0], std::string(), nullptr);
        char first = 0;
        ASSERT_TRUE(file.read_byte(first));  // the read that brings the bytes in
        std::string got(1, first);
        for (std::string_view ready = file.take_ready(4096); !ready.empty(); ready = file.take_ready(4096)) {
            got += ready;
        }
        EXPECT_EQ(got, c.expected);
        ::close(fds[1]);
    }
}

// A quiet writer has nothing at hand; bytes, a Ctrl-Z already read into the
// buffer, and a closed pipe each are: the read that follows answers at once.
TEST(TextFile, TellsWhetherAReadWouldAnswerWithoutWaiting) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TextFile file(fds[0], std::string(), nullptr);
    EXPECT_FALSE(file.at_hand());
    const std::string_view written = "ab\x1a after the end";
    ASSERT_EQ(::write(fds[1], written.data(), written.size()), static_cast<ssize_t>(written.size()));
    EXPECT_TRUE(file.at_hand());
    char byte = 0;
    ASSERT_TRUE(file.read_byte(byte));  // the whole write comes into the buffer
    EXPECT_EQ(file.take_ready(4096), "b");
    EXPECT_EQ(file.take_ready(4096), "");
    EXPECT_TRUE(file.at_hand());  // the Ctrl-Z, though the pipe has nothing more
    EXPECT_FALSE(file.read_byte(byte));  // the end, without a wait (the writer is still there)
    EXPECT_TRUE(file.at_hand());

    int closed[2];
    ASSERT_EQ(::pipe(closed), 0);
    ::close(closed[1]);
    TextFile ended(closed[0], std::string(), nullptr);
    EXPECT_TRUE(ended.at_hand());
    EXPECT_FALSE(ended.read_byte(byte));
    ::close(closed[0]);
    ::close(fds[1]);
    ::close(fds[0]);
}

}  // namespace
}  // namespace qel::driver
