#include "terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "terminal/terminal_session.h"
#include "terminal/terminal_watch.h"

namespace qel::terminal {

namespace {

// ---------------------------------------------------------------------------
// What the handlers here read and write, in one place (the terminal's own
// record is the session's, in terminal_session.cpp). Set up once by
// install_signal_handlers() before any handler is in place, and read-only
// after that, but for the counts and flags the handlers keep, each a
// sig_atomic_t or a lock-free atomic that normal code only reads (or, for
// `breaks_caught`, sets once).
// ---------------------------------------------------------------------------
struct HandlerStorage {
    // Kept by the handlers (resizes are counted for the terminal's watcher,
    // in terminal_watch.cpp).
    std::atomic<bool> break_seen{false};
    // Set by normal code: SIGINT is recorded instead of ending the program.
    volatile std::sig_atomic_t breaks_caught = 0;

    // Fixed at install.
    // A pipe the break handler writes to, so a poll on other descriptors wakes up.
    int wake_pipe[2] = {-1, -1};
    // SIGALRM was ignored when the program started: only the break deadline,
    // which the kernel's timer sends, is acted on.
    bool alarm_ignored_by_caller = false;
    // SIGPIPE was ignored when the program started (a supervisor, a language
    // runtime, `trap '' PIPE`): a closed pipe is then a write error like any other.
    bool pipe_ignored_by_caller = false;
    // SIGINT and SIGQUIT were both ignored at the start.
    bool breaks_ignored_by_caller = false;
    // install_signal_handlers() has run, and guard_terminal_changes() since.
    bool installed = false;
    bool guarding = false;
    // Every signal a handler is installed for, and SIGCONT.
    sigset_t handled_signals{};
    // The handlers run on a stack of their own, so that a stack overflow
    // (SIGSEGV) still finds room to restore the terminal.
    alignas(16) std::array<char, 64 * 1024> stack{};
};
static_assert(std::atomic<bool>::is_always_lock_free, "a handler writes it");

HandlerStorage handlers;

// A run that has a break to act on and does not look at it for this long is
// taken to hang (in a display that does not answer, say).
constexpr unsigned break_deadline_seconds = 1;

// Every signal whose default action ends the process (the real-time ones
// are added at run time), and those that stop it.
constexpr std::array ending_signals = {
    SIGINT,  SIGTERM, SIGHUP,  SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT,
    SIGQUIT, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV, SIGSYS,  SIGTRAP,   SIGXCPU, SIGXFSZ,
};
constexpr std::array stop_signals = {SIGTSTP, SIGTTIN, SIGTTOU};

// Those handled from the start, for what they do with no terminal to put
// back: the break deadline, the file-size limit, whether the caller ignores
// closed pipes and breaks, and SIGTERM, which SDL takes for a quit event of
// its own when it finds no handler there (as it does SIGINT); and a
// continue, which tells a screen that what it drew may have changed. The
// handlers of the others only put back a terminal or a serial line: they go
// in when one is about to change.
constexpr std::array signals_from_start = {SIGALRM, SIGXFSZ, SIGPIPE, SIGINT, SIGQUIT, SIGTERM};

bool handled_from_start(int signal_number) {
    return std::find(signals_from_start.begin(), signals_from_start.end(), signal_number) !=
           signals_from_start.end();
}

void build_handled_signals() {
    sigset_t& set = handlers.handled_signals;
    sigemptyset(&set);
    for (const int s : ending_signals) sigaddset(&set, s);
    for (const int s : stop_signals) sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    sigaddset(&set, SIGCONT);
}

using Handler = void (*)(int, siginfo_t*, void*);

// Installs `handler`; what was there before goes to `before` when asked for.
void set_handler(int signal_number, Handler handler, struct sigaction* before = nullptr) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    // No handler interrupts another, and SIGTTOU is held while one restores.
    action.sa_mask = handlers.handled_signals;
    action.sa_flags = SA_RESTART | SA_SIGINFO | SA_ONSTACK;
    ::sigaction(signal_number, &action, before);
}

void set_default(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

// Lets the signal take its default course now, from inside its handler.
void raise_with_default_action(int signal_number) {
    set_default(signal_number);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal_number);
}

[[noreturn]] void die_by(int signal_number) {
    end_terminal_from_handler();
    restore_line_from_handler();  // the serial port's modes, when qel set them
    raise_with_default_action(signal_number);
    // Only reached when the default action does not end the process.
    ::_exit(128 + signal_number);
}

void record_break() {
    if (handlers.break_seen.load()) {
        die_by(SIGINT);  // a second break always ends the program
    }
    handlers.break_seen.store(true);
    ::alarm(break_deadline_seconds);
    if (handlers.wake_pipe[1] >= 0) {
        const int saved_errno = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(handlers.wake_pipe[1], &byte, 1);  // full: a wake-up is pending anyway
        errno = saved_errno;
    }
}

void on_ending_signal(int signal_number, siginfo_t* info, void* /*context*/) {
    if (signal_number == SIGINT && handlers.breaks_caught != 0) {
        record_break();
        return;
    }
    if (signal_number == SIGALRM) {
        const bool from_deadline = info != nullptr && info->si_code == SI_KERNEL;
        if (from_deadline && handlers.break_seen.load()) {
            die_by(SIGINT);  // the break nothing acted on ends the program as SIGINT does
        }
        if (handlers.alarm_ignored_by_caller) {
            return;
        }
    }
    die_by(signal_number);
}

// A write past the file-size limit (ulimit -f) makes the kernel send
// SIGXFSZ to the writer itself; with the signal handled, the write fails
// with EFBIG instead, and the run ends as for any write error, with its
// message and the terminal restored. SIGXFSZ sent from outside still ends
// the program as the signal does.
void on_file_size_signal(int signal_number, siginfo_t* info, void* context) {
    if (info != nullptr && info->si_code == SI_USER && info->si_pid == ::getpid()) {
        return;
    }
    on_ending_signal(signal_number, info, context);
}

void on_stop_signal(int signal_number, siginfo_t* /*info*/, void* /*context*/) {
    release_terminal_from_handler();
    raise_with_default_action(signal_number);  // stops here until SIGCONT
    set_handler(signal_number, on_stop_signal);
}

// The terminal has a new size: the screens look at it before they draw again.
void on_resize(int /*signal_number*/, siginfo_t* /*info*/, void* /*context*/) { count_resize(); }

// Continued after a stop (`fg` or `bg`), or brought to the foreground: the
// terminal is taken again only when it is ours now; whatever qel believed the
// screen showed may have changed meanwhile either way.
void on_continue(int /*signal_number*/, siginfo_t* /*info*/, void* /*context*/) {
    take_terminal_from_handler();
}

bool is_ignore(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// Installs `handler` unless the caller chose to ignore the signal (nohup, a
// job started in the background): that one is put back as it was and stays
// ignored; a closed pipe is then seen as EPIPE. One call for each signal
// that is not ignored, two for one that is. Returns whether it was ignored.
bool handle_unless_ignored(int signal_number, Handler handler) {
    struct sigaction before {};
    set_handler(signal_number, handler, &before);
    if (!is_ignore(before)) {
        return false;
    }
    ::sigaction(signal_number, &before, nullptr);
    return true;
}

}  // namespace

void install_signal_handlers() {
    if (handlers.installed) return;
    handlers.installed = true;
    build_handled_signals();
    // Held while the handlers go in: a signal the caller ignores that comes
    // in the moment before its ignoring is put back stays pending, and is
    // then discarded, instead of reaching a handler.
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &handlers.handled_signals, &before);
    int ignored_breaks = 0;
    for (const int s : signals_from_start) {
        if (s == SIGALRM) {
            struct sigaction caller {};
            set_handler(s, on_ending_signal, &caller);  // the break deadline needs it
            handlers.alarm_ignored_by_caller = is_ignore(caller);
        } else if (s == SIGXFSZ) {
            handle_unless_ignored(s, on_file_size_signal);
        } else if (handle_unless_ignored(s, on_ending_signal)) {
            handlers.pipe_ignored_by_caller = handlers.pipe_ignored_by_caller || s == SIGPIPE;
            ignored_breaks += s == SIGINT || s == SIGQUIT ? 1 : 0;
        }
    }
    handlers.breaks_ignored_by_caller = ignored_breaks == 2;
    set_handler(SIGCONT, on_continue);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    // A library may end the program with exit() past every guard: Xlib does
    // when the display server goes away mid-run. The terminal still comes back.
    std::atexit(release_terminal_at_exit);
}

