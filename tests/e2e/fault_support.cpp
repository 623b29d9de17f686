/*
 * Runs qel for end-to-end tests, either inside a pseudo-terminal or in a session with no terminal,
 * and watches it from outside. A BarePty opens its terminal on construction, start() puts qel on
 * it, and the drain and wait calls then collect output and exit status while the destructor kills
 * whatever is left. The measured runs instead poll a detached process until it ends and report its
 * status, memory, CPU time and stderr. The /proc readers work on a bare pid and return a fallback
 * value when the process is gone.
 */
#include "support/polling.h"

#include <gtest/gtest.h>
#include "e2e/fault_support.h"
#include "support/run_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utmp.h>


#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/pty_terminal.h"

namespace qel::testing {

namespace {

// An empty path leaves fd as it was. The mode 0644 matters only when flags has O_CREAT; without
// that flag the file must already exist.
void redirect(const std::string& path, int fd, int flags) {
    if (!path.empty()) {
        const int opened = ::open(path.c_str(), flags, 0644);
        ::dup2(opened, fd);
    }
}

}  // namespace

BarePty::BarePty() { open_fast_pty(25, 80, master_, slave_); }

BarePty::~BarePty() {
    // Both pids are killed before the wait, which would otherwise block on a running child. They
    // are -1 once an exit has been collected, so a pid the kernel has reused is not hit.
    for (const int pid : {program_, child_}) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
        }
    }
    if (child_ > 0 && !status_) {
        ::waitpid(child_, nullptr, 0);
    }
    close_master();
    ::close(slave_);
}

