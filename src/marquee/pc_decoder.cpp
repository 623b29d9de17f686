#include "marquee/pc_decoder.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <cwchar>

namespace qel::marquee {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char32_t), "wcwidth is asked about Unicode characters");

const iconv_t no_iconv = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t iconv_failed = static_cast<std::size_t>(-1);

// Characters in the order of this machine's words, without a byte-order mark.
constexpr const char* unicode = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
// The PC's character set, with iconv's transliteration for what it lacks.
constexpr const char* pc_set = "IBM437//TRANSLIT";

// Looked up characters are kept; a text of a great many different ones
// starts the collection afresh rather than let it grow without end.
constexpr std::size_t most_kept = 4096;

// UTF-8, however it is spelt (utf8, UTF_8, utf-8//IGNORE).
bool names_utf8(std::string_view charset) {
    charset = charset.substr(0, charset.find("//"));
    std::string bare;
    for (const char c : charset) {
        if (c != '-' && c != '_') bare += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return bare == "UTF8";
}

void reset_state(iconv_t cd) { ::iconv(cd, nullptr, nullptr, nullptr, nullptr); }

// A code the PC shows as a character: not one of its control codes, which
// come only from the text's own control bytes.
bool is_shown_code(unsigned char code) { return (code >= 0x20 && code < 0x7F) || code >= 0x80; }

}  // namespace

std::optional<PcDecoder> PcDecoder::open(const std::string& charset, std::string* problem) {
    const auto fail = [problem](std::string why) {
        if (problem != nullptr) *problem = std::move(why);
        return std::optional<PcDecoder>();
    };
    if (charset.empty()) {
        return fail("no character set named");
    }
    const iconv_t to_unicode = ::iconv_open(unicode, charset.c_str());
    if (to_unicode == no_iconv) {
        return fail("the C library knows no character set " + charset + " (iconv -l lists those it knows)");
    }
    const iconv_t to_pc = ::iconv_open(pc_set, unicode);
    if (to_pc == no_iconv) {
        ::iconv_close(to_unicode);
        return fail("the C library has no PC character set (IBM437)");
    }
    // The transliterations are the locale's: C.UTF-8 has them whatever the
    // user's locale is (the plain C locale has none).
    const locale_t translit = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    PcDecoder decoder(to_unicode, to_pc, translit, names_utf8(charset));
    if (!decoder.learn_single_bytes()) {
        return fail("the character set " + charset + " is not one qel reads: its bytes below 0x80 are not each a character");
    }
    return decoder;
}

bool PcDecoder::learn_single_bytes() {
    ascii_as_itself_ = true;
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        reset_state(to_unicode_);
        char in_byte = static_cast<char>(byte);
        char* in = &in_byte;
        std::size_t in_left = 1;
        char32_t character = 0;
        char* out = reinterpret_cast<char*>(&character);
        std::size_t out_left = sizeof character;
        if (::iconv(to_unicode_, &in, &in_left, &out, &out_left) == iconv_failed || out_left != 0) {
            return false;  // a byte that starts longer sequences, or shifts to another set
        }
        if ((byte == '\r' || byte == 0x1A) && character != byte) {
            return false;  // the text stream's rules for these bytes would not hold
        }
        single_bytes_[byte] = static_cast<std::int16_t>(pc_code_of(character));
        ascii_as_itself_ = ascii_as_itself_ && single_bytes_[byte] == static_cast<std::int16_t>(byte);
    }
    reset_state(to_unicode_);
    return true;
}

PcDecoder::PcDecoder(iconv_t to_unicode, iconv_t to_pc, locale_t translit, bool utf8)
    : to_unicode_(to_unicode), to_pc_(to_pc), translit_(translit), utf8_(utf8) {}

PcDecoder::PcDecoder(PcDecoder&& other) noexcept
    : to_unicode_(other.to_unicode_),
      to_pc_(other.to_pc_),
      translit_(other.translit_),
      utf8_(other.utf8_),
      single_bytes_(other.single_bytes_),
      ascii_as_itself_(other.ascii_as_itself_),
      held_(other.held_),
      held_size_(other.held_size_),
      codes_(std::move(other.codes_)) {
    other.to_unicode_ = no_iconv;
    other.to_pc_ = no_iconv;
    other.translit_ = locale_t{};
}

PcDecoder::~PcDecoder() {
    if (to_unicode_ != no_iconv) ::iconv_close(to_unicode_);
    if (to_pc_ != no_iconv) ::iconv_close(to_pc_);
    if (translit_ != locale_t{}) ::freelocale(translit_);
}

