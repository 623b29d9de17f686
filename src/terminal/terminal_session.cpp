#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal/signals.h"
#include "terminal/terminal_sequences.h"
#include "terminal/terminal_watch.h"

namespace qel::terminal {

namespace {

// ---------------------------------------------------------------------------
// The session's record: everything about the terminal that a signal handler
// reads, and nothing else lives outside it. Its rules, which make the
// handlers safe:
//
// - Normal code changes it only inside held(), with every handled signal
//   held back, so no handler ever finds it half-changed. Where it waits
//   for the terminal to take bytes, it lets the signals in for the wait
//   alone, with the record whole: a signal can always end the program.
// - No handler interrupts another (each holds the others back while it
//   runs), so what a handler changes is whole when anyone reads it.
// - What a handler changes is only the part that says what is in force
//   (`in_force`, `modes_changed`, `saved`, `active`, how much of each
//   sequence has gone) and the mark it keeps (`answer_awaited`; the
//   resumes are counted for the terminal's watcher, terminal_watch.cpp);
//   everything the session is told (the descriptor, the key mode, the
//   sequences) the handlers only read.
// - Fixed storage: a handler allocates nothing and takes no lock.
//
// There is one session at a time: the handlers know only one terminal, and
// a second session while one lives is refused (the program ends).
//
// The record also keeps the one other device qel may change: the serial
// port standard output goes to (--baud), which need not have a session at
// all. Normal code sets its part under held() too; a handler that ends the
// program puts the device's modes back, and nothing else touches it.
// ---------------------------------------------------------------------------

// Room for each of the record's byte strings, whatever the terminal's
// sequences: the redo bytes are at most three sequences (the cursor's place
// saved, a hidden cursor, no autowrap), the undo bytes three (normal
// attributes, a visible cursor, autowrap), where the cursor is left two and a
// line feed, a signal's end two.
using SequenceBytes = std::array<char, 4 * longest_sequence>;

struct SessionRecord {
    // A session lives and the record is its own; the handlers do nothing
    // without one.
    volatile std::sig_atomic_t registered = 0;
    int fd = -1;
    // qel's own process group, which it never changes.
    pid_t own_group = 0;

    // What is changed while the terminal is qel's: keys one by one,
    // unechoed (reads wait for a byte; qel reads what a poll found); the
    // bytes that make the screen changes and those that undo them; after
    // the undo, in the foreground only, where the cursor is left, and what
    // a signal that ends the program sends too.
    bool key_mode = false;
    SequenceBytes redo{};
    std::size_t redo_size = 0;
    SequenceBytes undo{};
    std::size_t undo_size = 0;
    SequenceBytes cursor_end{};
    std::size_t cursor_end_size = 0;
    // ... and the cursor-end bytes each take starts from.
    SequenceBytes cursor_end_on_take{};
    std::size_t cursor_end_on_take_size = 0;
    SequenceBytes signal_end{};
    std::size_t signal_end_size = 0;
    // How much of each has reached the terminal since the last take: a
    // handler that comes while normal code waits for a terminal that takes
    // no bytes (stopped with Ctrl-S) writes only the rest.
    std::size_t redo_sent = 0;
    std::size_t undo_sent = 0;
    std::size_t cursor_end_sent = 0;
    std::size_t signal_end_sent = 0;

    // qel's changes are in force on the terminal: there is something to undo.
    volatile std::sig_atomic_t in_force = 0;
    // ... the modes among them, and `saved` holds the modes to put back.
    volatile std::sig_atomic_t modes_changed = 0;
    termios saved{};   // the modes found when the terminal was taken
    termios active{};  // qel's own, as the terminal keeps them

    // An answer of the terminal is on its way, due by `answer_due_ms`
    // (CLOCK_MONOTONIC ms): an end takes it in first.
    volatile std::sig_atomic_t answer_awaited = 0;
    long answer_due_ms = 0;

