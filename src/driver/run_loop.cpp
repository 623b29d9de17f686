#include "driver/run_loop.h"

namespace qel::driver {

using marquee::FillResult;
using marquee::RunEnd;
using screens::ScreenEvent;

int exit_status(RunEnd end) {
    switch (end) {
        case RunEnd::graphics_lost: return status_graphics_lost;
        case RunEnd::write_failed: return status_write_error;
        case RunEnd::read_failed: return status_read_error;
        case RunEnd::input_ended:
        case RunEnd::count_used_up:
        case RunEnd::key_after_pass:
        case RunEnd::break_requested:
        case RunEnd::window_closed:
            break;
    }
    return 0;
}

RunLoop::RunLoop(const Settings& settings, marquee::InputStream& input, screens::Screen& screen,
                 const terminal::TextState& saved_state, LoopOptions options)
    : settings_(settings),
      screen_(screen),
      console_(screen.console()),
      display_(*this),
      input_(*this, input),
      saved_state_(saved_state),
      width_(screen.window_width(settings.width)),
      clock_(options.clock),
      step_pacer_(options.clock != nullptr && options.steps_per_second > 0
                      ? std::optional<terminal::StepPacer>(std::in_place, *options.clock, options.steps_per_second)
                      : std::nullopt),
      looped_(options.loop_separator ? std::optional<marquee::LoopedInput>(std::in_place, input_,
                                                                            *options.loop_separator,
                                                                            [this] { return loop_stops(); })
                                     : std::nullopt),
      window_(settings, looped_ ? static_cast<marquee::InputStream&>(*looped_) : input_, display_),
      fit_(options.fit),
      loop_ends_(options.loop_ends) {}

void RunLoop::WatchedDisplay::present(const marquee::Frame& frame) {
    loop_.end_if_reported();
    if (loop_.step_pacer_) {
        if (frame.kind == marquee::FrameKind::pacing) {
            return;  // the clock makes the pause
        }
        if (frame.kind == marquee::FrameKind::window) {
            // The screen waits in its own way (a window goes on taking its
            // events), then the clock makes sure the step is not early.
            const terminal::Clock::TimePoint deadline = loop_.step_pacer_->next_deadline();
            loop_.screen_.wait_until(deadline);
            loop_.end_if_reported();
            loop_.clock_->sleep_until(deadline);
            display_.present(frame);
            // Out at once, whatever the output: a file or a pipe too gets
            // each step at its time.
            loop_.screen_.show_now();
            return;
        }
    }
    display_.present(frame);
}

void RunLoop::WatchedDisplay::line_advance() {
    loop_.end_if_reported();
    display_.line_advance();
}

bool RunLoop::WatchedInput::read_byte(char& byte) {
    if (held_next_ < held_.size()) {
        byte = held_[held_next_++];
        return true;
    }
    const bool read = input_.read_byte(byte);
    loop_.end_if_reported();
    return read;
}

std::string_view RunLoop::WatchedInput::take_ready(std::size_t most) {
    if (held_next_ < held_.size()) {
        const std::string_view held = std::string_view(held_).substr(held_next_, most);
        held_next_ += held.size();
        return held;
    }
    loop_.end_if_reported();
    return input_.take_ready(most);
}

void RunLoop::end_if_reported() const {
    if (const ScreenEvent event = screen_.event(); event != ScreenEvent::nothing) {
        throw Ended{event};
    }
}

bool RunLoop::key_pending() {
    const bool pending = console_.key_pending();
    end_if_reported();
    return pending;
}

int RunLoop::run() {
    try {
        end_ = settings_.stick_on != 0 ? stick_run() : continuous_run();
        // The end of the run may find the output failed (its last flush) or
        // the display gone (during the closing wait).
        end_if_reported();
    } catch (const Ended& ended) {
        end_ = end_by(ended.event);
    }
    return exit_status(end_);
}

RunEnd RunLoop::end_by(ScreenEvent event) {
    switch (event) {
        case ScreenEvent::break_requested: {
            // The screen takes its leave as at the end of a run (the
            // graphics screen's closing wait); what ends that wait early
            // (a closed window, a lost display) is how the run ends.
            display_.finish(RunEnd::break_requested);
            const ScreenEvent after = screen_.event();
            return after == ScreenEvent::nothing || after == ScreenEvent::break_requested ? RunEnd::break_requested
                                                                                          : end_by(after);
        }
        case ScreenEvent::window_closed:
            return RunEnd::window_closed;
        case ScreenEvent::graphics_lost:
            return RunEnd::graphics_lost;
        case ScreenEvent::write_failed:
            return RunEnd::write_failed;
        case ScreenEvent::nothing:
            break;
    }
    return RunEnd::break_requested;  // not reached: a report is never `nothing`
}

RunEnd RunLoop::continuous_run() {
    std::int16_t passes_left = settings_.repeat_count;  // 0: no count
    const bool repeat = settings_.repeat_on != 0 && !looped_;
    for (;;) {
        if (const std::optional<std::string> still = fit_ ? fitting_text() : std::nullopt) {
            display_.present(marquee::Frame::window_of(*still));
            if (looped_) {
                // Standing still is a loop of one step: then the same
                // ends as at the end of a looped text, or the text is read
                // again (a file anew, the newest line of --replace).
                if (loop_ends_ && loop_ends_()) return shut_down(RunEnd::input_ended);
                if (key_pending()) return shut_down(RunEnd::key_after_pass);
                input_.rewind();
                continue;
            }
        } else {
            if (window_.fill_window(width_) == FillResult::end_of_run) {
                return end_of_input();
            }
            window_.scroll_through(width_);
            window_.scroll_out(width_);
        }

        if (input_.read_error() != 0) {
            return end_of_input();  // the text ended at the failed read; nothing more can come
        }
        if (looped_ && looped_->stopped()) {
            if (loop_stop_ == LoopStop::text_fits) {
                looped_->rewind();
                continue;  // it stands still from now on
            }
            return shut_down(loop_stop_ == LoopStop::lines_ended ? RunEnd::input_ended : RunEnd::key_after_pass);
        }
        if (!repeat) {
            return shut_down(RunEnd::input_ended);
        }
        if (passes_left == 1) {
            return shut_down(RunEnd::count_used_up);
        }
        if (passes_left != 0) {
            --passes_left;
        }
        // A key pressed during a pass ends the run once that pass is over;
        // the key stays pending for the shut-down to discard.
        if (key_pending()) {
            return shut_down(RunEnd::key_after_pass);
        }
        input_.rewind();
    }
}
bool RunLoop::loop_stops() {
    if (loop_ends_ && loop_ends_()) {
        loop_stop_ = LoopStop::lines_ended;
    } else if (key_pending()) {
        loop_stop_ = LoopStop::key;
    } else if (fit_) {
        // The text as it comes next: when it fits, it stands still instead.
        input_.rewind();
        if (!fitting_text()) return false;  // the loop reads it again from its start
        loop_stop_ = LoopStop::text_fits;
    } else {
        return false;
    }
    return true;
}

std::optional<std::string> RunLoop::fitting_text() {
    const auto width = static_cast<std::size_t>(width_);
    std::string text;
    char byte = 0;
    // A text that fits has at most `width` characters and a line end.
    while (text.size() < width + 2 && input_.read_byte(byte)) {
        text += byte;
    }
    std::string shown = text;
    if (!shown.empty() && shown.back() == '\n') {
        shown.pop_back();
    }
    if (text.size() == width + 2 || shown.size() > width || input_.read_error() != 0) {
        input_.hold(std::move(text));
        return std::nullopt;
    }
    for (char& c : shown) {
        marquee::ScrollWindow::clean_byte(c, input_.pc_codes());
    }
    shown.resize(width, ' ');
    return shown;
}

std::size_t RunLoop::discard_line() {
    std::size_t taken = 0;
    char byte = 0;
    while (input_.read_byte(byte)) {
        ++taken;
        if (byte == '\n') {  // a text stream has no carriage returns
            break;
        }
    }
    return taken;
}

RunEnd RunLoop::stick_run() {
    const std::int16_t width = width_;
    if (width < 2) {
        // A one-character window has no room for a line to slide in: each
        // line is skipped and followed by its line advance, and the run ends
        // when the input has no line left, instead of advancing for ever.
        while (discard_line() > 0) {
            display_.line_advance();
        }
        return end_of_input();
    }
    for (;;) {
        const FillResult result = window_.fill_window(width);
        if (result == FillResult::end_of_run) {
            return end_of_input();
        }
        if (result == FillResult::pass_goes_on) {
            // The window filled before the line's end: the rest of it is dropped.
            discard_line();
        }
        display_.line_advance();
    }
}

RunEnd RunLoop::shut_down(RunEnd end) {
    // The keys typed during the pass are taken, so that the shell does not
    // get them; a flood that does not stop (a stuck key, an endless paste)
    // is not waited out. A console holds a few keys at a time (the terminal's
    // some sixteen of each read), so this many takes see every key a person
    // types.
    constexpr int most_keys_discarded = 1024;
    for (int taken = 0; taken < most_keys_discarded && console_.key_pending(); ++taken) {
        console_.read_key();
    }
    display_.finish(end);
    console_.reset_text_mode();
    console_.move_cursor(saved_state_.cursor_column, saved_state_.cursor_row);
    return end;
}

RunEnd RunLoop::end_of_input() {
    const RunEnd end = input_.read_error() != 0 ? RunEnd::read_failed : RunEnd::input_ended;
    display_.finish(end);
    console_.reset_text_mode();
    return end;
}

}  // namespace qel::driver
