#include "driver/screen_wait.h"

#include <array>
#include <cerrno>
#include <poll.h>

#include "terminal/signals.h"

namespace qel::driver {

bool ScreenWait::until_readable(int fd) {
    const auto interval = screen_.service_interval();
    const int timeout_ms = interval ? static_cast<int>(interval->count()) : -1;
    for (;;) {
        screen_.show_now();
        const bool watch_keys = options_.keys_end_wait && options_.keyboard != nullptr && options_.keyboard->session().in_key_mode();
        const int keyboard_fd = watch_keys ? options_.keyboard->fd() : -1;
        std::array<pollfd, 3> fds{pollfd{fd, POLLIN, 0}, pollfd{terminal::break_wake_descriptor(), POLLIN, 0},
                                  pollfd{keyboard_fd, POLLIN, 0}};
        const int ready = ::poll(fds.data(), fds.size(), timeout_ms);  // poll skips negative descriptors
        if (ready < 0 && errno != EINTR) {
            return true;  // the read that follows reports what is wrong
        }
        if (ready > 0 && fds[1].revents != 0) {
            terminal::drain_break_wakes();
        }
        if (screen_.service() != screens::ScreenEvent::nothing) {
            return false;
        }
        // Data, the end of the input (a hang-up) or an error: the read tells which.
        if (ready > 0 && fds[0].revents != 0) {
            return true;
        }
        if (options_.keys_end_wait) {
            if (screen_.console().key_pending()) {
                return false;
            }
        }
    }
}

}  // namespace qel::driver
