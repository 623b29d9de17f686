#include "support/x_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "support/polling.h"

namespace qel::testing {

bool xvfb_installed() { return ::access("/usr/bin/Xvfb", X_OK) == 0; }

XServer::XServer(const std::string& screen) {
    // A server that reported its display but takes no connection (a start
    // that raced another test's) is started again.
    for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) {
        if (!start(screen)) {
            stop();
        }
    }
}

XServer::~XServer() { stop(); }

bool XServer::start(const std::string& screen) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string fd = std::to_string(ready[1]);
        // -noreset: the server would start itself afresh each time its last
        // client leaves (the check below, each run of qel), refusing whoever
        // connects in that moment.
        ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(ready[0]);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!number.empty() && std::chrono::steady_clock::now() < give_up) {
        // Two servers started at once can pick the same number; the one that
        // loses ends, and the connection made was to the other one.
        if (::waitpid(pid_, nullptr, WNOHANG) != 0) {
            pid_ = -1;
            return false;
        }
        if (Display* d = XOpenDisplay((":" + number).c_str())) {
            XCloseDisplay(d);
            if (::waitpid(pid_, nullptr, WNOHANG) != 0) {
                pid_ = -1;
                return false;
            }
            display_ = ":" + number;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void XServer::signal(int signal_number) const {
    if (pid_ > 0) {
        ::kill(pid_, signal_number);
    }
}

void XServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGCONT);  // a frozen server must still take its end
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
            out.append(buffer, n);
        }
        ::pclose(p);
    }
    return out;
}

std::string find_window(const std::string& display) {
    const std::string on = "DISPLAY=" + display + " ";
    std::string found;
    // A loaded machine (two cores, the sanitizers) may take many seconds to
    // bring SDL up and map the window.
    poll_until(
        [&] {
            std::istringstream ids(command_output(on + "xdotool search --classname '^qel$' 2>/dev/null"));
            for (std::string id; ids >> id;) {
                if (command_output(on + "xwininfo -id " + id + " 2>/dev/null").find("IsViewable") != std::string::npos) {
                    found = id;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(30));
    return found;
}

void close_window(const std::string& display, const std::string& window) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return;
    }
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window already gone is no crash
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, event.xclient.window, False, NoEventMask, &event);
    XFlush(d);
    XCloseDisplay(d);
}

std::string window_pixel(const std::string& display, const std::string& window, int x, int y) {
    const std::string hex = command_output("DISPLAY=" + display + " xwd -id " + window +
                                           " -silent | /usr/bin/convert xwd:- -format '%[hex:p{" + std::to_string(x) +
                                           "," + std::to_string(y) + "}]' info: 2>/dev/null");
    return hex.substr(0, 6);
}

}  // namespace qel::testing
