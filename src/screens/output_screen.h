#pragma once

#include "marquee/byte_output.h"
#include "screens/screen.h"

namespace qel::screens {

// A screen whose frames go to standard output: what it shows is sent with a
// flush, and an output that takes no more ends the run.
class OutputScreen : public Screen {
public:
    terminal::Console& console() override { return console_; }
    void show_now() override { output_.flush(); }
    ScreenEvent event() const override { return output_.failed() ? ScreenEvent::write_failed : ScreenEvent::nothing; }

protected:
    OutputScreen(marquee::ByteOutput& output, terminal::Console& console) : output_(output), console_(console) {}

    marquee::ByteOutput& output_;
    terminal::Console& console_;
};

}  // namespace qel::screens
