#include "marquee/pc_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "marquee/decoded_input.h"
#include "support/charset_texts.h"
#include "support/fakes.h"

namespace qel::marquee {
namespace {

PcDecoder decoder_of(const std::string& charset) {
    std::string problem;
    std::optional<PcDecoder> decoder = PcDecoder::open(charset, &problem);
    if (!decoder) {
        ADD_FAILURE() << charset << ": " << problem;
        std::abort();
    }
    return std::move(*decoder);
}

// The PC codes of `text` decoded in one piece, then the end.
std::string decoded(PcDecoder& decoder, std::string_view text) {
    std::string out;
    decoder.decode(text, out);
    decoder.finish(out);
    return out;
}

using testing::CharsetText;

class Decodes : public ::testing::TestWithParam<CharsetText> {};

// Whole, and cut into two pieces at every place (a cut inside a sequence
// among them), the text gives the same PC codes.
TEST_P(Decodes, ToThePcCodesOfItsCharacters) {
    const CharsetText& c = GetParam();
    PcDecoder decoder = decoder_of(c.charset);
    EXPECT_EQ(decoded(decoder, c.text), c.pc);
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
        SCOPED_TRACE(::testing::Message() << "cut after " << cut << " bytes");
        std::string out;
        decoder.decode(std::string_view(c.text).substr(0, cut), out);
        decoder.decode(std::string_view(c.text).substr(cut), out);
        decoder.finish(out);
        EXPECT_EQ(out, c.pc);
    }
    std::string bytewise;
    for (const char byte : c.text) decoder.decode(std::string_view(&byte, 1), bytewise);
    decoder.finish(bytewise);
    EXPECT_EQ(bytewise, c.pc) << "a byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Texts, Decodes, ::testing::ValuesIn(testing::charset_texts()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PcDecoder, RefusesSetsItCannotRead) {
    struct Refused {
        const char* charset;
        const char* why;
    };
    for (const Refused& c : {Refused{"NO-SUCH-SET", "knows no character set NO-SUCH-SET"},
                             Refused{"", "no character set"},
                             Refused{"UTF-16", "not each a character"},
                             Refused{"UTF-32LE", "not each a character"},
                             Refused{"UTF-7", "not each a character"},
                             Refused{"ISO-2022-JP", "not each a character"}}) {
        SCOPED_TRACE(c.charset);
        std::string problem;
        EXPECT_FALSE(PcDecoder::open(c.charset, &problem).has_value());
        EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
    }
}

TEST(PcDecoder, ANewTextForgetsAHeldSequence) {
    PcDecoder decoder = decoder_of("UTF-8");
    std::string out;
    decoder.decode("a\xC3", out);
    EXPECT_TRUE(decoder.holds_partial());
    decoder.reset();
    decoder.decode("\xA9" "b", out);
    decoder.finish(out);
    EXPECT_EQ(out, "a?b");  // the continuation byte alone, not é
}

// The decoder keeps the code of each character it has looked up, and
// forgets them all when it has kept a few thousand: a text of more distinct
// characters than it keeps, read twice, gives the codes a decoder that
// never fills up gives.
TEST(PcDecoder, ATextOfMoreCharactersThanItKeepsDecodesAsEachAlone) {
    const auto utf8_of = [](char32_t c) {
        std::string bytes;
        if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
        } else {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        bytes += static_cast<char>(0x80 | (c & 0x3F));
        return bytes;
    };
    std::string text;
    std::string expected;
    constexpr char32_t first = 0xA0;
    constexpr char32_t count = 5000;
    for (char32_t from = first; from < first + count; from += 500) {
        PcDecoder fresh = decoder_of("UTF-8");  // 500 characters: it never forgets
        std::string part;
        for (char32_t c = from; c < from + 500; ++c) part += utf8_of(c);
        text += part;
        expected += decoded(fresh, part);
    }
    PcDecoder decoder = decoder_of("UTF-8");
    const std::string got = decoded(decoder, text + text);
    const std::string want = expected + expected;
    ASSERT_EQ(got.size(), want.size());
    const auto differ = std::mismatch(got.begin(), got.end(), want.begin()).first;
    EXPECT_TRUE(differ == got.end()) << "the codes differ from character " << (differ - got.begin()) << " on";
}

// The transliterations hold in any locale the program runs in.
TEST(PcDecoder, TransliteratesInThePlainCLocale) {
    PcDecoder decoder = decoder_of("UTF-8");
    const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    const locale_t previous = ::uselocale(c_locale);
    EXPECT_EQ(decoded(decoder, "ł\xCC\x81"), "l");
    ::uselocale(previous);
    ::freelocale(c_locale);
}

// A text read through a stream: decoded codes come from take_ready and
// read_byte alike, a sequence cut between two reads comes whole, one broken
// off at the end of a read is a '?' before the ASCII that follows, one cut by
// the end of the text is a '?', and a rewind starts the text again.
TEST(DecodedInput, ReadsTheTextAsPcCodesThroughEveryRoute) {
    const std::string text = std::string(50, 'a') + "é" + std::string(7, 'b') + "\xC3" + std::string(70, 'c') + "ü\xC3";
    const std::string pc = std::string(50, 'a') + "\x82" + std::string(7, 'b') + "?" + std::string(70, 'c') + "\x81?";
    for (const std::size_t chunk : {0, 1, 7, 50, 51, 60, 100}) {
        SCOPED_TRACE(::testing::Message() << "chunks of " << chunk);
        testing::StringInput source(text, chunk);
        DecodedInput input(source, decoder_of("UTF-8"));
        EXPECT_TRUE(input.pc_codes());
        for (int pass = 0; pass < 2; ++pass) {
            std::string got;
            for (;;) {
                const std::string_view ready = input.take_ready(64);
                EXPECT_LE(ready.size(), 64U);
                if (!ready.empty()) {
                    got += ready;
                    continue;
                }
                char byte;
                if (!input.read_byte(byte)) break;
                got += byte;
            }
            EXPECT_EQ(got, pc);
            char byte;
            EXPECT_FALSE(input.read_byte(byte)) << "the end stays the end";
            input.rewind();
        }
    }
}

// ASCII at hand goes on as the source holds it, so the window's fast route
// costs no copy; a text with other letters is handed on decoded.
TEST(DecodedInput, HandsOnAsciiAtHandAsItStands) {
    const std::string ascii(40, 'x');
    testing::StringInput plain(ascii, 64);
    DecodedInput plain_input(plain, decoder_of("UTF-8"));
    const std::string_view ready = plain_input.take_ready(64);
    EXPECT_EQ(ready, ascii);
    // The source's next view starts where the one handed on ends: that was
    // the source's own.
    EXPECT_EQ(plain.take_ready(64).data(), ready.data() + ready.size());

    testing::StringInput accented("x\xC3\xA9y", 64);
    DecodedInput accented_input(accented, decoder_of("UTF-8"));
    EXPECT_EQ(accented_input.take_ready(64), "x\x82y");

    // In Shift_JIS even bytes below 0x80 are decoded: 0x5C is the yen sign.
    testing::StringInput yen("1\\2", 64);
    DecodedInput yen_input(yen, decoder_of("SHIFT_JIS"));
    EXPECT_EQ(yen_input.take_ready(64), "1\x9D" "2");
}

}  // namespace
}  // namespace qel::marquee
