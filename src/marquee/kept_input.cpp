#include "marquee/kept_input.h"

namespace qel::marquee {

void KeptInput::keep(std::string_view bytes) {
    if (overflowed_) {
        return;
    }
    if (kept_.size() + bytes.size() > bound_) {
        overflowed_ = true;
        kept_ = std::string();
        return;
    }
    kept_ += bytes;
}

bool KeptInput::read_byte(char& byte) {
    if (replaying_) {
        if (next_ >= kept_.size()) {
            return false;
        }
        byte = kept_[next_++];
        return true;
    }
    if (!text_.read_byte(byte)) {
        return false;
    }
    read_again_ = read_again_ || rewound_unkept_;
    keep(std::string_view(&byte, 1));
    return true;
}

std::string_view KeptInput::take_ready(std::size_t most) {
    if (replaying_) {
        const std::string_view ready = std::string_view(kept_).substr(next_, most);
        next_ += ready.size();
        return ready;
    }
    const std::string_view ready = text_.take_ready(most);
    read_again_ = read_again_ || (rewound_unkept_ && !ready.empty());
    keep(ready);
    return ready;
}

void KeptInput::rewind() {
    if (overflowed_) {
        replaying_ = false;
        rewound_unkept_ = true;
        text_.rewind();  // what it can do: a pipe goes on where it is, a file starts again
        return;
    }
    // Read to its end once, the text is whole in memory from then on.
    replaying_ = true;
    next_ = 0;
}

}  // namespace qel::marquee
