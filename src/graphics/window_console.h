#pragma once

#include <deque>

#include "terminal/clock.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics_console.h"
#include "graphics/presenter.h"

namespace qel::graphics {

// Where a break from the terminal (SIGINT) is recorded; each may be null
// where there is none.
struct BreakHooks {
    void (*catch_breaks)() = nullptr;
    bool (*break_requested)() = nullptr;
    // Readable once a break is recorded, so a sleep wakes for it; emptied
    // by drain_wakes.
    int (*wake_descriptor)() = nullptr;
    void (*drain_wakes)() = nullptr;
};

// The console of a graphics run: the terminal's console with the window in
// front of it. Keys typed in the window count as keys; a window close, a
// break (from the terminal or the window) and a lost display are kept as
// the window's event until the run takes it.
//
// What has been drawn is shown at the window's service and during waits,
// at most once per display refresh, and less often when presenting is slow
// (a software renderer): a window costs up to milliseconds to present, the
// marquee may step every millisecond, and presenting is held to a tenth of
// the time so it never sets the tempo. show_now() shows the drawing at
// once, before the program blocks on something else (reading its input).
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
    // The window's keys taken in so far, then the terminal's.
    bool key_pending() override { return !window_keys_.empty() || terminal_.key_pending(); }
    int read_key() override;
    void reset_text_mode() override { terminal_.reset_text_mode(); }
    void move_cursor(int column, int row) override;
    // Waits, keeping the window served; ends early at the window's event.
    void wait_ms(unsigned milliseconds) override;
    void wait_seconds(unsigned seconds) override { wait_ms(seconds * 1000U); }
    void pace_ms(unsigned milliseconds) override;

    void set_break_checking() override;
    bool keys_can_come() override;
    WindowEvent service() override;
    WindowEvent pending_event() const override { return event_; }

    // Shows what has been drawn and not shown yet.
    void show_now();
    // Serves the window until `deadline` or its event.
    void wait_until(terminal::Clock::TimePoint deadline);
    // The window's event, if any, now forgotten. Once a break is taken no
    // further break is reported: the run is already leaving.
    WindowEvent take_event();

    // Where the window cannot wake a sleep by itself, a long wait is slept
    // in slices so the window stays responsive and a break is noticed soon.
    static constexpr auto wait_slice = std::chrono::milliseconds(20);

private:
    static constexpr auto refresh_interval = std::chrono::milliseconds(16);
    // Window events are taken in at most this often, unless the window has
    // woken a sleep: a pause of many pacing frames services it hundreds of
    // times in a row, and each look at the window costs a round of the
    // display connection.
    static constexpr auto event_interval = std::chrono::milliseconds(2);
    // A window that wakes the sleep for its events is looked at only then,
    // and at least this often all the same: events that Xlib took off the
    // connection while it sent a picture would wake no sleep.
    static constexpr auto unprompted_event_interval = std::chrono::seconds(1);
    // Steps that fall this far behind their schedule start it again from
    // now, instead of catching up in a burst.
    static constexpr auto resync_after = std::chrono::milliseconds(100);

    bool drawing_unshown() const { return framebuffer_.version() != shown_version_; }
    bool refresh_due() const { return !ever_shown_ || clock_.now() - last_shown_ >= present_interval_; }
    void show();
    void note(WindowEvent event);

    terminal::Console& terminal_;
    Presenter& presenter_;
    const Framebuffer& framebuffer_;
    terminal::Clock& clock_;
    Options options_;
    WindowEvent event_ = WindowEvent::none;
    bool break_taken_ = false;
    bool window_break_ = false;
    bool events_waiting_ = false;  // the last sleep woke for the window
    std::deque<char> window_keys_;
    std::uint64_t shown_version_ = ~std::uint64_t{0};
    bool ever_polled_ = false;
    terminal::Clock::TimePoint last_polled_{};
    bool ever_shown_ = false;
    terminal::Clock::TimePoint last_shown_{};
    std::chrono::nanoseconds present_interval_ = refresh_interval;
    bool paced_ = false;
    terminal::Clock::TimePoint step_deadline_{};
};

}  // namespace qel::graphics
