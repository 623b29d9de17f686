#pragma once

// A private X server (Xvfb) for one test: started with a display number of
// its own, taken as started only once it accepts connections, stopped with
// the object.

#include <sys/types.h>

#include <string>

namespace qel::testing {

bool xvfb_installed();

class XServer {
public:
    // `screen` as Xvfb takes it: WIDTHxHEIGHTxDEPTH. display() is empty when
    // no server could be started.
    explicit XServer(const std::string& screen = "1024x768x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }
    // Sends `signal_number` to the server (SIGKILL ends it, SIGSTOP freezes it).
    void signal(int signal_number) const;

private:
    bool start(const std::string& screen);
    void stop();

    pid_t pid_ = -1;
    std::string display_;
};

// The output of a shell command.
std::string command_output(const std::string& command);

// The id of qel's window on `display` once it is mapped; empty when none
// appears within half a minute. SDL may replace its first window by another
// one (to get a GL visual), so only a viewable one counts.
std::string find_window(const std::string& display);
// Asks the window to close, as a window manager's close button does.
void close_window(const std::string& display, const std::string& window);
// The colour of the window's pixel (x, y) as six hex digits, RRGGBB.
std::string window_pixel(const std::string& display, const std::string& window, int x, int y);

}  // namespace qel::testing
