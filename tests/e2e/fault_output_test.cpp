// The built program with output that cannot be written as it comes: a full
// disk, a file over its size limit, a non-blocking pipe with a slow reader
// or none. Lost output never ends as success, and waiting costs no CPU.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <thread>
#include <tuple>

#include "e2e/fault_support.h"
#include "support/frame_model.h"
#include "support/pty_terminal.h"
#include "support/run_program.h"
#include "support/shell_session.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

constexpr int status_write_error = 8;

// The file is truncated on each call, so cases that share a path start from an empty file. Once
// descriptor 1 refers to it, the extra descriptor is closed and the program inherits just the one.
void output_to(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
}

TEST(FaultInOutput, AFailedWriteEndsTheRunWithStatusEightAndTheReason) {
    const std::string short_text = temp_file("Short.");
    const std::string long_text = temp_file(std::string(100000, 'x'));  // frames far beyond one buffer
    const std::string out = temp_file("");
    // Output to a file of at most 4 KB (ulimit -f), with SIGXFSZ as `action` sets it.
    const auto over_size_limit = [&](sighandler_t action) {
        // The closure is called after over_size_limit has returned, so `action` is captured by
        // value; `out` lives as long as the test and can be a reference.
        return [&out, action] {
            ::signal(SIGXFSZ, action);
            // A write that would start at byte 4096 fails with EFBIG, but it also raises SIGXFSZ,
            // whose default action kills the process. The SIG_DFL case therefore passes only if
            // the program keeps that signal from ending it.
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            output_to(out.c_str());
        };
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void()> prepare;
        const char* reason;
    };
    // The short text fails when its little output is finally written, the long one while frames
    // are still being made. The repeating run has no end of its own, so only the failed write can
    // finish it.
    const Case cases[] = {
        {"a full disk, at the end", {"-w10", short_text}, [] { output_to("/dev/full"); }, "No space left on device"},
        {"a full disk, mid-run", {"-w10", long_text}, [] { output_to("/dev/full"); }, "No space left on device"},
        {"a full disk, repeating", {"-w10", "-r", short_text}, [] { output_to("/dev/full"); },
         "No space left on device"},
        {"a file over its size limit, SIGXFSZ ignored by the caller", {"-w10", long_text}, over_size_limit(SIG_IGN),
         "File too large"},
        {"a file over its size limit, SIGXFSZ at its default", {"-w10", long_text}, over_size_limit(SIG_DFL),
         "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeasuredRun run = run_measured(c.arguments, c.prepare, std::nullopt, 20s);
        ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), status_write_error);
        EXPECT_EQ(run.err, std::string("qel: write error: ") + c.reason + "\n");
    }
}

TEST(FaultInOutput, AFailedWriteRestoresTheTerminal) {
    BareStart full_disk;
    full_disk.stdout_path = "/dev/full";
    BareStart size_limit;
    size_limit.stdout_path = temp_file("");
    size_limit.file_size_limit = 4096;
    // Both tuples deduce the same type, since the string literals decay to const char*; a braced
    // list in a range-for needs that.
    for (const auto& [name, options, reason] : {std::tuple{"a full disk", full_disk, "No space left on device"},
                                                std::tuple{"a file over its size limit", size_limit, "File too large"}}) {
        SCOPED_TRACE(name);
        expect_exit_with_modes_restored({"-r", "-w20", endless_text()}, options, status_write_error,
                                        std::string("qel: write error: ") + reason);
    }
}

// Standard output a pipe that its reader made non-blocking.
struct NonBlockingPipe {
    // A constructor cannot use ASSERT_EQ, which returns from the function, so a failed pipe is
    // only recorded here. O_NONBLOCK belongs to the open pipe end rather than to the descriptor,
    // so it survives the dup2 onto standard output.
    NonBlockingPipe() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        read_end = fds[0];
        write_end = fds[1];
        ::fcntl(write_end, F_SETFL, ::fcntl(write_end, F_GETFL) | O_NONBLOCK);
    }
    ~NonBlockingPipe() {
        ::close(read_end);
        // A test that closed the write end itself sets it to -1, which avoids closing a number
        // that may have been reused.
        if (write_end >= 0) {
            ::close(write_end);
        }
    }
    // For the child: closing both originals there leaves the parent's descriptors open. The
    // closure holds `this`, so the pipe object must outlive the start of the program.
    std::function<void()> as_standard_output() {
        return [this] {
            ::dup2(write_end, 1);
            ::close(write_end);
            ::close(read_end);
        };
    }
    int read_end = -1;
    int write_end = -1;
};