void guard_terminal_changes() {
    if (!handlers.installed || handlers.guarding) return;
    handlers.guarding = true;
    stack_t stack{};
    stack.ss_sp = handlers.stack.data();
    stack.ss_size = handlers.stack.size();
    ::sigaltstack(&stack, nullptr);

    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &handlers.handled_signals, &before);
    for (const int s : ending_signals) {
        if (!handled_from_start(s)) handle_unless_ignored(s, on_ending_signal);
    }
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
        handle_unless_ignored(s, on_ending_signal);
    }
    for (const int s : stop_signals) {
        handle_unless_ignored(s, on_stop_signal);
    }
    set_handler(SIGWINCH, on_resize);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void die_of_closed_pipe() { die_by(SIGPIPE); }

bool pipe_signal_ignored() { return handlers.pipe_ignored_by_caller; }

bool breaks_ignored_at_start() { return handlers.breaks_ignored_by_caller; }

void catch_breaks() {
    // The pipe a recorded break wakes a wait with, made before the first
    // break can be recorded.
    if (handlers.wake_pipe[0] < 0 && ::pipe2(handlers.wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        handlers.wake_pipe[0] = handlers.wake_pipe[1] = -1;
    }
    handlers.breaks_caught = 1;
}

bool break_requested() {
    if (!handlers.break_seen.load()) {
        return false;
    }
    // The run is looking at the break: it has another second to act on it.
    ::alarm(break_deadline_seconds);
    return true;
}

int break_wake_descriptor() { return handlers.wake_pipe[0]; }

void drain_break_wakes() {
    std::array<char, 64> bytes{};
    while (handlers.wake_pipe[0] >= 0 && ::read(handlers.wake_pipe[0], bytes.data(), bytes.size()) > 0) {
    }
}

}  // namespace qel::terminal
