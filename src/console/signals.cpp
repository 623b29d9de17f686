#include "console/signals.h"

#include "common/write_all.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace qel::console {

namespace {

// Everything the handlers touch lives in fixed storage: no allocation, no locks.
struct RestoreRecord {
    int fd = -1;
    bool has_modes = false;
    termios saved{};
    termios active{};
    std::array<char, 64> undo{};
    std::size_t undo_size = 0;
    std::array<char, 64> redo{};
    std::size_t redo_size = 0;
};

// Two records: a new registration is written into the one the handlers do
// not read, then made current, so a signal during it finds the previous one.
std::array<RestoreRecord, 2> records;
volatile std::sig_atomic_t current = 0;
volatile std::sig_atomic_t registered = 0;
// Whether qel's modes and screen changes are on the terminal now. A stop
// gives them back; they are taken again only in the foreground.
volatile std::sig_atomic_t in_force = 0;
volatile std::sig_atomic_t breaks_caught = 0;
std::atomic<bool> break_seen{false};
// A pipe the break handler writes to, so a poll on other descriptors wakes up.
int wake_pipe[2] = {-1, -1};
// SIGALRM was ignored when the program started: only the break deadline,
// which the kernel's timer sends, is acted on.
bool alarm_ignored_by_caller = false;

// A run that has a break to act on and does not look at it for this long is
// taken to hang (in a display that does not answer, say).
constexpr unsigned break_deadline_seconds = 1;
// How long a handler waits for a terminal that takes its bytes slowly.
constexpr long write_grace_ms = 100;

// Every signal whose default action ends the process (the real-time ones
// are added at run time), and those that stop it.
constexpr std::array ending_signals = {
    SIGINT,  SIGTERM, SIGHUP,  SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT,
    SIGQUIT, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV, SIGSYS,  SIGTRAP,   SIGXCPU, SIGXFSZ,
};
constexpr std::array stop_signals = {SIGTSTP, SIGTTIN, SIGTTOU};

// The handlers run on a stack of their own, so that a stack overflow
// (SIGSEGV) still finds room to restore the terminal.
alignas(16) std::array<char, 64 * 1024> handler_stack;

long now_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Writes as much as the terminal takes within the grace, never more: a
// terminal stopped with Ctrl-S, or never read, keeps the rest.
void write_without_waiting(int fd, const char* bytes, std::size_t size) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return;
    }
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const long deadline = now_ms() + write_grace_ms;
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        const long left = deadline - now_ms();
        if (n < 0 && errno == EAGAIN && left > 0) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left));
            continue;
        }
        break;
    }
    ::fcntl(fd, F_SETFL, flags);
}


bool in_foreground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

// The restore of the handlers and of a library's exit(). Async-signal-safe.
void restore() {
    if (registered == 0 || in_force == 0) {
        return;
    }
    const RestoreRecord& record = records[static_cast<std::size_t>(current)];
    const int saved_errno = errno;
    const TerminalStopsHeld held;
    if (record.has_modes) {
        ::tcsetattr(record.fd, TCSANOW, &record.saved);
    }
    write_without_waiting(record.fd, record.undo.data(), record.undo_size);
    in_force = 0;
    errno = saved_errno;
}

// After a stop: takes the terminal again, but only in the foreground; in the
// background the shell's modes stay.
void reapply() {
    const RestoreRecord& record = records[static_cast<std::size_t>(current)];
    if (registered == 0 || in_force != 0 || !in_foreground(record.fd)) {
        return;
    }
    const int saved_errno = errno;
    if (record.has_modes) {
        ::tcsetattr(record.fd, TCSANOW, &record.active);
    }
    write_without_waiting(record.fd, record.redo.data(), record.redo_size);
    in_force = 1;
    errno = saved_errno;
}

using Handler = void (*)(int, siginfo_t*, void*);

void set_handler(int signal_number, Handler handler) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    // No handler interrupts another, and SIGTTOU is held while one restores.
    sigemptyset(&action.sa_mask);
    for (const int s : ending_signals) {
        sigaddset(&action.sa_mask, s);
    }
    for (const int s : stop_signals) {
        sigaddset(&action.sa_mask, s);
    }
    action.sa_flags = SA_RESTART | SA_SIGINFO | SA_ONSTACK;
    ::sigaction(signal_number, &action, nullptr);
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
    restore();
    raise_with_default_action(signal_number);
    // Only reached when the default action does not end the process.
    ::_exit(128 + signal_number);
}

