// The built program under every signal that ends or stops a process, on a
// real pseudo-terminal: how it ends (the signal in the wait status, a core
// where one is due), and what the terminal is left with (its modes, the
// cursor and the colours as an emulator shows them). Also a terminal that
// takes no output when the signal comes, and breaks in a graphics run whose
// display does not answer.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/fault_support.h"
#include "support/polling.h"
#include "support/shell_session.h"
#include "support/x_server.h"
#include "support/pty_terminal.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

struct DeadlySignal {
    std::string name;
    int number = 0;
    bool dumps_core = false;
};

void PrintTo(const DeadlySignal& sig, std::ostream* out) { *out << "SIG" << sig.name; }

std::vector<DeadlySignal> deadly_signals() {
    return {
        {"INT", SIGINT},         {"TERM", SIGTERM},         {"HUP", SIGHUP},         {"PIPE", SIGPIPE},
        {"ALRM", SIGALRM},       {"USR1", SIGUSR1},         {"USR2", SIGUSR2},       {"VTALRM", SIGVTALRM},
        {"PROF", SIGPROF},       {"IO", SIGIO},             {"PWR", SIGPWR},         {"STKFLT", SIGSTKFLT},
        {"RTMIN", SIGRTMIN},     {"RTMAX", SIGRTMAX},       {"QUIT", SIGQUIT, true}, {"ABRT", SIGABRT, true},
        {"BUS", SIGBUS, true},   {"FPE", SIGFPE, true},     {"ILL", SIGILL, true},   {"SEGV", SIGSEGV, true},
        {"SYS", SIGSYS, true},   {"TRAP", SIGTRAP, true},   {"XCPU", SIGXCPU, true}, {"XFSZ", SIGXFSZ, true},
    };
}

// A long text without blanks: the window shows letters from its first steps on.
const std::string& unbroken_text() {
    static const std::string path = temp_file(std::string(4000, 'R'));
    return path;
}

struct Display {
    const char* name;
    std::vector<std::string> arguments;
};

// The terminal line hides the cursor; the centred window also draws in
// colour (yellow on blue).
const Display displays[] = {
    {"terminal line", {"-r", "-w20"}},
    {"centred window", {"-c5", "-a30", "-r", "-w20"}},
};

class SignalDeath : public ::testing::TestWithParam<DeadlySignal> {};

TEST_P(SignalDeath, EndsByTheSignalWithTheTerminalAsItWas) {
    const DeadlySignal& sig = GetParam();
    for (const Display& display : displays) {
        SCOPED_TRACE(display.name);
        PtyTerminal term(25, 80);
        const termios before = term.modes();
        const CoreDumpsAllowed cores;
        std::vector<std::string> arguments = display.arguments;
        arguments.push_back(unbroken_text());
        term.start(arguments);
        ASSERT_TRUE(term.pump_until([&] { return term.output().find("RRRR") != std::string::npos; }, 5s))
            << "the run never showed the text";
        ASSERT_FALSE(term.cursor_visible()) << "the run shows the cursor";
        ASSERT_FALSE(same_modes(before, term.modes())) << "the run keeps the modes";
        const bool core_due = sig.dumps_core && core_limit_allows(term.pid());

        term.signal(sig.number);
        const auto status = term.wait_exit(10s);
        ASSERT_TRUE(status) << "the program did not end";
        ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
        EXPECT_EQ(WTERMSIG(*status), sig.number);
        EXPECT_EQ(WCOREDUMP(*status) != 0, core_due);
        EXPECT_TRUE(same_modes(before, term.modes()));
        EXPECT_TRUE(term.cursor_visible()) << "the cursor stays hidden";
        const ScreenCell pen = pen_after(term);
        EXPECT_EQ(pen.fg, -1) << "the next program writes in colour " << pen.fg;
        EXPECT_EQ(pen.bg, -1) << "the next program writes on colour " << pen.bg;
    }
}

