// The built program with broken or unending input: standard input closed or
// a directory, files that cannot be opened or whose reads fail, files that
// change between passes, and endless or huge inputs, which must run in
// constant memory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/fault_support.h"
#include "support/frame_model.h"
#include "support/pty_terminal.h"
#include "support/run_program.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

std::string frame(std::string_view text, int pause = 0) { return std::string(text) + " \r" + std::string(pause, '\r'); }

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void output_to(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ::dup2(fd, 1);
    ::close(fd);
}

TEST(FaultInInput, StandardInputThatGivesNothingIsAnEmptyText) {
    const std::string empty_run = frame("     ") + frame("    ", 1) + frame("   ", 2) + frame("  ", 3) + frame(" ", 4);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"closed", [] { ::close(0); }},
        {"a directory", [] { ::dup2(::open("/tmp", O_RDONLY | O_DIRECTORY), 0); }},
    };
    for (const auto& [name, make_stdin] : cases) {
        SCOPED_TRACE(name);
        const std::string out = temp_file("");
        const MeasuredRun run = run_measured({"-w5", "-"}, [&, &make = make_stdin] {
            make();
            output_to(out);
        });
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        EXPECT_EQ(slurp(out), empty_run);
        EXPECT_EQ(run.err, "");
    }
}

TEST(FaultInInput, ClosedStandardStreamsAreNeitherTheKeyboardNorTheFrames) {
    {
        SCOPED_TRACE("standard input closed on a terminal: an empty text, not the keyboard");
        PtyTerminal term(25, 80);
        StartOptions options;
        options.stdin_path = "-";  // closed
        term.start({"-w5", "-"}, options);
        const auto status = term.wait_exit(5s);
        ASSERT_TRUE(status && WIFEXITED(*status)) << "the run waited for the keyboard: " << term.output();
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
    {
        SCOPED_TRACE("standard output closed: the frames go nowhere, and nothing else takes their place");
        const std::string text = temp_file("a text");
        const MeasuredRun run = run_measured({"-w5", text}, [] { ::close(1); });
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        EXPECT_EQ(run.err, "");
    }
}

TEST(FaultInInput, ANonBlockingPipeIsWaitedForAndLosesNothing) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    const std::string expected_out = temp_file("");
    ASSERT_EQ(run_measured({"-w10", temp_file(text)}, [&] { output_to(expected_out); }).status, 0);

    HeldPipe pipe;
    const std::string out = temp_file("");
    std::thread writer([&] {
        // Pieces with pauses: the reader meets an empty pipe again and again.
        for (std::size_t at = 0; at < text.size(); at += 700) {
            std::this_thread::sleep_for(20ms);
            pipe.write(std::string_view(text).substr(at, 700));
        }
        pipe.close();
    });
    const MeasuredRun run = run_measured({"-w10", "-"}, [&] {
        const int fd = ::open(pipe.path().c_str(), O_RDONLY | O_NONBLOCK);
        ::dup2(fd, 0);
        output_to(out);
    });
    writer.join();
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(slurp(out), slurp(expected_out)) << "every byte of the text, in order";
}

TEST(FaultInInput, AKeyEndsARepeatedRunWhoseNamedPipeHasNoWriterAnyMore) {
    HeldPipe pipe;
    PtyTerminal term(25, 80);
    term.start({"-r", "-w5", pipe.path()});
    pipe.write("abc");
    pipe.close();  // the first pass ends; the next one waits for a writer that never comes
    term.pump_for(300ms);
    ASSERT_TRUE(term.running());
    term.send("q");
    const auto status = term.wait_exit(3s);
    ASSERT_TRUE(status && WIFEXITED(*status)) << "a key did not end the run";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(FaultInInput, AFileThatCannotBeReadEndsWithStatusFour) {
    const std::string file = temp_file("text");
    std::vector<std::string> names = {file + "/below", "/tmp", "/no/such/qel/file"};
    const bool root = ::geteuid() == 0;
    std::string locked;
    if (!root) {  // as root a mode of 000 does not stop reading
        locked = temp_file("secret");
        ::chmod(locked.c_str(), 0);
        names.push_back(locked);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ProgramRun run = run_qel({"-w10", name});
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.err, "Can't open " + name + "\n");
        EXPECT_EQ(run.out, "");
    }
}

