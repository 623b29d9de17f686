#pragma once

// Harnesses for running the built program under faults: a bare
// pseudo-terminal that answers nothing (no emulator behind it), and a child
// whose resource use is measured when it ends.

#include <sys/resource.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qel::testing {

struct BareStart {
    std::string stdin_path;      // empty: the terminal
    std::string stdout_path;     // empty: the terminal
    bool own_process_group = false;  // run under a small parent that gives it the foreground, as a shell does
    bool ignore_hangup = false;      // as nohup starts it
    long file_size_limit = -1;       // bytes (ulimit -f); -1: none
};

// A pseudo-terminal whose master side only collects what the program writes.
class BarePty {
public:
    BarePty();
    ~BarePty();
    BarePty(const BarePty&) = delete;
    BarePty& operator=(const BarePty&) = delete;

    void start(const std::vector<std::string>& arguments, const BareStart& options = {});
    // Collects output for `duration`, or until `done` holds.
    void drain_for(std::chrono::milliseconds duration);
    bool drain_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // The raw wait status of the child started, collecting output meanwhile.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    // The same, reading nothing: a terminal that nobody reads.
    std::optional<int> wait_exit_unread(std::chrono::milliseconds timeout);

    void send(std::string_view bytes);
    void resize(unsigned short rows, unsigned short columns);
    void close_master();
    termios modes() const;
    const std::string& output() const { return output_; }
    int child() const { return child_; }
    // qel itself: the child, or its grandchild under the small parent.
    int program() const { return program_; }

private:
    bool drain_once(int timeout_ms);

    int master_ = -1;
    int slave_ = -1;
    int child_ = -1;
    int program_ = -1;
    std::optional<int> status_;
    std::string output_;
};

bool same_modes(const termios& a, const termios& b);

// Starts the program on a fresh terminal with `options` and expects it to
// end within seconds with exit status `status`, the terminal's modes as they
// were, and `message` among what it wrote there.
void expect_exit_with_modes_restored(const std::vector<std::string>& arguments, const BareStart& options, int status,
                                     std::string_view message);
// The state letter of a process in /proc (R, S, T...), or 0 when it is gone.
char process_state(int pid);
// The process waits in a write(), or in a poll (for a terminal to take
// bytes, or to answer), as on a terminal that takes no more bytes.
bool waits_to_write(int pid);
// How often the process has been switched out so far (it ran, then waited,
// stopped or was preempted); 0 when it is gone.
long context_switches(int pid);

struct MeasuredRun {
    int status = -1;           // the raw wait status
    long peak_rss_kb = 0;      // ru_maxrss of the child
    std::chrono::microseconds cpu{0};  // user and system time of the child
    std::string err;
};

// Starts the program without a terminal; `prepare` runs in the child just
// before it becomes qel. Standard error goes to `err_path` when given.
int spawn_qel(const std::vector<std::string>& arguments, const std::function<void()>& prepare,
              const std::string& err_path = {});

// Runs the program without a terminal; `prepare` runs in the child just
// before it becomes qel (to close or replace standard streams). After
// `stop_after` (when given) it is sent SIGTERM.
MeasuredRun run_measured(const std::vector<std::string>& arguments, const std::function<void()>& prepare,
                         std::optional<std::chrono::milliseconds> stop_after = std::nullopt,
                         std::chrono::seconds deadline = std::chrono::seconds(60));

// Runs the program as run_measured() does, and sends it SIGTERM once
// `time_to_stop` (asked again and again with its pid while it runs) says so.
MeasuredRun run_measured_until(const std::vector<std::string>& arguments, const std::function<void()>& prepare,
                               const std::function<bool(int)>& time_to_stop,
                               std::chrono::seconds deadline = std::chrono::seconds(60));
// The bytes the running process `pid` has read so far (rchar in /proc), or
// -1 when it cannot be told.
long long bytes_read(int pid);

// A short text that `-r` runs again and again until a key or a signal.
const std::string& endless_text();

// While one lives, programs started dump core into a directory of their own
// (removed afterwards) as far as the hard limit allows.
class CoreDumpsAllowed {
public:
    CoreDumpsAllowed();
    ~CoreDumpsAllowed();
    CoreDumpsAllowed(const CoreDumpsAllowed&) = delete;
    CoreDumpsAllowed& operator=(const CoreDumpsAllowed&) = delete;

private:
    rlimit before_{};
    std::string directory_;
    std::string previous_directory_;
};
// Whether the running process `pid` may dump core: its own soft limit, which
// a sanitizer run sets to 0 at start.
bool core_limit_allows(int pid);

// Points the programs started at `display` through X11.
void use_x_display(const std::string& display);


// One signal at one moment of a run.
struct SignalMoment {
    int signal_number = 0;
    std::chrono::milliseconds after{0};
    std::string trace() const;
};
// SIGINT, SIGTERM, SIGHUP and SIGQUIT, each at three moments drawn from a
// fixed seed (so a failure can be run again) within `latest`.
std::vector<SignalMoment> signal_moments(unsigned seed, std::chrono::milliseconds latest);

}  // namespace qel::testing
