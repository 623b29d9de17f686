#include "marquee/text_stream_frames.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace qel::marquee {
namespace {

// Frame i of a window `width` wide along `text`, by definition.
std::string frames_by_definition(std::string_view text, std::size_t count, std::size_t width, std::size_t delay) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out.append(delay, '\r');
        out.append(text.substr(i, width));
        out += " \r";
    }
    return out;
}

// Frames are made in batches that fill what is left of the output's buffer,
// and within a batch in groups (sixteen frames of a one-character window at
// once, where the processor can) and then one at a time. Buffers of every size over a
// group's span of bytes, after every number of bytes already held, put the
// end of a batch at every offset in a group and every frame across it; the
// windows take each way frames are made.
TEST(TextStreamFrames, BatchesEndAtEveryOffsetOfAGroupAndTheStreamStaysExact) {
    std::string text;
    for (std::size_t i = 0; i < 2000; ++i) {
        text += static_cast<char>('!' + (i * 7919 + i / 13) % 90);
    }
    text.append(TextStreamFrames::copy_reach, ' ');  // the reach each frame's copy may read
    for (const std::size_t width : {1U, 2U, 7U, 8U, 9U, 10U, 16U, 17U, 40U, 78U}) {
        for (const std::size_t delay : {0U, 1U}) {
            const std::size_t step = width + 2 + delay;
            for (std::size_t capacity = 160 + step; capacity < 160 + step + 3 * 16 + 1; ++capacity) {
                for (const std::size_t held : {0U, 1U, 2U, 5U, 47U}) {
                    SCOPED_TRACE(::testing::Message() << "width " << width << " delay " << delay << " buffer of "
                                                      << capacity << " with " << held << " bytes held");
                    testing::StringOutput output(capacity);
                    TextStreamFrames frames(output);
                    output.write(std::string(held, '#'));
                    for (const std::size_t count : {1U, 15U, 16U, 17U, 700U}) {
                        frames.windows(text.data(), count, width, delay);
                    }
                    output.flush();
                    std::string expected(held, '#');
                    for (const std::size_t count : {1U, 15U, 16U, 17U, 700U}) {
                        expected += frames_by_definition(text, count, width, delay);
                    }
                    ASSERT_TRUE(output.written == expected)
                        << output.written.size() << " bytes, expected " << expected.size();
                }
            }
        }
    }
}

}  // namespace
}  // namespace qel::marquee
