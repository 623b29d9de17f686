#pragma once

#include <string>

#include "terminal/clock.h"
#include "graphics/framebuffer.h"

namespace qel::graphics {

// What happened in the window since the last poll.
struct WindowInput {
    std::string keys;            // keys typed in the window, oldest first
    bool closed = false;         // the user closed the window
    bool break_pressed = false;  // Ctrl+C or Ctrl+Break in the window
    bool graphics_lost = false;  // the window is gone (its display server ended, or it was destroyed)
};

// Why a window could not be opened.
enum class OpenFailure {
    no_display,      // no display there to open a window on
    unknown_driver,  // the display backend asked for does not exist
    no_memory,       // the display backend had too little memory to start
};

// Shows the framebuffer to the user and reports what the user does to the
// window. The real one is an SDL window; nothing else in the program knows
// about SDL.
class Presenter {
public:
    virtual ~Presenter() = default;
    // False in a build or on a system without any display backend.
    virtual bool available() const = 0;
    // Opens the window (or the console screen). False when no display can
    // be opened, with the reason in open_failure().
    virtual bool open() = 0;
    virtual OpenFailure open_failure() const { return OpenFailure::no_display; }
    // The display backend that was asked for by name, for the messages.
    virtual std::string backend_name() const { return {}; }
    // Takes the window down; nothing happens when it is not open.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    // Shows the framebuffer now. Never waits for the screen's refresh.
    // False when the display has been lost.
    virtual bool present(const Framebuffer& framebuffer) = 0;
    // Handles pending window events (exposure, resizing, the full-screen
    // shortcuts) and adds keys, break, close and a lost display to `input`.
    virtual void poll(WindowInput& input) = 0;
    // False where the window can never deliver a key (a headless backend).
    virtual bool takes_keys() const = 0;
    // Sleeps until `deadline`, or until the window has events or
    // `wake_descriptor` (-1: none) is readable, where the window can wake a
    // sleep (wakes_for_events); true when the window has events waiting.
    virtual bool sleep_until(terminal::Clock& clock, terminal::Clock::TimePoint deadline, int wake_descriptor) {
        (void)wake_descriptor;
        clock.sleep_until(deadline);
        return false;
    }
    virtual bool wakes_for_events() const { return false; }
};

}  // namespace qel::graphics
