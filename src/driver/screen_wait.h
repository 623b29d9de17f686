#pragma once

#include "screens/screen.h"
#include "terminal/terminal.h"
#include "driver/text_file.h"

namespace qel::driver {

// The wait for the input: while the input has nothing to read, the screen
// shows its latest drawing and is serviced as often as it asks, and a break
// wakes the wait at once. What the screen reports ending the run gives the
// input up, for the run loop to end the run. A slow pipe costs next to
// nothing: the wait sleeps in poll until the input, a break or the screen's
// next service is due. (The steps' pace and the graphics screen's closing
// wait are the screen's own.)
class ScreenWait final : public InputWait {
public:
    struct Options {
        // When keys end the run (repeated passes), a key pressed while the
        // input waits gives the input up, so that a named pipe whose writer
        // never comes back cannot hold the run. Null: no keyboard to watch.
        // It is watched only while its keys are qel's (not in the
        // background, not typed text).
        const terminal::Terminal* keyboard = nullptr;
        bool keys_end_wait = false;
    };

    ScreenWait(screens::Screen& screen, Options options) : screen_(screen), options_(options) {}
    bool until_readable(int fd) override;

private:
    screens::Screen& screen_;
    Options options_;
};

}  // namespace qel::driver