constexpr int status_read_error = 9;

// Memory of this test process, read through /proc/self/mem: pages of text
// and after them a page that is not mapped, where a read fails with EIO.
// The descriptor is positioned at the text, for a child to read.
class FailingReadSource {
public:
    explicit FailingReadSource(std::string_view text) {
        const long page = ::sysconf(_SC_PAGESIZE);
        pages_ = (text.size() + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page) + 1;
        size_ = pages_ * static_cast<std::size_t>(page);
        memory_ = static_cast<char*>(::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // The text ends where the last page ends, right before the hole.
        char* const last = memory_ + size_ - static_cast<std::size_t>(page);
        ::munmap(last, static_cast<std::size_t>(page));
        text_at_ = last - text.size();
        std::memcpy(text_at_, text.data(), text.size());
        fd_ = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        ::lseek(fd_, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(text_at_)), SEEK_SET);
    }
    ~FailingReadSource() {
        ::close(fd_);
        ::munmap(memory_, size_ - static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
    }
    FailingReadSource(const FailingReadSource&) = delete;
    FailingReadSource& operator=(const FailingReadSource&) = delete;

    // In the child: standard input is this source.
    void as_standard_input() const { ::dup2(fd_, 0); }

private:
    std::size_t pages_ = 0;
    std::size_t size_ = 0;
    char* memory_ = nullptr;
    char* text_at_ = nullptr;
    int fd_ = -1;
};

// A read of the input that fails (EIO) ends the text as its end would, and
// then the run, with the reason and a status of its own: never a success, a
// pass shorter; and no further pass. The end of the input stays the end.
TEST(FaultInInput, AReadThatFailsEndsTheRunWithStatusNineAndTheReason) {
    const std::string text = std::string(20000, 'r') + "ead so far";  // one read takes it all, the next fails
    const FailingReadSource source(text);
    const std::string out = temp_file("");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string shown;  // the text the frames show
    };
    const Case cases[] = {
        {"at the first read, a file", {"-w10", "-d0", "/proc/self/mem"}, ""},
        {"at the first read, a file, repeated", {"-w10", "-d0", "-r5", "/proc/self/mem"}, ""},
        {"mid-run, standard input", {"-w10", "-d0", "-"}, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeasuredRun run = run_measured(
            c.arguments,
            [&] {
                source.as_standard_input();
                output_to(out);
            },
            std::nullopt, 20s);
        ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), status_read_error);
        EXPECT_EQ(run.err, "qel: read error: Input/output error\n");
        const std::string stream = slurp(out);
        if (c.shown.empty()) {
            EXPECT_EQ(stream, run_qel({"-w10", "-d0", temp_file("")}).out);  // the frames of an empty text
        } else {
            EXPECT_TRUE(stream == continuous_pass_by_definition(c.shown, 10, 0)) << stream.size() << " bytes";
        }
    }
}

TEST(FaultInInput, AReadThatFailsRestoresTheTerminal) {
    expect_exit_with_modes_restored({"-r", "-w20", "/proc/self/mem"}, {}, status_read_error,
                                    "qel: read error: Input/output error");
}

