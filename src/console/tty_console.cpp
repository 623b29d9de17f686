#include "console/tty_console.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/background_colour.h"
#include "console/terminal_sequences.h"

namespace qel::console {

namespace {

// A terminal that does not answer costs at most this at start.
constexpr auto answer_deadline = std::chrono::milliseconds(100);

std::uint8_t to_byte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 1, 255)); }

}  // namespace

TtyConsole::TtyConsole(std::unique_ptr<Terminal> terminal, Clock& clock, Options options)
    : terminal_(std::move(terminal)), clock_(clock), options_(options) {
    if (!terminal_) {
        return;
    }
    size_ = terminal_->size();
    if (!options_.text_typed_here) {
        terminal_->enter_key_mode();
    }
    if (options_.hide_cursor) {
        terminal_->set_undo_bytes(sequences::show_cursor, sequences::hide_cursor);
        terminal_->write(sequences::hide_cursor);
        cursor_hidden_ = true;
    }
}

TtyConsole::~TtyConsole() {
    if (terminal_ && cursor_hidden_) {
        terminal_->write(sequences::show_cursor);
    }
}

void TtyConsole::pump(int timeout_ms) {
    if (!terminal_ || !terminal_->wait_readable(timeout_ms)) {
        return;
    }
    std::array<char, 256> buffer{};
    std::size_t n = 0;
    while ((n = terminal_->read_available(buffer.data(), buffer.size())) > 0) {
        decoder_.feed(std::string_view(buffer.data(), n));
    }
}

std::optional<CursorReport> TtyConsole::ask_cursor_position() {
    // The answer must neither be echoed nor wait for a line end.
    const bool was_cooked = !terminal_->in_key_mode();
    terminal_->enter_key_mode();
    // Terminals answer in order: an answer about the background, if the
    // terminal gives one, comes before the cursor report, so asking for it
    // costs no deadline of its own.
    terminal_->write(options_.ask_background
                         ? std::string(sequences::ask_background_colour).append(sequences::ask_cursor_position)
                         : std::string(sequences::ask_cursor_position));
    const Clock::TimePoint deadline = clock_.now() + answer_deadline;
    std::optional<CursorReport> report;
    for (;;) {
        report = decoder_.take_cursor_report();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_.now());
        if (report || left.count() <= 0) {
            break;
        }
        pump(static_cast<int>(left.count()));
    }
    if (was_cooked) {
        terminal_->leave_key_mode();
    }
    return report;
}

TextState TtyConsole::capture_text_state() {
    TextState state;
    if (!terminal_) {
        return state;
    }
    size_ = terminal_->size();
    state.screen_width = to_byte(size_.columns);
    state.screen_height = to_byte(size_.rows);
    state.win_right = state.screen_width;
    state.win_bottom = state.screen_height;
    if (const auto report = ask_cursor_position()) {
        state.cursor_column = to_byte(report->column);
        state.cursor_row = to_byte(report->row);
    } else {
        // No answer: assume the shell left the cursor at the start of the
        // bottom row, where a scrolled terminal has it.
        state.cursor_column = 1;
        state.cursor_row = state.screen_height;
    }
    // The background found, as the PC attribute's bits 4-6; black without an answer.
    if (const auto answer = decoder_.take_osc_report()) {
        if (const auto background = pc_background_of_answer(*answer)) {
            state.current_attribute = state.normal_attribute = static_cast<std::uint8_t>((*background << 4) | 0x07);
        }
    }
    return state;
}

bool TtyConsole::key_pending() {
    if (!terminal_) {
        return false;
    }
    if (options_.text_typed_here) {
        // Reading here would take the typed text away from the input.
        return terminal_->wait_readable(0);
    }
    pump(0);
    if (!decoder_.has_key() && decoder_.has_partial()) {
        decoder_.give_up_partial();
    }
    return decoder_.has_key();
}

int TtyConsole::read_key() {
    if (!terminal_) {
        return 0;
    }
    if (options_.text_typed_here) {
        char byte = 0;
        return terminal_->read_available(&byte, 1) == 1 ? static_cast<unsigned char>(byte) : 0;
    }
    if (!decoder_.has_key()) {
        pump(0);
        decoder_.give_up_partial();
    }
    return decoder_.has_key() ? static_cast<unsigned char>(decoder_.take_key()) : 0;
}

void TtyConsole::reset_text_mode(std::uint8_t /*mode*/) {
    // The terminal is always in its one text mode: only the colours and the
    // cursor go back to normal, and the screen keeps what it shows.
    if (!terminal_) {
        return;
    }
    terminal_->write(sequences::show_cursor);
    cursor_hidden_ = false;
    terminal_->set_undo_bytes({}, {});
}

void TtyConsole::move_cursor(int column, int row) {
    if (!terminal_ || column < 1 || row < 1 || column > size_.columns || row > size_.rows) {
        return;
    }
    terminal_->write(sequences::cursor_to(column, row));
}

void TtyConsole::wait_ms(unsigned milliseconds) {
    clock_.sleep_until(clock_.now() + std::chrono::milliseconds(milliseconds));
}

void TtyConsole::wait_seconds(unsigned seconds) { clock_.sleep_until(clock_.now() + std::chrono::seconds(seconds)); }

}  // namespace qel::console
