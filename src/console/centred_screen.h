#pragma once

#include <memory>

#include "common/settings.h"
#include "console/line_pacer.h"
#include "console/screen.h"
#include "console/screen_console.h"
#include "console/terminal.h"
#include "console/text_console.h"

namespace qel::console {

// The screen's bytes to the controlling terminal, paced at its line speed.
// Without a terminal nothing is shown, but the time still passes.
class TerminalScreenLink final : public ScreenLink {
public:
    // A link that is not `drawn` shows nothing; the time still passes.
    TerminalScreenLink(Terminal* terminal, Clock& clock, bool drawn);
    void send(std::string_view bytes, std::uint64_t character_times) override;
    // After each continue from a stop.
    bool taken_back() override;

private:
    Terminal* terminal_ = nullptr;
    bool drawn_ = true;
    LinePacer pacer_;
    unsigned resumes_seen_ = 0;
};

// The marquee in a window centred on the controlling terminal: a model of
// the text screen whose changes go to the terminal, the display that writes
// the frames into that window, and the keys and waits of `keyboard`. Sets
// the window up at construction, which fits `settings` to it.
class CentredScreen final : public Screen {
public:
    struct Options {
        bool utf8 = false;
        // False in a run that leaves the terminal alone (the background of a
        // shell without job control): a window drawn there would land among
        // the shell's lines, so nothing is drawn.
        bool drawn = true;
    };
    CentredScreen(Settings& settings, Console& keyboard, Terminal* terminal, Clock& clock, const TextState& saved,
                  Options options);
    CentredScreen(const CentredScreen&) = delete;
    CentredScreen& operator=(const CentredScreen&) = delete;

    marquee::Display& display() override { return *display_; }
    Console& console() override { return console_; }
    void show_now() override { console_.present(); }

private:
    TerminalScreenLink link_;
    ScreenConsole console_;
    std::unique_ptr<marquee::Display> display_;
};

}  // namespace qel::console
