#pragma once

#include "terminal/console.h"

namespace qel::graphics {

// What the window has to say, kept until it is taken: the first of these
// that happens ends the run (after its closing wait, for a break).
enum class WindowEvent {
    none,
    closed,         // the user closed the window
    break_pressed,  // Ctrl-C at the terminal or in the window
    graphics_lost,  // the window is lost: its display server ended, or it was destroyed
};

// The console services of a graphics run: the keyboard and the clock of the
// text console, the window's service and the pace of the steps. Queries
// only answer; a wait ends early once the window has something to say.
class GraphicsConsole : public terminal::Console {
public:
    // From now on a break (Ctrl-C) is recorded for the run to act on, not
    // the end of the program.
    virtual void set_break_checking() = 0;
    // False when no key can ever come: no terminal and no window input.
    virtual bool keys_can_come() = 0;
    // Shows what has been drawn when a refresh is due and takes in the
    // window's events; what the window has to say.
    virtual WindowEvent service() = 0;
    // What the window has had to say and the run has not taken yet.
    virtual WindowEvent pending_event() const = 0;
    // Waits until `milliseconds` after the previous step's deadline (after
    // now, at the first step or when the steps have fallen far behind).
    virtual void pace_ms(unsigned milliseconds) = 0;
};

}  // namespace qel::graphics
