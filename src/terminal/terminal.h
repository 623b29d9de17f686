#pragma once

#include <memory>
#include <string_view>

#include "terminal/terminal_session.h"

namespace qel::terminal {

// The controlling terminal, opened as /dev/tty: the keyboard and the screen
// even when the text comes from a pipe and the frames go to a file. Its
// session is the only code that changes terminal modes, and only while
// qel's process group owns the terminal's foreground.
class Terminal {
public:
    struct Size {
        int columns = 80;
        int rows = 25;
    };

    // Null when the process has no controlling terminal (cron, CI, setsid).
    static std::unique_ptr<Terminal> open_controlling();

    explicit Terminal(int fd);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int fd() const { return fd_; }

    // What qel changes on this terminal and puts back.
    TerminalSession& session() { return session_; }
    const TerminalSession& session() const { return session_; }

    // 0, or the errno of the write that failed (EIO: the terminal has hung up).
    int write(std::string_view bytes) const;
    // Waits up to `timeout_ms` (0: not at all) for input to read.
    bool wait_readable(int timeout_ms) const;
    // Reads what is there, without waiting; 0 when nothing is.
    std::size_t read_available(char* buffer, std::size_t capacity) const;

    Size size() const;
    // Another process group owns the terminal's foreground: qel is a
    // background job there. False for a terminal that is not the
    // controlling one, which has no foreground to own.
    bool in_background() const;

private:
    int fd_ = -1;
    TerminalSession session_;
};

// True when `fd` is the controlling terminal of this process's session: text
// read from it is typed at the keyboard qel's keys come from.
bool is_controlling_terminal(int fd);
// True when `fd` is a character device: a terminal, /dev/null, a serial port.
bool is_character_device(int fd);
// The width of the terminal on `fd` in columns; 0 when it reports none.
int terminal_columns(int fd);
// The output speed of the terminal on `fd` in baud; 0 when it reports none.
unsigned terminal_baud(int fd);

}  // namespace qel::terminal
