// The built program with --baud: a serial port on standard output (here a
// pty that is no one's terminal) is set to the line speed and raw mode for
// the run and put back at every end; any other output is refused before
// anything is written.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "e2e/fault_support.h"
#include "support/polling.h"
#include "support/pty_terminal.h"
#include "support/run_program.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

const std::string& pole_text() {
    static const std::string path = temp_file("A pole \x1b[2J display\x7f, on and on.\nSecond line.\n");
    return path;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A serial port as the tests see one: a pty nobody has as a terminal, in
// modes that would change the bytes on their way (lower case shown as upper,
// LF sent as CR LF) and at 9600 baud, with a descriptor of the test's own on
// the device to read its modes while qel has it.
class SerialPort {
public:
    SerialPort() {
        if (::openpty(&master_, &device_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        termios modes{};
        ::tcgetattr(device_, &modes);
        modes.c_oflag |= OPOST | ONLCR | OLCUC;
        ::cfsetospeed(&modes, B9600);
        ::cfsetispeed(&modes, B9600);
        ::tcsetattr(device_, TCSANOW, &modes);
        ::tcgetattr(device_, &before_);
    }
    ~SerialPort() {
        ::close(master_);
        ::close(device_);
    }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Starts qel writing to the port, in a session of its own (no terminal).
    pid_t start(const std::vector<std::string>& arguments, const std::string& err_path) const {
        return start_qel(arguments, [&] {
            ::setsid();
            ::dup2(device_, 1);
            ::dup2(::open(err_path.c_str(), O_WRONLY | O_TRUNC), 2);
            ::close(master_);
        });
    }
    // Collects what reached the display for up to `ms`; false when nothing came.
    bool read_for(int ms) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        received_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    termios modes() const {
        termios now{};
        ::tcgetattr(device_, &now);
        return now;
    }
    const termios& before() const { return before_; }
    const std::string& received() const { return received_; }
    std::string ptsname() const { return ::ptsname(master_); }

private:
    int master_ = -1;
    int device_ = -1;
    termios before_{};
    std::string received_;
};

void expect_set_for_the_run(const termios& t, speed_t speed) {
    EXPECT_EQ(::cfgetospeed(&t), speed);
    EXPECT_EQ(::cfgetispeed(&t), speed);
    EXPECT_EQ(t.c_oflag & OPOST, 0U) << "output processing left on";
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U) << "not raw";
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0U) << "not raw";
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
}

void expect_as_before(const SerialPort& port) {
    const termios now = port.modes();
    EXPECT_TRUE(same_modes(now, port.before())) << "the port's modes were not put back";
    EXPECT_EQ(::cfgetospeed(&now), B9600);
}

std::optional<int> wait_for(pid_t pid, SerialPort& port, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            while (port.read_for(50)) {
            }
            return status;
        }
        port.read_for(20);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
}

// The frames a file gets, as a terminal device that is not qel's own gets
// them: ESC and DEL as '?'.
std::string frames_as_a_device_gets_them(const std::vector<std::string>& arguments) {
    std::string frames = run_qel(arguments).out;
    for (char& byte : frames) {
        if (byte == '\x1b' || byte == '\x7f') byte = '?';
    }
    return frames;
}

TEST(OnASerialPort, TheSpeedAndRawModeHoldForTheRunAndTheModesComeBackAtItsEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    // Some 13,000 bytes at 115200 baud: a run of more than a second.
    const Case cases[] = {
        {"continuous, with pauses", {"-w20", "-d3", "-r8", pole_text()}},
        {"stick mode, with line feeds", {"-s", "-d40", "-w12", pole_text()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialPort port;
        const std::string err = temp_file("");
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--baud=115200");
        const pid_t pid = port.start(arguments, err);
        ASSERT_TRUE(port.read_for(5000)) << "nothing reached the display";
        expect_set_for_the_run(port.modes(), B115200);
        const std::optional<int> status = wait_for(pid, port, 20s);
        ASSERT_TRUE(status) << "the run did not end";
        ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_EQ(slurp(err), "");
        expect_as_before(port);
        EXPECT_EQ(port.received(), frames_as_a_device_gets_them(c.arguments));
    }
}

TEST(OnASerialPort, ASignalThatEndsTheRunPutsTheModesBackFirst) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        SerialPort port;
        const pid_t pid = port.start({"--baud=115200", "-r", "-w20", pole_text()}, temp_file(""));
        ASSERT_TRUE(port.read_for(5000)) << "nothing reached the display";
        expect_set_for_the_run(port.modes(), B115200);
        ::kill(pid, signal_number);
        const std::optional<int> status = wait_for(pid, port, 5s);
        ASSERT_TRUE(status) << "the signal did not end the run";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number) << "wait status " << *status;
        expect_as_before(port);
    }
}

