#pragma once

#include <cstdint>

#include "common/settings.h"
#include "marquee/display.h"
#include "marquee/input_stream.h"
#include "marquee/scroll_window.h"
#include "screens/screen.h"
#include "terminal/text_state.h"

namespace qel::driver {

// The exit status of a run whose output could not be written.
inline constexpr int status_write_error = 8;
// The exit status of a run whose graphics display went away.
inline constexpr int status_display_lost = 7;
// The exit status of a run whose input could not be read.
inline constexpr int status_read_error = 9;

// Runs the text through the window: one continuous pass, repeated passes, or
// line by line in stick mode; then restores the console. The one place that
// ends a run: at the end of the input, at a key, or where the screen reports
// that its device has ended the run (looked at before every frame, at every
// read of the input, after every key poll and at the end). A read of the
// input that fails ends the text as its end would, and then the run: no
// pass follows, and the status says so.
class RunLoop {
public:
    RunLoop(const Settings& settings, marquee::InputStream& input, screens::Screen& screen,
            const terminal::TextState& saved_state);
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The run's exit status: 0, the status of what the screen reported, or
    // status_read_error (the input's read_error() tells why).
    int run();

private:
    // The screen's frames, with a look at its report before each.
    class WatchedDisplay final : public marquee::Display {
    public:
        explicit WatchedDisplay(RunLoop& loop) : loop_(loop), display_(loop.screen_.display()) {}
        void present(const marquee::Frame& frame) override;
        void line_advance() override;
        void finish() override { display_.finish(); }
        marquee::TextStreamFrames* text_stream() override { return display_.text_stream(); }

    private:
        RunLoop& loop_;
        marquee::Display& display_;
    };
    // The input, with a look at the screen's report at every read: a wait
    // for the input gives it up when the screen reports an end.
    class WatchedInput final : public marquee::InputStream {
    public:
        explicit WatchedInput(RunLoop& loop, marquee::InputStream& input) : loop_(loop), input_(input) {}
        bool read_byte(char& byte) override;
        void rewind() override { input_.rewind(); }
        std::string_view take_ready(std::size_t most) override;
        int read_error() const override { return input_.read_error(); }
        bool pc_codes() const override { return input_.pc_codes(); }

    private:
        RunLoop& loop_;
        marquee::InputStream& input_;
    };
    // Unwinds a pass the screen's report has ended, to run().
    struct Ended {
        screens::ScreenEvent event;
    };

    void continuous_run();
    void stick_run();
    // The end of a continuous run: pending keys discarded, the cursor back
    // where it stood at start.
    void shut_down();
    // The input ended and nothing is repeated: the cursor stays where the
    // last frame left it.
    void end_of_input();
    // Reads and drops the rest of a line, up to and including its line end;
    // how many bytes that took (0: the input had ended).
    std::size_t discard_line();
    // Ends the pass when the screen has reported an end.
    void end_if_reported() const;
    bool key_pending();
    // The status of a run the screen's report ended, after what that report
    // asks for (a break's closing wait).
    int end_by(screens::ScreenEvent event);

    const Settings& settings_;
    screens::Screen& screen_;
    terminal::Console& console_;
    WatchedDisplay display_;
    WatchedInput input_;
    terminal::TextState saved_state_;
    std::int16_t width_;
    marquee::ScrollWindow window_;
};

}  // namespace qel::driver
