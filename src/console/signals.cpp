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
    bool has_modes = false;
    termios saved{};
    termios active{};
    std::array<char, 64> undo{};
    std::size_t undo_size = 0;
    std::array<char, 64> redo{};
    std::size_t redo_size = 0;
};

RestoreRecord record;
volatile std::sig_atomic_t registered = 0;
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

void restore() {
    if (registered == 0) {
        return;
    }
    const int saved_errno = errno;
    write_all(record.fd, record.undo.data(), record.undo_size);
    if (record.has_modes) {
        ::tcsetattr(record.fd, TCSADRAIN, &record.saved);
    }
    errno = saved_errno;
}

void reapply() {
    if (registered == 0) {
        return;
    }
    const int saved_errno = errno;
    if (record.has_modes) {
        ::tcsetattr(record.fd, TCSADRAIN, &record.active);
    }
    write_all(record.fd, record.redo.data(), record.redo_size);
    errno = saved_errno;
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
    reapply();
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
    set_handler(SIGTTOU, SIG_IGN);  // restoring modes from the background must not stop us
    // A library may end the program with exit() past every guard: Xlib does
    // when the display server goes away mid-run. The terminal still comes back.
    std::atexit(restore);
}

void register_terminal(int fd, const termios* saved, const termios* active, std::string_view undo_bytes,
                       std::string_view redo_bytes) {
    registered = 0;
    record.fd = fd;
    record.has_modes = saved != nullptr && active != nullptr;
    if (record.has_modes) {
        record.saved = *saved;
        record.active = *active;
    }
    copy_bytes(undo_bytes, record.undo, record.undo_size);
    copy_bytes(redo_bytes, record.redo, record.redo_size);
    registered = 1;
}

void unregister_terminal() { registered = 0; }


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