// With no terminal there is nothing to put back, and only the handlers a
// run can need without one are in place from its start: a run into a pipe
// still ends by every signal as that signal ends a process, with a core
// where one is due.
TEST_P(SignalDeath, WithoutATerminalEndsByTheSignal) {
    const DeadlySignal& sig = GetParam();
    const CoreDumpsAllowed cores;
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    const int pid = spawn_qel({"-r", "-w20", unbroken_text()}, [&] {
        ::dup2(ends[1], 1);
        ::close(ends[0]);
        ::close(ends[1]);
        // Such a run leaves the signals of faults to the system; a sanitized
        // build's runtime would catch them itself (and end with status 1).
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") +
                                    ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    });
    ::close(ends[1]);
    // Reads and drops what the run writes; false once the pipe has closed.
    const auto drain = [&](int timeout_ms) {
        pollfd p{ends[0], POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return true;
        char chunk[4096];
        return ::read(ends[0], chunk, sizeof chunk) > 0;
    };
    std::string first;
    ASSERT_FALSE(read_some(ends[0], first, 5000).empty()) << "the run wrote nothing";
    const bool core_due = sig.dumps_core && core_limit_allows(pid);

    ::kill(pid, sig.number);
    const std::optional<int> status = step_until_exit(drain, pid, 10s);
    ::close(ends[0]);
    if (!status) ::kill(pid, SIGKILL);
    ASSERT_TRUE(status) << "the signal did not end the run";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), sig.number);
    EXPECT_EQ(WCOREDUMP(*status) != 0, core_due);
}

INSTANTIATE_TEST_SUITE_P(EverySignal, SignalDeath, ::testing::ValuesIn(deadly_signals()),
                         [](const ::testing::TestParamInfo<DeadlySignal>& param_info) { return param_info.param.name; });

// What an emulator shows after the bytes written so far.
bool cursor_shown_after(const std::string& output) {
    PtyTerminal shown(25, 80);
    shown.draw(output);
    return shown.cursor_visible();
}

// Ctrl-S has stopped the terminal's output, or nobody reads the terminal:
// the program is blocked in a write when the signal comes. The handler must
// not wait for the terminal in turn, and still gives back the cursor: the
// user's next look at the terminal (after Ctrl-Q) finds it shown.
TEST(SignalOnAStalledTerminal, EndsTheProgramWithTheModesRestored) {
    for (const bool stopped_with_ctrl_s : {true, false}) {
        for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(std::string(stopped_with_ctrl_s ? "Ctrl-S, " : "never read, ") + strsignal(sig));
            BarePty term;
            const termios before = term.modes();
            term.start({"-r", "-w20", endless_text()});
            ASSERT_TRUE(term.drain_until([&] { return term.output().find("runs") != std::string::npos; }, 5s));
            // The program waits to write: the terminal has stopped, or its buffer is full.
            const auto in_a_write = [&] { return waits_to_write(term.program()); };
            if (stopped_with_ctrl_s) {
                term.send("\x13");
                ASSERT_TRUE(term.drain_until(in_a_write, 5s));
            } else {
                ASSERT_TRUE(poll_until(in_a_write, 5s));
            }
            ASSERT_FALSE(term.wait_exit_unread(0ms)) << "the run ended by itself";
            ::kill(term.program(), sig);
            const auto status = term.wait_exit_unread(3s);
            ASSERT_TRUE(status) << "the program hangs in its restore";
            ASSERT_TRUE(WIFSIGNALED(*status));
            EXPECT_EQ(WTERMSIG(*status), sig);
            EXPECT_TRUE(same_modes(before, term.modes()));
            if (stopped_with_ctrl_s) term.send("\x11");
            EXPECT_TRUE(term.drain_until([&] { return cursor_shown_after(term.output()); }, 3s))
                << "the cursor stays hidden";
        }
    }
}

