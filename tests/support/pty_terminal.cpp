/*
 * Runs a program on a pseudo-terminal and plays the terminal's part for it, with libvterm keeping
 * the screen. What the program writes is read from the master, kept in `output_` and fed to the
 * emulator; answers go back through the same master, at once or from a queue of due times. All of
 * this happens only inside `pump_once`, so the screen, the output and delayed answers stand still
 * unless a test pumps or waits. The slave stays open here too, which lets modes and unread input
 * be asked about after the program has ended.
 */
#include "support/polling.h"
#include "support/pty_terminal.h"
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

namespace qel::testing {

namespace {

// A write may take only part of the bytes, so the rest is offered again. An error ends the loop
// and the remainder is dropped without a word to the caller.
void write_to(int master, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(master, bytes, length);
        if (n <= 0) {
            return;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

// `user` is the address of `cursor_visible_`, handed over in the PtyTerminal constructor. Other
// properties are accepted and ignored.
int note_terminal_property(VTermProp property, VTermValue* value, void* user) {
    if (property == VTERM_PROP_CURSORVISIBLE) {
        *static_cast<bool*>(user) = value->boolean != 0;
    }
    return 1;
}

VTermScreenCallbacks screen_callbacks_noting_properties() {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = note_terminal_property;
    return callbacks;
}

// libvterm keeps the pointer it is given, not a copy, so the table has to outlive every emulator.
const VTermScreenCallbacks screen_callbacks = screen_callbacks_noting_properties();

// A speed not listed gets the fast one: 57600 gives B4000000, not the nearest lower rate.
speed_t speed_code(unsigned baud) {
    switch (baud) {
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 115200: return B115200;
        default: return B4000000;
    }
}

}  // namespace

// The cursor is read before drawing, as the letter moves it on. The "Z" stays on the emulated
// screen afterwards.
ScreenCell pen_after(PtyTerminal& term) {
    const auto [row, column] = term.cursor();
    term.draw("Z");
    return term.cell(row, column);
}

void open_fast_pty(int rows, int columns, int& master, int& slave) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // Fast by default, so runs that are not about tempo take milliseconds.
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfsetospeed(&t, B4000000);
    ::cfsetispeed(&t, B4000000);
    ::tcsetattr(slave, TCSANOW, &t);
}

PtyTerminal::PtyTerminal(int rows, int columns) : columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Set before the reset, so that what the reset does to the cursor's visibility is noted as
    // well.
    vterm_screen_set_callbacks(screen_, &screen_callbacks, &cursor_visible_);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vt_, answer_from_emulator, this);
    open_fast_pty(rows, columns, master_, slave_);
}

PtyTerminal::~PtyTerminal() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
    if (slave_ >= 0) {
        ::close(slave_);
    }
    vterm_free(vt_);
}

