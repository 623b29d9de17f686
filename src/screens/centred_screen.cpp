#include "screens/centred_screen.h"

#include "screens/centred_window.h"
#include "terminal/signals.h"
#include "terminal/terminal_sequences.h"

#include <cerrno>
#include <csignal>

namespace qel::screens {

TerminalLink::TerminalLink(terminal::TerminalWatch& watch, terminal::Clock& clock, bool drawn)
    : watch_(watch),
      terminal_(watch.terminal()),
      drawn_(drawn),
      pacer_(clock, terminal_ != nullptr ? terminal::terminal_baud(terminal_->fd()) : 0) {}

void TerminalLink::send(std::string_view bytes, std::uint64_t character_times) {
    // A window drawn from the background would land among the shell's
    // lines and take its cursor: the job stops, as every background job
    // that writes does under `stty tostop`, and draws the whole window again
    // once it is continued in the foreground. A job the stop does not reach
    // (SIGTTOU ignored, or no shell left to continue it) skips its drawing
    // meanwhile.
    if (!drawn_) {
        pacer_.wait_for(character_times);
        return;
    }
    if (terminal_ != nullptr && !bytes.empty() && watch_.in_background()) {
        ::kill(0, SIGTTOU);
        pacer_.wait_for(character_times);
        return;
    }
    // A terminal that has hung up (its hang-up ignored, as under nohup) can
    // show nothing more: the run ends as the terminal line's does.
    if (terminal_ != nullptr && !bytes.empty() && terminal_->write(bytes) == EIO) terminal::die_of_closed_pipe();
    pacer_.wait_for(character_times);
}

namespace {

// The smallest centred window: one character, its blank, and the last column.
constexpr int least_window_columns = 3;

// The screen the window is drawn on: the terminal's, but never narrower than
// the smallest window, whose columns past the terminal's edge are not drawn.
terminal::TextState screen_for_window(terminal::TextState saved) {
    if (saved.screen_width < least_window_columns) {
        saved.screen_width = saved.win_right = least_window_columns;
    }
    return saved;
}

}  // namespace

CentredScreen::CentredScreen(const Settings& settings, terminal::Console& keyboard, terminal::TerminalWatch& watch,
                             terminal::Clock& clock, const terminal::TextState& saved, Options options,
                             const terminal::TerminalSequences* sequences)
    : keyboard_(keyboard),
      watch_(watch),
      sequences_(sequences != nullptr ? *sequences : terminal::xterm_sequences()),
      drawn_(options.drawn),
      row_given_(settings.rows_down != 0),
      row_asked_(watch.terminal() == nullptr || watch.terminal()->session().taken()),
      link_(watch, clock, options.drawn),
      console_(keyboard, link_, screen_for_window(saved),
               textscreen::RenderStyle{.utf8 = options.utf8,
                           .start_background = static_cast<std::uint8_t>((saved.current_attribute >> 4) & 0x07),
                           .normal_attribute = saved.normal_attribute,
                           .terminal_columns = saved.screen_width,
                           .sequences = sequences}),
      started_(start_centred_console(settings, screen_for_window(saved), console_, *this)) {}

TerminalNews CentredScreen::look() {
    TerminalNews news;
    watch_.look();
    if (watch_.taken_back()) {
        news.taken_back = true;
        // Taken back in the foreground, the terminal is asked again where
        // the cursor is, as at the start: the shell may have written lines
        // meanwhile (its "Stopped", a command, the job's line at `fg`).
        if (drawn_ && !watch_.in_background()) {
            news.cursor_row = keyboard_.capture_text_state().cursor_row;
            news.window_to_cursor_row = !row_asked_ && !row_given_;
            row_asked_ = true;
        }
    }
    if (const std::optional<terminal::Terminal::Size> size = watch_.size_changed()) {
        news.size = textscreen::TerminalSize{.columns = size->columns, .rows = size->rows};
    }
    return news;
}

void CentredScreen::leave_cursor_at(const CursorEndPlace& place) {
    terminal::Terminal* const terminal = watch_.terminal();
    if (terminal == nullptr || !drawn_) return;
    // The saved place goes back first wherever the cursor is left: it
    // brings back the pen saved with it, the one the user had.
    std::string bytes = sequences_.restore_cursor();
    if (!place.start_place) {
        bytes += sequences_.cursor_to(1, place.row);
        if (place.line_feed) bytes += '\n';
    }
    terminal->session().set_cursor_end(bytes);
}

}  // namespace qel::screens
