#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qel::fuzzing {

// A broken invariant ends the run with a message, so libFuzzer keeps the
// input that shows it.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Reads a fuzzer's input a byte at a time; zero once it is used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return next_ < size_ ? data_[next_++] : 0; }
    // Any 16-bit number, signed.
    int number() {
        const int low = next();
        return static_cast<std::int16_t>(low | (next() << 8));
    }
    bool empty() const { return next_ >= size_; }
    std::size_t left() const { return next_ < size_ ? size_ - next_ : 0; }
    // The byte `ahead` places on (0: the next), without taking it; zero past the end.
    std::uint8_t peek(std::size_t ahead) const { return next_ + ahead < size_ ? data_[next_ + ahead] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

// A long text told in few bytes, so that a short fuzz input reaches the
// buffers and read sizes of 16 KB and 64 KB. Bytes are taken as they are,
// except that 0xFF starts a repeat: a count n, a byte k, and the last
// k % 64 + 1 bytes of the text so far (or k itself while the text is empty)
// go on repeating until n more bytes are added. The count is one byte, up to
// 255; it is 16 bits (low byte first, in the count and the byte after it)
// only when a check byte after those two matches, so that random changes
// seldom make a long text: long texts cost thousands of times a short one,
// and would take over the fuzzer's time. A count of 0 is a plain 0xFF. The
// text stops growing at `longest` bytes.
//
//   'a' 'Q' 'a' FF B0 3E 24 00 '\r' 'Z'   is  a, Q, 16,049 x a, CR, Z
//   (B0 3E: 16,048, its check byte B0 + 3E + 0x36 = 0x24; k 0: the last byte)
constexpr std::uint8_t long_count_check(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint8_t>(low + high + 0x36);
}

inline void decode_long_text(Bytes& in, std::string& text, std::size_t longest) {
    text.clear();
    while (!in.empty() && text.size() < longest) {
        const std::uint8_t b = in.next();
        if (b != 0xFF) {
            text += static_cast<char>(b);
            continue;
        }
        const std::uint8_t low = in.next();
        std::size_t count = low;
        std::uint8_t k = in.next();
        if (!in.empty() && in.peek(0) == long_count_check(low, k)) {
            count |= static_cast<std::size_t>(k) << 8;
            in.next();
            k = in.next();
        }
        if (count == 0) {
            text += static_cast<char>(0xFF);
            continue;
        }
        if (text.empty()) {
            text += static_cast<char>(k);
        }
        const std::size_t period = std::min<std::size_t>(text.size(), k % 64 + 1);
        const std::size_t end = std::min(longest, text.size() + count);
        // Appending from the text's own tail: each new byte is the one a
        // period back, so the pattern repeats.
        while (text.size() < end) {
            text += text[text.size() - period];
        }
    }
    if (text.size() > longest) {
        text.resize(longest);
    }
}

}  // namespace qel::fuzzing