// Ctrl-S typed before the program starts: its first bytes (the cursor
// hidden, autowrap off) wait for a Ctrl-Q that may never come. A signal
// still ends it then, and gives the terminal back as far as the terminal
// takes bytes: its modes at once, the cursor once the output flows again.
TEST(SignalOnAStalledTerminal, EndsAProgramThatWaitsToTakeTheTerminal) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        for (const Display& display : displays) {
            SCOPED_TRACE(std::string(display.name) + ", " + strsignal(sig));
            BarePty term;
            const termios before = term.modes();
            term.send("\x13");
            std::vector<std::string> arguments = display.arguments;
            arguments.push_back(endless_text());
            term.start(arguments);
            // The program waits to write, or at most for the answer to its
            // question from a terminal that answers nothing.
            ASSERT_TRUE(term.drain_until([&] { return waits_to_write(term.program()); }, 5s));
            ASSERT_FALSE(term.wait_exit_unread(0ms)) << "the run ended by itself";
            ::kill(term.program(), sig);
            const auto status = term.wait_exit_unread(10s);
            ASSERT_TRUE(status) << "the signal could not end the program";
            ASSERT_TRUE(WIFSIGNALED(*status));
            EXPECT_EQ(WTERMSIG(*status), sig);
            EXPECT_TRUE(same_modes(before, term.modes()));
            term.send("\x11");
            EXPECT_TRUE(term.drain_until([&] { return cursor_shown_after(term.output()); }, 3s))
                << "the cursor stays hidden";
        }
    }
}

// Sent from outside, a stop signal stops the program as Ctrl-Z does: the
// terminal is given back while it is stopped and taken again when it goes on.
TEST(StopSignalFromOutside, StopsWithTheTerminalRestoredAndTheRunGoesOn) {
    for (const int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(sig));
        BarePty term;
        const termios before = term.modes();
        BareStart options;
        options.own_process_group = true;
        term.start({"-r", "-w20", endless_text()}, options);
        ASSERT_GT(term.program(), 0);
        ASSERT_TRUE(term.drain_until([&] { return term.output().find("runs") != std::string::npos; }, 5s));
        ASSERT_FALSE(cursor_shown_after(term.output()));

        ::kill(term.program(), sig);
        ASSERT_TRUE(term.drain_until([&] { return process_state(term.program()) == 'T'; }, 5s)) << "not stopped";
        EXPECT_TRUE(same_modes(before, term.modes())) << "the modes were not given back";
        // What it wrote before it stopped reaches the master a moment later.
        EXPECT_TRUE(term.drain_until([&] { return cursor_shown_after(term.output()); }, 3s))
            << "the cursor stays hidden while stopped";

        const std::size_t written_while_stopped = term.output().size();
        ::kill(term.program(), SIGCONT);
        ASSERT_TRUE(term.drain_until([&] { return term.output().size() > written_while_stopped + 200; }, 5s))
            << "the run did not go on";
        EXPECT_FALSE(same_modes(before, term.modes())) << "the run's modes were not taken again";
        EXPECT_FALSE(cursor_shown_after(term.output())) << "the cursor was not hidden again";

        term.send("x");
        const auto status = term.wait_exit(10s);
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_TRUE(same_modes(before, term.modes()));
    }
}

