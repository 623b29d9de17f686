#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/write_all.h"
#include "terminal/terminal_sequences.h"

namespace qel::terminal {

namespace {

// The redo bytes are at most three sequences (the cursor's place saved, a
// hidden cursor, no autowrap), the undo bytes three and a line feed (normal
// attributes with a visible cursor, autowrap, where the cursor is left).
constexpr std::size_t change_room = 4 * longest_sequence;
using ChangeBytes = std::array<char, change_room>;

// Everything the handlers touch lives in fixed storage: no allocation, no locks.
struct Record {
    int fd = -1;
    bool key_mode = false;  // keys one by one, unechoed, without waiting
    termios saved{};        // the modes found when the terminal was taken
    termios active{};
    ChangeBytes undo{};
    std::size_t undo_size = 0;
    ChangeBytes redo{};
    std::size_t redo_size = 0;
};

Record record;
volatile std::sig_atomic_t registered = 0;
// qel's changes are in force on the terminal: there is something to undo.
volatile std::sig_atomic_t in_force = 0;
volatile std::sig_atomic_t modes_changed = 0;  // and `saved` holds the modes to put back
volatile std::sig_atomic_t resumes = 0;
// When the process was last continued (CLOCK_MONOTONIC ms). A shell that
// puts back a stopped job's modes (dash) may do so just after the continue
// has been handled: a change of the modes this soon after is the shell's.
std::atomic<long> continued_at_ms{-1};
static_assert(std::atomic<long>::is_always_lock_free, "a handler writes it");
constexpr long shell_settle_ms = 1000;
// An answer of the terminal is on its way, due by this time (CLOCK_MONOTONIC ms).
volatile std::sig_atomic_t answer_awaited = 0;
long answer_due_ms = 0;

// How long a handler waits for a terminal that takes its bytes slowly.
constexpr long write_grace_ms = 100;

long now_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Writes as much as the terminal takes within the grace, never more: a
// terminal stopped with Ctrl-S, or never read, keeps the rest. True when
// everything went; `bytes` and `size` are left with what did not.
bool write_without_waiting(int fd, const char*& bytes, std::size_t& size) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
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
    return size == 0;
}

// The undo bytes reach the terminal even when its output is held: Ctrl-S
// stopped it (clearing IXON for a moment starts it again; the user's own
// setting is put back at once), or nobody reads it (what is still pending
// is dropped to make room). Async-signal-safe.
void write_through_stalls(int fd, const char* bytes, std::size_t size) {
    if (write_without_waiting(fd, bytes, size)) {
        return;
    }
    termios now{};
    if (::tcgetattr(fd, &now) == 0 && (now.c_iflag & IXON) != 0) {
        termios flowing = now;
        flowing.c_iflag &= static_cast<tcflag_t>(~IXON);
        ::tcsetattr(fd, TCSANOW, &flowing);
        const bool written = write_without_waiting(fd, bytes, size);
        ::tcsetattr(fd, TCSANOW, &now);
        if (written) {
            return;
        }
    }
    ::tcflush(fd, TCOFLUSH);
    write_without_waiting(fd, bytes, size);
}

// The modes are the ones qel set: nobody else has changed them since.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads and drops what the terminal sends until the awaited answer (the
// cursor report, the last one asked for, ends in R) has come or its time is
// up, so that it is not left for the shell; keys typed meanwhile go with it.
// Async-signal-safe.
void take_in_late_answer(int fd) {
    if (answer_awaited == 0) {
        return;
    }
    answer_awaited = 0;
    char bytes[64];
    for (;;) {
        const long left = answer_due_ms - now_ms();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            return;
        }
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n <= 0 || std::memchr(bytes, 'R', static_cast<std::size_t>(n)) != nullptr) {
            return;
        }
    }
}

// qel's own process group, which it never changes: asked once, when the
// first session starts (before any handler reads it).
pid_t own_group = 0;

bool foreground_is_ours(int fd) {
    const pid_t group = ::tcgetpgrp(fd);
    return group >= 0 && group == (own_group != 0 ? own_group : ::getpgrp());
}

