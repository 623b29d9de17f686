/*
 * Checks how a terminal's background colour is read from its OSC 11 answer and from COLORFGBG. An
 * answer is parsed to an Rgb, then matched to a PC background from 0 to 7; a COLORFGBG value leads
 * straight to an entry of pc_colours. Malformed text must give nullopt.
 */
#include "terminal/background_colour.h"

#include <gtest/gtest.h>

#include "common/pc_colours.h"

namespace qel::terminal {
namespace {

TEST(BackgroundColour, TakesTheNearestPcBackground) {
    struct Case {
        const char* answer;
        std::optional<std::uint8_t> colour;
    };
    // A channel has one to four hex digits: "0/a/a" reads as 00/AA/AA, PC cyan, 3.
    const Case cases[] = {
        {"11;rgb:0000/0000/0000", 0},   {"11;rgb:1e1e/1e1e/2e2e", 0}, {"11;rgb:0000/0000/aaaa", 1},
        {"11;rgb:00/80/00", 2},         {"11;rgb:0/a/a", 3},          {"11;rgb:c0c0/1010/1010", 4},
        {"11;rgb:aaaa/0000/aaaa", 5},   {"11;rgb:aaaa/5555/0000", 6}, {"11;rgb:ffff/ffff/ffff", 7},
        {"11;rgb:fdfd/f6f6/e3e3", 7},   {"11;rgb:ffff/ffff", std::nullopt},
        {"11;rgb:ffff/ffff/ffff/ffff", std::nullopt},                 {"11;rgb:fffff/0/0", std::nullopt},
        {"11;rgb:zz/00/00", std::nullopt}, {"10;rgb:0000/0000/0000", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.answer);
        const std::optional<Rgb> rgb = rgb_of_background_answer(test.answer);
        // A mismatch must end the test here, since *test.colour below needs a value.
        ASSERT_EQ(rgb.has_value(), test.colour.has_value());
        if (rgb) {
            EXPECT_EQ(nearest_pc_background(*rgb), *test.colour);
        }
    }
}

TEST(BackgroundColour, ScalesEachChannelToEightBits) {
    EXPECT_EQ(rgb_of_background_answer("11;rgb:ffff/8080/0000"), (Rgb{0xFF, 0x80, 0x00}));
    // One digit runs to 15, so 8 becomes 8 * 255 / 15 = 136, 0x88.
    EXPECT_EQ(rgb_of_background_answer("11;rgb:f/8/0"), (Rgb{0xFF, 0x88, 0x00}));
    EXPECT_EQ(rgb_of_background_answer("11;rgb:fdfd/f6f6/e3e3"), (Rgb{0xFD, 0xF6, 0xE3}));
}

TEST(BackgroundColour, ReadsTheHintInColorfgbg) {
    struct Case {
        const char* value;
        std::optional<Rgb> background;
    };
    // The last field counts, in ANSI order, where red and blue swap against PC order: 4 is PC 1,
    // and 12 is PC 9. It must follow a semicolon and be a whole number up to 15.
    const Case cases[] = {
        {"15;0", pc_colours[0]},         {"0;15", pc_colours[15]},   {"0;7", pc_colours[7]},
        {"0;default;15", pc_colours[15]}, {"7;1", pc_colours[4]},     {"7;4", pc_colours[1]},
        {"7;12", pc_colours[9]},          {"default;default", std::nullopt},
        {"0;16", std::nullopt},           {"15", std::nullopt},       {"0;", std::nullopt},
        {"0;1x", std::nullopt},           {"", std::nullopt},         {"0;-1", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(background_of_colorfgbg(test.value), test.background);
    }
}

}  // namespace
}  // namespace qel::terminal
