#pragma once

#include <iconv.h>
#include <locale.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qel::marquee {

// Turns a text in a named character set into the PC codes (code page 437)
// that show its characters, one code a character, through the C library's
// iconv. A character the PC set lacks becomes the one letter iconv's
// transliteration gives for it (l for ł), or '?' when it gives none or
// several; a character of no width (a combining accent, a byte-order mark,
// a zero-width joiner) takes no code; an invalid byte sequence is one '?'.
// ASCII stays ASCII, its control bytes included: what becomes of them is
// the window's business, as for any text.
//
// The text arrives in pieces (reads of a file or a pipe): a sequence cut at
// the end of a piece is held until the next piece completes it, and one
// still held when the text ends is one '?'.
//
// Only character sets in which each byte below 0x80 is a character alone,
// and carriage return and Ctrl-Z are themselves, are taken (UTF-8, the
// ISO-8859 and Windows sets, the PC's own, EUC, Shift_JIS, GB18030...): the
// input's carriage returns and Ctrl-Z are found in its bytes before they are
// decoded. UTF-16, UTF-32, UTF-7 and the ISO-2022 sets are refused.
class PcDecoder {
public:
    // The most bytes of a cut sequence held from one piece to the next.
    static constexpr std::size_t most_held = 8;

    // The decoder of `charset` (any name iconv knows); empty when iconv does
    // not know it or the set does not keep ASCII, with why in `problem`.
    static std::optional<PcDecoder> open(const std::string& charset, std::string* problem = nullptr);

    PcDecoder(PcDecoder&& other) noexcept;
    PcDecoder& operator=(PcDecoder&&) = delete;
    PcDecoder(const PcDecoder&) = delete;
    PcDecoder& operator=(const PcDecoder&) = delete;
    ~PcDecoder();

    // Appends the PC codes of `bytes` to `out`: at most one for each byte,
    // plus one for a sequence held from before.
    void decode(std::string_view bytes, std::string& out);
    // The end of the text: a sequence still held becomes one '?' (in UTF-8
    // one for each invalid sequence in it).
    void finish(std::string& out);
    // Forgets a held sequence, for a text that starts again.
    void reset();
    bool holds_partial() const { return held_size_ > 0; }
    // Whether ASCII bytes are their own PC codes, so that an ASCII text
    // needs no decoding (a held sequence aside). Not so in Shift_JIS, whose
    // 0x5C is the yen sign.
    bool ascii_as_itself() const { return ascii_as_itself_; }

private:
    PcDecoder(iconv_t to_unicode, iconv_t to_pc, locale_t translit, bool utf8);

    // The codes of the bytes below 0x80, each a character alone; false when
    // the set has a byte there that is not.
    bool learn_single_bytes();

    // Decodes `bytes` from a character boundary; returns how many were used:
    // all but a cut sequence at their end.
    std::size_t decode_from_boundary(std::string_view bytes, std::string& out);
    // How many bytes the invalid sequence at the start of `bytes` takes.
    std::size_t invalid_length(std::string_view bytes) const;
    // The PC code of a character; -1 when it takes no code.
    int pc_code_of(char32_t character);
    int look_up(char32_t character);

    iconv_t to_unicode_;
    iconv_t to_pc_;
    locale_t translit_;  // where iconv finds its transliterations; 0: the program's locale
    bool utf8_;
    std::array<std::int16_t, 0x80> single_bytes_{};  // the code of each byte below 0x80; -1: none
    bool ascii_as_itself_ = true;
    std::array<char, most_held> held_{};
    std::size_t held_size_ = 0;
    std::unordered_map<char32_t, std::int16_t> codes_;  // characters looked up so far
};

}  // namespace qel::marquee