TEST(FaultInOutput, ANonBlockingPipeGetsEveryByteFromASlowReader) {
    std::string words;
    while (words.size() < 20000) {
        words += "a slow reader gets it all ";
    }
    const std::string text = temp_file(words);
    const ProgramRun reference = run_qel({"-w30", "-d1", text});
    ASSERT_EQ(reference.status, 0);

    NonBlockingPipe pipe;
    // The parent gives up its write end right after the start; while it held one, the read loop
    // would never see the end of the stream.
    const int pid = spawn_qel({"-w30", "-d1", text}, pipe.as_standard_output());
    ::close(pipe.write_end);
    pipe.write_end = -1;
    std::string received;
    char chunk[4096];
    for (;;) {
        // At most 4096 bytes are taken per pause, so the pipe fills and the program's writes meet
        // EAGAIN.
        std::this_thread::sleep_for(100us);  // slower than the program writes
        const ssize_t n = ::read(pipe.read_end, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        received.append(chunk, static_cast<std::size_t>(n));
    }
    // Waiting comes after draining: a program still blocked on a full pipe would never exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(received.size(), reference.out.size());
    // A plain comparison keeps a mismatch from printing both streams in full.
    EXPECT_TRUE(received == reference.out);
}

TEST(FaultInOutput, ANonBlockingPipeNobodyReadsIsWaitedOnWithoutSpinning) {
    NonBlockingPipe pipe;
    // The test keeps the read end open, so the full pipe gives EAGAIN, not a broken pipe, and the
    // run lasts until it is stopped after one second.
    const MeasuredRun run = run_measured({"-r", "-w20", endless_text()}, pipe.as_standard_output(), 1s);
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "it ended before the signal, status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
    // Retrying in a busy loop would use close to the whole second of CPU time; sleeping until the
    // pipe is writable stays far below 200 ms.
    EXPECT_LT(run.cpu, 200ms) << "a second of waiting";
}

// An endless run (-r, -r0) into a regular file that no key can end would
// fill the disk: it is refused before anything is written, with status 10.
// A run that ends by itself writes the file as it always has.
constexpr int status_endless_run_refused = 10;
constexpr const char* endless_run_refused = "qel: -r without a count, into a file, and no key can end it: give a count (-rN)\n";

TEST(EndlessRunIntoAFile, WithoutATerminalIsRefusedAndEveryOtherRunIsAsBefore) {
    const std::string words = "A short text for a file.";
    const std::string text = temp_file(words + "\n");
    const std::string out = temp_file("");
    const std::string one_pass = continuous_pass_by_definition(words + "\n", 10, 0);
    const ProgramRun stuck = run_qel({"-w10", "-s", text});
    ASSERT_EQ(stuck.status, 0);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string err;
        std::string stream;
    };
    const Case cases[] = {
        {"-r", {"-w10", "-r", text}, status_endless_run_refused, endless_run_refused, ""},
        {"-r0", {"-w10", "-r0", text}, status_endless_run_refused, endless_run_refused, ""},
        {"-r3", {"-w10", "-r3", text}, 0, "", one_pass + one_pass + one_pass},
        {"-r1", {"-w10", "-r1", text}, 0, "", one_pass},
        {"no -r", {"-w10", text}, 0, "", one_pass},
        {"-r with -s: one stick run", {"-w10", "-r", "-s", text}, 0, "", stuck.out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeasuredRun run = run_measured(c.arguments, [&] { output_to(out.c_str()); }, std::nullopt, 20s);
        ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), c.status);
        EXPECT_EQ(run.err, c.err);
        const std::string stream = file_content(out);
        EXPECT_TRUE(stream == c.stream) << stream.size() << " bytes";
    }
}

// On a terminal: in the foreground a key ends the run, so it runs; under
// nohup (the hang-up ignored: the terminal may go and leave no key) and as a
// background job it is refused, and the file stays empty.
TEST(EndlessRunIntoAFile, OnATerminalRunsOnlyWhereAKeyCanEndIt) {
    ShellSession shell({});
    shell.put_file("text", "A short text for a file.\n");
    // (The file's size is looked at, not its content: the run writes faster
    // than a reader of the whole file reads, who would never get to the key.
    // The limit keeps a run the key does not end from filling the disk.)
    shell.run("ulimit -f 1000000; qel -w10 -r text > out; echo $? > rc");
    ASSERT_TRUE(shell.wait_until(
        [&] {
            std::error_code no_file;
            const std::uintmax_t size = std::filesystem::file_size(shell.path("out"), no_file);
            return !no_file && size > 1000;
        },
        5s))
        << shell.screen();
    shell.type("x");
    EXPECT_EQ(shell.wait_for_file("rc", 10s), "0\n") << shell.screen();
    struct Case {
        std::string name;  // of its files
        const char* command;
    };
    const Case cases[] = {
        {"nohup", "nohup qel -w10 -r text > nohup.out 2> nohup.err; echo $? > nohup.rc"},
        {"job", "qel -w10 -r text > job.out 2> job.err & wait $!; echo $? > job.rc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        shell.run(c.command);
        const std::string& name = c.name;
        EXPECT_EQ(shell.wait_for_file(name + ".rc", 10s), "10\n") << shell.screen();
        EXPECT_EQ(file_content(shell.path(name + ".out")).size(), 0U);
        EXPECT_TRUE(file_content(shell.path(name + ".err")).ends_with(endless_run_refused))  // after nohup's own line
            << file_content(shell.path(name + ".err"));
    }
}

}  // namespace
}  // namespace qel::testing