    // The serial port's modes are qel's (its speed and raw mode), and
    // `line_saved` holds those it had before.
    volatile std::sig_atomic_t line_in_force = 0;
    int line_fd = -1;
    termios line_saved{};
};

SessionRecord record;

// The signals a change of the record holds back: all of them but the faults
// of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL), which cannot be
// held back, and whose handler still restores the terminal when one comes
// in the middle of a change.
sigset_t held_signals() {
    sigset_t held;
    sigfillset(&held);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&held, fault);
    return held;
}

// Normal code changes the record, or the terminal as the record says, here.
// `change` is given the signal mask from before, to let the signals in
// while it waits.
template <typename Change>
void held(Change change) {
    static const sigset_t signals = held_signals();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &signals, &before);
    change(before);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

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

// The bytes reach the terminal even when its output is held: Ctrl-S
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

enum class Sequence { redo, undo, cursor_end, signal_end };

// One of the record's sequences, and how much of it has gone.
struct Progress {
    const SequenceBytes& bytes;
    const std::size_t& size;
    std::size_t& sent;
};

Progress progress_of(Sequence which) {
    // A redo of which no byte reached the terminal (stopped with Ctrl-S
    // from before the take) has nothing to undo; and its undo could do
    // harm: a return to a cursor place never saved goes to the top left.
    const bool nothing_to_undo = which != Sequence::redo && record.redo_size > 0 && record.redo_sent == 0;
    const Progress progress = [&]() -> Progress {
        switch (which) {
            case Sequence::redo: return {record.redo, record.redo_size, record.redo_sent};
            case Sequence::undo: return {record.undo, record.undo_size, record.undo_sent};
            case Sequence::cursor_end: return {record.cursor_end, record.cursor_end_size, record.cursor_end_sent};
            case Sequence::signal_end: break;
        }
        return {record.signal_end, record.signal_end_size, record.signal_end_sent};
    }();
    if (nothing_to_undo) progress.sent = progress.size;
    return progress;
}

// Writes what is still to go of `which` for normal code, inside held():
// byte by byte as the terminal takes them, with the signals held back while
// the record says how far it has gone, and let in (the mask `open`) while
// the terminal takes no more (its output stopped with Ctrl-S, or nobody
// reads it), so that a signal ends the program as during any other write.
// A handler that comes then may have written the rest, or undone and made
// the changes again: what is left to write is read anew after each wait.
void send_letting_signals_in(Sequence which, const sigset_t& open) {
    const int fd = record.fd;
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    for (;;) {
        const Progress left = progress_of(which);
        if (record.in_force == 0 || left.sent >= left.size) break;
        const ssize_t n = ::write(fd, left.bytes.data() + left.sent, left.size - left.sent);
        if (n > 0) {
            left.sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::ppoll(&p, 1, nullptr, &open);
        } else if (n == 0 || errno != EINTR) {
            left.sent = left.size;  // a terminal that has gone (EIO) takes nothing more
        }
    }
    ::fcntl(fd, F_SETFL, flags);
}

// Writes what is still to go of `which` from a handler, never waiting long.
void send_from_handler(Sequence which) {
    const Progress left = progress_of(which);
    if (left.sent < left.size) write_through_stalls(record.fd, left.bytes.data() + left.sent, left.size - left.sent);
    left.sent = left.size;
}

// How the record's bytes reach the terminal: from a handler, never waiting
// long for it; from normal code, as long as the terminal takes to take them,
// with the signals let in meanwhile.
class Writer {
public:
    static Writer for_handler() { return Writer(nullptr); }
    static Writer for_normal_code(const sigset_t& open) { return Writer(&open); }

