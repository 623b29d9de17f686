/*
 * Reaches the controlling terminal through one descriptor, and asks the kernel about size, speed
 * and foreground group. A Terminal owns the descriptor it is given and shares it with its session,
 * which has to release before the close. Input is polled for first, then read without blocking.
 * The free functions borrow a descriptor and answer a failed query with 0 or false.
 */
#include "terminal/terminal.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "common/line_speeds.h"
#include "common/write_all.h"
#include "terminal/line_speed_codes.h"

namespace qel::terminal {

std::unique_ptr<Terminal> Terminal::open_controlling() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<Terminal>(fd);
}

Terminal::Terminal(int fd) : fd_(fd), session_(fd) {}

Terminal::~Terminal() {
    session_.release();  // while the descriptor is open
    ::close(fd_);
}

bool is_controlling_terminal(int fd) {
    if (::isatty(fd) != 1) {
        return false;
    }
    const pid_t session = ::tcgetsid(fd);
    return session >= 0 && session == ::getsid(0);
}

int Terminal::write(std::string_view bytes) const { return write_all(fd_, bytes); }

bool Terminal::wait_readable(int timeout_ms) const {
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeout_ms);
        // SA_RESTART does not cover poll, so a handled signal such as a resize lands here; the
        // wait begins again with the full timeout.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n > 0 && (p.revents & POLLIN) != 0;
    }
}

std::size_t Terminal::read_available(char* buffer, std::size_t capacity) const {
    if (!wait_readable(0)) {
        return 0;
    }
    // In key mode a read waits for a byte: one that another reader of the
    // terminal took after the poll must not leave qel waiting.
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    const ssize_t n = ::read(fd_, buffer, capacity);
    ::fcntl(fd_, F_SETFL, flags);
    // End of input and a failed read, EAGAIN included, also come back as 0.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool Terminal::in_background() const {
    // qel never changes its own process group: asked once.
    static const pid_t own_group = ::getpgrp();
    const pid_t group = ::tcgetpgrp(fd_);
    return group >= 0 && group != own_group;
}

Terminal::Size Terminal::size() const {
    winsize ws{};
    Size s;
    // Both values must be positive: a reported 132 by 0 leaves the default 80 by 25.
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        s.columns = ws.ws_col;
        s.rows = ws.ws_row;
    }
    return s;
}

int terminal_columns(int fd) {
    winsize ws{};
    return ::ioctl(fd, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

bool is_character_device(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

unsigned terminal_baud(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        return 0;
    }
    const speed_t code = ::cfgetospeed(&t);
    // The index links the two tables: B9600 matches at i = 12, so line_speeds[12] is returned. B0
    // is not listed and gives 0.
    for (std::size_t i = 0; i < line_speed_codes.size(); ++i) {
        if (line_speed_codes[i] == code) {
            return line_speeds[i];
        }
    }
    return 0;
}

}  // namespace qel::terminal
