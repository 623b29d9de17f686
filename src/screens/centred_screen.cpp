#include "screens/centred_screen.h"

#include "screens/centred_window.h"
#include "terminal/signals.h"
#include "terminal/terminal_session.h"

#include <cerrno>
#include <csignal>

namespace qel::screens {

TerminalScreenLink::TerminalScreenLink(terminal::Terminal* terminal, terminal::Clock& clock, bool drawn,
                                       std::function<void(const terminal::CursorEndPlace&)> leave_cursor)
    : terminal_(terminal),
      drawn_(drawn),
      leave_cursor_(std::move(leave_cursor)),
      pacer_(clock, terminal != nullptr ? terminal::terminal_baud(terminal->fd()) : 0),
      resumes_seen_(terminal::resume_count()),
      resizes_seen_(terminal::resize_count()),
      resumes_seen_for_size_(resumes_seen_) {
    if (terminal_ != nullptr) {
        const terminal::Terminal::Size size = terminal_->size();
        size_ = {.columns = size.columns, .rows = size.rows};
    }
}

std::optional<textscreen::ScreenSize> TerminalScreenLink::resized() {
    const unsigned resizes = terminal::resize_count();
    const unsigned resumes = terminal::resume_count();
    if (terminal_ == nullptr || (resizes == resizes_seen_ && resumes == resumes_seen_for_size_)) return std::nullopt;
    resizes_seen_ = resizes;
    resumes_seen_for_size_ = resumes;
    const terminal::Terminal::Size size = terminal_->size();
    const textscreen::ScreenSize now{.columns = size.columns, .rows = size.rows};
    if (now == size_) return std::nullopt;
    size_ = now;
    return now;
}

bool TerminalScreenLink::taken_back() {
    const unsigned resumes = terminal::resume_count();
    if (resumes == resumes_seen_) return false;
    resumes_seen_ = resumes;
    return true;
}

void TerminalScreenLink::send(std::string_view bytes, std::uint64_t character_times) {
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
    if (terminal_ != nullptr && !bytes.empty() && terminal_->in_background()) {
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

CentredScreen::CentredScreen(const Settings& settings, terminal::Console& keyboard, terminal::Terminal* terminal,
                             terminal::Clock& clock, const terminal::TextState& saved, Options options,
                             std::function<void(const terminal::CursorEndPlace&)> leave_cursor,
                             const terminal::TerminalSequences* sequences)
    : link_(terminal, clock, options.drawn, std::move(leave_cursor)),
      console_(keyboard, link_, screen_for_window(saved),
               textscreen::RenderStyle{.utf8 = options.utf8,
                           .start_background = static_cast<std::uint8_t>((saved.current_attribute >> 4) & 0x07),
                           .normal_attribute = saved.normal_attribute,
                           .terminal_columns = saved.screen_width,
                           .sequences = sequences}),
      started_(start_centred_console(settings, screen_for_window(saved), console_)) {}

}  // namespace qel::screens
