/*
 * Turns the source's bytes into PC codes kept in decoded_, refilled only once next_ has reached
 * its end, so no code is lost. read_byte refills through decode_more, which goes on until a code
 * or the end comes; take_ready uses only what is at hand.
 */
#include "marquee/decoded_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qel::marquee {

namespace {

// As much as one read of the source brings.
constexpr std::size_t piece_size = 65536;

bool is_ascii(std::string_view bytes) {
    constexpr std::uint64_t high_bits = 0x8080808080808080U;
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        any |= word;
    }
    // The last 0 to 7 bytes fall in the word's lowest byte, which the mask covers too.
    for (; i < bytes.size(); ++i) {
        any |= static_cast<unsigned char>(bytes[i]);
    }
    return (any & high_bits) == 0;
}

}  // namespace

bool DecodedInput::decode_more() {
    decoded_.clear();
    next_ = 0;
    while (decoded_.empty()) {
        if (ended_) {
            return false;
        }
        const std::string_view ready = source_.take_ready(piece_size);
        if (!ready.empty()) {
            decoder_.decode(ready, decoded_);
            continue;
        }
        char byte;
        if (source_.read_byte(byte)) {
            decoder_.decode(std::string_view(&byte, 1), decoded_);
            continue;
        }
        // Finishing may still add codes; the loop then ends with true, and the next call returns
        // false.
        decoder_.finish(decoded_);
        ended_ = true;
    }
    return true;
}

bool DecodedInput::read_byte(char& byte) {
    if (next_ == decoded_.size() && !decode_more()) {
        return false;
    }
    byte = decoded_[next_++];
    return true;
}

std::string_view DecodedInput::take_ready(std::size_t most) {
    if (next_ == decoded_.size()) {
        if (ended_) {
            return {};
        }
        const std::string_view ready = source_.take_ready(most);
        if (ready.empty()) {
            return {};
        }
        // With part of a character held, even ASCII bytes must go through the decoder to keep
        // their order.
        if (!decoder_.holds_partial() && decoder_.ascii_as_itself() && is_ascii(ready)) {
            return ready;  // ASCII is its own PC codes
        }
        decoded_.clear();
        next_ = 0;
        decoder_.decode(ready, decoded_);
    }
    // With 10 codes decoded and `most` 4, successive calls give 4, 4 and 2.
    const std::size_t n = std::min(most, decoded_.size() - next_);
    const std::string_view taken(decoded_.data() + next_, n);
    next_ += n;
    return taken;
}

void DecodedInput::rewind() {
    source_.rewind();
    decoder_.reset();
    decoded_.clear();
    next_ = 0;
    ended_ = false;
}

}  // namespace qel::marquee