// A repeated run into a pipe the test reads slowly, so the program is held
// at some pass while the file changes under it.
TEST(FaultInInput, AFileThatChangesBetweenPassesOfARepeatedRun) {
    const std::string long_pass = run_qel({"-w5", temp_file("0123456789")}).out;
    const std::string short_pass = run_qel({"-w5", temp_file("012")}).out;
    const std::string empty_pass = run_qel({"-w5", temp_file("")}).out;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        std::string later_pass;
    };
    const Case cases[] = {
        {"shrinks", [](const std::string& p) { ::truncate(p.c_str(), 3); }, short_pass},
        {"is emptied", [](const std::string& p) { ::truncate(p.c_str(), 0); }, empty_pass},
        // The open file keeps its text when its name goes away.
        {"vanishes", [](const std::string& p) { ::unlink(p.c_str()); }, long_pass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp_file("0123456789");
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const int pid = spawn_qel({"-r", "-w5", path}, [&] {
            ::dup2(pipe_fds[1], 1);
            ::close(pipe_fds[0]);
        });
        ::close(pipe_fds[1]);
        std::string stream;
        const auto read_some = [&](std::size_t bytes) {
            char buffer[4096];
            while (stream.size() < bytes) {
                const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
                ASSERT_GT(n, 0) << "the run ended early";
                stream.append(buffer, static_cast<std::size_t>(n));
            }
        };
        read_some(long_pass.size() * 2);
        c.change(path);
        read_some(stream.size() + (4U << 20));  // well past what the pipe and the output buffer held
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(pipe_fds[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

        // Whole passes of the first text, then whole passes of what it became.
        std::string_view rest = stream;
        std::size_t first_passes = 0;
        while (rest.starts_with(long_pass)) {
            rest.remove_prefix(long_pass.size());
            ++first_passes;
        }
        EXPECT_GE(first_passes, 2U);
        std::size_t later_passes = 0;
        while (rest.size() >= c.later_pass.size() && rest.starts_with(c.later_pass)) {
            rest.remove_prefix(c.later_pass.size());
            ++later_passes;
        }
        EXPECT_GT(c.later_pass == long_pass ? first_passes : later_passes, 100U) << "the change never showed: " << ::testing::PrintToString(rest.substr(0, 120));
        EXPECT_TRUE(c.later_pass.starts_with(rest)) << "not whole passes: " << ::testing::PrintToString(rest.substr(0, 80));
    }
}

TEST(FaultInInput, EndlessInputRunsInConstantMemory) {
    const auto devnull_out = [] { output_to("/dev/null"); };
    const auto zero_in = [&] {
        ::dup2(::open("/dev/zero", O_RDONLY), 0);
        devnull_out();
    };
    // A writer that never stops; it dies of the closed pipe after qel.
    const auto endless_pipe_in = [&] {
        int p[2];
        (void)!::pipe(p);
        if (::fork() == 0) {
            ::close(p[0]);
            const char line[] = "a line that never ends\n";
            while (::write(p[1], line, sizeof line - 1) > 0) {
            }
            ::_exit(0);
        }
        ::dup2(p[0], 0);
        ::close(p[0]);
        ::close(p[1]);
        devnull_out();
    };
    const std::pair<const char*, std::function<void()>> cases[] = {{"/dev/zero", zero_in},
                                                                   {"an endless pipe", endless_pipe_in}};
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        const MeasuredRun brief = run_measured({"-w78", "-"}, input, 500ms);
        const MeasuredRun longer = run_measured({"-w78", "-"}, input, 4000ms);
        for (const MeasuredRun* run : {&brief, &longer}) {
            ASSERT_TRUE(WIFSIGNALED(run->status)) << "the endless run ended by itself";
            EXPECT_EQ(WTERMSIG(run->status), SIGTERM);
        }
        EXPECT_LE(longer.peak_rss_kb, brief.peak_rss_kb + 1024) << brief.peak_rss_kb << " KB after 0.5 s";
    }
}

TEST(FaultInInput, AGigabyteTakesNoMoreMemoryThanAKilobyte) {
    const std::string small = temp_file(std::string(1024, 'k'));
    const std::string huge = temp_file("");
    ASSERT_EQ(::truncate(huge.c_str(), 1LL << 30), 0);  // sparse: reads as zeros
    const auto devnull_out = [] { output_to("/dev/null"); };
    const MeasuredRun kilobyte = run_measured({"-w78", small}, devnull_out);
    ASSERT_TRUE(WIFEXITED(kilobyte.status));
    // However fast the program reads, the run is judged once it has read
    // far more than any buffer holds (128 MB), or has read the whole
    // gigabyte and ended by itself.
    const MeasuredRun gigabyte = run_measured_until(
        {"-w78", huge}, devnull_out, [](int pid) { return bytes_read(pid) >= (128LL << 20); }, 120s);
    const bool stopped_by_us = WIFSIGNALED(gigabyte.status) && WTERMSIG(gigabyte.status) == SIGTERM;
    const bool went_through = WIFEXITED(gigabyte.status) && WEXITSTATUS(gigabyte.status) == 0;
    ASSERT_TRUE(stopped_by_us || went_through) << "wait status " << gigabyte.status;
    EXPECT_LE(gigabyte.peak_rss_kb, kilobyte.peak_rss_kb + 1024) << kilobyte.peak_rss_kb << " KB for 1 KB";
    ::unlink(huge.c_str());
}

}  // namespace
}  // namespace qel::testing