void record_break() {
    if (break_seen.load()) {
        die_by(SIGINT);  // a second break always ends the program
    }
    break_seen.store(true);
    ::alarm(break_deadline_seconds);
    if (wake_pipe[1] >= 0) {
        const int saved_errno = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);  // full: a wake-up is pending anyway
        errno = saved_errno;
    }
}

void on_ending_signal(int signal_number, siginfo_t* info, void* /*context*/) {
    if (signal_number == SIGINT && breaks_caught != 0) {
        record_break();
        return;
    }
    if (signal_number == SIGALRM) {
        const bool from_deadline = info != nullptr && info->si_code == SI_KERNEL;
        if (from_deadline && break_seen.load()) {
            die_by(SIGINT);  // the break nothing acted on ends the program as SIGINT does
        }
        if (alarm_ignored_by_caller) {
            return;
        }
    }
    die_by(signal_number);
}

void on_stop_signal(int signal_number, siginfo_t* /*info*/, void* /*context*/) {
    restore();
    raise_with_default_action(signal_number);  // stops here until SIGCONT
    set_handler(signal_number, on_stop_signal);
    // Continued, or never stopped (an orphaned process group is not).
    reapply();
}

void copy_bytes(std::string_view from, std::array<char, 64>& to, std::size_t& size) {
    size = std::min(from.size(), to.size());
    if (size > 0) {
        std::memcpy(to.data(), from.data(), size);
    }
}

bool ignored_by_caller(int signal_number) {
    struct sigaction current {};
    ::sigaction(signal_number, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

void handle_unless_ignored(int signal_number, Handler handler) {
    // A signal the caller chose to ignore stays ignored (nohup, a job
    // started in the background); a closed pipe is then seen as EPIPE.
    if (!ignored_by_caller(signal_number)) {
        set_handler(signal_number, handler);
    }
}

}  // namespace

TerminalStopsHeld::TerminalStopsHeld() {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &before_);
}

TerminalStopsHeld::~TerminalStopsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

void install_signal_handlers() {
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    stack_t stack{};
    stack.ss_sp = handler_stack.data();
    stack.ss_size = handler_stack.size();
    ::sigaltstack(&stack, nullptr);

    alarm_ignored_by_caller = ignored_by_caller(SIGALRM);
    for (const int s : ending_signals) {
        if (s == SIGALRM) {
            set_handler(s, on_ending_signal);  // the break deadline needs it
        } else {
            handle_unless_ignored(s, on_ending_signal);
        }
    }
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
        handle_unless_ignored(s, on_ending_signal);
    }
    for (const int s : stop_signals) {
        handle_unless_ignored(s, on_stop_signal);
    }
    // A library may end the program with exit() past every guard: Xlib does
    // when the display server goes away mid-run. The terminal still comes back.
    std::atexit(restore);
}

void register_terminal(int fd, const termios* saved, const termios* active, std::string_view undo_bytes,
                       std::string_view redo_bytes) {
    // A change of what to restore does not take back a terminal that a stop
    // gave to the shell: only the first registration puts qel's changes in force.
    const bool first = registered == 0;
    const int next = first ? current : 1 - current;
    RestoreRecord& record = records[static_cast<std::size_t>(next)];
    record.fd = fd;
    record.has_modes = saved != nullptr && active != nullptr;
    if (record.has_modes) {
        record.saved = *saved;
        record.active = *active;
    }
    copy_bytes(undo_bytes, record.undo, record.undo_size);
    copy_bytes(redo_bytes, record.redo, record.redo_size);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the record is whole before a handler can see it
    current = next;
    if (first) {
        in_force = 1;
    }
    registered = 1;
}

void restore_and_unregister_terminal() {
    const RestoreRecord& record = records[static_cast<std::size_t>(current)];
    if (registered != 0 && in_force != 0) {
        const TerminalStopsHeld held;
        write_all(record.fd, std::string_view(record.undo.data(), record.undo_size));  // the normal way out waits for the terminal
        if (record.has_modes) {
            ::tcsetattr(record.fd, TCSADRAIN, &record.saved);
        }
    }
    // Forgotten only now: a signal that comes while the terminal is being put
    // back still finds the way back.
    registered = 0;
}

void die_of_closed_pipe() { die_by(SIGPIPE); }

void catch_breaks() { breaks_caught = 1; }

bool break_requested() {
    if (!break_seen.load()) {
        return false;
    }
    // The run is looking at the break: it has another second to act on it.
    ::alarm(break_deadline_seconds);
    return true;
}

int break_wake_descriptor() { return wake_pipe[0]; }

void drain_break_wakes() {
    std::array<char, 64> bytes{};
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], bytes.data(), bytes.size()) > 0) {
    }
}

}  // namespace qel::console