// SIGTTOU held back while the terminal is put back, so that a process that
// has lost the foreground meanwhile restores instead of stopping. Only these
// writes and mode changes are made under it: anything else a background
// process does to the terminal stops it as usual.
class TerminalStopsHeld {
public:
    TerminalStopsHeld() {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, &before_);
    }
    ~TerminalStopsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    TerminalStopsHeld(const TerminalStopsHeld&) = delete;
    TerminalStopsHeld& operator=(const TerminalStopsHeld&) = delete;

private:
    sigset_t before_{};
};

// How the terminal is changed: from a handler without ever waiting for it,
// from normal code as any write does.
enum class From { handler, normal_code };

void write_bytes(From from, const ChangeBytes& bytes, std::size_t size) {
    if (from == From::handler) {
        write_through_stalls(record.fd, bytes.data(), size);
    } else {
        write_all(record.fd, std::string_view(bytes.data(), size));
    }
}

// Undoes qel's changes, if they are in force. The modes go back only while
// they are still qel's own: the process is in the foreground and nobody has
// set others since (a pipeline partner, or the shell after a stop from
// outside, owns them then). Async-signal-safe.
void restore_changes(From from) {
    if (registered == 0 || in_force == 0) {
        return;
    }
    const int saved_errno = errno;
    const TerminalStopsHeld held;
    termios now{};
    const bool modes_ours = modes_changed != 0 && foreground_is_ours(record.fd) &&
                            ::tcgetattr(record.fd, &now) == 0 && same_modes(now, record.active);
    if (from == From::handler) {
        if (modes_ours) {
            take_in_late_answer(record.fd);
        }
        write_bytes(from, record.undo, record.undo_size);
        if (modes_ours) {
            ::tcsetattr(record.fd, TCSANOW, &record.saved);
        }
    } else {
        write_bytes(from, record.undo, record.undo_size);
        if (modes_ours) {
            ::tcsetattr(record.fd, TCSADRAIN, &record.saved);
        }
    }
    modes_changed = 0;
    in_force = 0;
    errno = saved_errno;
}

// Only a process in the terminal's foreground changes it: a background job
// leaves the modes and the screen to the shell. Async-signal-safe.
void make_changes(From from) {
    if (registered == 0 || in_force != 0 || !foreground_is_ours(record.fd)) {
        return;
    }
    const int saved_errno = errno;
    // The modes to put back are those the shell gives the job now, which
    // need not be those of an earlier time in the foreground.
    in_force = 1;           // first, so that a signal meanwhile finds something to undo
    resumes = resumes + 1;  // what the shell did meanwhile is not known
    if (record.key_mode && ::tcgetattr(record.fd, &record.saved) == 0) {
        record.active = record.saved;
        record.active.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        record.active.c_cc[VMIN] = 0;
        record.active.c_cc[VTIME] = 0;
        modes_changed = 1;
        ::tcsetattr(record.fd, TCSANOW, &record.active);  // input modes only: nothing to drain
        ::tcgetattr(record.fd, &record.active);           // as the terminal keeps them, to know them again
    }
    write_bytes(from, record.redo, record.redo_size);
    errno = saved_errno;
}

// Continued a moment ago: the shell may still be handing the job the
// foreground, and setting its modes.
bool just_continued() { return continued_at_ms >= 0 && now_ms() - continued_at_ms < shell_settle_ms; }

// Looks again at who owns the terminal while qel's changes are in force,
// after a continue. Out of the foreground once the shell has had its moment
// (stopped and continued from outside, where the shell took the terminal
// back without qel knowing), the modes are the shell's: only the screen
// changes are undone. In the foreground with modes that are no longer qel's
// (the shell's, set at the stop), they are undone the same way, and the
// terminal is taken again from them. Async-signal-safe.
void look_again(From from) {
    if (registered == 0 || in_force == 0) {
        return;
    }
    const int saved_errno = errno;
    const bool foreground = foreground_is_ours(record.fd);
    termios now{};
    const bool modes_ours =
        modes_changed == 0 || (::tcgetattr(record.fd, &now) == 0 && same_modes(now, record.active));
    if (foreground ? !modes_ours : !just_continued()) {
        modes_changed = 0;  // so that the undo leaves the modes alone
        restore_changes(from);
    }
    errno = saved_errno;
}