// The pipe carries back the pid of qel itself, which is the direct child or, with
// own_process_group, a grandchild. So child_ is what gets waited for, and program_ is the process
// running qel.
void BarePty::start(const std::vector<std::string>& arguments, const BareStart& options) {
    int pid_pipe[2] = {-1, -1};
    if (::pipe(pid_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    child_ = ::fork();
    if (child_ == 0) {
        ::close(master_);
        ::close(pid_pipe[0]);
        ::login_tty(slave_);
        // These must follow login_tty, which points descriptors 0, 1 and 2 at the terminal and
        // would undo them. An ignored SIGHUP and the file size limit set below both survive exec.
        redirect(options.stdin_path, 0, O_RDONLY);
        redirect(options.stdout_path, 1, O_WRONLY | O_CREAT | O_TRUNC);
        if (options.ignore_hangup) {
            ::signal(SIGHUP, SIG_IGN);
        }
        if (options.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!options.own_process_group) {
            // Here the child becomes qel, so it must report its pid before exec replaces this
            // code.
            const pid_t self = ::getpid();
            (void)!::write(pid_pipe[1], &self, sizeof self);
            ::close(pid_pipe[1]);
            exec_qel(arguments);
        }
        // The small parent: qel runs in its own process group, in the
        // foreground of this session, so a stop from the terminal stops it
        // (the group of a session leader alone is orphaned and is not stopped).
        const pid_t job = ::fork();
        if (job == 0) {
            // The job takes the foreground itself too, before qel starts, as
            // shells do: else qel could look before the parent has given it.
            ::setpgid(0, 0);
            ::signal(SIGTTOU, SIG_IGN);
            ::tcsetpgrp(0, ::getpid());
            ::signal(SIGTTOU, SIG_DFL);
            exec_qel(arguments);
        }
        ::setpgid(job, job);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(0, job);
        (void)!::write(pid_pipe[1], &job, sizeof job);
        ::close(pid_pipe[1]);
        // A job that is merely stopped does not end this wait, since WUNTRACED is not given. Exit
        // code 3 is passed on as 3, and death by SIGTERM (15) becomes exit code 143, so the caller
        // sees a normal exit in both cases.
        int status = 0;
        while (::waitpid(job, &status, 0) < 0) {
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::close(pid_pipe[1]);
    pid_t program = -1;
    // This blocks until the pid is written. The write end was closed above so that a child dying
    // early gives end of file, and program_ becomes -1, instead of a hang.
    if (::read(pid_pipe[0], &program, sizeof program) != sizeof program) {
        program = -1;
    }
    ::close(pid_pipe[0]);
    program_ = program;
}

bool BarePty::drain_once(int timeout_ms) {
    // With the master closed there is nothing to read, but the sleep keeps the polling loops from
    // spinning.
    if (master_ < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return false;
    }
    return !read_some(master_, output_, timeout_ms).empty();
}

void BarePty::drain_for(std::chrono::milliseconds duration) {
    keep_stepping_for([this](int ms) { return drain_once(ms); }, duration);
}

bool BarePty::drain_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return keep_stepping_until([this](int ms) { return drain_once(ms); }, done, timeout);
}

// Waits without reading the terminal, so a program that has filled the terminal's buffer stays
// blocked in its write. After a timeout the result is empty and the call can be repeated; once
// known, the raw wait status is kept and returned again.
std::optional<int> BarePty::wait_exit_unread(std::chrono::milliseconds timeout) {
    if (!status_ && child_ > 0) {
        status_ = step_until_exit(
            [](int ms) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                return false;
            },
            child_, timeout);
        if (status_) {
            child_ = program_ = -1;
        }
    }
    return status_;
}

std::optional<int> BarePty::wait_exit(std::chrono::milliseconds timeout) {
    if (!status_ && child_ > 0) {
        status_ = step_until_exit([this](int ms) { return drain_once(ms); }, child_, timeout);
        // The child has been reaped, so its pid may now belong to another process and must not be
        // signalled.
        if (status_) {
            child_ = program_ = -1;
        }
    }
    return status_;
}

void BarePty::send(std::string_view bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }

void BarePty::resize(unsigned short rows, unsigned short columns) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = columns;
    ::ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH to the foreground group
}

// Closing the master hangs up the terminal for the program. The -1 makes a second call, such as
// the destructor's, do nothing.
void BarePty::close_master() {
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

// Reads through slave_, which stays open in this process, so the modes can still be read after the
// program has exited.
termios BarePty::modes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
}

bool same_modes(const termios& a, const termios& b) {
    // Compared field by field because the struct may hold padding; line speeds are not compared.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

char process_state(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    // The process name stands in parentheses and may itself contain spaces or parentheses, so the
    // last one counts: in "42 (a) b) S 1" the state is the S two places after it.
    const auto close_paren = line.rfind(')');
    return close_paren == std::string::npos || close_paren + 2 >= line.size() ? 0 : line[close_paren + 2];
}

bool waits_to_write(int pid) {
    // The system call it waits in, by number, first on its line.
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    // The process must be asleep as well as in one of these calls. Only the call number is
    // compared, so a poll counts whatever it waits for.
    if (process_state(pid) != 'S' || !(syscall >> number)) return false;
    for (const long call : {SYS_write, SYS_poll, SYS_ppoll}) {
        if (number == std::to_string(call)) return true;
    }
    return false;
}

long context_switches(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long switches = 0;
    std::string line;
    while (std::getline(status, line)) {
        // Matches both the voluntary and the nonvoluntary line, so 12 and 3 give 15.
        if (line.find("ctxt_switches:") != std::string::npos) switches += std::stol(line.substr(line.find(':') + 1));
    }
    return switches;
}

int spawn_qel(const std::vector<std::string>& arguments, const std::function<void()>& prepare,
              const std::string& err_path) {
    return start_qel(arguments, [&] {
        ::setsid();  // no controlling terminal
        // There is no O_CREAT, so a non-empty err_path must name an existing file. prepare() runs
        // after this and can override it.
        redirect(err_path, 2, O_WRONLY | O_TRUNC);
        prepare();
    });
}

long long bytes_read(int pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);) {
        // rchar counts bytes returned by read calls, including those served from the page cache.
        // -1 means no count could be read.
        if (line.rfind("rchar:", 0) == 0) {
            return std::atoll(line.c_str() + std::strlen("rchar:"));
        }
    }
    return -1;
}

