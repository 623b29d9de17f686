#include "terminal/tty_console.h"

#include <array>
#include <string>

#include "terminal/background_colour.h"
#include "terminal/terminal_sequences.h"

namespace qel::terminal {

namespace {

// A terminal that does not answer costs at most this at start; the answers
// of a slow link (an ssh session's 150-300 ms) come within it and are used.
constexpr auto answer_deadline = std::chrono::milliseconds(500);
// An answer later than the deadline is taken in when it comes, apart from
// the keys, and awaited at the end of the run until this long after the
// question, so that it is never left in the terminal's input for the shell.
constexpr auto answer_grace = std::chrono::milliseconds(1500);
// The bytes of one answer come together, or a few milliseconds apart over a
// link that cuts them up; a lone ESC typed by the user waits this long.
constexpr auto partial_grace = std::chrono::milliseconds(200);
// What one look at the terminal's input reads at most.
constexpr std::size_t most_read_at_once = 64 * 1024;

}  // namespace

TtyConsole::TtyConsole(std::unique_ptr<Terminal> terminal, Clock& clock, Options options)
    : terminal_(std::move(terminal)),
      clock_(clock),
      options_(options),
      sequences_(options.sequences != nullptr ? *options.sequences : xterm_sequences()) {
    if (!terminal_ || options_.leave_terminal) {
        watch_.emplace(terminal_.get(), clock_, false);
        if (terminal_) size_ = terminal_->size();
        return;
    }
    size_ = terminal_->size();
    std::string redo;
    if (options_.save_cursor) redo += sequences_.save_cursor();
    // The terminal line writes in whatever pen the terminal has: it has
    // nothing to put back.
    if (options_.draws_in_colour) undo_ += sequences_.normal_attributes();
    if (options_.hide_cursor) {
        redo += sequences_.hide_cursor();
        undo_ += sequences_.show_cursor();
    }
    if (options_.autowrap_off) {
        redo += sequences_.autowrap_off();
        undo_ += sequences_.autowrap_on();
    }
    terminal_->session().set_changes(reads_keys(), redo, undo_);
    // Until the screen says where the cursor is left, it goes back where it
    // stood when the terminal was taken, and brings back the pen the
    // terminal saved with it.
    if (options_.draws_in_colour && options_.save_cursor) {
        terminal_->session().set_cursor_end_on_take(sequences_.restore_cursor());
    }
    if (options_.clear_line_at_signal_end && options_.save_cursor) {
        // The saved place for the row, then the line's start: each frame
        // ends with a carriage return, so all but the first cover the line
        // from its first column, wherever the cursor stood at the start.
        terminal_->session().set_signal_end(sequences_.restore_cursor() + "\r" + sequences_.clear_to_line_end());
    }
    terminal_->session().take();
    watch_.emplace(terminal_.get(), clock_, true);
}

bool TtyConsole::reads_keys() const { return !options_.text_typed_here && !options_.leave_keys; }

TtyConsole::~TtyConsole() {
    if (!terminal_ || !answer_outstanding_) {
        return;
    }
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(asked_at_ + answer_grace - clock_.now());
        if (answer_arrived() || left.count() <= 0 || !terminal_->session().in_key_mode()) {
            return;
        }
        pump(static_cast<int>(left.count()));
    }
}

void TtyConsole::pump(int timeout_ms) {
    if (!terminal_ || !terminal_->session().in_key_mode() || !terminal_->wait_readable(timeout_ms)) {
        return;
    }
    // What has come, but at most a share of a flood that does not stop (a
    // paste, a stuck key, a hostile terminal), so that the waits for answers
    // keep their deadlines; the decoder keeps the answers and a few keys.
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    for (std::size_t taken = 0;
         taken < most_read_at_once && (n = terminal_->read_available(buffer.data(), buffer.size())) > 0; taken += n) {
        decoder_.feed(std::string_view(buffer.data(), n));
    }
}

bool TtyConsole::answer_arrived() {
    if (answer_outstanding_ && decoder_.take_cursor_report()) {
        answer_outstanding_ = false;
        terminal_answer_arrived();
    }
    return !answer_outstanding_;
}

void TtyConsole::settle_partial() {
    if (decoder_.has_key() || !decoder_.has_partial()) {
        partial_since_.reset();
        return;
    }
    const Clock::TimePoint now = clock_.now();
    if (!partial_since_) {
        partial_since_ = now;
    } else if (now - *partial_since_ >= partial_grace) {
        decoder_.give_up_partial();
        partial_since_.reset();
    }
}