bool installed(const std::string& program) {
    return ::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A job stopped with Ctrl-Z and sent on with `bg` leaves the shell's terminal
// alone: it does not take the terminal again behind the shell, nor is it
// stopped when it ends and would restore it. Brought back with `fg` instead,
// it takes the terminal again.
TEST(JobControl, AStoppedJobTakesTheTerminalAgainOnlyInTheForeground) {
    if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed";
    for (const bool to_the_background : {true, false}) {
        SCOPED_TRACE(to_the_background ? "bg" : "fg");
        const ShellSession shell(ShellSession::Options{});
        ASSERT_TRUE(shell.wait_for("$", 5s)) << shell.screen();
        // As the shell's line editor sets them: uncooked.
        ASSERT_TRUE(shell.wait_until([&] { return (shell.modes().c_lflag & ICANON) == 0; }, 5s));
        const termios at_the_prompt = shell.modes();
        const std::string before = temp_file("");
        const std::string during = temp_file("");
        const std::string after = temp_file("");
        const std::string frames = temp_file("");
        const std::string status = temp_file("");  // the program's exit status, written when it ends
        shell.run("stty -g > " + before);
        // The text comes slowly, so the run lasts about three seconds.
        shell.run("(sleep 3; echo the end) | { qel -w20 - > " + frames + "; echo $? > " + status +
                        "; }");
        ASSERT_TRUE(poll_until([&] { return in_qel_key_mode(shell.modes()); }, 5s)) << "the run never started";
        shell.press("C-z");
        ASSERT_TRUE(shell.wait_for("Stopped", 5s)) << shell.screen();
        if (to_the_background) {
            shell.run("bg");
            ASSERT_TRUE(shell.wait_for(" &", 5s)) << shell.screen();
            // The shell's line editor hides the modes at its prompt; a command sees them.
            shell.run("stty -g > " + during + "; echo marked-$((6 * 7))");
            ASSERT_TRUE(shell.wait_for("marked-42", 5s)) << shell.screen();
            EXPECT_EQ(file_text(during), file_text(before)) << "the job took the terminal behind the shell";
            // The run ends while the shell waits at its prompt, and leaves the modes to it.
            ASSERT_TRUE(poll_until([&] { return !file_text(status).empty(); }, 8s)) << "the run did not end";
            std::this_thread::sleep_for(200ms);
            EXPECT_TRUE(same_modes(shell.modes(), at_the_prompt)) << "the job's end changed the modes under the prompt";
        } else {
            shell.run("fg");
            EXPECT_TRUE(poll_until([&] { return in_qel_key_mode(shell.modes()); }, 10s))
                << "the terminal was not taken again";
            // The text ends, and with it the run.
            ASSERT_TRUE(poll_until([&] { return !in_qel_key_mode(shell.modes()); }, 6s)) << shell.screen();
        }
        ASSERT_TRUE(poll_until([&] { return !file_text(status).empty(); }, 8s)) << shell.screen();
        EXPECT_EQ(file_text(status), "0\n");
        shell.run("stty -g > " + after + "; echo marked-$((7 * 7))");
        ASSERT_TRUE(shell.wait_for("marked-49", 5s)) << shell.screen();
        ASSERT_FALSE(file_text(before).empty());
        EXPECT_EQ(file_text(after), file_text(before)) << "the job changed the shell's modes";
        EXPECT_NE(file_text(frames).find("the end"), std::string::npos) << "the run did not go on";
    }
}

// Stopped and brought back twice, the terminal line gives the terminal its
// cursor and wrapping back at each stop and hides and cuts them again at
// each `fg`. dash puts back only the modes of a stopped job, so the cursor
// and the wrapping are what qel alone restores; tmux's own state tells them.
TEST(JobControl, EachStopRestoresTheTerminalAndEachFgTakesItAgain) {
    if (!installed("tmux") || !installed("dash")) GTEST_SKIP() << "tmux or dash is not installed";
    const ShellSession shell(ShellSession::Options{.columns = 80, .rows = 25, .window_style = {}, .shell = "dash"});
    ASSERT_TRUE(shell.wait_for("$", 5s)) << shell.screen();
    ASSERT_TRUE(shell.cursor_visible() && shell.autowrap()) << "the pane starts as terminals do";
    // The text comes slowly, and the frames go to the terminal, named as an
    // xterm (whose entry, unlike tmux's, can turn the wrapping off). The job
    // is the pipeline alone: the shell gets the terminal back only once qel
    // itself has stopped.
    shell.run("(sleep 4; echo the end) | TERM=xterm qel -w20 -");
    const auto held = [&] { return !shell.cursor_visible() && !shell.autowrap(); };
    const auto given_back = [&] { return shell.cursor_visible() && shell.autowrap(); };
    // The shell's report of this round's stop, not an earlier one still on
    // the screen, and its prompt after it: only then does `fg` go to the
    // shell. (Just after a `fg` the run may give the terminal back for a
    // moment and take it again from the modes the shell sets, so a terminal
    // given back alone does not tell that the stop has come.)
    const auto stops_reported = [&] {
        const std::string text = shell.screen();
        int count = 0;
        for (auto at = text.find("Stopped"); at != std::string::npos; at = text.find("Stopped", at + 1)) ++count;
        return count;
    };
    ASSERT_TRUE(poll_until(held, 5s)) << "the run never took the terminal";
    for (const int round : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "stop " << round);
        shell.press("C-z");
        EXPECT_TRUE(poll_until(given_back, 10s)) << "the stop did not restore the terminal: " << shell.screen();
        ASSERT_TRUE(poll_until([&] { return stops_reported() == round && shell.at_prompt(); }, 5s)) << shell.screen();
        EXPECT_TRUE(given_back()) << "the stopped run holds the terminal: " << shell.screen();
        shell.run("fg");
        EXPECT_TRUE(poll_until(held, 10s)) << "fg did not take the terminal again";
    }
    EXPECT_TRUE(poll_until(given_back, 10s)) << "the end did not restore the terminal: " << shell.screen();
    // At the prompt again: what is typed now is the shell's.
    ASSERT_TRUE(shell.wait_for_prompt(5s)) << shell.screen();
    shell.run("echo status-$?");
    EXPECT_TRUE(shell.wait_for("status-0", 5s)) << shell.screen();
}

