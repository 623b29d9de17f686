#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

}  // namespace qel::fuzzing