// Ctrl-Z at qel's own terminal stops the run and gives that terminal back;
// the serial port is nobody's terminal and keeps the run's speed, which
// goes on after the continue.
TEST(OnASerialPort, AStopLeavesThePortAsSetForTheRunToGoOn) {
    SerialPort port;
    BarePty term;
    const termios terminal_before = term.modes();
    BareStart start;
    start.stdout_path = port.ptsname();
    start.own_process_group = true;
    term.start({"--baud=57600", "-r", "-w20", pole_text()}, start);
    ASSERT_TRUE(port.read_for(5000)) << "nothing reached the display";
    term.send("\x1a");
    ASSERT_TRUE(keep_stepping_until([&](int ms) { return port.read_for(ms); },
                                    [&] { return process_state(term.program()) == 'T'; }, 5s))
        << "not stopped";
    expect_set_for_the_run(port.modes(), B57600);
    EXPECT_TRUE(same_modes(terminal_before, term.modes())) << "qel's own terminal was not given back";
    ::kill(term.program(), SIGCONT);
    const std::size_t before_continue = port.received().size();
    ASSERT_TRUE(keep_stepping_until([&](int ms) { return port.read_for(ms); },
                                    [&] { return port.received().size() > before_continue + 500; }, 5s))
        << "the run did not go on";
    ::kill(term.program(), SIGTERM);
    const auto status = term.wait_exit(5s);
    ASSERT_TRUE(status);
    expect_as_before(port);
}

// What --baud says on an output that is no serial port, before anything is
// written there: status 2 and one message.
TEST(OnASerialPort, AnyOtherOutputIsRefusedBeforeAnythingIsWritten) {
    const std::string tail = "; the line speed is set only on a serial port, a terminal device other than qel's own "
                             "terminal\nTry 'qel --help' for the options.\n";
    struct Case {
        const char* name;
        std::string out_path;  // empty: a pipe
        std::string message;
    };
    const std::string file = temp_file("");
    const Case cases[] = {
        {"a file", file, "qel: --baud=9600: standard output is a file" + tail},
        {"a pipe", "", "qel: --baud=9600: standard output is a pipe" + tail},
        {"/dev/null", "/dev/null", "qel: --baud=9600: standard output is a device that is not a terminal" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pipe_ends[2] = {-1, -1};
        ASSERT_EQ(::pipe(pipe_ends), 0);
        const std::string err = temp_file("");
        const pid_t pid = start_qel({"--baud=9600", "-w20", pole_text()}, [&] {
            ::setsid();
            ::dup2(c.out_path.empty() ? pipe_ends[1] : ::open(c.out_path.c_str(), O_WRONLY | O_TRUNC), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_TRUNC), 2);
        });
        ::close(pipe_ends[1]);
        std::string piped;
        char buffer[256];
        for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) piped.append(buffer, n);
        ::close(pipe_ends[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(slurp(err), c.message);
        EXPECT_EQ(piped, "");
        EXPECT_EQ(slurp(file), "");
    }
}

TEST(OnASerialPort, QelsOwnTerminalIsRefusedAndKeepsItsModes) {
    BarePty term;
    const termios before = term.modes();
    term.start({"--baud=19200", "-w20", pole_text()});
    const auto status = term.wait_exit(5s);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    EXPECT_EQ(term.output(),
              "qel: --baud=19200: standard output is qel's own terminal; the line speed is set only on a serial "
              "port, a terminal device other than qel's own terminal\r\nTry 'qel --help' for the options.\r\n");
    EXPECT_TRUE(same_modes(before, term.modes()));
    const termios after = term.modes();
    EXPECT_EQ(::cfgetospeed(&before), ::cfgetospeed(&after));
}

TEST(OnASerialPort, ABadLineSpeedIsRefusedWithTheSpeedsThereAre) {
    SerialPort port;
    const std::string err = temp_file("");
    const pid_t pid = port.start({"--baud=9601", "-w20", pole_text()}, err);
    const std::optional<int> status = wait_for(pid, port, 5s);
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    EXPECT_NE(slurp(err).find("qel: --baud=9601: the line speed is one of 50, 75, 110,"), std::string::npos)
        << slurp(err);
    EXPECT_EQ(port.received(), "");
    expect_as_before(port);
}

}  // namespace
}  // namespace qel::testing
