#include "marquee/pc_decoder.h"

#include <gtest/gtest.h>

#include "marquee/decoded_input.h"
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

struct DecodeCase {
    const char* name;
    const char* charset;
    std::string text;
    std::string pc;  // the PC codes it shows
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decodes : public ::testing::TestWithParam<DecodeCase> {};

// Whole, and cut into two pieces at every place (a cut inside a sequence
// among them), the text gives the same PC codes.
TEST_P(Decodes, ToThePcCodesOfItsCharacters) {
    const DecodeCase& c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(
    Texts, Decodes,
    ::testing::Values(
        DecodeCase{"utf8_ascii_and_its_control_bytes", "UTF-8", "Ab 1~\t\x1b\x7f\x07\n", "Ab 1~\t\x1b\x7f\x07\n"},
        DecodeCase{"utf8_german", "UTF-8", "Grüße aus Köln, ÄÖÜ", "Gr\x81\xE1" "e aus K\x94ln, \x8E\x99\x9A"},
        DecodeCase{"utf8_french", "UTF-8", "café crème à l'Été, ça, Noël", "caf\x82 cr\x8Ame \x85 l'\x90t\x82, \x87" "a, No\x89l"},
        DecodeCase{"utf8_spanish", "UTF-8", "¿Señor? ¡Olé! AÑO año", "\xA8Se\xA4or? \xADOl\x82! A\xA5O a\xA4o"},
        // The PC has ó but not ł, Ł, ź or ń: their letters without the marks.
        DecodeCase{"utf8_polish", "UTF-8", "Łódź, źrebię, koń, ł", "L\xA2" "dz, zrebie, kon, l"},
        // The PC has no β: transliteration gives no letter for it.
        DecodeCase{"utf8_greek", "UTF-8", "αβΓπΣσµτΦΘΩδ", "\xE0?\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB"},
        // The euro sign and the ellipsis transliterate to several letters, the
        // smiley to two, the arrow to two: one '?' each.
        DecodeCase{"utf8_symbols", "UTF-8", "£¥½¼°±·²÷≈√ⁿ€…☺→", "\x9C\x9D\xAB\xAC\xF8\xF1\xFA\xFD\xF6\xF7\xFB\xFC????"},
        DecodeCase{"utf8_quotes_and_dashes_transliterate", "UTF-8", "“a”–‘b’", "\"a\"-'b'"},
        DecodeCase{"utf8_box_drawing_and_shades", "UTF-8", "┌─┐│└┘╔═╗║╚╝╬┼░▒▓█▄▌▐▀■",
                   "\xDA\xC4\xBF\xB3\xC0\xD9\xC9\xCD\xBB\xBA\xC8\xBC\xCE\xC5\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xFE"},
        DecodeCase{"utf8_emoji_and_cjk_take_one_column", "UTF-8", "a😀b中c", "a?b?c"},
        // A no-break space is the PC's 0xFF.
        DecodeCase{"utf8_no_break_space", "UTF-8", "a\u00a0b", "a\xFF" "b"},
        // Marks of no width take no column: an accent written after its
        // letter, a byte-order mark, a zero-width joiner.
        DecodeCase{"utf8_characters_of_no_width", "UTF-8", "\xEF\xBB\xBF" "e\xCC\x81 a\xE2\x80\x8D" "b", "e ab"},
        // C1 control characters are no PC letters, and never reach a display raw.
        DecodeCase{"utf8_c1_controls", "UTF-8", "a\xC2\x9B" "b\xC2\x85", "a?b?"},
        DecodeCase{"utf8_a_stray_byte", "UTF-8", "a\xFF" "b\x80" "c", "a?b?c"},
        // The longest start of a well-formed sequence is one invalid sequence.
        DecodeCase{"utf8_a_sequence_broken_off", "UTF-8", "\xE2\x82" "A\xF0\x9F\x98" "B", "?A?B"},
        DecodeCase{"utf8_overlong_and_surrogate_bytes_each", "UTF-8", "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", "?????????"},
        DecodeCase{"utf8_cut_at_the_end_of_the_text", "UTF-8", "ok\xC3", "ok?"},
        DecodeCase{"utf8_four_bytes_cut_at_the_end", "UTF-8", "ok\xF0\x9F\x98", "ok?"},
        DecodeCase{"latin1_german_and_signs", "ISO-8859-1", "Gr\xFC\xDF" "e \xA3\xA5\xB0\xB1\xBD\xE6\xC6", "Gr\x81\xE1" "e \x9C\x9D\xF8\xF1\xAB\x91\x92"},
        DecodeCase{"latin1_letters_the_pc_lacks", "ISO-8859-1", "\xC0\xC3\xF5\xFD\xDE", "AAoy?"},
        DecodeCase{"latin1_c1_controls", "ISO-8859-1", "a\x9B" "b\x80", "a?b?"},
        DecodeCase{"cp1252_quotes_and_letters", "CP1252", "\x93" "caf\xE9\x94 \x8A\x9E \x80 \x85", "\"caf\x82\" Sz ? ?"},
        DecodeCase{"cp1252_byte_with_no_character", "CP1252", "a\x81" "b", "a?b"},
        DecodeCase{"cp437_is_itself", "CP437", "\x80\x9B\xB0\xC9\xE0\xFB\xFE", "\x80\x9B\xB0\xC9\xE0\xFB\xFE"},
        // Shift_JIS: 0x5C is the yen sign, but not as the second byte of a
        // character (katakana so); a first byte alone at the end is one '?'.
        DecodeCase{"shift_jis_yen_and_second_bytes", "SHIFT_JIS", "a\\b\x83\x5C" "c\x81", "a\x9D" "b?c?"}),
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
