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
        // Past the 16 keys held, the rest count as one key.
        EXPECT_EQ(take_keys(d), (held + filler).substr(0, 16) + filler);
        d.feed(std::string(100000, filler) + "\x1b[3;4R");
        EXPECT_EQ(take_keys(d), std::string(17, filler));
        const auto report = d.take_cursor_report();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->row, 3);
        EXPECT_EQ(report->column, 4);
    }
}

// However many keys come before they are taken, 16 are held and the rest
// count as one more, the last of them; keys that come while that one waits
// join it. Answers among them are found all the same.
TEST(KeyDecoder, KeysPastTheHeldOnesCountAsOneKey) {
    const std::string typed = "abcdefghijklmnopqrstuvwxyz";
    struct Case {
        std::size_t typed;
        std::string taken;
    };
    const Case cases[] = {
        {15, typed.substr(0, 15)},
        {16, typed.substr(0, 16)},
        {17, typed.substr(0, 17)},
        {18, typed.substr(0, 16) + 'r'},
        {26, typed.substr(0, 16) + 'z'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        KeyDecoder d;
        d.feed(typed.substr(0, c.typed));
        EXPECT_EQ(take_keys(d), c.taken);
        d.feed("!");  // the decoder holds keys again once all are taken
        EXPECT_EQ(take_keys(d), "!");
    }

    KeyDecoder d;
    d.feed(typed.substr(0, 16));
    EXPECT_EQ(d.take_key(), 'a');
    d.feed("12");  // room for one: the other waits as one more
    d.feed("34");  // join it
    EXPECT_EQ(take_keys(d), typed.substr(1, 15) + "14");

    d.feed(std::string(50000, 'x') + "\x1b]11;rgb:0000/0000/0000\x1b\\" + std::string(50000, 'y') + "\x1b[3;4R" +
           std::string(50000, 'z'));
    EXPECT_EQ(d.take_osc_report(), "11;rgb:0000/0000/0000");
    const auto report = d.take_cursor_report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->row, 3);
    EXPECT_EQ(take_keys(d), std::string(16, 'x') + 'z');
}

}  // namespace
}  // namespace qel::terminal