void PtyTerminal::draw(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void PtyTerminal::start(const std::vector<std::string>& arguments, const StartOptions& options) {
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfsetospeed(&t, speed_code(options.baud));
    ::cfsetispeed(&t, speed_code(options.baud));
    ::tcsetattr(slave_, TCSANOW, &t);

    background_answer_ = options.background_answer;
    answer_delay_ = options.answer_delay;
    answer_byte_gap_ = options.answer_byte_gap;
    // The lambda runs in the forked child, just before the exec. Redirections must follow
    // login_tty, which puts the terminal on descriptors 0 to 2 and would undo them.
    pid_ = start_qel(arguments, [&] {
        ::close(master_);
        ::login_tty(slave_);  // new session, the pty as controlling terminal and fds 0-2
        if (options.stdin_path == "-") {
            ::close(0);
        } else if (!options.stdin_path.empty()) {
            ::dup2(::open(options.stdin_path.c_str(), O_RDONLY), 0);
        }
        if (!options.stdout_path.empty()) {
            ::dup2(::open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        }
        // putenv keeps the pointer itself; the strings in `options` live on in the child until the
        // exec has copied them.
        for (const std::string& e : options.env) {
            ::putenv(const_cast<char*>(e.c_str()));
        }
    });
}

void PtyTerminal::answer_from_emulator(const char* bytes, std::size_t length, void* user) {
    static_cast<PtyTerminal*>(user)->answer(std::string_view(bytes, length));
}

// With a delay of 100 ms and a gap of 10 ms, a three-byte answer is queued as three entries, due
// after 100, 110 and 120 ms. With no gap it stays one entry.
void PtyTerminal::answer(std::string_view bytes) {
    if (answer_delay_.count() == 0 && answer_byte_gap_.count() == 0) {
        send(bytes);
        return;
    }
    auto due = std::chrono::steady_clock::now() + answer_delay_;
    if (answer_byte_gap_.count() == 0) {
        due_answers_.push_back({due, std::string(bytes)});
        return;
    }
    for (const char byte : bytes) {
        due_answers_.push_back({due, std::string(1, byte)});
        due += answer_byte_gap_;
    }
}

// Only the front is looked at: an entry waits behind an earlier one even when its own time has
// come, so answers never overtake each other.
void PtyTerminal::send_due_answers() {
    const auto now = std::chrono::steady_clock::now();
    while (!due_answers_.empty() && due_answers_.front().due <= now) {
        send(due_answers_.front().bytes);
        due_answers_.erase(due_answers_.begin());
    }
}

// One round: send what is due, wait for output, answer it, feed it to the emulator. False means
// that no bytes were read, even if answers were sent.
bool PtyTerminal::pump_once(int timeout_ms, const std::function<void()>& after_each_piece) {
    send_due_answers();
    if (!due_answers_.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due_answers_.front().due -
                                                                                std::chrono::steady_clock::now());
        // The cast cuts off fractions, so one is added: 3.7 ms left becomes a wait of 4, not 3,
        // and the poll does not wake too early. The clamp makes an overdue time 0 and never
        // exceeds the caller's timeout.
        timeout_ms = std::clamp(static_cast<int>(left.count()) + 1, 0, timeout_ms);
    }
    const std::string_view fresh_bytes = read_some(master_, output_, timeout_ms);
    send_due_answers();
    if (fresh_bytes.empty()) {
        return false;
    }
    const std::size_t n = fresh_bytes.size();
    // Answered before the emulator sees the bytes, so the answer comes
    // before the emulator's answer to a cursor position question sent with it.
    if (!background_answer_.empty()) {
        constexpr std::string_view question = "\x1b]11;?";
        // A question may be split between two reads, so the search reaches back 5 bytes, one less
        // than its length. If only the "?" is new, 6 bytes are searched and it is found; a
        // question wholly in earlier reads cannot match again.
        const std::size_t fresh = n + question.size() - 1;
        const std::size_t from = output_.size() > fresh ? output_.size() - fresh : 0;
        for (auto at = output_.find(question, from); at != std::string::npos; at = output_.find(question, at + 1)) {
            answer("\x1b]11;" + background_answer_ + "\x1b\\");
        }
    }
    const std::function<void()>& look = after_each_piece ? after_each_piece : look_;
    if (!look) {
        vterm_input_write(vt_, output_.data() + output_.size() - n, n);
        return true;
    }
    // A piece ends after a carriage return or before an escape.
    for (std::size_t from = output_.size() - n; from < output_.size();) {
        // "ab\rcd\x1b[K" is fed as "ab\r", "cd" and "\x1b[K". The search starts one byte on, since
        // a piece that begins with an escape would otherwise be empty and the loop would not
        // advance.
        std::size_t to = output_.size();
        if (output_[from] == '\r') {
            to = from + 1;
        } else if (const std::size_t cut = output_.find_first_of("\r\x1b", from + 1); cut != std::string::npos) {
            to = output_[cut] == '\r' ? cut + 1 : cut;
        }
        vterm_input_write(vt_, output_.data() + from, to - from);
        look();
        from = to;
    }
    return true;
}

void PtyTerminal::pump_for(std::chrono::milliseconds duration) {
    keep_stepping_for([this](int ms) { return pump_once(ms); }, duration);
}

bool PtyTerminal::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return keep_stepping_until([this](int ms) { return pump_once(ms); }, done, timeout);
}