    void send(Sequence which) const {
        if (open_ == nullptr) {
            send_from_handler(which);
        } else {
            send_letting_signals_in(which, *open_);
        }
    }
    // A handler that ends the program first takes in the terminal's answer
    // still on its way; normal code has its own reader do that.
    bool takes_in_answers() const { return open_ == nullptr; }

private:
    explicit Writer(const sigset_t* open) : open_(open) {}
    const sigset_t* open_;  // null: in a handler
};

// The modes are the ones qel set: nobody else has changed them since.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads and drops what the terminal sends until the awaited answer (the
// cursor report, the last one asked for, ends in R) has come or its time is
// up, so that it is not left for the shell; keys typed meanwhile go with it.
// Async-signal-safe.
void take_in_late_answer() {
    if (record.answer_awaited == 0) {
        return;
    }
    record.answer_awaited = 0;
    // (a read in key mode waits for a byte: never here)
    const int flags = ::fcntl(record.fd, F_GETFL);
    ::fcntl(record.fd, F_SETFL, flags | O_NONBLOCK);
    char bytes[64];
    for (;;) {
        const long left = record.answer_due_ms - now_ms();
        pollfd p{record.fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            break;
        }
        const ssize_t n = ::read(record.fd, bytes, sizeof bytes);
        if (n <= 0 || std::memchr(bytes, 'R', static_cast<std::size_t>(n)) != nullptr) {
            break;
        }
    }
    ::fcntl(record.fd, F_SETFL, flags);
}

bool foreground_is_ours() {
    const pid_t group = ::tcgetpgrp(record.fd);
    return group >= 0 && group == record.own_group;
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

// What a way out sends: the undo bytes, and in the foreground where the
// cursor is left (a job in the background leaves the shell's cursor where
// the shell has it). When a signal ends the program, the signal-end bytes
// go first, and only once the redo bytes have reached the terminal (they
// go back to the place the redo saved), so the undo has the last word.
enum class Way { back, ended_by_signal };

void send_undo(const Writer& writer, Way way) {
    const bool foreground = foreground_is_ours();
    if (way == Way::ended_by_signal && foreground && record.redo_sent >= record.redo_size) {
        writer.send(Sequence::signal_end);
    }
    writer.send(Sequence::undo);
    if (foreground) writer.send(Sequence::cursor_end);
}

// Undoes qel's changes, if they are in force. The modes go back only while
// they are still qel's own: the process is in the foreground and nobody has
// set others since (a pipeline partner, or the shell after a stop from
// outside, owns them then). Async-signal-safe.
void restore_changes(const Writer& writer, Way way = Way::back) {
    if (record.registered == 0 || record.in_force == 0) {
        return;
    }
    const int saved_errno = errno;
    const TerminalStopsHeld stops_held;
    const auto modes_ours = [] {
        termios now{};
        return record.modes_changed != 0 && foreground_is_ours() && ::tcgetattr(record.fd, &now) == 0 &&
               same_modes(now, record.active);
    };
    if (writer.takes_in_answers() && modes_ours()) {
        take_in_late_answer();
    }
    send_undo(writer, way);
    // (a handler that came while normal code waited may have put all back)
    if (record.in_force != 0) {
        // The undo bytes need not have left: the modes concern input only.
        if (modes_ours()) ::tcsetattr(record.fd, TCSANOW, &record.saved);
        record.modes_changed = 0;
        record.in_force = 0;
    }
    errno = saved_errno;
}

// Only a process in the terminal's foreground changes it: a background job
// leaves the modes and the screen to the shell. Async-signal-safe.
void make_changes(const Writer& writer) {
    if (record.registered == 0 || record.in_force != 0 || !foreground_is_ours()) {
        return;
    }
    const int saved_errno = errno;
    // The modes to put back are those the shell gives the job now, which
    // need not be those of an earlier time in the foreground.
    record.in_force = 1;  // first, so that a signal meanwhile finds something to undo
    count_resume();       // what the shell did meanwhile is not known
    record.redo_sent = 0;
    record.undo_sent = 0;
    record.cursor_end_sent = 0;
    record.signal_end_sent = 0;
    // Until the screen says otherwise, the cursor goes back to the place
    // this take saves: where the shell has left it, under its own lines.
    if (record.cursor_end_on_take_size > 0) {
        std::memcpy(record.cursor_end.data(), record.cursor_end_on_take.data(), record.cursor_end_on_take_size);
        record.cursor_end_size = record.cursor_end_on_take_size;
    }
    if (record.key_mode && ::tcgetattr(record.fd, &record.saved) == 0) {
        record.active = record.saved;
        // A read waits for one byte, as in the shell's own modes: qel reads
        // only what a poll has found, and a terminal left so by a qel that
        // could not put it back (SIGKILL, SIGSTOP from outside) still gives
        // a shell reads that block, not ends of its input.
        record.active.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        record.active.c_cc[VMIN] = 1;
        record.active.c_cc[VTIME] = 0;
        record.modes_changed = 1;
        ::tcsetattr(record.fd, TCSANOW, &record.active);  // input modes only: nothing to drain
        ::tcgetattr(record.fd, &record.active);           // as the terminal keeps them, to know them again
    }
    writer.send(Sequence::redo);
    errno = saved_errno;
}

// Looks again at who owns the terminal while qel's changes are in force,
// at a continue. Out of the foreground (stopped and continued from outside,
// where the shell took the terminal back without qel knowing), the modes
// are the shell's: only the screen changes are undone. In the foreground
// with modes that are no longer qel's (the shell's, set at the stop), they
// are undone the same way, and the terminal is taken again from them. A
// shell that continues a job in the foreground hands it the foreground, and
// sets the modes it keeps for it, before it sends the continue (bash, zsh
// and dash alike), so what is found here is what the shell meant.
// Async-signal-safe.
void look_again(const Writer& writer) {
    if (record.registered == 0 || record.in_force == 0) {
        return;
    }
    const int saved_errno = errno;
    const bool foreground = foreground_is_ours();
    termios now{};
    const bool modes_ours =
        record.modes_changed == 0 || (::tcgetattr(record.fd, &now) == 0 && same_modes(now, record.active));
    if (!foreground || !modes_ours) {
        record.modes_changed = 0;  // so that the undo leaves the modes alone
        restore_changes(writer);
    }
    errno = saved_errno;
}

// No sequence is left to send.
void forget_sequences() {
    record.redo_size = record.undo_size = record.cursor_end_size = record.signal_end_size = 0;
    record.cursor_end_on_take_size = 0;
    record.redo_sent = record.undo_sent = record.cursor_end_sent = record.signal_end_sent = 0;
}

// Bytes that do not fit are not kept in part, which could leave a sequence
// unfinished on the terminal (one that swallows what comes next): none of
// them is. The sequences' bound makes room for every change qel makes.
void copy_bytes(std::string_view from, SequenceBytes& to, std::size_t& size) {
    size = from.size() <= to.size() ? from.size() : 0;
    if (size > 0) {
        std::memcpy(to.data(), from.data(), size);
    }
}

// Puts the serial port's modes back, when qel's are in force. The frames
// still on their way are dropped: at the port's own speed they would reach
// the display as noise. Async-signal-safe.
void restore_line_now() {
    if (record.line_in_force == 0) {
        return;
    }
    const int saved_errno = errno;
    ::tcflush(record.line_fd, TCOFLUSH);
    ::tcsetattr(record.line_fd, TCSANOW, &record.line_saved);
    record.line_in_force = 0;
    errno = saved_errno;
}

}  // namespace

TerminalSession::TerminalSession(int fd) : fd_(fd) {
    guard_terminal_changes();
    if (record.registered != 0) {
        // The handlers would put back only one of the two terminals.
        std::fputs("qel: internal error: a second terminal session while one lives\n", stderr);
        std::abort();
    }
    termios modes{};
    has_modes_ = ::tcgetattr(fd_, &modes) == 0;
    held([&](const sigset_t&) {
        record.fd = fd_;
        record.own_group = ::getpgrp();
        record.key_mode = false;
        forget_sequences();
        record.in_force = 0;
        record.modes_changed = 0;
        record.answer_awaited = 0;
        record.registered = 1;
    });
}

TerminalSession::~TerminalSession() {
    release();
    held([](const sigset_t&) { record.registered = 0; });
}

void TerminalSession::set_changes(bool key_mode, std::string_view redo, std::string_view undo) {
    held([&](const sigset_t&) {
        record.key_mode = key_mode && has_modes_;
        copy_bytes(redo, record.redo, record.redo_size);
        copy_bytes(undo, record.undo, record.undo_size);
        record.redo_sent = std::min(record.redo_sent, record.redo_size);
        record.undo_sent = std::min(record.undo_sent, record.undo_size);
    });
}

void TerminalSession::set_cursor_end(std::string_view bytes) {
    if (screen_released_) return;
    held([&](const sigset_t&) {
        copy_bytes(bytes, record.cursor_end, record.cursor_end_size);
        record.cursor_end_sent = std::min(record.cursor_end_sent, record.cursor_end_size);
    });
}

void TerminalSession::set_cursor_end_on_take(std::string_view bytes) {
    held([&](const sigset_t&) { copy_bytes(bytes, record.cursor_end_on_take, record.cursor_end_on_take_size); });
}

void TerminalSession::set_signal_end(std::string_view bytes) {
    held([&](const sigset_t&) {
        copy_bytes(bytes, record.signal_end, record.signal_end_size);
        record.signal_end_sent = std::min(record.signal_end_sent, record.signal_end_size);
    });
}

bool TerminalSession::take() {
    held([](const sigset_t& open) { make_changes(Writer::for_normal_code(open)); });
    return record.in_force != 0;
}

Foreground TerminalSession::recheck() {
    // While the changes are in force there is nothing to take, and nothing
    // to ask: the continue that may have moved the job has looked already.
    if (record.in_force != 0) {
        return Foreground::ours;
    }
    const pid_t group = ::tcgetpgrp(fd_);
    if (group < 0) return Foreground::none;
    if (group != record.own_group) return Foreground::another_group;
    return take() ? Foreground::ours : Foreground::another_group;
}

void TerminalSession::release_screen() {
    screen_released_ = true;
    held([](const sigset_t& open) {
        if (record.in_force != 0 && foreground_is_ours()) {
            send_undo(Writer::for_normal_code(open), Way::back);
        } else if (record.in_force != 0) {
            // Stopped from outside (SIGSTOP, which no handler sees) and
            // continued in the background: the hidden cursor and the cut
            // lines are still qel's to undo; the modes are the shell's now,
            // and stay.
            restore_changes(Writer::for_normal_code(open));
        }
        forget_sequences();
    });
}

void TerminalSession::release() {
    held([](const sigset_t& open) { restore_changes(Writer::for_normal_code(open)); });
}

bool TerminalSession::taken() const { return record.in_force != 0 && foreground_is_ours(); }

bool TerminalSession::in_key_mode() const { return record.key_mode && taken(); }

void release_terminal_from_handler() { restore_changes(Writer::for_handler()); }

void end_terminal_from_handler() { restore_changes(Writer::for_handler(), Way::ended_by_signal); }

void release_terminal_at_exit() {
    held([](const sigset_t&) {
        restore_changes(Writer::for_handler());
        restore_line_now();
    });
}

void restore_line_from_handler() { restore_line_now(); }

bool set_line_modes(int fd, const termios& saved, const termios& wanted) {
    guard_terminal_changes();
    bool set = false;
    held([&](const sigset_t&) {
        // Kept first, so that a signal right after the change finds them.
        record.line_fd = fd;
        record.line_saved = saved;
        record.line_in_force = 1;
        // Nothing of qel's is on its way yet: nothing to drain.
        set = ::tcsetattr(fd, TCSANOW, &wanted) == 0;
        if (!set) record.line_in_force = 0;
    });
    return set;
}

void restore_line_modes(bool drain) {
    if (record.line_in_force == 0) {
        return;
    }
    // The last frames go out at the run's speed first; the signals stay
    // open while they do, so a device that takes no more cannot hold the
    // program past a signal.
    while (drain && ::tcdrain(record.line_fd) != 0 && errno == EINTR) {
    }
    held([](const sigset_t&) {
        if (record.line_in_force != 0) {
            ::tcsetattr(record.line_fd, TCSANOW, &record.line_saved);
            record.line_in_force = 0;
        }
    });
}

void take_terminal_from_handler() {
    count_resume();
    look_again(Writer::for_handler());
    make_changes(Writer::for_handler());
}

void expect_terminal_answer(std::chrono::milliseconds within) {
    held([&](const sigset_t&) {
        record.answer_due_ms = now_ms() + static_cast<long>(within.count());
        record.answer_awaited = 1;
    });
}

void terminal_answer_arrived() { record.answer_awaited = 0; }

}  // namespace qel::terminal
