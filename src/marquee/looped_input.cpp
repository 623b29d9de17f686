#include "marquee/looped_input.h"

namespace qel::marquee {

bool LoopedInput::text_byte(char& byte) {
    // `byte` is left as it was at the end: the window reads into its own slot.
    char next = 0;
    if (held_) {
        next = held_byte_;
        held_ = false;
    } else if (!text_.read_byte(next)) {
        return false;
    }
    // A line end is the text's last byte when nothing follows it.
    if (next == '\n') {
        if (!text_.read_byte(held_byte_)) {
            return false;
        }
        held_ = true;
    }
    byte = next;
    return true;
}

bool LoopedInput::read_byte(char& byte) {
    for (;;) {
        if (separator_next_ < separator_.size()) {
            byte = separator_[separator_next_++];
            return true;
        }
        if (ended_) {
            return false;
        }
        if (text_byte(byte)) {
            separator_next_ = std::string::npos;
            ++loop_bytes_;
            return true;
        }
        // The end of the text: the next loop, or the end.
        if (text_.read_error() != 0 || loop_bytes_ == 0) {
            ended_ = true;
            return false;
        }
        if (stop_at_end_ && stop_at_end_()) {
            ended_ = stopped_ = true;
            return false;
        }
        // The separator only before a text that has come again.
        text_.rewind();
        loop_bytes_ = 0;
        if (!text_.read_byte(held_byte_)) {
            ended_ = true;
            return false;
        }
        held_ = true;
        separator_next_ = 0;
    }
}

std::string_view LoopedInput::take_ready(std::size_t most) {
    if (held_ || ended_ || separator_next_ < separator_.size()) {
        return {};  // read_byte knows what comes next
    }
    std::string_view ready = text_.take_ready(most);
    if (!ready.empty() && ready.back() == '\n') {
        // It may be the text's last byte: read_byte decides.
        ready.remove_suffix(1);
        held_ = true;
        held_byte_ = '\n';
    }
    loop_bytes_ += ready.size();
    if (!ready.empty()) {
        separator_next_ = std::string::npos;
    }
    return ready;
}

void LoopedInput::rewind() {
    text_.rewind();
    separator_next_ = std::string::npos;
    held_ = false;
    loop_bytes_ = 0;
    ended_ = stopped_ = false;
}

}  // namespace qel::marquee
