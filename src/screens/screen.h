#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "marquee/display.h"
#include "terminal/clock.h"
#include "terminal/console.h"

namespace qel::screens {

// What has happened to a screen's device that ends the run. The screen only
// reports it; the run loop decides what follows (the closing wait, the exit
// status). Once reported it stays reported, but for a break: the display's
// finish makes the closing wait it asks for, and then reports what ended
// that wait early, if anything.
enum class ScreenEvent {
    nothing,          // the run goes on
    break_requested,  // a break (Ctrl-C) in a run whose screen takes breaks
    window_closed,    // the window was closed: nothing is left to show
    graphics_lost,    // the graphics window was lost; its message has been shown
    write_failed,     // the output takes no more; its message has been shown
};

// One way of showing the marquee, whole: the display that takes its frames,
// the console of its keys, waits and cursor, and the device behind both (the
// terminal line, the centred window on the terminal, the graphics window).
// The run loop draws through it; while the program waits for its input, the
// wait keeps what is drawn shown and the device serviced.
class Screen {
public:
    virtual ~Screen() = default;

    virtual marquee::Display& display() = 0;
    virtual terminal::Console& console() = 0;

    // The width of the window the frames are made for, when `asked` was
    // asked for: some screens have room for fewer cells.
    virtual std::int16_t window_width(std::int16_t asked) const { return asked; }

    // Sends everything drawn so far to the device: the program is about to
    // wait for something else.
    virtual void show_now() = 0;
    // Handles what the device needs while the program waits (window events,
    // a break) and says what has happened since the run began.
    virtual ScreenEvent service() { return event(); }
    // What has happened that ends the run, as seen so far by the frames, the
    // key polls, the waits and service(); nothing while the run goes on.
    virtual ScreenEvent event() const { return ScreenEvent::nothing; }
    // Waits until `deadline` while the device goes on being served, for a
    // device that needs it during a wait (a window's events); returns early
    // when something ends the run. Others wait nothing here: the caller
    // then sleeps on the clock itself.
    virtual void wait_until(terminal::Clock::TimePoint /*deadline*/) {}
    // How often service() must run during a wait; none: the device needs no
    // service of its own, and only the input or a break ends a wait.
    virtual std::optional<std::chrono::milliseconds> service_interval() const { return std::nullopt; }
};

// A screen that has started, or the exit status of one that could not start
// (its message has been shown).
struct StartedScreen {
    std::unique_ptr<Screen> screen;
    int failure_status = 0;
};

}  // namespace qel::screens
