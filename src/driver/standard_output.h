#pragma once

#include <unistd.h>

#include <cstddef>
#include <string_view>

#include "marquee/byte_output.h"

namespace qel::driver {

// Standard output through a buffer sized to what it goes into: writes of
// 256 KiB into a file, of 8 KiB into a pipe or a socket (64 KiB for frames
// of fewer than 10 bytes), whose pipe is enlarged where the system allows,
// so that a reader such as cat gets the bytes as fast as the pipe carries
// them. When the reader has gone (a closed
// pipe, a hung-up terminal) the program ends as a closed pipe ends Unix
// programs, or, when its caller ignores SIGPIPE, as a closed pipe then ends
// them: with a write error. Any other failed write says "qel: write error:
// ..." on standard error, drops the rest and is reported by failed(): the
// run then ends with status 8, since output that is lost must not pass for
// success. A descriptor that is non-blocking is waited on until it takes more.
// A write that takes nothing and names no error is a failed write too: the
// device will not take the bytes, and asking again would ask for ever.
class StandardOutput final : public marquee::ByteOutput {
public:
    // How the bytes reach the descriptor: write(2), or anything that keeps
    // its contract (the count taken, or -1 and errno).
    using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t count);

    // `frame_size`: the bytes of one step's frame (the window, its tail and
    // the pacing returns before it), or 0 when it is not known.
    explicit StandardOutput(int fd = 1, std::size_t frame_size = 0, WriteCall write_call = ::write);
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    bool failed() const override { return failed_; }

private:
    void send(std::string_view bytes) override;

    int fd_ = 1;
    WriteCall write_call_;
    bool failed_ = false;  // a write failed: the rest is discarded
};

}  // namespace qel::driver
