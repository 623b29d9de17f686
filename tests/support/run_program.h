#pragma once

// Runs the built program without a controlling terminal (as cron or CI
// would), with standard input from a file and standard output and error
// captured.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::testing {

// The one way the tests start the built program: a child process that runs
// `in_child` (to set up its session and descriptors) and then becomes qel
// with `arguments`. Returns the child's pid.
pid_t start_qel(const std::vector<std::string>& arguments, const std::function<void()>& in_child);
// Becomes qel with `arguments`, in the calling (child) process.
[[noreturn]] void exec_qel(std::vector<std::string> arguments);

struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal when killed by one
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string stdin_path = "/dev/null";
    int timeout_seconds = 20;
};

// The program started in a session of its own, running while the test goes on.
class DetachedRun {
public:
    DetachedRun(const std::vector<std::string>& arguments, const std::string& stdin_path = "/dev/null");
    ~DetachedRun();  // a program still running is killed
    DetachedRun(const DetachedRun&) = delete;
    DetachedRun& operator=(const DetachedRun&) = delete;

    // The exit status (128 + signal when killed by one), or nothing when it
    // still runs after `limit`.
    std::optional<int> wait_exit(std::chrono::milliseconds limit);
    void signal(int signal_number) const;
    pid_t pid() const { return pid_; }
    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    std::string out_path_;
    std::string err_path_;
};

ProgramRun run_qel(const std::vector<std::string>& arguments, const RunOptions& options = {});

// The program reading standard input from a pipe that the test fills with
// `writes`, one write each; before each write after the first, the test waits
// until the program has read everything in the pipe, so every write starts a
// read of its own. Writes stop when the program has gone.
ProgramRun run_qel_through_pipe(const std::vector<std::string>& arguments, const std::vector<std::string_view>& writes,
                                int timeout_seconds = 20);

// The usage text, as the program writes it (tests/e2e/expected/usage.txt).
std::string expected_usage();

}  // namespace qel::testing
