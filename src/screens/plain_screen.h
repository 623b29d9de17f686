#pragma once

#include <functional>
#include <optional>

#include "terminal/clock.h"
#include "terminal/line_pacer.h"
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
        // Runs before a frame: the terminal may have become this job's
        // again. On a paced terminal only after a pause has slept, so a run
        // of frames that follow at once costs no look.
        std::function<void()> before_frame;
        // Before every frame: the terminal's new width, once after it has changed.
        std::function<std::optional<int>()> resized_columns = {};
    };

    PlainScreen(marquee::ByteOutput& output, terminal::Console& console, terminal::Clock& clock, Options options);
    PlainScreen(const PlainScreen&) = delete;
    PlainScreen& operator=(const PlainScreen&) = delete;

    marquee::Display& display() override { return watched_; }

private:
    std::optional<terminal::LinePacer> pacer_;
    marquee::PlainDisplay display_;

    // The plain display, with a look at the terminal before a frame: each
    // frame, or on a paced terminal the first frame after each sleep.
    class Watched final : public marquee::Display {
    public:
        Watched(marquee::PlainDisplay& display, const terminal::LinePacer* pacer, std::function<void()> before_frame,
                std::function<std::optional<int>()> resized_columns)
            : display_(display),
              pacer_(pacer),
              before_frame_(std::move(before_frame)),
              resized_columns_(std::move(resized_columns)) {}
        void present(const marquee::Frame& frame) override {
            if (before_frame_ && (pacer_ == nullptr || pacer_->sleeps() != sleeps_looked_at_)) {
                if (pacer_ != nullptr) sleeps_looked_at_ = pacer_->sleeps();
                before_frame_();
            }
            if (resized_columns_) {
                if (const std::optional<int> columns = resized_columns_()) display_.set_columns(*columns);
            }
            display_.present(frame);
        }
        void line_advance() override { display_.line_advance(); }
        void finish(marquee::RunEnd end) override { display_.finish(end); }
        marquee::TextStreamFrames* text_stream() override { return display_.text_stream(); }

    private:
        marquee::PlainDisplay& display_;
        const terminal::LinePacer* pacer_ = nullptr;
        std::function<void()> before_frame_;
        std::function<std::optional<int>()> resized_columns_;
        // The pacer's sleeps at the last look; none yet, so the first frame looks.
        std::uint64_t sleeps_looked_at_ = ~std::uint64_t{0};
    };
    Watched watched_;
};

}  // namespace qel::screens
