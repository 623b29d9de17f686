#pragma once

#include <memory>

#include "common/settings.h"
#include "terminal/line_pacer.h"
#include "screens/centred_window.h"
#include "screens/screen.h"
#include "textscreen/text_screen_console.h"
#include "terminal/terminal.h"
#include "terminal/terminal_watch.h"
#include "textscreen/text_console.h"

namespace qel::screens {

// The text screen's bytes to the controlling terminal that `watch` watches,
// paced at its line speed. Without a terminal nothing is shown, but the
// time still passes.
class TerminalLink final : public textscreen::TextScreenLink {
public:
    // A link that is not `drawn` shows nothing; the time still passes.
    TerminalLink(terminal::TerminalWatch& watch, terminal::Clock& clock, bool drawn);
    void send(std::string_view bytes, std::uint64_t character_times) override;

private:
    terminal::TerminalWatch& watch_;
    terminal::Terminal* terminal_ = nullptr;
    bool drawn_ = true;
    terminal::LinePacer pacer_;
};

// The marquee in a window centred on the controlling terminal: a model of
// the text screen whose changes go to the terminal, the display that writes
// the frames into that window, and the keys and waits of `keyboard`. Sets
// the window up at construction. Before each frame it asks the watcher what
// has happened to the terminal, for the display; where the display says the
// run leaves the cursor, it tells the terminal's session.
class CentredScreen final : public Screen, private CentredHost {
public:
    struct Options {
        bool utf8 = false;
        // False in a run that leaves the terminal alone (the background of a
        // shell without job control): a window drawn there would land among
        // the shell's lines, so nothing is drawn.
        bool drawn = true;
    };
    CentredScreen(const Settings& settings, terminal::Console& keyboard, terminal::TerminalWatch& watch,
                  terminal::Clock& clock, const terminal::TextState& saved, Options options,
                  const terminal::TerminalSequences* sequences = nullptr);
    CentredScreen(const CentredScreen&) = delete;
    CentredScreen& operator=(const CentredScreen&) = delete;

    marquee::Display& display() override { return *started_.display; }
    terminal::Console& console() override { return console_; }
    // The window is fitted to the terminal's width.
    std::int16_t window_width(std::int16_t /*asked*/) const override { return started_.width; }
    // What is drawn follows the terminal during a wait too.
    void show_now() override {
        started_.display->follow(look());
        console_.present();
    }

private:
    TerminalNews look() override;
    void leave_cursor_at(const CursorEndPlace& place) override;

    terminal::Console& keyboard_;
    terminal::TerminalWatch& watch_;
    const terminal::TerminalSequences& sequences_;
    bool drawn_ = true;
    bool row_given_ = false;
    // The cursor's row was asked when the terminal was taken at the start
    // (not when the run started in the background).
    bool row_asked_ = true;
    TerminalLink link_;
    textscreen::TextScreenConsole console_;
    CentredStart started_;
};

}  // namespace qel::screens
