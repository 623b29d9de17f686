#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace qel {

// Writes all of `bytes` to `fd`, going on after interruptions; returns 0, or
// the errno of the write that failed (the rest is then not written).
// Async-signal-safe: signal handlers use it too, and errno is kept.
inline int write_all(int fd, std::string_view bytes) {
    const int saved_errno = errno;
    int failure = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failure = n < 0 ? errno : EIO;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    errno = saved_errno;
    return failure;
}

}  // namespace qel
