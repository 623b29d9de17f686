#include "driver/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/write_all.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"

namespace qel::driver {

namespace {

// Into a file or /dev/null, large writes cost the kernel little per byte;
// at this size the buffer also stays in the processor's cache while the
// kernel copies it.
constexpr std::size_t file_write_size = std::size_t{1} << 18;
// Into a pipe or a socket, writes this small keep the reader busy while the
// next block is made: a write larger than the pipe holds puts the writer to
// sleep until the reader has taken the rest, again and again, and a large
// block is copied from further out in the cache.
constexpr std::size_t pipe_write_size = std::size_t{1} << 13;
// Frames this small cost more to make per byte than the reader takes to
// read them, so a reader such as cat keeps emptying the pipe and waits; each
// write into an empty pipe wakes it, and waking it costs more than the
// block's copy. Their writes are this large, to wake it less often.
constexpr std::size_t narrow_frame_size = 10;
constexpr std::size_t narrow_frames_pipe_write_size = std::size_t{1} << 16;
// The pipe is enlarged to this when it is smaller, so that the writer runs
// ahead of its reader: as far as the system allows (a user may go up to
// /proc/sys/fs/pipe-max-size, 1 MiB by default), and no more, which would
// win nothing.
constexpr int pipe_size_wanted = 1 << 20;

// Enlarges the pipe `fd` writes into towards pipe_size_wanted, never
// shrinking one that is already larger.
void enlarge_pipe(int fd) {
    const int now = ::fcntl(fd, F_GETPIPE_SZ);
    for (int size = pipe_size_wanted; now > 0 && size > now; size /= 2) {
        if (::fcntl(fd, F_SETPIPE_SZ, size) >= 0) {
            return;
        }
    }
}

// The write size for what `fd` is and frames of `frame_size` bytes; a pipe
// is enlarged on the way.
std::size_t write_size_for(int fd, std::size_t frame_size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return file_write_size;
    }
    if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) {
        return file_write_size;
    }
    if (S_ISFIFO(st.st_mode)) {
        enlarge_pipe(fd);
    }
    const bool narrow = frame_size > 0 && frame_size < narrow_frame_size;
    return narrow ? narrow_frames_pipe_write_size : pipe_write_size;
}

// Waits until `fd` takes more bytes. A descriptor that reports an error or a
// hang-up instead is left to the next write to name.
void wait_until_writable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

void report_write_error(int error) {
    write_all(2, std::string("qel: write error: ") + std::strerror(error) + "\n");
}

}  // namespace

StandardOutput::StandardOutput(int fd, std::size_t frame_size, WriteCall write_call)
    : ByteOutput(write_size_for(fd, frame_size)), fd_(fd), write_call_(write_call) {}

StandardOutput::~StandardOutput() { flush(); }

void StandardOutput::send(std::string_view rest) {
    while (!rest.empty() && !failed_) {
        const ssize_t n = write_call_(fd_, rest.data(), rest.size());
        if (n > 0) {
            rest.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            // Nothing taken and no error named: as write_all does, an I/O
            // error (not a hang-up: the device is still there).
            failed_ = true;
            report_write_error(EIO);
            return;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            wait_until_writable(fd_);
            continue;
        }
        // EIO: the terminal standard output was on has hung up (a hang-up
        // that was ignored, as under nohup). Either way nothing can be
        // shown any more, so the run ends as it does for a closed pipe.
        // EIO from a file, though, is a failed disk.
        // A caller that ignores SIGPIPE asks for the closed pipe as an error.
        const bool reader_gone = error == EPIPE && !terminal::pipe_signal_ignored();
        if (reader_gone || (error == EIO && terminal::is_character_device(fd_))) {
            terminal::die_of_closed_pipe();
        }
        failed_ = true;
        report_write_error(error);
    }
}

}  // namespace qel::driver
