#include "driver/standard_output.h"

#include <cerrno>
#include <unistd.h>

#include "console/signals.h"

namespace qel::driver {

namespace {

constexpr std::size_t buffer_size = 1 << 16;

}  // namespace

StandardOutput::StandardOutput(int fd) : fd_(fd) { buffer_.reserve(buffer_size); }

StandardOutput::~StandardOutput() { flush(); }

void StandardOutput::write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > buffer_size) {
        flush();
    }
    buffer_ += bytes;
}

void StandardOutput::flush() {
    std::string_view rest = buffer_;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EPIPE) {
                console::die_of_closed_pipe();
            }
            break;  // any other failure loses this output and the run goes on
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    buffer_.clear();
}

}  // namespace qel::driver