MeasuredRun run_measured_until(const std::vector<std::string>& arguments, const std::function<void()>& prepare,
                               const std::function<bool(int)>& time_to_stop, std::chrono::seconds deadline) {
    const std::string err_path = temp_file("");
    const pid_t pid = spawn_qel(arguments, prepare, err_path);
    const auto start = std::chrono::steady_clock::now();
    bool stopped = false;
    MeasuredRun run;
    rusage usage{};
    int status = 0;
    for (;;) {
        // Until this call reaps the child its pid stays reserved, so the kills below cannot reach
        // another process. After either signal the loop goes on, because only this call yields the
        // status and usage.
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
            break;
        }
        // SIGTERM is sent once at most, and time_to_stop is not asked again afterwards.
        if (!stopped && time_to_stop(pid)) {
            ::kill(pid, SIGTERM);
            stopped = true;
        }
        if (std::chrono::steady_clock::now() - start > deadline) {
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.status = status;
    run.peak_rss_kb = usage.ru_maxrss;
    // Sums user and system time; microseconds past a full second need no carry, so 1.7 s and 0.6 s
    // give 2.3 s.
    run.cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    std::ifstream in(err_path);
    // With a NUL as delimiter, one call reads the whole text, newlines included.
    std::getline(in, run.err, '\0');
    return run;
}

MeasuredRun run_measured(const std::vector<std::string>& arguments, const std::function<void()>& prepare,
                         std::optional<std::chrono::milliseconds> stop_after, std::chrono::seconds deadline) {
    const auto start = std::chrono::steady_clock::now();
    // Without stop_after the condition is never true, and only the deadline can end the run early.
    return run_measured_until(
        arguments, prepare,
        [&](int) { return stop_after && std::chrono::steady_clock::now() - start >= *stop_after; }, deadline);
}

CoreDumpsAllowed::CoreDumpsAllowed() {
    ::getrlimit(RLIMIT_CORE, &before_);
    rlimit allowed = before_;
    // Raising the soft limit up to the hard one needs no privilege, and child processes inherit
    // it.
    allowed.rlim_cur = allowed.rlim_max;
    ::setrlimit(RLIMIT_CORE, &allowed);
    char name[] = "/tmp/qel-cores-XXXXXX";
    if (::mkdtemp(name) != nullptr) {
        directory_ = name;
        previous_directory_ = std::filesystem::current_path();
        // A core file with a relative name lands in the working directory. This changes it for the
        // whole test process, so relative paths resolve differently while the object lives.
        std::filesystem::current_path(directory_);
    }
}

CoreDumpsAllowed::~CoreDumpsAllowed() {
    ::setrlimit(RLIMIT_CORE, &before_);
    if (!directory_.empty()) {
        // The error code overloads keep a failure here from throwing out of the destructor. The
        // directory is left before it is removed.
        std::error_code ignored;
        std::filesystem::current_path(previous_directory_, ignored);
        std::filesystem::remove_all(directory_, ignored);
    }
}

bool core_limit_allows(int pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (line.rfind("Max core file size", 0) == 0) {
            std::istringstream fields(line.substr(std::strlen("Max core file size")));
            std::string soft;
            // The soft limit is the first column; "unlimited" counts as allowed.
            fields >> soft;
            return soft != "0";
        }
    }
    return false;
}

void use_x_display(const std::string& display) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("SDL_VIDEODRIVER");
    ::unsetenv("WAYLAND_DISPLAY");
}


const std::string& endless_text() {
    // Created on the first call and shared by all later callers, who get the same path.
    static const std::string path = temp_file("a text that runs and runs ");
    return path;
}

std::string SignalMoment::trace() const {
    return std::string(strsignal(signal_number)) + " after " + std::to_string(after.count()) + " ms";
}

// Gives twelve moments, three for each signal, between 0 and latest inclusive. The same seed
// repeats the same list, so a failing run can be replayed; latest must not be negative.
std::vector<SignalMoment> signal_moments(unsigned seed, std::chrono::milliseconds latest) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment_ms(0, latest.count());
    std::vector<SignalMoment> moments;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (int round = 0; round < 3; ++round) {
            moments.push_back({sig, std::chrono::milliseconds(moment_ms(random))});
        }
    }
    return moments;
}

void expect_exit_with_modes_restored(const std::vector<std::string>& arguments, const BareStart& options, int status,
                                     std::string_view message) {
    BarePty term;
    // Taken before start(), while the terminal is still untouched by the program.
    const termios before = term.modes();
    term.start(arguments, options);
    const auto ended = term.wait_exit(std::chrono::seconds(5));
    // A failed ASSERT returns at once, which protects the dereferences below; the destructor of
    // term then kills the program.
    ASSERT_TRUE(ended) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*ended)) << "status " << *ended;
    EXPECT_EQ(WEXITSTATUS(*ended), status);
    EXPECT_TRUE(same_modes(before, term.modes()));
    EXPECT_NE(term.output().find(message), std::string::npos) << term.output();
}

}  // namespace qel::testing
