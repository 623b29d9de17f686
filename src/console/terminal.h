#pragma once

#include <memory>
#include <string_view>
#include <termios.h>

namespace qel::console {

// The controlling terminal, opened as /dev/tty: the keyboard and the screen
// even when the text comes from a pipe and the frames go to a file. This is
// the only code that changes terminal modes; the modes found at open are put
// back on destruction and, through the signal handlers, on every other way
// out.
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
    // True when `other_fd` is this same terminal (standard input typed here).
    bool is_same_device(int other_fd) const;

    // Keys one by one, unechoed, without waiting; Ctrl-C still signals.
    void enter_key_mode();
    // The modes found at open.
    void leave_key_mode();
    bool in_key_mode() const { return key_mode_; }

    // Bytes that undo qel's screen changes on an abnormal way out, and redo
    // them after a suspension.
    void set_undo_bytes(std::string_view undo, std::string_view redo);

    // 0, or the errno of the write that failed (EIO: the terminal has hung up).
    int write(std::string_view bytes) const;
    // Waits up to `timeout_ms` (0: not at all) for input to read.
    bool wait_readable(int timeout_ms) const;
    // Reads what is there, without waiting; 0 when nothing is.
    std::size_t read_available(char* buffer, std::size_t capacity) const;

    Size size() const;

private:
    void register_restore() const;

    int fd_ = -1;
    bool have_saved_ = false;
    termios saved_{};
    termios active_{};
    bool key_mode_ = false;
    std::string_view undo_;
    std::string_view redo_;
};

// True when `fd` is a character device: a terminal, /dev/null, a serial port.
bool is_character_device(int fd);
// The output speed of the terminal on `fd` in baud; 0 when it reports none.
unsigned terminal_baud(int fd);

}  // namespace qel::console
