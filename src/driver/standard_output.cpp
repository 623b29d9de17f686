#include "driver/standard_output.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "console/signals.h"

namespace qel::driver {

StandardOutput::StandardOutput(int fd) : fd_(fd) {}

StandardOutput::~StandardOutput() { flush(); }

void StandardOutput::write(std::string_view bytes) {
    if (used_ + bytes.size() > buffer_.size()) {
        flush();
    }
    if (bytes.size() > buffer_.size()) {
        send(bytes);
        return;
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void StandardOutput::send(std::string_view rest) const {
    while (!rest.empty()) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // EIO: the terminal standard output was on has hung up (a hang-up
            // that was ignored, as under nohup). Either way nothing can be
            // shown any more, so the run ends as it does for a closed pipe.
            if (errno == EPIPE || errno == EIO) {
                console::die_of_closed_pipe();
            }
            return;  // any other failure loses this output and the run goes on
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

void StandardOutput::flush() {
    send(std::string_view(buffer_.data(), used_));
    used_ = 0;
}

}  // namespace qel::driver
