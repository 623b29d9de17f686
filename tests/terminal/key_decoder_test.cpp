#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

namespace qel::terminal {
namespace {

std::string take_keys(KeyDecoder& d) {
    std::string keys;
    while (d.has_key()) {
        keys += d.take_key();
    }
    return keys;
}

TEST(KeyDecoder, SeparatesAnswersFromKeysAcrossReads) {
    KeyDecoder d;
    d.feed("q\x1b[1");
    EXPECT_EQ(take_keys(d), "q");
    d.feed("2;4");
    EXPECT_FALSE(d.take_cursor_report());
    d.feed("0Rz");
    const auto report = d.take_cursor_report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->row, 12);
    EXPECT_EQ(report->column, 40);
    EXPECT_EQ(take_keys(d), "z");
}

TEST(KeyDecoder, SequencesThatAreNotAnswersAreKeys) {
    KeyDecoder d;
    d.feed("\x1b[A");  // an arrow key
    EXPECT_EQ(take_keys(d), "\x1b[A");
    d.feed("\x1b\x1b[3;4R");  // ESC typed just before an answer
    EXPECT_EQ(take_keys(d), "\x1b");
    EXPECT_TRUE(d.take_cursor_report());
    d.feed("\x1b");  // a lone ESC key
    EXPECT_FALSE(d.has_key());
    d.give_up_partial();
    EXPECT_EQ(take_keys(d), "\x1b");
}

TEST(KeyDecoder, ReadsBackgroundColourAnswersWithEitherEnding) {
    for (const char* ending : {"\x07", "\x1b\\"}) {
        KeyDecoder d;
        d.feed(std::string("\x1b]11;rgb:ffff/ffff/ffff") + ending + "k");
        EXPECT_EQ(d.take_osc_report(), "11;rgb:ffff/ffff/ffff");
        EXPECT_EQ(take_keys(d), "k");
    }
}

TEST(KeyDecoder, AHugeNumberInAnAnswerDoesNotOverflow) {
    KeyDecoder d;
    d.feed("\x1b[99999999999999999999;1R");
    const auto report = d.take_cursor_report();
    ASSERT_TRUE(report);
    EXPECT_GT(report->row, 0);
}

// An answer that never ends (digits after ESC [, text after ESC ]) is held
// for 128 bytes at most; from the 129th on its bytes are keys, and the next
// answer is read again.
TEST(KeyDecoder, AnUnfinishedAnswerIsHeldFor128BytesAtMostThenItIsKeys) {
    for (const std::string opening : {"\x1b[", "\x1b[12;", "\x1b]11;"}) {
        SCOPED_TRACE(opening.substr(1));
        const char filler = opening[1] == ']' ? 'f' : '7';
        KeyDecoder d;
        const std::string held = opening + std::string(128 - opening.size(), filler);
        d.feed(held);
        EXPECT_TRUE(d.has_partial());
        EXPECT_FALSE(d.has_key());
        d.feed(std::string(1, filler));
        EXPECT_FALSE(d.has_partial());
        EXPECT_EQ(take_keys(d), held + filler);
        d.feed(std::string(100000, filler) + "\x1b[3;4R");
        EXPECT_EQ(take_keys(d), std::string(100000, filler));
        const auto report = d.take_cursor_report();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->row, 3);
        EXPECT_EQ(report->column, 4);
    }
}

}  // namespace
}  // namespace qel::terminal
