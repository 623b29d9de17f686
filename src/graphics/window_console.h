#pragma once

#include <deque>
#include <functional>

#include "terminal/clock.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics_console.h"
#include "graphics/presenter.h"

namespace qel::graphics {

// Where a break from the terminal (SIGINT) is recorded; both may be null
// where there is none.
struct BreakHooks {
    void (*catch_breaks)() = nullptr;
    bool (*break_requested)() = nullptr;
};

// The console of a graphics run: the terminal's console with the window in
// front of it. Keys typed in the window count as keys, and a break (from the
// terminal or the window) runs the break handler and ends the program.
//
// What has been drawn is shown at key polls and during waits, at most once
// per display refresh, and less often when presenting is slow (a software
// renderer): a window costs up to milliseconds to present, the marquee may
// step every millisecond, and presenting is held to a tenth of the time so
// it never sets the tempo. show_now() shows the drawing at once, before the
// program blocks on something else (reading its input).
class WindowConsole final : public GraphicsConsole {
public:
    struct Options {
        BreakHooks breaks;
        bool terminal_has_keys = true;  // false: no terminal, no key can come from there
    };

    WindowConsole(terminal::Console& terminal, Presenter& presenter, const Framebuffer& framebuffer,
                  terminal::Clock& clock, Options options)
        : terminal_(terminal), presenter_(presenter), framebuffer_(framebuffer), clock_(clock), options_(options) {}

    terminal::TextState capture_text_state() override { return terminal_.capture_text_state(); }
    bool key_pending() override;
    int read_key() override;
    void reset_text_mode(std::uint8_t mode) override { terminal_.reset_text_mode(mode); }
    void move_cursor(int column, int row) override;
    void wait_ms(unsigned milliseconds) override;
    void wait_seconds(unsigned seconds) override { wait_ms(seconds * 1000U); }

    // Shows what has been drawn and not shown yet.
    void show_now();
    // Shows what has been drawn when a refresh is due, takes in the window's
    // events and acts on a window close or a break (both end the run).
    void service();

    // A long wait is slept in slices so the window stays responsive (a
    // close, an exposure, a key) and a break is noticed soon.
    static constexpr auto wait_slice = std::chrono::milliseconds(20);

    void set_break_checking() override;
    void install_break_handler(std::function<void()> handler) override { break_handler_ = std::move(handler); }
    bool keys_can_come() override;

private:
    static constexpr auto refresh_interval = std::chrono::milliseconds(16);
    // Window events are taken in at most this often: a pause of many
    // pacing frames polls hundreds of times in a row, and each look at the
    // window costs a round of the display connection.
    static constexpr auto event_interval = std::chrono::milliseconds(2);

    bool drawing_unshown() const { return framebuffer_.version() != shown_version_; }
    bool refresh_due() const { return !ever_shown_ || clock_.now() - last_shown_ >= present_interval_; }
    void show();

    terminal::Console& terminal_;
    Presenter& presenter_;
    const Framebuffer& framebuffer_;
    terminal::Clock& clock_;
    Options options_;
    std::function<void()> break_handler_;
    bool in_break_handler_ = false;
    bool window_break_ = false;
    std::deque<char> window_keys_;
    std::uint64_t shown_version_ = ~std::uint64_t{0};
    bool ever_polled_ = false;
    terminal::Clock::TimePoint last_polled_{};
    bool ever_shown_ = false;
    terminal::Clock::TimePoint last_shown_{};
    std::chrono::nanoseconds present_interval_ = refresh_interval;
};

}  // namespace qel::graphics
