#pragma once

#include <optional>

#include "terminal/clock.h"
#include "terminal/line_pacer.h"
#include "terminal/terminal_watch.h"
#include "screens/output_screen.h"
#include "marquee/byte_output.h"
#include "marquee/plain_display.h"

namespace qel::screens {

// The marquee on the terminal line: the frames go to standard output, paced
// at the terminal's line speed when it is a terminal; the keys and the
// cursor are those of the controlling terminal's console.
class PlainScreen final : public OutputScreen {
public:
    struct Options {
        bool paced = false;  // standard output is a terminal
        bool device = false;  // ... that is not the controlling terminal
        unsigned baud = 0;   // its output speed; 0 when it reports none
        int columns = 0;     // its width; 0 when it reports none
        bool utf8 = true;
        // The controlling terminal the line is drawn on, looked at before
        // each frame: it may have become this job's again, or changed its
        // width. None: standard output is not that terminal.
        terminal::TerminalWatch* watch = nullptr;
    };

    PlainScreen(marquee::ByteOutput& output, terminal::Console& console, terminal::Clock& clock, Options options);
    PlainScreen(const PlainScreen&) = delete;
    PlainScreen& operator=(const PlainScreen&) = delete;

    marquee::Display& display() override { return watched_; }

private:
    std::optional<terminal::LinePacer> pacer_;
    marquee::PlainDisplay display_;

    // The plain display, with a look at the terminal before each frame.
    class Watched final : public marquee::Display {
    public:
        Watched(marquee::PlainDisplay& display, terminal::TerminalWatch* watch) : display_(display), watch_(watch) {}
        void present(const marquee::Frame& frame) override {
            if (watch_ != nullptr) {
                watch_->look();
                if (const auto size = watch_->size_changed()) display_.set_columns(size->columns);
            }
            display_.present(frame);
        }
        void line_advance() override { display_.line_advance(); }
        void finish(marquee::RunEnd end) override { display_.finish(end); }
        marquee::TextStreamFrames* text_stream() override { return display_.text_stream(); }

    private:
        marquee::PlainDisplay& display_;
        terminal::TerminalWatch* watch_ = nullptr;
    };
    Watched watched_;
};

}  // namespace qel::screens
