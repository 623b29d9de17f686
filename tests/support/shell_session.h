#pragma once

// A real interactive shell (bash, dash, zsh or fish) in a private tmux server: the
// terminal's foreground owner that job control, typed input and the shell's
// own terminal modes need. Commands are typed as a user types them.

#include <termios.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::testing {

class ShellSession {
public:
    struct Options {
        int columns = 80;
        int rows = 25;
        std::string window_style;  // tmux's, e.g. "bg=white,fg=black"; empty: its default
        // "bash", "dash" (a shell that puts back no terminal state of a
        // stopped job but its modes, and has no line editor), "zsh" or "fish".
        std::string shell = "bash";
    };

    explicit ShellSession(const Options& options);
    ~ShellSession();
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    // Typed literally, without a line end.
    void type(std::string_view text) const;
    // A key by tmux's name: "Enter", "C-z", "C-c", "C-d".
    void press(std::string_view key) const;
    void run(std::string_view command) const {
        type(command);
        press("Enter");
    }

    // The screen's rows, as text (with `colours`, with SGR sequences).
    std::vector<std::string> rows(bool colours = false) const;
    std::string screen() const;
    int history_size() const;
    // Gives the terminal a new size, as a user resizing the window does.
    void resize(int columns, int rows) const;
    // The pane terminal's modes, seen from outside the shell.
    termios modes() const;
    // Sets them from outside, as another program on the terminal does.
    void set_modes(const termios& modes) const;
    // What tmux's terminal shows of its own state: the cursor is visible,
    // lines wrap at the right edge.
    bool cursor_visible() const { return pane_flag("cursor_flag"); }
    bool autowrap() const { return pane_flag("wrap_flag"); }
    // The shell has gone (the pane is dead).
    bool shell_gone() const { return pane_flag("pane_dead"); }
    // Where the terminal's cursor is: 0-based column and row.
    std::pair<int, int> cursor() const;
    // The process group in the terminal's foreground (a job's, or the
    // shell's own at its prompt); 0 when it cannot be told.
    int foreground_group() const;
    // A process named `program` that the shell started (in its session),
    // running or stopped; 0 when there is none.
    int process_of(std::string_view program) const;

    // A file in the session's own directory, where the shell runs and qel
    // is on the PATH.
    std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }
    void put_file(std::string_view name, std::string_view content) const;
    // The content of that file, once it exists and ends with a line end.
    std::string wait_for_file(std::string_view name, std::chrono::milliseconds timeout) const;
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;
    // The shell waits at its prompt: the last row that holds anything is the
    // bare prompt "$ ", so what is typed now is the shell's.
    bool at_prompt() const;
    // True once the shell is at its prompt, within the timeout.
    bool wait_for_prompt(std::chrono::milliseconds timeout) const {
        return wait_until([&] { return at_prompt(); }, timeout);
    }
    // True once the screen shows `text`, within the timeout.
    bool wait_for(std::string_view text, std::chrono::milliseconds timeout) const {
        return wait_until([&] { return screen().find(text) != std::string::npos; }, timeout);
    }

private:
    std::string tmux(const std::vector<std::string>& arguments) const;
    bool pane_flag(std::string_view name) const;
    std::string pane_tty() const;

    // Kills the session's tmux server should the test die before its
    // destructor runs (a timeout's kill): a run left in it would go on.
    void start_reaper();

    std::string socket_;
    std::string dir_;
    int reaper_pipe_ = -1;  // its write end: the reaper waits for its close
    int reaper_ = -1;
};

// The interactive shells that users run qel from, for the tests that go
// over each, and where each differs in what a test types or reads.
struct ShellKind {
    const char* name;     // as Options::shell takes it
    const char* status;   // the last command's exit status, as typed
    const char* stopped;  // a word of the shell's lines for a stopped job (its note at the stop, `jobs`)
    // It may tell at once, under a new prompt, of a job it holds as stopped
    // that was continued from outside and stops again.
    bool may_tell_a_stop_again;
};
inline constexpr ShellKind interactive_shells[] = {
    {"dash", "$?", "Stopped", false},
    {"bash", "$?", "Stopped", false},
    {"zsh", "$?", "suspended", false},
    // fish: a status variable of its own; "Job 1, '...' has stopped" at a
    // stop and "stopped" in `jobs`; a stop it has told of may be told again
    {"fish", "$status", "stopped", true},
};
// (gtest shows a test's shell by its name)
inline void PrintTo(const ShellKind& kind, std::ostream* out) { *out << kind.name; }
// Names each test of a table over the shells after its shell.
struct NamedAfterTheShell {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return info.param.name;
    }
};

// The terminal is in qel's key mode: unechoed, uncooked, a read waits for
// one byte (as a shell expects of a terminal left so), and the control
// characters as cooked mode has them, which tells it from a line editor's
// (readline and zle turn off lnext, ^V).
inline bool in_qel_key_mode(const termios& t) {
    return (t.c_lflag & (ICANON | ECHO)) == 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0 && t.c_cc[VLNEXT] != 0;
}

// The whole content of a file; empty when it cannot be read.
std::string file_content(const std::string& path);

}  // namespace qel::testing
