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

}  // namespace
}  // namespace qel::driver
