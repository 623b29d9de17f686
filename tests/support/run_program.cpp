#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/pty_terminal.h"

namespace qel::testing {

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The programs the tests start run on libvterm or tmux, both of which show
// what an xterm of 256 colours is sent, whatever terminal runs the tests
// (or none, as in CI), in a UTF-8 locale, whatever the locale of the machine
// (none at all on a fresh one). A test that wants another terminal or locale
// sets TERM or LC_ALL for its child.
const bool term_is_set = ::setenv("TERM", "xterm-256color", 1) == 0;
const bool locale_is_set = ::setenv("LC_ALL", "C.UTF-8", 1) == 0;

}  // namespace

void exec_qel(std::vector<std::string> arguments) {
    // The path goes in before any pointer is taken: an insert afterwards could move the strings
    // and leave argv pointing at freed storage.
    arguments.insert(arguments.begin(), qel_binary());
    std::vector<char*> argv;
    for (std::string& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

pid_t start_qel(const std::vector<std::string>& arguments, const std::function<void()>& in_child) {
    const pid_t test = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // No run outlives its test: when the test's process dies (a crash,
        // ctest's timeout), the kernel kills its qel too, instead of leaving
        // an endless run spinning on the machine.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != test) ::_exit(127);
        in_child();
        exec_qel(arguments);
    }
    return pid;
}

DetachedRun::DetachedRun(const std::vector<std::string>& arguments, const std::string& stdin_path)
    : out_path_(temp_file("")), err_path_(temp_file("")) {
    pid_ = start_qel(arguments, [&] {
        ::setsid();  // no controlling terminal
        ::dup2(::open(stdin_path.c_str(), O_RDONLY), 0);
        ::dup2(::open(out_path_.c_str(), O_WRONLY | O_TRUNC), 1);
        ::dup2(::open(err_path_.c_str(), O_WRONLY | O_TRUNC), 2);
    });
}

DetachedRun::~DetachedRun() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> DetachedRun::wait_exit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            // A reaped pid may be given to another process, so it is forgotten here: signal() and
            // the destructor then do nothing, and another wait_exit returns nothing at once.
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (pid_ <= 0 || std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void DetachedRun::signal(int signal_number) const {
    if (pid_ > 0) {
        ::kill(pid_, signal_number);
    }
}

std::string DetachedRun::out() const { return slurp(out_path_); }

std::string DetachedRun::err() const { return slurp(err_path_); }

ProgramRun run_qel(const std::vector<std::string>& arguments, const RunOptions& options) {
    DetachedRun program(arguments, options.stdin_path);
    ProgramRun run;
    if (const auto status = program.wait_exit(std::chrono::seconds(options.timeout_seconds))) {
        run.status = *status;
    } else {
        // The second wait reaps the killed program, normally with 137; -1 is left for a run that
        // yields no status even then.
        program.signal(SIGKILL);
        run.status = program.wait_exit(std::chrono::seconds(5)).value_or(-1);
    }
    run.out = program.out();
    run.err = program.err();
    return run;
}

ProgramRun run_qel_through_pipe(const std::vector<std::string>& arguments, const std::vector<std::string_view>& writes,
                                int timeout_seconds) {
    int fds[2];
    // Close-on-exec drops the child's copy of the write end, without which it would never see the
    // end of its own input. The copy that dup2 makes on descriptor 0 does not inherit the flag and
    // survives.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    const std::string out_path = temp_file("");
    const std::string err_path = temp_file("");
    const pid_t pid = start_qel(arguments, [&] {
        ::setsid();
        ::dup2(fds[0], 0);
        ::dup2(::open(out_path.c_str(), O_WRONLY | O_TRUNC), 1);
        ::dup2(::open(err_path.c_str(), O_WRONLY | O_TRUNC), 2);
    });
    ::close(fds[0]);
    const auto gone = [pid] {
        // WNOWAIT leaves the ended child waitable, so the waitpid below still gets its status.
        // With WNOHANG a running child gives success and si_pid 0, hence the zeroed info.
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
    };
    // A program that has stopped reading makes a write fail instead of killing the test.
    const auto old_pipe_action = ::signal(SIGPIPE, SIG_IGN);
    bool open = true;
    for (std::size_t i = 0; i < writes.size() && open; ++i) {
        int pending = 1;
        // Bytes still in the pipe mean the previous write is not fully read. The check for an
        // ended program keeps this from spinning forever over bytes nobody will take.
        while (i > 0 && ::ioctl(fds[1], FIONREAD, &pending) == 0 && pending > 0 && !gone()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        for (std::string_view rest = writes[i]; !rest.empty();) {
            const ssize_t n = ::write(fds[1], rest.data(), rest.size());
            if (n <= 0) {
                open = false;
                break;
            }
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    ::close(fds[1]);
    ::signal(SIGPIPE, old_pipe_action);
    ProgramRun run;
    // The time limit starts here, after the input has been written and closed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = slurp(out_path);
    run.err = slurp(err_path);
    return run;
}

std::string expected_usage() {
    std::ifstream in(std::string(QEL_SOURCE_DIR) + "/tests/e2e/expected/usage.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace qel::testing