void PcDecoder::decode(std::string_view bytes, std::string& out) {
    if (held_size_ > 0) {
        // The held sequence and the first bytes of this piece, as one.
        std::array<char, 2 * most_held> joined;
        const std::size_t taken = std::min(bytes.size(), most_held);
        std::memcpy(joined.data(), held_.data(), held_size_);
        std::memcpy(joined.data() + held_size_, bytes.data(), taken);
        const std::size_t joined_size = held_size_ + taken;
        const std::size_t used = decode_from_boundary(std::string_view(joined.data(), joined_size), out);
        if (used < held_size_) {
            // Still cut: the whole piece went into the sequence.
            const std::size_t kept = joined_size - used;
            std::memcpy(held_.data(), joined.data() + used, kept);
            held_size_ = kept;
            return;
        }
        bytes.remove_prefix(used - held_size_);
        held_size_ = 0;
    }
    const std::size_t used = decode_from_boundary(bytes, out);
    held_size_ = bytes.size() - used;
    std::memcpy(held_.data(), bytes.data() + used, held_size_);
}

void PcDecoder::finish(std::string& out) {
    // iconv holds what could still become a character; in UTF-8 that may be
    // more than one invalid sequence (F7 85 is two: F7 starts none).
    std::string_view held(held_.data(), held_size_);
    while (!held.empty()) {
        out += '?';
        held.remove_prefix(utf8_ ? invalid_length(held) : held.size());
    }
    reset();
}

void PcDecoder::reset() {
    held_size_ = 0;
    reset_state(to_unicode_);
}

std::size_t PcDecoder::decode_from_boundary(std::string_view bytes, std::string& out) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            // A byte below 0x80 at a character's start is a character alone.
            std::size_t j = i + 1;
            while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
            if (ascii_as_itself_) {
                out.append(bytes.data() + i, j - i);
            } else {
                for (std::size_t k = i; k < j; ++k) {
                    const int code = single_bytes_[static_cast<unsigned char>(bytes[k])];
                    if (code >= 0) out += static_cast<char>(code);
                }
            }
            i = j;
            continue;
        }
        std::array<char32_t, 256> characters;
        char* in = const_cast<char*>(bytes.data() + i);
        std::size_t in_left = bytes.size() - i;
        char* to = reinterpret_cast<char*>(characters.data());
        std::size_t to_left = sizeof characters;
        const bool failed = ::iconv(to_unicode_, &in, &in_left, &to, &to_left) == iconv_failed;
        const int error = failed ? errno : 0;
        const std::size_t made = (sizeof characters - to_left) / sizeof(char32_t);
        for (std::size_t k = 0; k < made; ++k) {
            const int code = pc_code_of(characters[k]);
            if (code >= 0) out += static_cast<char>(code);
        }
        i = bytes.size() - in_left;
        if (error == EINVAL && in_left <= most_held) {
            return i;  // cut at the end: the rest comes with the next piece
        }
        if (error == EILSEQ || error == EINVAL) {
            out += '?';
            i += invalid_length(bytes.substr(i));
            reset_state(to_unicode_);
        }
    }
    return i;
}

// In UTF-8 the invalid sequence is the longest start of a well-formed
// sequence found there (at least one byte), as Unicode counts them for one
// replacement character; elsewhere each byte that starts no character.
std::size_t PcDecoder::invalid_length(std::string_view bytes) const {
    if (!utf8_) {
        return 1;
    }
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t trail = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    }
    std::size_t length = 1;
    for (; trail > 0 && length < bytes.size(); --trail) {
        const auto next = static_cast<unsigned char>(bytes[length]);
        if (next < low || next > high) break;
        ++length;
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

int PcDecoder::pc_code_of(char32_t character) {
    if (character < 0x80) {
        return static_cast<int>(character);
    }
    const auto kept = codes_.find(character);
    if (kept != codes_.end()) {
        return kept->second;
    }
    if (codes_.size() >= most_kept) {
        codes_.clear();
    }
    const int code = look_up(character);
    codes_.emplace(character, static_cast<std::int16_t>(code));
    return code;
}

int PcDecoder::look_up(char32_t character) {
    const locale_t previous = translit_ != locale_t{} ? ::uselocale(translit_) : locale_t{};
    int code = '?';
    if (::wcwidth(static_cast<wchar_t>(character)) == 0) {
        code = -1;
    } else {
        reset_state(to_pc_);
        char* in = reinterpret_cast<char*>(&character);
        std::size_t in_left = sizeof character;
        std::array<char, 8> pc{};
        char* to = pc.data();
        std::size_t to_left = pc.size();
        const bool converted = ::iconv(to_pc_, &in, &in_left, &to, &to_left) != iconv_failed;
        if (converted && to_left == pc.size() - 1 && is_shown_code(static_cast<unsigned char>(pc[0]))) {
            code = static_cast<unsigned char>(pc[0]);
        }
    }
    if (translit_ != locale_t{}) ::uselocale(previous);
    return code;
}

}  // namespace qel::marquee
