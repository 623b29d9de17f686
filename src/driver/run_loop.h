#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/settings.h"
#include "marquee/display.h"
#include "marquee/input_stream.h"
#include "marquee/looped_input.h"
#include "marquee/scroll_window.h"
#include "screens/screen.h"
#include "terminal/step_pacer.h"
#include "terminal/text_state.h"

namespace qel::driver {

// The exit status of a run whose output could not be written.
inline constexpr int status_write_error = 8;
// The exit status of a run whose graphics display went away.
inline constexpr int status_graphics_lost = 7;
// The exit status of a run whose input could not be read.
inline constexpr int status_read_error = 9;

// The exit status of a run that ended so: 0, status_graphics_lost,
// status_write_error or status_read_error.
int exit_status(marquee::RunEnd end);

// Runs the text through the window: one continuous pass, repeated passes, or
// line by line in stick mode; then restores the console. The one place that
// ends a run, and the one that says why (a marquee::RunEnd): at the end of
// the input, when the count of passes is used up, at a key after a pass, or
// where the screen reports that its device has ended the run (looked at
// before every frame the display is given, at every read of the input, after
// every key poll and at the end; into a file or a pipe, where the frames of
// the text that is read at hand are made in batches, once a read). A read of the input that fails ends the text as its end
// would, and then the run: no pass follows, and the status says so. The
// pass count and whether another pass follows are the run's own state: the
// settings only give what the command line asked for.
//
// With --fit, before each pass of a continuous run the loop reads as much
// of the text as the window holds, and one more: a text that fits, once a
// last line end is left off, is that pass's one frame; any other is given
// to the window as it came. With --loop as well, a text that fits stands
// still a step at a time, read again each step, until a key or a text that
// no longer fits, which then loops; a looping text is looked at each time
// round, and one that has come to fit leaves and stands still.
//
// With a step rate (--speed), the run loop paces the steps by the clock:
// each window frame is shown 1/rate s after the one before, on every
// screen, and the pause of -d and of the scroll-out takes no time of its
// own, so its pacing frames are not made at all.
// What the long options ask of the run loop.
struct LoopOptions {
    terminal::Clock* clock = nullptr;
    double steps_per_second = 0;  // 0: no rate, each screen keeps its own pace
    // --fit: a pass whose whole text fits in the window shows it in one
    // frame, standing still at the window's left, instead of scrolling it.
    bool fit = false;
    // --loop: the separator between the text's end and its start again.
    // The run then makes one endless pass (-r does not count), which a key
    // ends at the end of the text.
    std::optional<std::string> loop_separator = std::nullopt;
    // Asked at each end of the looped text besides the keys: the loop ends
    // there too when it says so (--replace: the lines have ended).
    std::function<bool()> loop_ends = nullptr;
};

class RunLoop {
public:
    RunLoop(const Settings& settings, marquee::InputStream& input, screens::Screen& screen,
            const terminal::TextState& saved_state, LoopOptions options = {});
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Runs to the end; the run's exit status, exit_status(end()) (for
    // status_read_error the input's read_error() tells why).
    int run();
    // Why the run ended, once run() has returned: what the display's finish
    // was told, or what came after it (a failed last write, a window closed
    // during a break's closing wait).
    marquee::RunEnd end() const { return end_; }

private:
    // The screen's frames, with a look at its report before each.
    class WatchedDisplay final : public marquee::Display {
    public:
        explicit WatchedDisplay(RunLoop& loop) : loop_(loop), display_(loop.screen_.display()) {}
        void present(const marquee::Frame& frame) override;
        void line_advance() override;
        void finish(marquee::RunEnd end) override { display_.finish(end); }
        // Frames paced by the run go one by one.
        marquee::TextStreamFrames* text_stream() override {
            return loop_.step_pacer_ ? nullptr : display_.text_stream();
        }

    private:
        RunLoop& loop_;
        marquee::Display& display_;
    };
    // The input, with a look at the screen's report at every read: a wait
    // for the input gives it up when the screen reports an end. Bytes read
    // ahead and handed back with hold() are read again first.
    class WatchedInput final : public marquee::InputStream {
    public:
        explicit WatchedInput(RunLoop& loop, marquee::InputStream& input) : loop_(loop), input_(input) {}
        bool read_byte(char& byte) override;
        void rewind() override {
            held_.clear();
            held_next_ = 0;
            input_.rewind();
        }
        std::string_view take_ready(std::size_t most) override;
        int read_error() const override { return input_.read_error(); }
        void hold(std::string bytes) {
            held_ = std::move(bytes);
            held_next_ = 0;
        }
        bool pc_codes() const override { return input_.pc_codes(); }

    private:
        RunLoop& loop_;
        marquee::InputStream& input_;
        std::string held_;
        std::size_t held_next_ = 0;
    };
    // Unwinds a pass the screen's report has ended, to run().
    struct Ended {
        screens::ScreenEvent event;
    };

    marquee::RunEnd continuous_run();
    // --fit: the text of the pass about to start, cleaned and filled to the
    // window's width, when all of it fits; otherwise nothing, and what was
    // read is held for the window.
    std::optional<std::string> fitting_text();
    // Asked at each end of the looped text: whether the loop stops there,
    // and why (loop_stop_).
    bool loop_stops();
    enum class LoopStop { key, lines_ended, text_fits };
    LoopStop loop_stop_ = LoopStop::key;
    marquee::RunEnd stick_run();
    // The end of a continuous run whose passes are over: pending keys
    // discarded, the cursor back where it stood at start.
    marquee::RunEnd shut_down(marquee::RunEnd end);
    // The input ended and no pass follows: the cursor stays where the last
    // frame left it.
    marquee::RunEnd end_of_input();
    // Reads and drops the rest of a line, up to and including its line end;
    // how many bytes that took (0: the input had ended).
    std::size_t discard_line();
    // Ends the pass when the screen has reported an end.
    void end_if_reported() const;
    bool key_pending();
    // How the run the screen's report ended ends, after what that report
    // asks for (a break's closing wait).
    marquee::RunEnd end_by(screens::ScreenEvent event);

    const Settings& settings_;
    screens::Screen& screen_;
    terminal::Console& console_;
    WatchedDisplay display_;
    WatchedInput input_;
    terminal::TextState saved_state_;
    std::int16_t width_;
    terminal::Clock* clock_ = nullptr;
    // With a step rate; made before the window, which asks the display once
    // whether its frames may go by the fast route.
    std::optional<terminal::StepPacer> step_pacer_;
    std::optional<marquee::LoopedInput> looped_;  // with --loop, what the window reads
    marquee::ScrollWindow window_;
    marquee::RunEnd end_ = marquee::RunEnd::input_ended;
    bool fit_ = false;
    std::function<bool()> loop_ends_;
};

}  // namespace qel::driver