// No process can catch SIGKILL or SIGSTOP: what qel has in force on the
// terminal while it runs must be safe for the shell to be left with. dash is
// the strictest shell: it puts back nothing, and a read that returns nothing
// is the end of its input, so it exits. Killed or stopped from outside, on
// the terminal line and in the centred window, qel leaves every shell
// reading on: it runs the next command, and in dash, which keeps the modes
// left, a read waits for a byte.
class KilledOrStoppedFromOutside : public ::testing::TestWithParam<ShellKind> {};

TEST_P(KilledOrStoppedFromOutside, TheShellReadsOnInTheModesLeft) {
    if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed";
    const char* shell_name = GetParam().name;
    if (!installed(shell_name)) GTEST_SKIP() << shell_name << " is not installed";
    for (const int sig : {SIGKILL, SIGSTOP}) {
        for (const std::string display : {"", "-c "}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (display.empty() ? ", terminal line" : ", centred window"));
            const ShellSession shell(ShellSession::Options{.columns = 80, .rows = 25, .window_style = {}, .shell = shell_name});
            ASSERT_TRUE(shell.wait_for("$", 5s)) << shell.screen();
            shell.put_file("text", "The quick brown fox jumps over the lazy dog.\n");
            shell.run("qel -r " + display + "-w30 text");
            // (drawn: a centred window's question to the terminal is answered)
            ASSERT_TRUE(shell.wait_for("quick", 5s)) << shell.screen();
            // Uncooked and unechoed, lnext kept: qel's, not a line editor's
            // (whatever it makes reads wait for, which is to be checked).
            const auto taken = [&] {
                const termios modes = shell.modes();
                return (modes.c_lflag & (ICANON | ECHO)) == 0 && modes.c_cc[VLNEXT] != 0;
            };
            ASSERT_TRUE(poll_until(taken, 5s)) << shell.screen();
            const int job = shell.foreground_group();  // qel itself, a job of its own
            ASSERT_GT(job, 0);
            ::kill(job, sig);
            ASSERT_TRUE(poll_until([&] { return shell.foreground_group() != job; }, 5s)) << shell.screen();
            // (in dash, typed unechoed in the modes left: only the output
            // shows; the typed line, where it shows, holds no "ALIVE-42")
            shell.run("printf 'ALIVE-%s\\n' 42");
            EXPECT_TRUE(shell.wait_for("ALIVE-42", 5s)) << "the shell has gone:\n" << shell.screen();
            EXPECT_FALSE(shell.shell_gone());
            shell.run("stty -a > modes");
            const std::string modes = shell.wait_for_file("modes", 5s);
            EXPECT_NE(modes.find("min = 1;"), std::string::npos) << modes;
            if (sig == SIGSTOP) ::kill(job, SIGKILL);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, KilledOrStoppedFromOutside, ::testing::ValuesIn(interactive_shells), NamedAfterTheShell());

// Ctrl-S typed before the run starts: the terminal takes none of its bytes,
// and the run waits to take the terminal. A SIGTERM still ends it, and after
// Ctrl-Q the shell reads on with the cursor shown. (fish runs commands
// without flow control unless `stty ixon` asks for it; the others with it.)
class StalledInEachShell : public ::testing::TestWithParam<ShellKind> {};

TEST_P(StalledInEachShell, ASignalEndsTheWaitingRunAndTheShellReadsOn) {
    const char* shell_name = GetParam().name;
    if (!installed("tmux") || !installed(shell_name)) GTEST_SKIP() << "tmux or " << shell_name << " is not installed";
    const ShellSession shell(ShellSession::Options{.columns = 80, .rows = 25, .window_style = {}, .shell = shell_name});
    ASSERT_TRUE(shell.wait_for("$", 5s)) << shell.screen();
    shell.put_file("text", "The quick brown fox jumps over the lazy dog.\n");
    const Gate gate(shell);
    shell.run("stty ixon; " + std::string(Gate::command) + "; qel -w20 text");
    // (typed once the command runs: at fish's prompt Ctrl-S would be a key;
    // and before qel starts, which may write its whole run at once)
    ASSERT_TRUE(poll_until([&] { return shell.process_of("cat") > 0; }, 5s)) << shell.screen();
    shell.press("C-s");
    ASSERT_TRUE(gate.open()) << shell.screen();
    int qel = 0;
    ASSERT_TRUE(poll_until([&] { return (qel = shell.process_of("qel")) > 0 && waits_to_write(qel); }, 5s))
        << "the run does not wait for the stopped terminal";
    ::kill(qel, SIGTERM);
    EXPECT_TRUE(poll_until([&] { return process_state(qel) == 0 || process_state(qel) == 'Z'; }, 5s))
        << "the signal could not end the run";
    shell.press("C-q");
    shell.run("printf 'ALIVE-%s\\n' 42");
    EXPECT_TRUE(shell.wait_for("ALIVE-42", 5s)) << shell.screen();
    EXPECT_TRUE(shell.cursor_visible());
    if (process_state(qel) != 0) ::kill(qel, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Shells, StalledInEachShell, ::testing::ValuesIn(interactive_shells), NamedAfterTheShell());

// dash -i in an xterm of its own on a private X server, typed at through the
// X test extension (keys that xterm takes as a user's, unlike sent events).
class DashInXterm {
public:
    explicit DashInXterm(const std::string& display) : display_(display) {
        char name[] = "/tmp/qel-xterm-XXXXXX";
        if (::mkdtemp(name) == nullptr) return;
        dir_ = name;
        ::symlink(qel_binary().c_str(), path("qel").c_str());
        xterm_ = ::fork();
        if (xterm_ == 0) {
            if (::chdir(dir_.c_str()) != 0) ::_exit(127);
            const std::string path_variable = "PATH=" + dir_ + ":/usr/bin:/bin";
            ::setenv("DISPLAY", display_.c_str(), 1);
            ::execlp("xterm", "xterm", "-geometry", "80x25", "-e", "env", "PS1=$ ", "ENV=", path_variable.c_str(),
                     "dash", "-i", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // (mapped, so that it takes the focus, with its shell started)
        poll_until([&] { return !(window_ = xdotool("search --onlyvisible --class '^xterm$' | head -n 1")).empty() &&
                                child_of(xterm_, "dash") > 0; },
                   20s);
    }
    ~DashInXterm() {
        if (xterm_ > 0) {
            ::kill(xterm_, SIGKILL);
            ::waitpid(xterm_, nullptr, 0);
        }
        if (!dir_.empty()) [[maybe_unused]] const int ignored = std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    DashInXterm(const DashInXterm&) = delete;
    DashInXterm& operator=(const DashInXterm&) = delete;

    bool started() const { return !window_.empty(); }
    // The window's process is still there (its shell has not ended it).
    bool window_lives() const { return xterm_ > 0 && ::waitpid(xterm_, nullptr, WNOHANG) == 0; }
    std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }
    // Typed key by key into the window (no single quote in `command`), then Return.
    void run(const std::string& command) const {
        // (type takes all the words after it as text: Return is a command of its own)
        xdotool("windowfocus --sync " + window_ + " type --delay 5 '" + command + "'");
        xdotool("key Return");
    }
    // The file once it ends with a line end; empty when it does not within the timeout.
    std::string wait_for_file(std::string_view name, std::chrono::milliseconds timeout) const {
        std::string content;
        poll_until([&] { return (content = file_text(path(name))).ends_with('\n'); }, timeout);
        return content.ends_with('\n') ? content : std::string();
    }
    // A process of the given name that the shell started; 0 when there is none.
    int child_of_shell(std::string_view program) const {
        const int shell = child_of(xterm_, "dash");
        return shell > 0 ? child_of(shell, program) : 0;
    }

private:
    static int child_of(int parent, std::string_view program) {
        std::istringstream children(file_text("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                                              "/children"));
        for (int pid = 0; children >> pid;) {
            if (file_text("/proc/" + std::to_string(pid) + "/comm") == std::string(program) + "\n") return pid;
        }
        return 0;
    }
    std::string xdotool(const std::string& arguments) const {
        std::string out = command_output("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    std::string display_;
    std::string dir_;
    pid_t xterm_ = -1;
    std::string window_;
};

// The kill that ended dash, in a terminal emulator's window: the window
// stays, and dash runs the next command typed (unechoed, in the modes left).
TEST(KilledFromOutside, DashInXtermReadsOnAndItsWindowStays) {
    if (!installed("xterm") || !installed("xdotool") || !installed("dash")) {
        GTEST_SKIP() << "xterm, xdotool or dash is not installed";
    }
    const XServer server;
    if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";
    const DashInXterm xterm(server.display());
    ASSERT_TRUE(xterm.started()) << "no xterm window";
    {
        std::ofstream(xterm.path("text")) << "The quick brown fox jumps over the lazy dog.\n";
    }
    xterm.run("echo READY > ready");
    ASSERT_EQ(xterm.wait_for_file("ready", 10s), "READY\n") << "dash did not take the typed command";
    xterm.run("qel -r -w30 text");
    int qel = 0;
    ASSERT_TRUE(poll_until([&] { return (qel = xterm.child_of_shell("qel")) > 0; }, 5s)) << "the run did not start";
    const auto taken = [&] {
        termios modes{};
        const int fd = ::open(("/proc/" + std::to_string(qel) + "/fd/1").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        const bool got = fd >= 0 && ::tcgetattr(fd, &modes) == 0;
        if (fd >= 0) ::close(fd);
        // (uncooked and unechoed, lnext kept: qel's modes, whatever reads wait for)
        return got && (modes.c_lflag & (ICANON | ECHO)) == 0 && modes.c_cc[VLNEXT] != 0;
    };
    ASSERT_TRUE(poll_until(taken, 5s)) << "the run did not take the terminal";
    ::kill(qel, SIGKILL);
    ASSERT_TRUE(poll_until([&] { return process_state(qel) == 0; }, 5s)) << "the shell did not take the killed run";
    xterm.run("stty -a > modes");
    const std::string modes = xterm.wait_for_file("modes", 5s);
    EXPECT_NE(modes, "") << "dash did not run the command typed after the kill";
    EXPECT_NE(modes.find("min = 1;"), std::string::npos) << modes;
    EXPECT_TRUE(xterm.window_lives()) << "the xterm window closed";
}

// Stopped from outside, qel cannot give the terminal back: it is still in
// qel's modes when the user types `fg` (in dash, which sets no modes of its
// own; the others set those the job had at its stop, qel's too). The
// continue finds the foreground handed over already (each shell hands it
// over before it sends the continue) and the modes still qel's: the run goes
// on, and its end puts back the modes found at its start, the cursor and
// autowrap.
class StoppedFromOutsideInEachShell : public ::testing::TestWithParam<ShellKind> {};

TEST_P(StoppedFromOutsideInEachShell, FgGoesOnAndTheEndPutsBackTheShellsModes) {
    const char* shell_name = GetParam().name;
    if (!installed("tmux") || !installed(shell_name)) GTEST_SKIP() << "tmux or " << shell_name << " is not installed";
    const ShellSession shell(ShellSession::Options{.columns = 80, .rows = 25, .window_style = {}, .shell = shell_name});
    ASSERT_TRUE(shell.wait_for("$", 5s)) << shell.screen();
    std::string text;
    for (int i = 0; i < 6; ++i) text += "Twelve words of a text that takes a while to pass. ";
    shell.put_file("text", text);
    shell.run("stty -g > before");
    const std::string before = shell.wait_for_file("before", 5s);
    ASSERT_NE(before, "");
    shell.run("TERM=xterm qel -w20 text");
    ASSERT_TRUE(poll_until([&] { return in_qel_key_mode(shell.modes()); }, 5s)) << shell.screen();
    const int job = shell.foreground_group();
    ASSERT_GT(job, 0);
    ::kill(-job, SIGSTOP);
    ASSERT_TRUE(shell.wait_for(GetParam().stopped, 5s)) << shell.screen();
    ASSERT_TRUE(poll_until([&] { return shell.foreground_group() != job; }, 5s));
    shell.run("fg");
    EXPECT_TRUE(poll_until([&] { return !shell.cursor_visible() && !shell.autowrap(); }, 5s))
        << "the run does not hold the terminal again";
    ASSERT_TRUE(poll_until([&] { return process_state(job) == 0; }, 20s)) << "the run did not end";
    shell.run("stty -g > after");
    EXPECT_EQ(shell.wait_for_file("after", 5s), before) << "the run's end left the terminal in its modes";
    EXPECT_TRUE(shell.cursor_visible()) << "the cursor is left hidden";
    EXPECT_TRUE(shell.autowrap()) << "autowrap is left off";
}

INSTANTIATE_TEST_SUITE_P(Shells, StoppedFromOutsideInEachShell, ::testing::ValuesIn(interactive_shells), NamedAfterTheShell());

// A display that takes the connection and never says a word: an X display
// on a TCP port that only listens. Its name is empty when no port was free.
class SilentDisplay {
public:
    SilentDisplay() {
        for (int number = 60; number < 100 && fd_ < 0; ++number) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0) {
                fd_ = fd;
                name_ = "127.0.0.1:" + std::to_string(number);
            } else {
                ::close(fd);
            }
        }
    }
    ~SilentDisplay() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;
    const std::string& name() const { return name_; }

private:
    int fd_ = -1;
    std::string name_;
};

void expect_ended_as_by_sigint(BarePty& term, const termios& before) {
    const auto status = term.wait_exit(5s);
    ASSERT_TRUE(status) << "the break was never acted on";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), SIGINT);
    EXPECT_TRUE(same_modes(before, term.modes()));
}

TEST(BreakInAGraphicsRun, ADisplayThatNeverAnswersEndsAsSigintDoes) {
    const SilentDisplay silent;
    ASSERT_FALSE(silent.name().empty()) << "no free port for a display";
    use_x_display(silent.name());
    BarePty term;
    const termios before = term.modes();
    term.start({"-g", temp_file("abc\n")});
    term.drain_for(700ms);
    ASSERT_FALSE(term.wait_exit(0ms)) << "the run did not wait for the display: " << term.output();
    ::kill(term.program(), SIGINT);
    expect_ended_as_by_sigint(term, before);
}

TEST(BreakInAGraphicsRun, AServerFrozenMidRunEndsAsSigintDoes) {
    const XServer server;
    if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";
    use_x_display(server.display());
    BarePty term;
    const termios before = term.modes();
    term.start({"-r", "-g", "-d5", endless_text()});
    ASSERT_FALSE(find_window(server.display()).empty()) << "no window: " << term.output();  // the run goes on
    ASSERT_FALSE(term.wait_exit(0ms)) << "the run ended early: " << term.output();
    server.signal(SIGSTOP);
    term.drain_for(300ms);
    ::kill(term.program(), SIGINT);
    expect_ended_as_by_sigint(term, before);
}

// A run that acts on the break may wait on in its closing (here for a key,
// as a stick run does); it is not ended for that, but a second Ctrl-C ends it.
// (A break that comes while the run is already closing ends it at once.)
TEST(BreakInAGraphicsRun, ASecondBreakEndsARunThatIsClosing) {
    const XServer server;
    if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";
    use_x_display(server.display());
    BarePty term;
    const termios before = term.modes();
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "a few words\n";
    term.start({"-s", "-g", "-d20", temp_file(lines)});
    term.drain_for(1000ms);
    ASSERT_FALSE(term.wait_exit(0ms)) << "the run ended early: " << term.output();
    ::kill(term.program(), SIGINT);
    term.drain_for(2500ms);
    const auto early = term.wait_exit(0ms);
    ASSERT_FALSE(early) << "the first break ended a run that was waiting for its key, status " << std::hex << *early;
    ::kill(term.program(), SIGINT);
    expect_ended_as_by_sigint(term, before);
}

}  // namespace
}  // namespace qel::testing
