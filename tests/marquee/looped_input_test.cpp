#include "marquee/kept_input.h"
#include "marquee/looped_input.h"
#include "marquee/replaced_input.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace qel::marquee {
namespace {

using testing::StringInput;

// Everything `input` gives, up to `most` bytes, through the fast route
// where it offers bytes and a byte at a time where it does not.
std::string read_up_to(InputStream& input, std::size_t most) {
    std::string got;
    while (got.size() < most) {
        const std::string_view ready = input.take_ready(most - got.size());
        if (!ready.empty()) {
            got += ready;
            continue;
        }
        char byte = 0;
        if (!input.read_byte(byte)) break;
        got += byte;
    }
    return got;
}

TEST(LoopedInput, TheSeparatorAndThenTheTextsStartFollowItsEnd) {
    struct Case {
        const char* text;
        const char* separator;
        const char* looped;  // the first 20 bytes
    };
    const Case cases[] = {
        {"abc", "--", "abc--abc--abc--abc--"},
        {"abc\n", "--", "abc--abc--abc--abc--"},    // a last line end takes no place
        {"a\nb\n", "-", "a\nb-a\nb-a\nb-a\nb-a\nb-"},  // the others stay
        {"ab\n\n", "-", "ab\n-ab\n-ab\n-ab\n-ab\n-"},  // only the last goes
        {"abc", "", "abcabcabcabcabcabcab"},
        {"x", "   ", "x   x   x   x   x   "},
    };
    for (const Case& c : cases) {
        for (const std::size_t chunk : {0, 1, 2, 64}) {
            SCOPED_TRACE(std::string(c.text) + " in chunks of " + std::to_string(chunk));
            StringInput text(c.text, chunk);
            LoopedInput looped(text, c.separator, nullptr);
            EXPECT_EQ(read_up_to(looped, 20), c.looped);
            EXPECT_FALSE(looped.stopped());
        }
    }
}

TEST(LoopedInput, EndsAtTheTextsEndWhenToldToStopOrWhenNothingIsLeftToLoop) {
    StringInput text("abc\n");
    int ends = 0;
    LoopedInput looped(text, "-", [&] { return ++ends == 3; });
    EXPECT_EQ(read_up_to(looped, 100), "abc-abc-abc");  // stops before the separator
    EXPECT_TRUE(looped.stopped());
    EXPECT_EQ(text.rewinds, 2);  // read again for each loop

    StringInput empty("");
    LoopedInput nothing(empty, "---", [] { return false; });
    EXPECT_EQ(read_up_to(nothing, 100), "");  // not an endless run of separators
    EXPECT_FALSE(nothing.stopped());

    StringInput failing("ab");
    failing.fails_with = 5;
    LoopedInput failed(failing, "-", [] { return false; });
    EXPECT_EQ(read_up_to(failed, 100), "ab");
    EXPECT_EQ(failed.read_error(), 5);
}

// Standard input: what has been read cannot be read again.
class OnceInput final : public InputStream {
public:
    explicit OnceInput(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}
    bool read_byte(char& byte) override {
        if (next_ >= text_.size()) return false;
        byte = text_[next_++];
        return true;
    }
    void rewind() override {}
    std::string_view take_ready(std::size_t most) override {
        const std::string_view ready = std::string_view(text_).substr(next_, std::min(most, chunk_));
        next_ += ready.size();
        return ready;
    }

private:
    std::string text_;
    std::size_t chunk_ = 0;
    std::size_t next_ = 0;
};

TEST(KeptInput, StandardInputIsShownAgainFromMemoryUpToItsBound) {
    for (const std::size_t chunk : {0, 3}) {
        SCOPED_TRACE(chunk);
        OnceInput once("hello\n", chunk);
        KeptInput kept(once, 6);  // exactly the text
        LoopedInput looped(kept, "|", nullptr);
        EXPECT_EQ(read_up_to(looped, 20), "hello|hello|hello|he");
        EXPECT_FALSE(kept.overflowed());

        OnceInput longer("hello, world\n", chunk);
        KeptInput not_kept(longer, 6);
        LoopedInput once_through(not_kept, "|", nullptr);
        // Nothing lost: the whole text once, then the end, told by overflowed().
        EXPECT_EQ(read_up_to(once_through, 40), "hello, world");
        EXPECT_TRUE(not_kept.overflowed());

        // A standard input that can be read again (a file): too long to keep,
        // it is read again from the file instead, and nothing is lost.
        StringInput file("hello, world\n", chunk);
        KeptInput read_again(file, 6);
        LoopedInput round_and_round(read_again, "|", nullptr);
        EXPECT_EQ(read_up_to(round_and_round, 30), "hello, world|hello, world|hell");
        EXPECT_FALSE(read_again.overflowed());
    }
}

// A stream whose bytes come in pieces: what has come so far is readable.
class ArrivingInput final : public InputStream {
public:
    bool read_byte(char& byte) override {
        if (next_ >= arrived.size()) return false;  // the end (a test reads only what has come)
        byte = arrived[next_++];
        ++reads;
        return true;
    }
    void rewind() override {}
    bool at_hand() const override { return next_ < arrived.size() || closed; }
    std::string arrived;
    bool closed = false;
    int reads = 0;

private:
    std::size_t next_ = 0;
};

TEST(ReplacedInput, EachLineReplacesTheTextFromTheNextLoopOn) {
    ArrivingInput lines;
    lines.arrived = "first\nsec";
    ReplacedInput text(lines, 64);
    EXPECT_EQ(read_up_to(text, 100), "first");
    text.rewind();
    EXPECT_EQ(read_up_to(text, 100), "first");  // "sec" is no line yet
    text.rewind();
    EXPECT_EQ(read_up_to(text, 3), "fir");
    lines.arrived += "ond\nthird\nfourth\n";
    EXPECT_EQ(read_up_to(text, 100), "st");  // a loop goes on with its text
    text.rewind();
    EXPECT_EQ(read_up_to(text, 100), "fourth");  // the newest line, the others passed over
    EXPECT_FALSE(text.ended());
    lines.arrived += "\n";
    text.rewind();
    EXPECT_EQ(read_up_to(text, 100), " ");  // an empty line is a blank title
    lines.arrived += "last";
    lines.closed = true;
    EXPECT_FALSE(text.ended());  // "last" is still to come
    text.rewind();
    EXPECT_EQ(read_up_to(text, 100), "last");  // at the end, a line without its line end counts
    EXPECT_TRUE(text.ended());
    EXPECT_FALSE(text.cut());
}

TEST(ReplacedInput, ALineIsKeptUpToTheBoundAndTheStreamIsReadOnlyWhenItHasBytes) {
    ArrivingInput lines;
    lines.arrived = "abcdefgh\n";
    ReplacedInput text(lines, 4);
    EXPECT_EQ(read_up_to(text, 100), "abcd");
    EXPECT_TRUE(text.cut());
    const int reads = lines.reads;
    for (int i = 0; i < 5; ++i) text.rewind();  // nothing has come: nothing is read
    EXPECT_EQ(lines.reads, reads);
}

}  // namespace
}  // namespace qel::marquee
