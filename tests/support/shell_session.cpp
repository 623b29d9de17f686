/*
 * Drives a real shell inside a tmux server of its own by running the tmux client as a child
 * process for a request and reading what it prints. Construction writes the server's settings,
 * forks the reaper, then starts the shell and waits for its prompt. Keys go in through send-keys
 * and the screen comes back through capture-pane; since tmux announces nothing, callers poll with
 * wait_until. What tmux does not tell is read from /proc or from the pane's terminal device. The
 * destructor ends the server before it removes the directory the shell runs in.
 */
#include "support/shell_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/pty_terminal.h"

namespace qel::testing {

namespace {

// Together with the process id it gives a socket name of its own to each session: the second one
// in process 4242 gets "qel-shell-4242-1". Atomic, so sessions made in several threads do not
// share a number.
std::atomic<int> sessions_made{0};

// mkdtemp writes the chosen name over the X's, so the template must be a writable array.
std::string make_directory() {
    char name[] = "/tmp/qel-shell-XXXXXX";
    if (::mkdtemp(name) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return name;
}

void write_file(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

}  // namespace

// Reads to the end of the stream instead of asking for a size first, because files under /proc
// report a size of 0.
std::string file_content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

ShellSession::ShellSession(const Options& options)
    : socket_("qel-shell-" + std::to_string(::getpid()) + "-" + std::to_string(sessions_made++)),
      dir_(make_directory()) {
    // remain-on-exit keeps the pane once its shell ends; without it the pane would close and
    // shell_gone() would have nothing to ask. With the status line off, the pane has all the rows.
    std::string conf = "set -g remain-on-exit on\nset -g remain-on-exit-format ''\nset -g status off\n";
    if (!options.window_style.empty()) {
        conf += "set -g window-style '" + options.window_style + "'\n";
    }
    write_file(path("tmux.conf"), conf);
    // Forked before the server exists, so a test killed during the rest of the construction still
    // has its server ended.
    start_reaper();
    ::symlink(qel_binary().c_str(), path("qel").c_str());
    // Each without the user's files and history, with the prompt "$ ". fish
    // takes its prompt from a function, and keeps its own files under the
    // XDG directories (the session's here); no greeting, no suggestions
    // after the typed text, nothing written to a history file.
    const std::string startup =
        options.shell == "bash"   ? "bash --norc --noprofile -i"
        : options.shell == "zsh"  ? "zsh -f -i"
        : options.shell == "fish" ? "fish --no-config -i -C 'function fish_prompt; printf \"\\$ \"; end; "
                                    "set -g fish_greeting; set -g fish_autosuggestion_enabled 0; set -g fish_history \"\"'"
                                  : options.shell + " -i";
    // dir_ comes first in PATH, so typing qel finds the link made above.
    const std::string shell = "env PS1='$ ' HISTFILE= ENV= LC_ALL=C.UTF-8 XDG_CONFIG_HOME='" + dir_ +
                              "' XDG_DATA_HOME='" + dir_ + "' PATH='" + dir_ + "':/usr/bin:/bin " + startup;
    tmux({"new-session", "-d", "-s", "m", "-x", std::to_string(options.columns), "-y", std::to_string(options.rows),
          "-c", dir_, shell});
    // (capture-pane drops the blank after the prompt)
    wait_until([&] { return screen().find('$') != std::string::npos; }, std::chrono::seconds(5));
}

// tmux replaces #{name} by the flag's value and a line end, so "1\n" is true; "0\n", or no output
// at all, is false.
bool ShellSession::pane_flag(std::string_view name) const {
    return tmux({"display-message", "-p", "-t", "m", "#{" + std::string(name) + "}"}).starts_with("1");
}

void ShellSession::start_reaper() {
    int ends[2];
    // Close-on-exec keeps the write end out of the tmux programs started later. A copy held by the
    // server would hold back the end of file that the reaper waits for.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    reaper_ = ::fork();
    if (reaper_ == 0) {
        // The end of file comes when the test has let go of the write end:
        // at the destructor, or when the test's process is gone. Nothing
        // else is held here, another session's write end least of all.
        ::dup2(ends[0], 0);
        ::closefrom(3);
        // Nothing is written to the pipe, so read blocks until it returns 0 at the end of file; an
        // interrupted read is started again.
        char byte = 0;
        while (::read(0, &byte, 1) < 0 && errno == EINTR) {
        }
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("tmux", "tmux", "-L", socket_.c_str(), "kill-server", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[0]);
    reaper_pipe_ = ends[1];
}

// The pipe must be closed before the wait, or the reaper and this process would wait for each
// other. The second kill-server covers a reaper that could not be forked or could not run tmux.
ShellSession::~ShellSession() {
    ::close(reaper_pipe_);
    if (reaper_ > 0) ::waitpid(reaper_, nullptr, 0);
    tmux({"kill-server"});
    const std::string remove = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] const int ignored = std::system(remove.c_str());
}

// Returns what tmux prints on standard output; its error text and exit status are dropped, so a
// failed command usually looks like empty output. The parent closes its write end to get an end of
// file, and reads before it waits, since a child with more output than the pipe holds would
// otherwise block.
std::string ShellSession::tmux(const std::vector<std::string>& arguments) const {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 2);
        // The settings file matters to the command that starts the server; a server already
        // running does not read it again.
        std::vector<std::string> all = {"tmux", "-L", socket_, "-f", dir_ + "/tmux.conf"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // argv points into the strings of `all`, which must not change from here on.
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execvp("tmux", argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

void ShellSession::put_file(std::string_view name, std::string_view content) const { write_file(path(name), content); }

// With -l, "Enter" is typed as five letters; press() leaves it out, so tmux looks the word up as a
// key name.
void ShellSession::type(std::string_view text) const { tmux({"send-keys", "-t", "m", "-l", std::string(text)}); }

void ShellSession::press(std::string_view key) const { tmux({"send-keys", "-t", "m", std::string(key)}); }

// Blank rows stay as empty strings, so an index here is the 0-based screen row.
std::vector<std::string> ShellSession::rows(bool colours) const {
    const std::string text = colours ? tmux({"capture-pane", "-p", "-e", "-t", "m"}) : tmux({"capture-pane", "-p", "-t", "m"});
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool ShellSession::at_prompt() const {
    // (capture-pane drops the blank after the prompt)
    const std::vector<std::string> lines = rows();
    // Searched from the bottom past the empty rows: "$ ls", "a.txt", "$", "" is at the prompt,
    // while a last row "$ sl" is not.
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& r) { return !r.empty(); });
    return last != lines.rend() && *last == "$";
}

std::string ShellSession::screen() const { return tmux({"capture-pane", "-p", "-t", "m"}); }

void ShellSession::resize(int columns, int rows) const {
    // The window's size is the test's alone from now on, not that of a
    // client (the server does not start with this option in its file).
    tmux({"set", "-g", "window-size", "manual"});
    tmux({"resize-window", "-t", "m", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::pair<int, int> ShellSession::cursor() const {
    const std::string place = tmux({"display", "-p", "-t", "m", "#{cursor_x} #{cursor_y}"});
    std::istringstream in(place);
    // Stays {-1, -1} when tmux prints nothing.
    std::pair<int, int> cursor{-1, -1};
    in >> cursor.first >> cursor.second;
    return cursor;
}

int ShellSession::history_size() const { return std::atoi(tmux({"display", "-p", "-t", "m", "#{history_size}"}).c_str()); }

std::string ShellSession::pane_tty() const {
    std::string tty = tmux({"display", "-p", "-t", "m", "#{pane_tty}"});
    // The line end must go, as the name is opened as a path.
    while (!tty.empty() && tty.back() == '\n') {
        tty.pop_back();
    }
    return tty;
}

termios ShellSession::modes() const {
    termios t{};
    // O_NOCTTY keeps the pane's terminal from becoming the test's controlling one. If the open
    // fails, the modes returned are all zero, which in_qel_key_mode() rejects because VMIN is not
    // 1.
    const int fd = ::open(pane_tty().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::tcgetattr(fd, &t);
        ::close(fd);
    }
    return t;
}

void ShellSession::set_modes(const termios& modes) const {
    const int fd = ::open(pane_tty().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::tcsetattr(fd, TCSANOW, &modes);
        ::close(fd);
    }
}

int ShellSession::foreground_group() const {
    // The shell's own record of its terminal: field 8 of its stat line.
    const int shell = std::atoi(tmux({"display", "-p", "-t", "m", "#{pane_pid}"}).c_str());
    const std::string stat = file_content("/proc/" + std::to_string(shell) + "/stat");
    // The name in parentheses may itself hold spaces or parentheses, so fields are counted from
    // the last ')'.
    const std::size_t name_end = stat.rfind(')');
    if (shell <= 0 || name_end == std::string::npos) {
        return 0;
    }
    std::istringstream fields(stat.substr(name_end + 2));
    std::string field;
    // The first word after the name is field 3. From "1234 (bash) S 1 1234 1234 34816 1300" the
    // loop reads S as 3 and stops with 1300 as 8, the foreground group.
    for (int i = 3; i <= 8 && fields >> field; ++i) {
    }
    return std::atoi(field.c_str());
}

int ShellSession::process_of(std::string_view program) const {
    // The shell leads the pane's session: its processes carry its pid there.
    const int shell = std::atoi(tmux({"display", "-p", "-t", "m", "#{pane_pid}"}).c_str());
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string stat = file_content(entry.path().string() + "/stat");
        const std::size_t name_start = stat.find('(');
        const std::size_t name_end = stat.rfind(')');
        // Entries that are not processes give empty content and drop out here. The kernel cuts the
        // name to 15 characters, so a longer `program` finds no match.
        if (name_start == std::string::npos || name_end == std::string::npos ||
            stat.substr(name_start + 1, name_end - name_start - 1) != program) {
            continue;
        }
        // After the name: state, parent, group, session.
        std::istringstream fields(stat.substr(name_end + 2));
        std::string state, parent, group, session;
        fields >> state >> parent >> group >> session;
        // A zombie keeps its stat line until its parent collects it, but it counts as gone.
        if (state != "Z" && std::atoi(session.c_str()) == shell) return std::atoi(entry.path().filename().c_str());
    }
    return 0;
}

// The closing line end is the sign that the writer is done. On a timeout the last content read is
// returned, perhaps empty or partial.
std::string ShellSession::wait_for_file(std::string_view name, std::chrono::milliseconds timeout) const {
    std::string content;
    wait_until(
        [&] {
            content = file_content(path(name));
            return !content.empty() && content.back() == '\n';
        },
        timeout);
    return content;
}

// The condition is tested before the clock, so it runs at least once even with a zero timeout.
// With 50 ms and a quick check, the tests fall at about 0, 20, 40 and 60 ms, and the last one
// decides.
bool ShellSession::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace qel::testing