std::optional<CursorReport> TtyConsole::ask_terminal() {
    // Terminals answer in order: an answer about the background, if the
    // terminal gives one, comes before the cursor report, which every
    // terminal gives, so asking for it costs no deadline of its own.
    const std::string ask_cursor = sequences_.ask_cursor_position();
    if (ask_cursor.empty()) return std::nullopt;  // no answer to wait for
    // The answer is awaited from before the question leaves: a signal that
    // comes as soon as the terminal has it must find it awaited.
    asked_at_ = clock_.now();
    answer_outstanding_ = true;
    expect_terminal_answer(answer_grace);
    terminal_->write(sequences_.may_tell_background() ? std::string(questions::ask_background_colour) + ask_cursor
                                                      : ask_cursor);
    const Clock::TimePoint deadline = asked_at_ + answer_deadline;
    for (;;) {
        if (const auto report = decoder_.take_cursor_report()) {
            answer_outstanding_ = false;
            terminal_answer_arrived();
            return report;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_.now());
        if (left.count() <= 0) {
            return std::nullopt;  // the key polls and the end of the run take it in
        }
        pump(static_cast<int>(left.count()));
    }
}

TextState TtyConsole::capture_text_state() {
    TextState state;
    if (!terminal_) {
        return state;
    }
    size_ = terminal_->size();
    state.screen_width = static_cast<std::uint16_t>(size_.columns);
    state.screen_height = static_cast<std::uint16_t>(size_.rows);
    state.win_right = state.screen_width;
    state.win_bottom = state.screen_height;
    // Without an answer: the start of the bottom row, where a scrolled
    // terminal has the cursor.
    state.cursor_column = 1;
    state.cursor_row = state.screen_height;
    if (options_.ask_terminal && !options_.text_typed_here && terminal_->session().in_key_mode()) {
        if (const auto report = ask_terminal()) {
            state.cursor_column = static_cast<std::uint16_t>(report->column);
            state.cursor_row = static_cast<std::uint16_t>(report->row);
        }
        if (const auto answer = decoder_.take_osc_report()) {
            state.terminal_background = rgb_of_background_answer(*answer);
        }
    }
    if (!state.terminal_background) state.terminal_background = options_.background_hint;
    // The background found, as the PC attribute's bits 4-6; black when not known.
    if (state.terminal_background) {
        state.current_attribute = state.normal_attribute =
            static_cast<std::uint8_t>((nearest_pc_background(*state.terminal_background) << 4) | 0x07);
    }
    start_ = state;
    return state;
}

bool TtyConsole::key_pending() {
    // Where keys are looked for the terminal may have become this job's
    // again (`fg` of a job running in the background).
    watch_->look();
    // Typed text is the input's, not keys.
    if (!terminal_ || options_.text_typed_here) {
        return false;
    }
    if (decoder_.has_key()) {
        return true;
    }
    // Looked again at once after a look that found keys, so the shut-down
    // takes every key there is.
    const Clock::TimePoint now = clock_.now();
    if (last_key_look_ && !last_look_found_key_ && now - *last_key_look_ < key_look_interval) {
        return false;
    }
    last_key_look_ = now;
    // A terminal that is not ours (a background job) is not read at all.
    if (!terminal_->session().in_key_mode()) {
        last_look_found_key_ = false;
        return false;
    }
    if (answer_outstanding_ || decoder_.has_partial()) {
        // The answer still to come is taken in, apart from the keys.
        pump(0);
        answer_arrived();
        settle_partial();
        last_look_found_key_ = decoder_.has_key();
        return last_look_found_key_;
    }
    // Keys are looked at, not taken: until the run must take one (between
    // passes, or the discard at the end of a pass), they stay in the
    // terminal's input, and a run that ends without taking them leaves them
    // to the shell as type-ahead.
    last_look_found_key_ = terminal_->wait_readable(0);
    return last_look_found_key_;
}

int TtyConsole::read_key() {
    if (!terminal_ || options_.text_typed_here) {
        return 0;
    }
    if (!decoder_.has_key()) {
        pump(0);
        answer_arrived();
        if (!answer_outstanding_) decoder_.give_up_partial();
    }
    return decoder_.has_key() ? static_cast<unsigned char>(decoder_.take_key()) : 0;
}

void TtyConsole::reset_text_mode() {
    // The terminal is always in its one text mode: only the colours, the
    // cursor and the line's wrapping go back to normal, and the screen keeps
    // what it shows. The keys stay as they are until the end.
    if (!terminal_ || undone_) {
        return;
    }
    undone_ = true;
    watch_->stop_taking();
    if (options_.leave_terminal) {
        return;
    }
    // The saved cursor place stays in the terminal for the return.
    terminal_->session().release_screen();
}

void TtyConsole::move_cursor(int column, int row) {
    if (!terminal_ || !terminal_->session().taken() || column < 1 || row < 1 || column > size_.columns || row > size_.rows) {
        return;
    }
    if (column == start_.cursor_column && row == start_.cursor_row) {
        if (options_.save_cursor) terminal_->write(sequences_.restore_cursor());
        return;
    }
    if (options_.save_cursor) terminal_->write(sequences_.cursor_to(column, row));
}

void TtyConsole::wait_ms(unsigned milliseconds) {
    clock_.sleep_until(clock_.now() + std::chrono::milliseconds(milliseconds));
}

void TtyConsole::wait_seconds(unsigned seconds) { clock_.sleep_until(clock_.now() + std::chrono::seconds(seconds)); }

}  // namespace qel::terminal
