#include "driver/text_file.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/write_all.h"

namespace qel::driver {

namespace {

constexpr char carriage_return = '\r';
constexpr char end_of_text = 0x1A;  // Ctrl-Z

}  // namespace

TextFile::TextFile(int fd, std::string name, InputWait* wait) : fd_(fd), name_(std::move(name)), wait_(wait) {}

TextFile::~TextFile() {
    if (!name_.empty() && fd_ >= 0) {
        ::close(fd_);
    }
}

int open_text_input(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Opened; from now on its reads behave as reads do, and the waiting is ours.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int open_text_in_memory(std::string_view text) {
    const int fd = ::memfd_create("qel-text", MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    int error = write_all(fd, text);
    if (error == 0 && ::lseek(fd, 0, SEEK_SET) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool TextFile::wait_until_readable() const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) != 0) {
        return true;  // something to read, the end, or an error: the read tells which
    }
    if (wait_ != nullptr) {
        return wait_->until_readable(fd_);
    }
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    return true;
}

bool TextFile::at_hand() const {
    if (ended_ || next_ != end_) {
        return true;
    }
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool TextFile::refill() {
    for (;;) {
        if (!wait_until_readable()) {
            return false;  // a key ended the wait: this pass's text ends here
        }
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;  // a non-blocking input that has nothing yet is waited for, not ended
        }
        if (n < 0 && errno == EISDIR) {
            return false;  // standard input a directory: it has no text, as a closed one has none
        }
        if (n < 0) {
            read_error_ = errno;  // the text ends here, and the run sees why
            return false;
        }
        if (n == 0) {
            return false;  // the end
        }
        next_ = 0;
        end_ = static_cast<std::size_t>(n);
        return true;
    }
}

bool TextFile::read_byte(char& byte) {
    while (!ended_) {
        if (next_ == end_) {
            plain_end_ = 0;
            if (!refill()) {
                ended_ = true;
                break;
            }
        }
        const char c = buffer_[next_++];
        if (c == carriage_return) {
            continue;
        }
        if (c == end_of_text) {
            ended_ = true;
            break;
        }
        byte = c;
        return true;
    }
    return false;
}

std::size_t TextFile::find_plain_end() const {
    const char* const from = buffer_.data() + next_;
    const std::size_t left = end_ - next_;
    const void* const cr = std::memchr(from, carriage_return, left);
    const std::size_t before_cr = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - from) : left;
    const void* const ctrl_z = std::memchr(from, end_of_text, before_cr);
    const std::size_t plain =
        ctrl_z != nullptr ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - from) : before_cr;
    return next_ + plain;
}

std::string_view TextFile::take_ready(std::size_t most) {
    // Carriage returns are dropped here as read_byte drops them, so that the
    // text behind one is at hand too, not left for a read that would wait.
    while (!ended_ && next_ != end_ && buffer_[next_] == carriage_return) {
        ++next_;
    }
    if (ended_ || next_ == end_) {
        return {};
    }
    if (plain_end_ <= next_) {
        plain_end_ = find_plain_end();
    }
    const std::size_t n = std::min(most, plain_end_ - next_);
    const std::string_view ready(buffer_.data() + next_, n);
    next_ += n;
    return ready;
}

void TextFile::rewind() {
    next_ = end_ = plain_end_ = 0;
    ended_ = false;
    read_error_ = 0;
    if (::lseek(fd_, 0, SEEK_SET) == 0 || name_.empty()) {
        return;
    }
    // Not seekable: open it again, which starts a named pipe or a device anew.
    const int fd = open_text_input(name_);
    if (fd >= 0) {
        ::close(fd_);
        fd_ = fd;
    } else {
        ended_ = true;
    }
}

}  // namespace qel::driver
