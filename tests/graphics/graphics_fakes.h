#pragma once

// Stand-ins for the window and the console of a graphics run, and pixel
// checks that explain themselves.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "graphics/cga_canvas.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics_console.h"
#include "graphics/presenter.h"

namespace qel::testing {

// A window that opens (or not) on demand and hands out scripted input.
class FakePresenter final : public graphics::Presenter {
public:
    bool available() const override { return has_backend; }
    bool open() override {
        if (out_of_memory) {
            throw std::bad_alloc();
        }
        open_ = opens;
        return opens;
    }
    graphics::OpenFailure open_failure() const override { return failure; }
    std::string backend_name() const override { return backend; }
    void close() override {
        if (open_) {
            ++closes;
        }
        open_ = false;
    }
    bool is_open() const override { return open_; }
    bool present(const graphics::Framebuffer& framebuffer) override {
        ++presents;
        last_presented_version = framebuffer.version();
        if (timing != nullptr) presented_at.push_back(timing->now());
        return !lost;
    }
    void poll(graphics::WindowInput& input) override {
        ++polls;
        if (!script.empty()) {
            graphics::WindowInput next = script.front();
            script.pop_front();
            input.keys += next.keys;
            input.closed = input.closed || next.closed;
            input.break_pressed = input.break_pressed || next.break_pressed;
            input.graphics_lost = input.graphics_lost || next.graphics_lost;
        }
        input.graphics_lost = input.graphics_lost || lost;
    }
    bool takes_keys() const override { return keys; }
    // A window that wakes the sleep: it sleeps to the deadline, and says
    // events are waiting where `wakings` has a true for that sleep.
    bool sleep_until(terminal::Clock& clock, terminal::Clock::TimePoint deadline, int wake_descriptor) override {
        if (!wakes) {
            return Presenter::sleep_until(clock, deadline, wake_descriptor);
        }
        clock.sleep_until(deadline);
        if (wakings.empty()) {
            return false;
        }
        const bool woken = wakings.front();
        wakings.pop_front();
        return woken;
    }
    bool wakes_for_events() const override { return wakes; }

    bool has_backend = true;
    bool wakes = false;        // the window can wake a sleep for its events
    std::deque<bool> wakings;  // one entry per sleep: the window woke it
    bool opens = true;
    graphics::OpenFailure failure = graphics::OpenFailure::no_display;  // when it does not open
    std::string backend;
    bool out_of_memory = false;  // opening throws std::bad_alloc
    bool keys = true;
    bool lost = false;  // the display has gone
    std::deque<graphics::WindowInput> script;  // one entry per poll
    int presents = 0;
    int polls = 0;
    int closes = 0;
    std::uint64_t last_presented_version = 0;
    terminal::Clock* timing = nullptr;  // when set, the time of each present is kept
    std::vector<terminal::Clock::TimePoint> presented_at;

private:
    bool open_ = false;
};

// The console services the stage uses, recorded: a key poll or a look at
// the window is a "poll", a wait or a step's pace a "wait". A key comes
// after a given number of key polls, and stays pending until it is read.
class FakeGraphicsConsole final : public graphics::GraphicsConsole {
public:
    terminal::TextState capture_text_state() override { return {}; }
    bool key_pending() override {
        ++polls;
        events.push_back("poll");
        return key_after_polls >= 0 && polls > key_after_polls && keys_read == 0;
    }
    graphics::WindowEvent service() override {
        events.push_back("poll");
        return event;
    }
    graphics::WindowEvent pending_event() const override { return event; }
    void pace_ms(unsigned ms) override { wait_ms(ms); }
    int read_key() override {
        ++keys_read;
        return 'k';
    }
    void reset_text_mode() override {}
    void move_cursor(int column, int row) override { cursor_moves.emplace_back(column, row); }
    void wait_ms(unsigned ms) override {
        waits_ms.push_back(ms);
        events.push_back("wait " + std::to_string(ms));
    }
    void wait_seconds(unsigned s) override {
        waits_ms.push_back(s * 1000U);
        events.push_back("wait " + std::to_string(s) + " s");
    }
    void set_break_checking() override { ++break_checking; }
    bool keys_can_come() override { return keys_possible; }

    int key_after_polls = -1;  // -1: never
    bool keys_possible = true;
    graphics::WindowEvent event = graphics::WindowEvent::none;  // what the window has to say
    int polls = 0;
    int keys_read = 0;
    int break_checking = 0;
    std::vector<unsigned> waits_ms;
    std::vector<std::string> events;
    std::vector<std::pair<int, int>> cursor_moves;
};

// One character per pixel: '.' for colour 0, '1' to '3' for the others.
inline std::string ascii_crop(const graphics::Framebuffer& fb, int left, int top, int width, int height) {
    std::string out;
    for (int y = top; y < top + height; ++y) {
        out += "  ";
        for (int x = left; x < left + width; ++x) {
            out += !graphics::Framebuffer::contains(x, y) ? ' ' : fb.pixel(x, y) == 0 ? '.' : char('0' + fb.pixel(x, y));
        }
        out += '\n';
    }
    return out;
}

// Checks every pixel of a rectangle against `expected(x, y)`; on failure
// names the first differing pixel and shows the area around it.
inline ::testing::AssertionResult pixels_match(const graphics::Framebuffer& fb, int left, int top, int width,
                                               int height, const std::function<int(int, int)>& expected) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            if (fb.pixel(x, y) != expected(x, y)) {
                return ::testing::AssertionFailure()
                       << "first difference at (" << x << ", " << y << "): colour " << int(fb.pixel(x, y))
                       << ", expected " << expected(x, y) << "\n"
                       << ascii_crop(fb, x - 12, y - 6, 32, 14);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The glyph of `code` in `color` with its top left at (left, top), nothing
// elsewhere in its 8x8 square.
inline ::testing::AssertionResult glyph_at(const graphics::Framebuffer& fb, int left, int top, unsigned char code,
                                           int color) {
    const graphics::Glyph& glyph = graphics::glyph_of(code);
    return pixels_match(fb, left, top, 8, 8, [&](int x, int y) {
        return graphics::glyph_pixel(glyph, x - left, y - top) ? color : 0;
    });
}

// The smallest rectangle holding every pixel of colour other than 0 within
// the rows [top, bottom]; left > right when there is none.
struct Box {
    int left = 1 << 20;
    int top = 1 << 20;
    int right = -1;
    int bottom = -1;
};
inline Box ink_box(const graphics::Framebuffer& fb, int top = 0, int bottom = graphics::Framebuffer::height - 1) {
    Box box;
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x < graphics::Framebuffer::width; ++x) {
            if (fb.pixel(x, y) != 0) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

// The canvas on a framebuffer, already started in `mode`.
struct StartedCanvas {
    explicit StartedCanvas(int mode = 1) { canvas.start(mode); }
    FakePresenter presenter;
    graphics::Framebuffer fb;
    graphics::CgaCanvas canvas{fb, presenter};
};

}  // namespace qel::testing
