#pragma once

#include <chrono>
#include <string_view>

struct termios;

namespace qel::terminal {

// Whose the terminal's foreground is: qel's (and its changes are in force),
// another process group's (qel is a background job), or nobody's (not the
// controlling terminal).
enum class Foreground { ours, another_group, none };

// Everything qel changes on the controlling terminal and must put back, in
// one place: the modes found when the terminal is taken, the bytes that make
// its screen changes (`redo`: a hidden cursor, no autowrap, the cursor's
// place saved) and those that undo them (`undo`: including where the cursor
// is left), whether they are in force, and the fixed copy of all of it the
// signal handlers read. The terminal is changed only while qel's process
// group owns its foreground: a background job leaves it to the shell.
//
// The normal way out (release_screen() at the end of the run, release() when
// the session ends), a stop and every deadly signal go through the same
// record, and the undo bytes are written once for each time the terminal
// was taken: a stop writes them, a continue in the foreground takes the
// terminal again, and after release_screen() there are none left to write.
//
// There is one session at a time: the handlers know only one terminal, and
// a second session while one lives ends the program at once.
class TerminalSession {
public:
    // The session on terminal `fd`; nothing is changed until take().
    explicit TerminalSession(int fd);
    // Puts everything back (release()), and the handlers forget the terminal.
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // What qel changes while the terminal is its own: with `key_mode`, keys
    // are read one by one and unechoed (Ctrl-C still signals; a read waits
    // for one byte, so qel reads only what a poll has found, and a shell
    // finds the terminal safe to read even if qel could not put it back); `redo` makes the screen changes and `undo` undoes them.
    // Ignored key mode on a descriptor without modes. Changes nothing now.
    void set_changes(bool key_mode, std::string_view redo, std::string_view undo);
    // From now on the cursor is left with `bytes`, sent after the undo
    // bytes on every way out (where it is to be left may change during the
    // run): only while the foreground is qel's, since the cursor of a job in
    // the background is the shell's. Ignored once the screen is released.
    void set_cursor_end(std::string_view bytes);
    // From each take of the terminal on (the first, and each continue in
    // the foreground) the cursor is left with `bytes` until set_cursor_end()
    // says otherwise: the return to the place the take saved, which lies
    // under whatever the shell wrote while the job was stopped.
    void set_cursor_end_on_take(std::string_view bytes);
    // Sent before the undo bytes when a signal ends the program in the
    // foreground, once the redo bytes have reached the terminal (the
    // terminal line goes back to the place they saved and clears the frame
    // it leaves there).
    void set_signal_end(std::string_view bytes);

    // Makes the changes when the process is in the terminal's foreground and
    // they are not in force yet; true when they are in force.
    bool take();
    // The check made where the terminal may have become this process's
    // again without a signal (a job brought back with `fg` that was running
    // in the background): takes it when it is ours now, and says whose its
    // foreground is. Costs no system call while the changes are in force
    // (the continue that may have moved the job looks itself), one while
    // they are not.
    Foreground recheck();
    // Writes the undo bytes now, when the changes are in force, and forgets
    // the screen changes; the key mode stays until release().
    void release_screen();
    // Undoes whatever is in force: the undo bytes (if not written yet), then
    // the modes found when the terminal was taken, as long as they are still
    // the ones qel set and the foreground is qel's.
    void release();

    // qel's changes are in force and the terminal's foreground is still ours:
    // the screen can be written.
    bool taken() const;
    // ... and keys are read one by one: keys can be read and answers awaited.
    bool in_key_mode() const;

private:
    int fd_ = -1;
    bool has_modes_ = false;  // a terminal whose modes can be read and set
    bool screen_released_ = false;
};

// For the signal handlers only; async-signal-safe, and never waiting long
// for a terminal that does not take its bytes (stopped with Ctrl-S).
// Undoes whatever is in force, before a stop or the end.
void release_terminal_from_handler();
// ... before a signal ends the program, with the signal-end bytes too.
void end_terminal_from_handler();
// For exit() (a library may end the program past every guard): the same
// restore as a handler's, with the signals held back meanwhile, so that no
// handler restores in the middle of it.
void release_terminal_at_exit();
// After a continue: counts it, and looks again: continued in the background,
// the screen changes are undone and the shell's modes left alone; in the
// foreground (`fg`, not `bg`) the terminal is taken again, from the modes
// the shell has set meanwhile.
void take_terminal_from_handler();

// The serial port standard output goes to, set for the run (--baud): its
// modes before and during the run live in the session's record, so that
// the handlers put them back before a signal ends the program (the frames
// still on their way dropped), and exit() does too. A stop leaves them: the
// port is not the shell's terminal, and the run goes on at its speed after
// a continue.
// Sets `wanted` on `fd`, keeping `saved` to put back; false when the device
// took none of it.
bool set_line_modes(int fd, const termios& saved, const termios& wanted);
// Puts the saved modes back, if qel's are in force; with `drain`, after
// what has been written has gone out at the run's speed.
void restore_line_modes(bool drain);
// For the handlers that end the program; async-signal-safe.
void restore_line_from_handler();

// The terminal has been asked a question whose answer is due `within` from
// now: a handler that ends the program first takes the answer in, so that
// the shell never reads it as typed text.
void expect_terminal_answer(std::chrono::milliseconds within);
void terminal_answer_arrived();

}  // namespace qel::terminal
