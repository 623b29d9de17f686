#include "marquee/plain_display.h"

namespace qel::marquee {

namespace {

constexpr char esc = 0x1B;
constexpr char del = 0x7F;
constexpr std::string_view esc_glyph = "\xE2\x86\x90";  // U+2190 LEFTWARDS ARROW
constexpr std::string_view del_glyph = "\xE2\x8C\x82";  // U+2302 HOUSE
constexpr std::string_view window_tail = " \r";
constexpr std::string_view line_advance_bytes = " \r\n";  // a text stream writes LF as CR LF

}  // namespace

void PlainDisplay::present(const Frame& frame) {
    switch (frame.kind) {
        case FrameKind::pacing:
            if (terminal_) {
                // A return at the start of the line changes nothing on the
                // screen; it only costs its time, so it waits for the next
                // visible frame and leaves with it in one write.
                ++held_returns_;
            } else {
                output_.write("\r");
            }
            return;
        case FrameKind::window:
            if (terminal_) {
                send_visible(frame.text, window_tail);
            } else {
                output_.write(frame.text);
                output_.write(window_tail);
            }
            return;
        case FrameKind::line_advance:
            if (terminal_) {
                send_visible({}, line_advance_bytes);
            } else {
                output_.write(line_advance_bytes);
            }
            return;
    }
}

void PlainDisplay::send_visible(std::string_view text, std::string_view tail) {
    frame_.assign(held_returns_, '\r');
    for (const char c : text) {
        if (c == esc) {
            frame_ += utf8_ ? esc_glyph : "?";
        } else if (c == del) {
            frame_ += utf8_ ? del_glyph : "?";
        } else {
            frame_ += c;
        }
    }
    frame_ += tail;
    // The pause before the frame is the time its held returns take.
    pacer_->wait_for(held_returns_);
    held_returns_ = 0;
    output_.write(frame_);
    output_.flush();
    pacer_->charge(text.size() + tail.size());
}

void PlainDisplay::finish() {
    if (terminal_ && held_returns_ > 0) {
        frame_.assign(held_returns_, '\r');
        pacer_->wait_for(held_returns_);
        held_returns_ = 0;
        output_.write(frame_);
    }
    output_.flush();
}

}  // namespace qel::marquee