// Normal code changes the record or the terminal with every signal held
// back, so that no handler finds either half-changed.
template <typename Change>
void with_signals_held(Change change) {
    sigset_t all;
    sigfillset(&all);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &all, &before);
    change();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Bytes that do not fit are not kept in part, which could leave a sequence
// unfinished on the terminal (one that swallows what comes next): none of
// them is. The sequences' bound makes room for every change qel makes.
void copy_bytes(std::string_view from, ChangeBytes& to, std::size_t& size) {
    size = from.size() <= to.size() ? from.size() : 0;
    if (size > 0) {
        std::memcpy(to.data(), from.data(), size);
    }
}

}  // namespace

TerminalSession::TerminalSession(int fd) : fd_(fd) {
    own_group = ::getpgrp();
    termios modes{};
    has_modes_ = ::tcgetattr(fd_, &modes) == 0;
    with_signals_held([&] {
        registered = 0;
        in_force = 0;
        modes_changed = 0;
        record = Record{};
        record.fd = fd_;
        registered = 1;
    });
}

TerminalSession::~TerminalSession() {
    release();
    registered = 0;
}

void TerminalSession::set_changes(bool key_mode, std::string_view redo, std::string_view undo) {
    with_signals_held([&] {
        record.key_mode = key_mode && has_modes_;
        copy_bytes(redo, record.redo, record.redo_size);
        copy_bytes(undo, record.undo, record.undo_size);
    });
}

void TerminalSession::set_undo(std::string_view undo) {
    with_signals_held([&] { copy_bytes(undo, record.undo, record.undo_size); });
}

bool TerminalSession::take() {
    with_signals_held([] { make_changes(From::normal_code); });
    return in_force != 0;
}

bool TerminalSession::recheck() {
    // While the changes are in force there is nothing to take: whether the
    // foreground is still ours is asked where the screen is written or put
    // back, and costs no system call here, but in the moment after a
    // continue, when the shell may still be handing the job the foreground
    // and setting its modes.
    if (in_force != 0) {
        if (!just_continued()) {
            return true;
        }
        with_signals_held([] { look_again(From::normal_code); });
        if (in_force != 0) {
            return true;
        }
    }
    return foreground_is_ours(fd_) && take();
}

void TerminalSession::release_screen() {
    with_signals_held([&] {
        if (in_force != 0 && foreground_is_ours(fd_)) {
            write_bytes(From::normal_code, record.undo, record.undo_size);
        } else if (in_force != 0) {
            // Stopped from outside (SIGSTOP, which no handler sees) and
            // continued in the background: the hidden cursor and the cut
            // lines are still qel's to undo; the modes are the shell's now,
            // and stay.
            restore_changes(From::normal_code);
        }
        record.undo_size = 0;
        record.redo_size = 0;
    });
}

void TerminalSession::release() {
    with_signals_held([] { restore_changes(From::normal_code); });
}

bool TerminalSession::taken() const { return in_force != 0 && foreground_is_ours(fd_); }

bool TerminalSession::in_key_mode() const { return record.key_mode && taken(); }

unsigned resume_count() { return static_cast<unsigned>(resumes); }

void release_terminal_from_handler() { restore_changes(From::handler); }

void take_terminal_from_handler() {
    resumes = resumes + 1;
    continued_at_ms = now_ms();
    look_again(From::handler);
    make_changes(From::handler);
}

void expect_terminal_answer(std::chrono::milliseconds within) {
    with_signals_held([&] {
        answer_due_ms = now_ms() + static_cast<long>(within.count());
        answer_awaited = 1;
    });
}

void terminal_answer_arrived() { answer_awaited = 0; }

}  // namespace qel::terminal
