#include "marquee/plain_display.h"

#include "marquee/pc_glyphs.h"

namespace qel::marquee {

namespace {

constexpr char esc = 0x1B;
constexpr char del = 0x7F;
constexpr std::string_view window_tail = TextStreamFrames::window_tail;
constexpr std::string_view line_advance_bytes = TextStreamFrames::line_advance_bytes;

}  // namespace

void PlainDisplay::present(const Frame& frame) {
    switch (frame.kind) {
        case FrameKind::pacing:
            if (terminal_ || device_) {
                // Waited, or sent, with the next visible frame.
                ++held_returns_;
            } else {
                stream_.pacing(1);
            }
            return;
        case FrameKind::window:
            if (terminal_) {
                send_visible(frame.text, window_tail);
            } else if (device_) {
                send_to_device(frame.text, window_tail);
            } else {
                stream_.window(frame.text);
            }
            return;
        case FrameKind::line_advance:
            if (terminal_) {
                send_visible({}, line_advance_bytes);
            } else if (device_) {
                send_to_device({}, line_advance_bytes);
            } else {
                stream_.line_advance();
            }
            return;
    }
}

void PlainDisplay::send_to_device(std::string_view text, std::string_view tail) {
    frame_.assign(held_returns_, '\r');
    for (const char c : text) frame_ += c == esc || c == del ? '?' : c;
    frame_ += tail;
    // The device takes the bytes at its own speed: they go when the ones
    // before would have left the line.
    pacer_->wait_for(0);
    output_.write(frame_);
    output_.flush();
    pacer_->charge(frame_.size());
    held_returns_ = 0;
}

void PlainDisplay::send_visible(std::string_view text, std::string_view tail) {
    frame_.clear();
    if (held_returns_ > 0 && !at_line_start_) {
        frame_ += '\r';
    }
    // Cut at the terminal's edge: the text and the blank after it take a
    // column each, but for a bell, which takes none. Its last column may be
    // written: the return that follows leaves a pending wrap unused.
    std::size_t columns_left = columns_ > 0 ? static_cast<std::size_t>(columns_) : text.size() + tail.size();
    for (const char c : text) {
        if (columns_left == 0) break;
        if (c == esc || c == del || static_cast<unsigned char>(c) >= 0x80) {
            // The PC's arrow and house, and its letters decoded from the text.
            frame_ += pc_glyph(static_cast<std::uint8_t>(c), utf8_);
        } else {
            frame_ += c;
        }
        if (c != '\a') --columns_left;
    }
    if (columns_left == 0 && tail.front() == ' ') tail.remove_prefix(1);  // the blank past the edge
    frame_ += tail;
    // The pause before the frame is the time its held returns take on the
    // line, whether they are sent or not.
    pacer_->wait_for(held_returns_);
    held_returns_ = 0;
    output_.write(frame_);
    output_.flush();
    pacer_->charge(text.size() + tail.size());
    at_line_start_ = true;
}

void PlainDisplay::finish(RunEnd /*end*/) {
    if (device_ && held_returns_ > 0) {
        pacer_->wait_for(0);
        output_.write_repeated('\r', held_returns_);
        pacer_->charge(held_returns_);
        held_returns_ = 0;
    }
    if (terminal_ && held_returns_ > 0) {
        pacer_->wait_for(held_returns_);
        held_returns_ = 0;
        if (!at_line_start_) {
            output_.write("\r");
        }
    }
    output_.flush();
}

}  // namespace qel::marquee