// `shown` latches: once `done` has held after some piece, later pieces cannot take it back. The
// look set by `look_at_each_piece` is not called during this wait.
bool PtyTerminal::pump_until_shown(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    bool shown = done();
    const auto look = [&] { shown = shown || done(); };
    return keep_stepping_until([&](int ms) { return pump_once(ms, look); }, [&] { return shown; }, timeout);
}

// The status is kept, so asking again returns it without waiting. Once the child is reaped its
// number may be reused, so `pid_` is cleared and the destructor does not kill a stranger.
std::optional<int> PtyTerminal::wait_exit(std::chrono::milliseconds timeout) {
    if (!status_ && pid_ > 0) {
        status_ = step_until_exit([this](int ms) { return pump_once(ms); }, pid_, timeout);
        if (status_) {
            pid_ = -1;
        }
    }
    return status_;
}

void PtyTerminal::send(std::string_view bytes) { write_to(master_, bytes.data(), bytes.size()); }

int PtyTerminal::unread_input() const {
    // A cooked terminal counts only whole lines as readable; an answer has no
    // line end, so the count is taken with the line discipline raw.
    termios cooked{};
    ::tcgetattr(slave_, &cooked);
    termios raw = cooked;
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    ::tcsetattr(slave_, TCSANOW, &raw);
    // What was written to the master reaches the line discipline a moment
    // later, from a kernel worker; a poll that finds nothing waits for it.
    pollfd readable{slave_, POLLIN, 0};
    ::poll(&readable, 1, 0);
    int n = 0;
    const bool counted = ::ioctl(slave_, FIONREAD, &n) == 0;
    ::tcsetattr(slave_, TCSANOW, &cooked);
    // -1 tells a failed count from an empty input.
    return counted ? n : -1;
}

void PtyTerminal::discard_unread_input() const { ::tcflush(slave_, TCIFLUSH); }

void PtyTerminal::signal(int signal_number) { ::kill(pid_, signal_number); }

std::string PtyTerminal::row_text(int row) const {
    std::string text;
    for (int c = 0; c < columns_; ++c) {
        const ScreenCell cell_here = cell(row, c);
        text += cell_here.text.empty() ? " " : cell_here.text;
    }
    return text;
}

ScreenCell PtyTerminal::cell(int row, int column) const { return read_vterm_cell(screen_, row, column); }

std::pair<int, int> PtyTerminal::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row, pos.col};
}

termios PtyTerminal::modes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
}

std::string qel_binary() { return QEL_BINARY; }

namespace {

// Files the tests made, removed when the test binary exits.
void remove_at_exit(std::string name) {
    // Constructed before the handler is registered, so at exit the handler runs first and still
    // finds the list intact.
    static std::vector<std::string> made;
    made.push_back(std::move(name));
    static const bool cleanup_registered = [] {
        std::atexit([] {
            for (const std::string& f : made) {
                ::unlink(f.c_str());
            }
        });
        return true;
    }();
    (void)cleanup_registered;
}

}  // namespace

// An empty `content` still leaves an existing file, which callers rely on when they open it
// without O_CREAT.
std::string temp_file(std::string_view content) {
    char name[] = "/tmp/qel-test-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    std::string_view rest = content;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n <= 0) {
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
    remove_at_exit(name);
    return name;
}

HeldPipe::HeldPipe() {
    char name[] = "/tmp/qel-fifo-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    ::close(fd);
    ::unlink(name);
    // mkfifo refuses a name that exists, so the file mkstemp made serves only to find a free name
    // and is removed first.
    if (::mkfifo(name, 0600) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
    path_ = name;
    remove_at_exit(path_);
    // Opened for reading and writing, so neither side's open waits for the other.
    writer_ = ::open(name, O_RDWR | O_CLOEXEC);
}

HeldPipe::~HeldPipe() { close(); }

// Blocks while the pipe is full and nobody reads. After `close` the descriptor is -1, so the bytes
// are dropped.
void HeldPipe::write(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = ::write(writer_, bytes.data(), bytes.size());
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// May be called twice, as the destructor does after a test's own call. The reader then sees the
// end, because O_CLOEXEC keeps started programs from holding a copy of this descriptor.
void HeldPipe::close() {
    if (writer_ >= 0) {
        ::close(writer_);
        writer_ = -1;
    }
}

}  // namespace qel::testing
