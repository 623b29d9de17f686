#pragma once

#include <signal.h>

#include <string_view>

struct termios;

namespace qel::console {

// Putting the terminal back on every way out, signals included. The terminal
// layer registers what "back" means (the modes found at start and the bytes
// that undo its own changes, such as a hidden cursor and colours); the
// handlers restore exactly that with async-signal-safe calls and then let the
// signal take its normal course. Every signal whose default action ends the
// process still ends it, by that signal, and those that dump core still do;
// the stop signals (Ctrl-Z, SIGTTIN, SIGTTOU) still stop it, with the
// terminal given back until the process goes on in the foreground.
//
// A handler never waits for the terminal: the modes are set at once, without
// draining, and the undoing bytes get only a short grace, so a terminal
// stopped with Ctrl-S or one that nobody reads cannot keep the process alive.

// Installs the handlers. Call once, early.
void install_signal_handlers();

// What to restore on `fd`: `saved` are the modes found at start; `active` the
// modes in force while qel runs (set again after a suspension); `undo_bytes`
// undo qel's changes to the screen state, `redo_bytes` make them again on
// resumption. Pass null modes for a terminal whose modes qel leaves alone.
// The first registration takes the changes to be in force from now on; a
// later one keeps the terminal with the shell if a stop gave it back.
void register_terminal(int fd, const termios* saved, const termios* active, std::string_view undo_bytes,
                       std::string_view redo_bytes);
// The normal way out: writes the undoing bytes, puts the modes back and
// forgets the terminal. Unlike the handlers it waits for the terminal as any
// write does. A terminal that a stop gave back, and that the process did not
// take again, is left as the shell has it.
void restore_and_unregister_terminal();

// While one lives, SIGTTOU is held back, so that putting the terminal back
// from a background process group does not stop the process. Only the
// writes and mode changes that restore the terminal are made under it;
// anything else a background process does to the terminal stops it as usual.
class TerminalStopsHeld {
public:
    TerminalStopsHeld();
    ~TerminalStopsHeld();
    TerminalStopsHeld(const TerminalStopsHeld&) = delete;
    TerminalStopsHeld& operator=(const TerminalStopsHeld&) = delete;

private:
    sigset_t before_{};
};

// Standard output has gone (EPIPE): restore the terminal and end as SIGPIPE
// would have ended the program.
[[noreturn]] void die_of_closed_pipe();

// From now on SIGINT (Ctrl-C, the break key) does not end the program but is
// recorded, for the graphics screen to leave the way it always leaves. A
// second SIGINT ends the program as SIGINT does, and so does a first one that
// the run does not look at (through break_requested) within about a second,
// as when it hangs in a display that does not answer.
void catch_breaks();
// True once a break has been recorded. While it is, each call gives the run
// another second before the break ends the program.
bool break_requested();
// Becomes readable when a break is recorded, so that a wait on other
// descriptors (the input) wakes up for it; -1 when there is none.
int break_wake_descriptor();
// Empties the wake-up descriptor once its wake-ups have been seen.
void drain_break_wakes();

}  // namespace qel::console
