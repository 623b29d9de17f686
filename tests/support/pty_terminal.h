#pragma once

// A real terminal emulator (libvterm) on a pseudo-terminal that is the
// controlling terminal of a program started for the test. The emulator
// answers the program's queries (cursor position) as a terminal does.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <termios.h>
#include <vector>

#include "support/vterm_cell.h"

struct VTerm;
struct VTermScreen;

namespace qel::testing {

struct StartOptions {
    std::string stdin_path;   // empty: the terminal; "-": closed
    std::string stdout_path;  // empty: the terminal
    unsigned baud = 4000000;  // the line speed the program sees; fast unless a test is about tempo
    std::vector<std::string> env;  // extra NAME=value entries
    // The terminal's answer to the background colour question (OSC 11), as
    // "rgb:0000/0000/aaaa"; empty: no answer, as libvterm gives none.
    std::string background_answer;
    // How long the terminal takes to answer a question, as over a slow link.
    std::chrono::milliseconds answer_delay{0};
    // An answer comes a byte at a time, this far apart, as a link that
    // delivers it in pieces does.
    std::chrono::milliseconds answer_byte_gap{0};
};

class PtyTerminal {
public:
    PtyTerminal(int rows, int columns);
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Feeds bytes to the emulator as if an earlier program had written them.
    void draw(std::string_view bytes);

    void start(const std::vector<std::string>& arguments, const StartOptions& options = {});
    // Moves what the program wrote into the emulator for `duration`.
    void pump_for(std::chrono::milliseconds duration);
    // Pumps until `done` holds or the timeout passes; returns whether it held.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // The same for a screen that shows what `done` looks for only for a
    // moment, one frame of a run: the emulator takes the bytes a piece at a
    // time (up to a carriage return or an escape) and `done` is asked after
    // each, so that a frame is seen even when a slow read brings it with the
    // frames after it.
    bool pump_until_shown(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // From now on every pump (wait_exit's too) asks `look` after each such
    // piece: for what is on the screen only for a moment in a run that may
    // end, and whose end may write over it, before the test has looked.
    void look_at_each_piece(std::function<void()> look) { look_ = std::move(look); }
    // Waits for the program to end, pumping meanwhile; the raw wait status.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);

    void send(std::string_view bytes);
    void signal(int signal_number);

    std::string row_text(int row) const;  // 0-based, trailing blanks kept
    ScreenCell cell(int row, int column) const;
    std::pair<int, int> cursor() const;  // row, column, 0-based
    bool cursor_visible() const { return cursor_visible_; }
    termios modes() const;
    const std::string& output() const { return output_; }  // every byte the program wrote
    // Bytes sent to the program (keys, answers) that nobody has read yet.
    int unread_input() const;
    // Answers the terminal is still to give (over a slow link, after the
    // answer delay); pumping gives them when they are due.
    bool answers_due() const { return !due_answers_.empty(); }
    // Drops those bytes, as a flush of the terminal's input does.
    void discard_unread_input() const;
    bool running() const { return pid_ > 0; }
    int pid() const { return pid_; }
    int master() const { return master_; }  // the keyboard's side: what is written there is typed

private:
    // `after_each_piece` (or else the look, if one is set) is called each
    // time the emulator has taken the bytes up to a carriage return or up
    // to an escape, and after the last byte.
    bool pump_once(int timeout_ms, const std::function<void()>& after_each_piece = {});
    // An answer the terminal gives, at once or after the answer delay.
    void answer(std::string_view bytes);
    void send_due_answers();
    static void answer_from_emulator(const char* bytes, std::size_t length, void* user);

    struct DueAnswer {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
    };
    std::vector<DueAnswer> due_answers_;
    std::chrono::milliseconds answer_delay_{0};
    std::chrono::milliseconds answer_byte_gap_{0};
    std::function<void()> look_;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int columns_ = 0;
    int master_ = -1;
    int slave_ = -1;
    int pid_ = -1;
    std::optional<int> status_;
    std::string output_;
    std::string background_answer_;
    bool cursor_visible_ = true;
};

// The pen the next program writes with: a letter drawn where the cursor is.
ScreenCell pen_after(PtyTerminal& term);

// A pseudo-terminal of the given size whose line speed is set high, so runs
// that are not about tempo take milliseconds.
void open_fast_pty(int rows, int columns, int& master, int& slave);

// Where the built program is.
std::string qel_binary();
// A temporary file with the given content, removed at exit of the test binary.
std::string temp_file(std::string_view content);

// A named pipe the test holds open for writing: a program that reads it gets
// what the test writes, when it writes it, and the end only at close().
class HeldPipe {
public:
    HeldPipe();
    ~HeldPipe();
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;

    const std::string& path() const { return path_; }
    void write(std::string_view bytes) const;
    void close();

private:
    std::string path_;
    int writer_ = -1;
};

}  // namespace qel::testing
