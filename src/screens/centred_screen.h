#pragma once

#include <functional>
#include <memory>

#include "common/settings.h"
#include "terminal/line_pacer.h"
#include "screens/centred_window.h"
#include "screens/screen.h"
#include "textscreen/screen_console.h"
#include "terminal/terminal.h"
#include "textscreen/text_console.h"

namespace qel::screens {

// The screen's bytes to the controlling terminal, paced at its line speed.
// Without a terminal nothing is shown, but the time still passes.
class TerminalScreenLink final : public textscreen::ScreenLink {
public:
    // A link that is not `drawn` shows nothing; the time still passes.
    // `leave_cursor` tells the terminal's owner where the run leaves the cursor.
    TerminalScreenLink(terminal::Terminal* terminal, terminal::Clock& clock, bool drawn,
                       std::function<void(const terminal::CursorEndPlace&)> leave_cursor);
    void send(std::string_view bytes, std::uint64_t character_times) override;
    // After each continue from a stop.
    bool taken_back() override;
    void leave_cursor_at(const terminal::CursorEndPlace& place) override {
        if (leave_cursor_) leave_cursor_(place);
    }
    // Looks at the size after each resize and each continue from a stop.
    std::optional<textscreen::ScreenSize> resized() override;

private:
    terminal::Terminal* terminal_ = nullptr;
    bool drawn_ = true;
    std::function<void(const terminal::CursorEndPlace&)> leave_cursor_;
    terminal::LinePacer pacer_;
    unsigned resumes_seen_ = 0;
    textscreen::ScreenSize size_{};
    unsigned resizes_seen_ = 0;
    unsigned resumes_seen_for_size_ = 0;
};

// The marquee in a window centred on the controlling terminal: a model of
// the text screen whose changes go to the terminal, the display that writes
// the frames into that window, and the keys and waits of `keyboard`. Sets
// the window up at construction.
class CentredScreen final : public Screen {
public:
    struct Options {
        bool utf8 = false;
        // False in a run that leaves the terminal alone (the background of a
        // shell without job control): a window drawn there would land among
        // the shell's lines, so nothing is drawn.
        bool drawn = true;
    };
    CentredScreen(const Settings& settings, terminal::Console& keyboard, terminal::Terminal* terminal,
                  terminal::Clock& clock, const terminal::TextState& saved, Options options,
                  std::function<void(const terminal::CursorEndPlace&)> leave_cursor = {},
                  const terminal::TerminalSequences* sequences = nullptr);
    CentredScreen(const CentredScreen&) = delete;
    CentredScreen& operator=(const CentredScreen&) = delete;

    marquee::Display& display() override { return *started_.display; }
    terminal::Console& console() override { return console_; }
    // The window is fitted to the terminal's width.
    std::int16_t window_width(std::int16_t /*asked*/) const override { return started_.width; }
    // What is drawn follows the terminal's size during a wait too.
    void show_now() override {
        started_.display->follow_resize();
        console_.present();
    }

private:
    TerminalScreenLink link_;
    textscreen::ScreenConsole console_;
    CentredStart started_;
};

}  // namespace qel::screens
