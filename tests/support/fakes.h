#pragma once

// In-memory stand-ins for the platform, for unit tests of the logic.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "terminal/clock.h"
#include "terminal/console.h"
#include "marquee/byte_output.h"
#include "marquee/display.h"
#include "marquee/input_stream.h"
#include "screens/screen.h"

namespace qel::testing {

// Text that reads like a text stream (the caller gives it without CRs). With
// a `ready_chunk`, up to that many bytes at a time are also at hand for
// take_ready, as a read buffer would hold them.
class StringInput final : public marquee::InputStream {
public:
    explicit StringInput(std::string text, std::size_t ready_chunk = 0)
        : text_(std::move(text)), ready_chunk_(ready_chunk) {}
    bool read_byte(char& byte) override {
        if (next_ >= text_.size()) {
            return false;
        }
        byte = text_[next_++];
        ++bytes_read;
        return true;
    }
    void rewind() override {
        next_ = 0;
        ++rewinds;
    }
    std::string_view take_ready(std::size_t most) override {
        const std::size_t n = std::min({ready_chunk_, most, text_.size() - next_});
        const std::string_view ready(text_.data() + next_, n);
        next_ += n;
        bytes_read += static_cast<int>(n);
        return ready;
    }
    // The text ends with a failed read: its error number once the end is met.
    int read_error() const override { return next_ >= text_.size() ? fails_with : 0; }
    bool pc_codes() const override { return gives_pc_codes; }
    int rewinds = 0;
    int bytes_read = 0;
    int fails_with = 0;
    bool gives_pc_codes = false;  // the text is PC codes decoded from a character set

private:
    std::string text_;
    std::size_t ready_chunk_ = 0;
    std::size_t next_ = 0;
};

// Writes every frame as the bytes of a text stream would show it, and keeps
// the events a display receives from the run loop.
class RecordingDisplay final : public marquee::Display {
public:
    void present(const marquee::Frame& frame) override {
        switch (frame.kind) {
            case marquee::FrameKind::window:
                bytes += std::string(frame.text) + " \r";
                windows.emplace_back(frame.text);
                break;
            case marquee::FrameKind::pacing:
                bytes += "\r";
                break;
            case marquee::FrameKind::line_advance:
                bytes += " \n";
                break;
        }
    }
    void finish(marquee::RunEnd end) override {
        ++finishes;
        ends.push_back(end);
    }

    std::string bytes;
    std::vector<std::string> windows;
    int finishes = 0;
    std::vector<marquee::RunEnd> ends;  // what each finish was told
};

// Collects what reaches the device. A small buffer (the default holds a few
// frames) makes the buffer's overflow paths run in tests.
class StringOutput final : public marquee::ByteOutput {
public:
    explicit StringOutput(std::size_t capacity = 256) : ByteOutput(capacity) {}
    std::string written;  // everything handed to the device
    int flushes = 0;      // hand-overs to the device
    std::vector<std::size_t> sizes;  // the size of each hand-over

private:
    void send(std::string_view bytes) override {
        written += bytes;
        ++flushes;
        sizes.push_back(bytes.size());
    }
};

// Time moves only when something sleeps.
class FakeClock final : public terminal::Clock {
public:
    TimePoint now() override { return now_; }
    void sleep_until(TimePoint deadline) override {
        if (deadline > now_) {
            now_ = deadline;
        }
        ++sleeps;
    }
    void advance(std::chrono::nanoseconds d) { now_ += d; }
    std::chrono::nanoseconds elapsed() const { return now_ - TimePoint{}; }
    int sleeps = 0;

private:
    TimePoint now_{};
};

// A keyboard with keys that arrive after a given number of polls.
class FakeConsole final : public terminal::Console {
public:
    terminal::TextState capture_text_state() override { return state; }
    bool key_pending() override {
        ++polls;
        if (key_after_polls >= 0 && polls > key_after_polls) {
            return keys_left > 0;
        }
        return false;
    }
    int read_key() override {
        --keys_left;
        ++keys_read;
        return 'x';
    }
    void reset_text_mode() override { ++resets; }
    void move_cursor(int column, int row) override { cursor_moves.emplace_back(column, row); }
    void wait_ms(unsigned ms) override { waited_ms += ms; }
    void wait_seconds(unsigned s) override { waited_ms += s * 1000U; }

    terminal::TextState state;
    int key_after_polls = -1;  // -1: no key ever
    int keys_left = 1;
    int polls = 0;
    int keys_read = 0;
    int resets = 0;
    std::vector<std::pair<int, int>> cursor_moves;
    unsigned waited_ms = 0;
};

// A screen over a fake console and a display, whose report of an end is
// whatever `report` says (nothing by default).
class FakeScreen final : public screens::Screen {
public:
    FakeScreen(terminal::Console& console, marquee::Display& display) : console_(console), display_(display) {}
    marquee::Display& display() override { return display_; }
    terminal::Console& console() override { return console_; }
    void show_now() override { ++shows; }
    screens::ScreenEvent event() const override { return report ? report() : screens::ScreenEvent::nothing; }
    void wait_until(terminal::Clock::TimePoint deadline) override { waits.push_back(deadline); }

    std::function<screens::ScreenEvent()> report;
    std::vector<terminal::Clock::TimePoint> waits;  // every wait_until, in order
    int shows = 0;                                   // show_now calls

private:
    terminal::Console& console_;
    marquee::Display& display_;
};

}  // namespace qel::testing
