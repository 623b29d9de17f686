#include "driver/screen_wait.h"

#include <array>
#include <cerrno>
#include <poll.h>

#include "console/signals.h"

namespace qel::driver {

void ScreenWait::until_readable(int fd) {
    const auto interval = screen_.service_interval();
    const int timeout_ms = interval ? static_cast<int>(interval->count()) : -1;
    const int wake_fd = console::break_wake_descriptor();
    for (;;) {
        screen_.show_now();
        std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{wake_fd, POLLIN, 0}};
        const int ready = ::poll(fds.data(), wake_fd >= 0 ? 2 : 1, timeout_ms);
        if (ready < 0 && errno != EINTR) {
            return;  // the read that follows reports what is wrong
        }
        if (ready > 0 && fds[1].revents != 0) {
            console::drain_break_wakes();
        }
        screen_.service();
        // Data, the end of the input (a hang-up) or an error: the read tells which.
        if (ready > 0 && fds[0].revents != 0) {
            return;
        }
    }
}

}  // namespace qel::driver
