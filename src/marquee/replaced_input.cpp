/*
 * Gathers bytes into lines and replays the newest complete one. A line end moves coming_ to
 * newest_, overwriting an unshown line; text_ takes it only at the first read or a rewind, so the
 * text never changes midway through a pass.
 */
#include "marquee/replaced_input.h"

namespace qel::marquee {

void ReplacedInput::take(char byte) {
    if (byte == '\n') {
        // An empty line is a blank title, not the end of the loop.
        newest_ = coming_.empty() ? std::string(" ") : std::move(coming_);
        // A moved-from string has unspecified contents, so it is emptied before the next line.
        coming_.clear();
        newer_ = true;
        return;
    }
    if (coming_.size() < bound_) {
        coming_ += byte;
    } else {
        cut_ = true;
    }
}

void ReplacedInput::take_in(bool wait) {
    while (!stream_ended_) {
        const std::string_view ready = lines_.take_ready(4096);
        if (!ready.empty()) {
            for (const char c : ready) take(c);
            continue;
        }
        // Waiting stops at the first complete line; otherwise reading stops once a byte read might
        // block.
        if (wait ? newer_ : !lines_.at_hand()) {
            return;
        }
        char byte = 0;
        if (!lines_.read_byte(byte)) {
            stream_ended_ = true;
            if (!coming_.empty()) take('\n');  // the last line, without its line end
            return;
        }
        take(byte);
    }
}

void ReplacedInput::take_first_text() {
    started_ = true;
    take_in(true);
    take_in(false);  // and whatever else has come by now: the newest line counts
    // False if the stream ended without a byte: text_ stays empty and reads fail at once.
    if (newer_) {
        text_ = std::move(newest_);
        newer_ = false;
    }
}

bool ReplacedInput::read_byte(char& byte) {
    if (!started_) take_first_text();
    if (next_ >= text_.size()) {
        return false;
    }
    byte = text_[next_++];
    return true;
}

std::string_view ReplacedInput::take_ready(std::size_t most) {
    if (!started_) take_first_text();
    // substr throws if next_ passes the end, so a shorter new text needs the reset in rewind().
    const std::string_view ready = std::string_view(text_).substr(next_, most);
    next_ += ready.size();
    return ready;
}

void ReplacedInput::rewind() {
    if (!started_) {
        take_first_text();
    } else {
        take_in(false);
        if (newer_) {
            text_ = std::move(newest_);
            newer_ = false;
        }
    }
    next_ = 0;
}

}  // namespace qel::marquee
