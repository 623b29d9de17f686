#include "console/signals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace qel::console {

namespace {

// Everything the handlers touch lives in fixed storage: no allocation, no locks.
struct RestoreRecord {
    int fd = -1;
    bool key_mode = false;  // keys one by one, unechoed, without waiting
    termios saved{};         // the modes found when the terminal was taken
    termios active{};
    std::array<char, 64> undo{};
    std::size_t undo_size = 0;
    std::array<char, 64> redo{};
    std::size_t redo_size = 0;
};

RestoreRecord record;
volatile std::sig_atomic_t registered = 0;
// qel's modes and bytes are in force on the terminal: there is something to undo.
volatile std::sig_atomic_t taken = 0;
volatile std::sig_atomic_t modes_changed = 0;  // and `saved` holds the modes to put back
volatile std::sig_atomic_t resumes = 0;
volatile std::sig_atomic_t breaks_caught = 0;
std::atomic<bool> break_seen{false};
// A pipe the break handler writes to, so a poll on other descriptors wakes up.
int wake_pipe[2] = {-1, -1};

constexpr std::array fatal_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

bool in_foreground(int fd) {
    const pid_t group = ::tcgetpgrp(fd);
    return group >= 0 && group == ::getpgrp();
}

// Runs the terminal's changes with SIGTTOU ignored, so that a process that
// has lost the foreground while its changes were in force still puts the
// terminal back instead of stopping.
template <typename Change>
void without_stopping_for_output(Change change) {
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGTTOU, &ignore, &before);
    change();
    ::sigaction(SIGTTOU, &before, nullptr);
}

void restore() {
    if (registered == 0 || taken == 0) {
        return;
    }
    const int saved_errno = errno;
    without_stopping_for_output([] {
        write_all(record.fd, record.undo.data(), record.undo_size);
        if (modes_changed != 0) {
            ::tcsetattr(record.fd, TCSADRAIN, &record.saved);
        }
    });
    modes_changed = 0;
    taken = 0;
    errno = saved_errno;
}

// Only a process in the terminal's foreground changes it: a background job
// leaves the modes and the screen to the shell.
void take() {
    if (registered == 0 || taken != 0 || !in_foreground(record.fd)) {
        return;
    }
    const int saved_errno = errno;
    // The modes to put back are those the shell gives the job now, which
    // need not be those of an earlier time in the foreground.
    taken = 1;  // first, so that a signal meanwhile finds something to undo
    resumes = resumes + 1;  // what the shell did meanwhile is not known
    if (record.key_mode && ::tcgetattr(record.fd, &record.saved) == 0) {
        record.active = record.saved;
        record.active.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        record.active.c_cc[VMIN] = 0;
        record.active.c_cc[VTIME] = 0;
        modes_changed = 1;
        ::tcsetattr(record.fd, TCSADRAIN, &record.active);
    }
    write_all(record.fd, record.redo.data(), record.redo_size);
    errno = saved_errno;
}

// Normal code changes the record or the terminal with the signals that use
// them held back.
template <typename Change>
void with_signals_held(Change change) {
    sigset_t held;
    sigset_t before;
    sigemptyset(&held);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGCONT}) {
        sigaddset(&held, s);
    }
    ::sigprocmask(SIG_BLOCK, &held, &before);
    change();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void set_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
}

// Lets the signal take its default course now, from inside its handler.
void raise_with_default_action(int signal_number) {
    set_handler(signal_number, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal_number);
}

[[noreturn]] void die_by(int signal_number) {
    restore();
    raise_with_default_action(signal_number);
    // Only reached when the signal is ignored by inheritance.
    ::_exit(128 + signal_number);
}

void on_fatal_signal(int signal_number) {
    if (signal_number == SIGINT && breaks_caught != 0) {
        break_seen.store(true);
        if (wake_pipe[1] >= 0) {
            const int saved_errno = errno;
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);  // full: a wake-up is pending anyway
            errno = saved_errno;
        }
        return;
    }
    die_by(signal_number);
}

void on_suspend(int signal_number) {
    restore();
    raise_with_default_action(signal_number);  // stops here until SIGCONT
    set_handler(signal_number, on_suspend);
}

// Continued after a stop (`fg` or `bg`): the terminal is taken again only
// when it is ours now; whatever qel believed the screen showed may have
// changed meanwhile either way.
void on_continue(int /*signal_number*/) {
    resumes = resumes + 1;
    take();
}

void copy_bytes(std::string_view from, std::array<char, 64>& to, std::size_t& size) {
    size = std::min(from.size(), to.size());
    if (size > 0) {
        std::memcpy(to.data(), from.data(), size);
    }
}

}  // namespace

void install_signal_handlers() {
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    for (const int s : fatal_signals) {
        struct sigaction current {};
        ::sigaction(s, nullptr, &current);
        // A signal the caller chose to ignore stays ignored (nohup, a job
        // started in the background); a closed pipe is then seen as EPIPE.
        if (current.sa_handler == SIG_IGN) {
            continue;
        }
        set_handler(s, on_fatal_signal);
    }
    set_handler(SIGTSTP, on_suspend);
    set_handler(SIGCONT, on_continue);
    // A library may end the program with exit() past every guard: Xlib does
    // when the display server goes away mid-run. The terminal still comes back.
    std::atexit(restore);
}

void register_terminal(int fd, bool key_mode, std::string_view undo_bytes, std::string_view redo_bytes) {
    with_signals_held([&] {
        registered = 0;
        record.fd = fd;
        record.key_mode = key_mode;
        copy_bytes(undo_bytes, record.undo, record.undo_size);
        copy_bytes(redo_bytes, record.redo, record.redo_size);
        registered = 1;
    });
}

void unregister_terminal() { registered = 0; }

bool take_terminal() {
    with_signals_held(take);
    return taken != 0;
}

void release_terminal() { with_signals_held(restore); }

bool terminal_taken() { return taken != 0; }

bool terminal_in_foreground(int fd) { return in_foreground(fd); }

unsigned resume_count() { return static_cast<unsigned>(resumes); }

void die_of_closed_pipe() { die_by(SIGPIPE); }

void catch_breaks() { breaks_caught = 1; }

bool break_requested() { return break_seen.load(); }

int break_wake_descriptor() { return wake_pipe[0]; }

void drain_break_wakes() {
    std::array<char, 64> bytes{};
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], bytes.data(), bytes.size()) > 0) {
    }
}

}  // namespace qel::console
