#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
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

}  // namespace

void exec_qel(std::vector<std::string> arguments) {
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
    const pid_t pid = ::fork();
    if (pid == 0) {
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
        program.signal(SIGKILL);
        run.status = program.wait_exit(std::chrono::seconds(5)).value_or(-1);
    }
    run.out = program.out();
    run.err = program.err();
    return run;
}

}  // namespace qel::testing
