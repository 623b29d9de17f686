#pragma once

#include <chrono>
#include <optional>

#include "terminal/clock.h"
#include "terminal/terminal.h"

namespace qel::terminal {

// What happens to the terminal behind the program's back, counted where it
// is learnt: a new size (SIGWINCH), and a continue or a take of the
// terminal, after either of which what qel believed the terminal showed is
// not to be trusted. Async-signal-safe: the handlers and the session count.
void count_resize();
void count_resume();
unsigned resize_count();
unsigned resume_count();

// The one watcher of the controlling terminal during a run: whether it is
// qel's (and taking it when it has become so without a signal, a job
// brought back with `fg` that was running in the background), whether it
// has been in other hands since it was last asked, and whether its size
// has changed. A stopped job is not told of resizes, so a continue makes it
// look at the size too. The screens ask it before they draw.
class TerminalWatch {
public:
    // Watches `terminal` (null: there is none, and nothing ever changes),
    // and looks at it at once. `takes` false: the run leaves the terminal
    // alone and never takes it.
    TerminalWatch(Terminal* terminal, Clock& clock, bool takes);

    // Looks whether the terminal is qel's, and takes it when it has become
    // so: at most once every look interval (once every background look
    // interval while it is not qel's), and at once after a continue. Costs
    // no system call while qel's changes are in force and nothing has
    // happened since (but in the moment after a continue, when the shell may
    // still be handing the foreground over). True when it looked.
    bool look();
    // Another process group owned the terminal's foreground at the last look.
    bool in_background() const { return background_; }
    // True once after each time the terminal has been in other hands (a
    // stop and a continue, or a take): what it shows is to be drawn anew.
    bool taken_back();
    // The terminal's size, once after it has changed.
    std::optional<Terminal::Size> size_changed();
    // The run is over: the terminal is not taken again.
    void stop_taking() { takes_ = false; }

    Terminal* terminal() const { return terminal_; }

    // Frames that follow at once, and the key polls of a long pause, cost one
    // look; no one can tell a look this much later from one at once.
    static constexpr auto look_interval = std::chrono::milliseconds(5);
    // While the terminal is not qel's (a background job) each look asks the
    // kernel whose it is: a look before every frame would cost each step a
    // system call. Only a look tells a running job that `fg` has brought it
    // back (no signal comes), and a quarter of a second later is soon enough
    // to hide the cursor and take the keys; a key typed sooner waits in the
    // terminal's input.
    static constexpr auto background_look_interval = std::chrono::milliseconds(250);

private:
    Terminal* terminal_ = nullptr;
    Clock& clock_;
    bool takes_ = true;
    bool background_ = false;
    bool ours_at_look_ = false;  // the last look found the terminal qel's
    std::optional<Clock::TimePoint> last_look_;
    unsigned resumes_at_look_ = 0;
    unsigned resumes_told_ = 0;
    unsigned resizes_at_size_ = 0;
    unsigned resumes_at_size_ = 0;
    Terminal::Size size_{};
};

}  // namespace qel::terminal
