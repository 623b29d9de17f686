#pragma once

// Texts in the character sets people have (UTF-8, ISO-8859-1, CP1252, the
// PC's own, Shift_JIS) and the PC codes of their characters: letters with
// marks, signs, box drawing, Greek, letters the PC lacks, emoji, CJK,
// characters of no width, invalid sequences and sequences cut by the end of
// the text. Carriage returns are left out: a text stream drops them before
// anything is decoded.

#include <string>
#include <vector>

namespace qel::testing {

struct CharsetText {
    const char* name;
    const char* charset;
    std::string text;
    std::string pc;  // the PC codes it shows, one a character
};

inline const std::vector<CharsetText>& charset_texts() {
    static const std::vector<CharsetText> texts = {
        CharsetText{"utf8_ascii_and_its_control_bytes", "UTF-8", "Ab 1~\t\x1b\x7f\x07\n", "Ab 1~\t\x1b\x7f\x07\n"},
        CharsetText{"utf8_german", "UTF-8", "Grüße aus Köln, ÄÖÜ", "Gr\x81\xE1" "e aus K\x94ln, \x8E\x99\x9A"},
        CharsetText{"utf8_french", "UTF-8", "café crème à l'Été, ça, Noël", "caf\x82 cr\x8Ame \x85 l'\x90t\x82, \x87" "a, No\x89l"},
        CharsetText{"utf8_spanish", "UTF-8", "¿Señor? ¡Olé! AÑO año", "\xA8Se\xA4or? \xADOl\x82! A\xA5O a\xA4o"},
        // The PC has ó but not ł, Ł, ź or ń: their letters without the marks.
        CharsetText{"utf8_polish", "UTF-8", "Łódź, źrebię, koń, ł", "L\xA2" "dz, zrebie, kon, l"},
        // The PC has no β: transliteration gives no letter for it.
        CharsetText{"utf8_greek", "UTF-8", "αβΓπΣσµτΦΘΩδ", "\xE0?\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB"},
        // The euro sign and the ellipsis transliterate to several letters, the
        // smiley to two, the arrow to two: one '?' each.
        CharsetText{"utf8_symbols", "UTF-8", "£¥½¼°±·²÷≈√ⁿ€…☺→", "\x9C\x9D\xAB\xAC\xF8\xF1\xFA\xFD\xF6\xF7\xFB\xFC????"},
        CharsetText{"utf8_quotes_and_dashes_transliterate", "UTF-8", "“a”–‘b’", "\"a\"-'b'"},
        CharsetText{"utf8_box_drawing_and_shades", "UTF-8", "┌─┐│└┘╔═╗║╚╝╬┼░▒▓█▄▌▐▀■",
                    "\xDA\xC4\xBF\xB3\xC0\xD9\xC9\xCD\xBB\xBA\xC8\xBC\xCE\xC5\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xFE"},
        CharsetText{"utf8_emoji_and_cjk_take_one_column", "UTF-8", "a😀b中c", "a?b?c"},
        // A no-break space is the PC's 0xFF.
        CharsetText{"utf8_no_break_space", "UTF-8", "a\u00a0b", "a\xFF" "b"},
        // Marks of no width take no column: an accent written after its
        // letter, a byte-order mark, a zero-width joiner.
        CharsetText{"utf8_characters_of_no_width", "UTF-8", "\xEF\xBB\xBF" "e\xCC\x81 a\xE2\x80\x8D" "b", "e ab"},
        // C1 control characters are no PC letters, and never reach a display raw.
        CharsetText{"utf8_c1_controls", "UTF-8", "a\xC2\x9B" "b\xC2\x85", "a?b?"},
        CharsetText{"utf8_a_stray_byte", "UTF-8", "a\xFF" "b\x80" "c", "a?b?c"},
        // The longest start of a well-formed sequence is one invalid sequence.
        CharsetText{"utf8_a_sequence_broken_off", "UTF-8", "\xE2\x82" "A\xF0\x9F\x98" "B", "?A?B"},
        CharsetText{"utf8_overlong_and_surrogate_bytes_each", "UTF-8", "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", "?????????"},
        CharsetText{"utf8_cut_at_the_end_of_the_text", "UTF-8", "ok\xC3", "ok?"},
        CharsetText{"utf8_four_bytes_cut_at_the_end", "UTF-8", "ok\xF0\x9F\x98", "ok?"},
        // Bytes that start no well-formed sequence, at the end as elsewhere.
        CharsetText{"utf8_no_sequence_at_the_end", "UTF-8", "\xF7\x85" "a\xF7\x85", "??a??"},
        CharsetText{"utf8_overlong_start_at_the_end", "UTF-8", "a\xF0\x80", "a??"},
        CharsetText{"latin1_german_and_signs", "ISO-8859-1", "Gr\xFC\xDF" "e \xA3\xA5\xB0\xB1\xBD\xE6\xC6", "Gr\x81\xE1" "e \x9C\x9D\xF8\xF1\xAB\x91\x92"},
        CharsetText{"latin1_letters_the_pc_lacks", "ISO-8859-1", "\xC0\xC3\xF5\xFD\xDE", "AAoy?"},
        CharsetText{"latin1_c1_controls", "ISO-8859-1", "a\x9B" "b\x80", "a?b?"},
        CharsetText{"cp1252_quotes_and_letters", "CP1252", "\x93" "caf\xE9\x94 \x8A\x9E \x80 \x85", "\"caf\x82\" Sz ? ?"},
        CharsetText{"cp1252_byte_with_no_character", "CP1252", "a\x81" "b", "a?b"},
        CharsetText{"cp437_is_itself", "CP437", "\x80\x9B\xB0\xC9\xE0\xFB\xFE", "\x80\x9B\xB0\xC9\xE0\xFB\xFE"},
        // Shift_JIS: 0x5C is the yen sign, but not as the second byte of a
        // character (katakana so); a first byte alone at the end is one '?'.
        CharsetText{"shift_jis_yen_and_second_bytes", "SHIFT_JIS", "a\\b\x83\x5C" "c\x81", "a\x9D" "b?c?"},
        CharsetText{"utf8_invalid_sequences", "UTF-8", "a\xFF" "b\xE2\x82" "c\xC0\xAF", "a?b?c??"},
        // Line ends, tabs and ESC are the text's own control bytes, which the
        // window cleans as ever.
        CharsetText{"utf8_control_bytes", "UTF-8", "é\n\tx\x1b" "é", "\x82\n\tx\x1b\x82"},
        CharsetText{"cp1252_letters_the_pc_lacks", "CP1252", "\x8A\x9E\x9F\xD5\xF5", "SzYOo"},
    };
    return texts;
}

}  // namespace qel::testing
