#include "marquee/text_stream_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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
// and within a batch a round of 16-byte pieces at a time (small windows,
// where the processor can) and then one at a time. Buffers of every size
// over a round's span of bytes, after every number of bytes already held,
// put the end of a batch at every offset in a round and every frame across
// it; the widths and delays take every layout of pieces, and windows too
// wide for one.
TEST(TextStreamFrames, BatchesEndAtEveryOffsetOfARoundAndTheStreamStaysExact) {
    std::string text;
    for (std::size_t i = 0; i < 2000; ++i) {
        text += static_cast<char>('!' + (i * 7919 + i / 13) % 90);
    }
    text.append(TextStreamFrames::copy_reach, ' ');  // the reach each frame's copy may read
    std::vector<std::size_t> widths;
    for (std::size_t width = 1; width <= 17; ++width) {
        widths.push_back(width);
    }
    widths.insert(widths.end(), {27, 30, 40, 62, 66, 78});
    for (const std::size_t width : widths) {
        for (const std::size_t delay : {0U, 1U, 2U, 6U, 14U}) {
            const std::size_t step = width + 2 + delay;
            const TextStreamFrames::PieceLayout layout = TextStreamFrames::piece_layout(width, delay);
            const std::size_t round = std::max<std::size_t>(layout.pieces * TextStreamFrames::piece_size, 3 * 16);
            for (std::size_t capacity = 160 + step; capacity < 160 + step + round + 1; ++capacity) {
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

// One stream whose width and delay change between calls (each call makes
// its frames by the layout of its own width and delay, not the last one's).
TEST(TextStreamFrames, AWidthOrDelayThatChangesGetsItsOwnFrames) {
    std::string text(600, ' ');
    for (std::size_t i = 0; i < 500; ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    testing::StringOutput output(4096);
    TextStreamFrames frames(output);
    std::string expected;
    for (const auto& [width, delay] : {std::pair<std::size_t, std::size_t>{1, 0}, {10, 0}, {1, 0}, {2, 1}, {2, 0},
                                       {14, 0}, {40, 0}, {10, 0}}) {
        frames.windows(text.data(), 300, width, delay);
        expected += frames_by_definition(text, 300, width, delay);
    }
    output.flush();
    EXPECT_TRUE(output.written == expected) << output.written.size() << " bytes, expected " << expected.size();
}

// Which windows are made in pieces: every window of up to 14 characters
// without pacing returns (a frame of up to 16 bytes); a round holds whole
// frames in whole pieces, and no load reads further than the round's last
// frame's copy may.
TEST(TextStreamFrames, SmallWindowsAreMadeInPiecesThatHoldWholeFrames) {
    for (std::size_t width = 1; width <= 78; ++width) {
        for (std::size_t delay = 0; delay <= 40; ++delay) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " delay " << delay);
            const TextStreamFrames::PieceLayout layout = TextStreamFrames::piece_layout(width, delay);
            if (delay == 0 && width <= 14) {
                EXPECT_NE(layout.frames, 0U);
            }
            if (layout.frames == 0) {
                continue;
            }
            EXPECT_EQ(layout.frames * TextStreamFrames::frame_size(width, delay),
                      layout.pieces * TextStreamFrames::piece_size);
            EXPECT_LE(layout.pieces, TextStreamFrames::max_pieces);
            for (std::size_t p = 0; p < layout.pieces; ++p) {
                EXPECT_LE(layout.first[p] + TextStreamFrames::piece_size,
                          layout.frames - 1 + TextStreamFrames::copy_reach);
            }
        }
    }
}

}  // namespace
}  // namespace qel::marquee
