#pragma once

#include <string_view>

namespace qel::terminal {

// Putting the terminal back on every way out, signals included. The terminal
// layer registers what qel changes (key mode, and the bytes that make and
// undo its screen changes, such as a hidden cursor); the handlers undo
// exactly that with async-signal-safe calls that never wait for a stalled
// terminal, and then let the signal take its normal course: the program
// still dies by every signal whose default ends it (dumping core where that
// is the default), and Ctrl-Z, SIGTTIN and SIGTTOU still stop it.

// Installs the handlers. Call once, early.
void install_signal_handlers();

// What qel does to the terminal on `fd` while its process group owns the
// terminal's foreground: with `key_mode`, keys are read one by one, unechoed
// and without waiting (Ctrl-C still signals); `redo_bytes` make its screen
// changes (a hidden cursor) and `undo_bytes` undo them. Each time the
// terminal is taken, the modes found then are the ones put back.
// Registering changes nothing on the terminal.
void register_terminal(int fd, bool key_mode, std::string_view undo_bytes, std::string_view redo_bytes);
// After the terminal has been put back normally.
void unregister_terminal();

// Makes the registered changes when the process is in the terminal's
// foreground and they are not in force yet; true when they are in force.
// A stop puts the terminal back; a continue takes it again, but only when
// the process is in the foreground then (`fg`, not `bg`).
bool take_terminal();
// Undoes the registered changes, if they are in force.
void release_terminal();
// qel's changes are in force on the terminal.
bool terminal_taken();
// The process group of the caller is the foreground group of terminal `fd`.
bool terminal_in_foreground(int fd);
// How many times the process has been continued (SIGCONT) or has taken the
// terminal: what qel believed the terminal showed is not to be trusted
// after either.
unsigned resume_count();

// How many times the terminal has changed its size (SIGWINCH). A job that
// was stopped or in the background is not told: look again after a resume.
unsigned resize_count();

// Standard output has gone (EPIPE): restore the terminal and end as SIGPIPE
// would have ended the program.
[[noreturn]] void die_of_closed_pipe();
// SIGPIPE was ignored by whoever started the program: it stays ignored, and
// a closed pipe is reported as the write error it is.
bool pipe_signal_ignored();

// From now on SIGINT (Ctrl-C, the break key) does not end the program but is
// recorded, for the graphics screen to leave the way it always leaves.
void catch_breaks();
// True once a break has been recorded.
bool break_requested();
// Becomes readable when a break is recorded, so that a wait on other
// descriptors (the input) wakes up for it; -1 when there is none.
int break_wake_descriptor();
// Empties the wake-up descriptor once its wake-ups have been seen.
void drain_break_wakes();

}  // namespace qel::terminal
