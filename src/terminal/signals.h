#pragma once

namespace qel::terminal {

// Putting the terminal back on every way out, signals included. The
// handlers have the terminal session undo what is in force (it never waits
// for a stalled terminal), and then let the signal take its normal course:
// the program still dies by every signal whose default ends it (dumping
// core where that is the default), and Ctrl-Z, SIGTTIN and SIGTTOU still
// stop it; a continue in the foreground takes the terminal again.

// Installs the handlers of the signals that matter before any terminal is
// changed (breaks, the break deadline, the file-size limit, closed pipes, a
// continue). Call once, early.
void install_signal_handlers();
// Installs the rest, once: every other signal that ends or stops the
// program, and a resize. The terminal session calls it before it could
// change a terminal or a serial line, so that a run that never has one
// spends no system calls on them; before install_signal_handlers() (in
// tests) it does nothing.
void guard_terminal_changes();

// Standard output has gone (EPIPE): restore the terminal and end as SIGPIPE
// would have ended the program.
[[noreturn]] void die_of_closed_pipe();
// SIGPIPE was ignored by whoever started the program: it stays ignored, and
// a closed pipe is reported as the write error it is.
bool pipe_signal_ignored();
// SIGINT and SIGQUIT were both ignored when the program started, as a shell
// without job control starts `cmd &`.
bool breaks_ignored_at_start();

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
