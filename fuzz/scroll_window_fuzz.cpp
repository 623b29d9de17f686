// Any text through the scroll window and the run loop, into the plain
// display, as a file and as a terminal would receive it. The first three
// bytes choose the run: the width (1-78), stick or continuous, repeated
// passes and when a key comes, the delay (-3..3), the terminal's line speed.
// The rest is the text, read as a text stream reads a file: carriage returns
// dropped, a Ctrl-Z ends it.
//
// The frames are checked against a model of the marquee that knows nothing
// of the window's buffers: the text slides over a row of blanks, each frame
// is the `width` characters in view, and the pause before each frame is the
// delay (plus one more return per step while the text leaves).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_pacer.h"
#include "driver/run_loop.h"
#include "fuzz_check.h"
#include "marquee/plain_display.h"
#include "support/fakes.h"

namespace {

using namespace qel;

using fuzzing::require;

// What a byte looks like in the window: control bytes other than BEL and
// ESC, and every byte from 0x80 up, show as a blank.
char shown(char byte) {
    const auto u = static_cast<unsigned char>(byte);
    return (u >= 0x20 && u < 0x80) || u == 0x07 || u == 0x1B ? byte : ' ';
}

struct Expected {
    std::string bytes;  // the plain stream into a file
    std::size_t windows = 0;
    std::size_t pacings = 0;
    std::size_t line_advances = 0;

    void window(std::string_view text, int delay, std::size_t extra_pause = 0) {
        const std::size_t pause = static_cast<std::size_t>(delay > 0 ? delay : 0) + extra_pause;
        bytes.append(static_cast<std::size_t>(delay > 0 ? delay : 0), '\r');
        bytes += text;
        bytes += " \r";
        bytes.append(extra_pause, '\r');
        ++windows;
        pacings += pause;
    }
    void line_advance() {
        bytes += " \r\n";
        ++line_advances;
    }
};

std::string in_view(std::string_view text) {
    std::string view;
    for (const char c : text) {
        view += shown(c);
    }
    return view;
}

// One continuous pass of `text` through a window of `width`.
void continuous_pass(std::string_view raw, std::size_t width, int delay, Expected& e) {
    const std::string row = std::string(width, ' ') + in_view(raw);
    const std::size_t m = raw.size();
    for (std::size_t j = 1; j <= m; ++j) {
        e.window(std::string_view(row).substr(j, width), delay);
    }
    // What is left in view leaves to the left, one step more of pause each
    // time. Until the text has filled the window, or when there is no text,
    // the entry slot still holds its blank.
    std::string leaving = row.substr(m + 1, width - 1);
    if (m + 1 < width || m == 0) {
        leaving += ' ';
    }
    if (leaving.empty()) {
        return;  // a one-column window that shows a text has nothing left in view
    }
    for (std::size_t i = 0; i < width; ++i) {
        e.window(std::string_view(leaving).substr(i < leaving.size() ? i : leaving.size()), delay, i);
    }
}

// Stick mode: each line slides in and comes to rest, then the line ends.
void stick_run(std::string_view text, std::size_t width, int delay, Expected& e) {
    if (width < 2) {
        // No room for a line to slide in: each line is skipped and advanced past.
        while (!text.empty()) {
            e.line_advance();
            const std::size_t end = text.find('\n');
            if (end == std::string_view::npos) {
                return;
            }
            text.remove_prefix(end + 1);
        }
        return;
    }
    for (;;) {
        const std::size_t end = text.find('\n');
        const bool ended = end != std::string_view::npos;
        const std::string_view line = text.substr(0, ended ? end : text.size());
        const std::string row = std::string(width, ' ') + in_view(line);
        const std::size_t shown_bytes = line.size() < width - 1 ? line.size() : width - 1;
        for (std::size_t j = 1; j <= shown_bytes; ++j) {
            e.window(std::string_view(row).substr(j, width), delay);
        }
        if (line.size() >= width - 1) {
            e.line_advance();  // the rest of a long line is skipped
        } else if (ended) {
            // The line end enters as a blank; the line slides to the left edge.
            const std::string rest = row.substr(line.size() + 1, width - 1) + " ";
            for (std::size_t i = 0; i + line.size() + 1 < width; ++i) {
                e.window(std::string_view(rest).substr(i), delay, i);
            }
            e.line_advance();
        } else {
            return;  // the text ended inside a short last line
        }
        if (!ended) {
            return;
        }
        text.remove_prefix(end + 1);
    }
}

// Tees every frame to the plain display into a file, the plain display on a
// terminal, and a count of each kind.
class Tee final : public marquee::Display {
public:
    Tee(marquee::Display& file, marquee::Display& terminal, std::size_t width)
        : file_(file), terminal_(terminal), width_(width) {}
    void present(const marquee::Frame& frame) override {
        switch (frame.kind) {
            case marquee::FrameKind::window:
                require(frame.text.size() <= width_, "a window frame never holds more than the width");
                ++windows;
                break;
            case marquee::FrameKind::pacing:
                require(frame.text.empty(), "a pacing frame has no text");
                ++pacings;
                break;
            case marquee::FrameKind::line_advance:
                ++line_advances;
                break;
        }
        file_.present(frame);
        terminal_.present(frame);
    }
    void finish() override {
        ++finishes;
        file_.finish();
        terminal_.finish();
    }
    std::size_t windows = 0;
    std::size_t pacings = 0;
    std::size_t line_advances = 0;
    int finishes = 0;

private:
    marquee::Display& file_;
    marquee::Display& terminal_;
    std::size_t width_;
};

// What a terminal is sent of a frame stream: a pause's returns only where
// they move the cursor, which every frame leaves at the start of the line;
// so a run of returns after a frame's own return, or after a line end, goes,
// and one before the first frame stays.
std::string as_sent_to_a_terminal(std::string_view stream) {
    std::string sent;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const char c = stream[i];
        const bool after_frame = !sent.empty() && (sent.back() == '\r' || sent.back() == '\n');
        if (c == '\r' && (i + 1 < stream.size() && stream[i + 1] == '\n')) {
            sent += c;  // a line advance's own return
        } else if (c == '\r' && after_frame) {
            continue;
        } else if (c == '\r' && sent.empty() && i + 1 < stream.size() && stream[i + 1] == '\r') {
            continue;  // all but the last of the returns before the first frame
        } else {
            sent += c;
        }
    }
    return sent;
}

// The terminal stream with its glyphs turned back into the bytes they stand
// for; false when a raw ESC or DEL reached the terminal.
bool undo_glyphs(std::string_view terminal, std::string& plain) {
    for (std::size_t i = 0; i < terminal.size(); ++i) {
        const char c = terminal[i];
        if (c == 0x1B || c == 0x7F) {
            return false;
        }
        if (terminal.substr(i, 3) == "\xE2\x86\x90") {
            plain += '\x1B';
            i += 2;
        } else if (terminal.substr(i, 3) == "\xE2\x8C\x82") {
            plain += '\x7F';
            i += 2;
        } else {
            plain += c;
        }
    }
    return true;
}

std::chrono::nanoseconds line_time(std::size_t characters, unsigned baud) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(characters) * 10 * 1'000'000'000 / baud);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const auto width = static_cast<std::size_t>(1 + data[0] % 78);
    const bool stick = (data[1] & 1) != 0;
    const bool repeat = !stick && (data[1] & 2) != 0;
    const unsigned baud = (data[1] & 4) != 0 ? 9600 : 38400;
    const int delay = (data[1] >> 3) % 7 - 3;
    const int repeat_count = 1 + data[2] % 4;
    const int key_after_polls = (data[2] >> 2) % 4 - 1;  // -1: no key

    std::string text;
    for (std::size_t i = 3; i < size && data[i] != 0x1A; ++i) {
        if (data[i] != '\r') {
            text += static_cast<char>(data[i]);
        }
    }

    Settings settings;
    settings.width = static_cast<std::int16_t>(width);
    settings.delay_value = static_cast<std::int16_t>(delay);
    settings.stick_on = stick ? 1 : 0;
    settings.repeat_on = repeat ? 1 : 0;
    settings.repeat_count = static_cast<std::int16_t>(repeat ? repeat_count : 0);
    settings.input_is_stdin = false;
    settings.input_name = "text";

    const Settings settings_at_start = settings;  // the run changes its repeat bookkeeping
    testing::StringInput input(text);
    testing::FakeConsole console;
    console.key_after_polls = key_after_polls;
    testing::FakeClock clock;
    console::LinePacer pacer(clock, baud);
    testing::StringOutput file_bytes;
    testing::StringOutput terminal_bytes;
    marquee::PlainDisplay file(file_bytes);
    marquee::PlainDisplay terminal(terminal_bytes, {.pacer = &pacer, .utf8 = true});
    Tee tee(file, terminal, width);

    driver::RunLoop loop(settings, input, console, tee, console.capture_text_state());
    loop.run();

    Expected expected;
    int passes = 1;
    if (stick) {
        stick_run(text, width, delay, expected);
    } else {
        if (repeat) {
            passes = key_after_polls < 0 || key_after_polls + 1 > repeat_count ? repeat_count : key_after_polls + 1;
        }
        for (int p = 0; p < passes; ++p) {
            continuous_pass(text, width, delay, expected);
        }
        if (!repeat && width >= 2) {
            require(expected.windows == text.size() + width, "a continuous pass shows m + W window frames");
            require(expected.pacings == (delay > 0 ? static_cast<std::size_t>(delay) * expected.windows : 0) +
                                            width * (width - 1) / 2,
                    "a continuous pass pauses delay x frames plus W(W-1)/2");
        }
    }

    if (std::getenv("QEL_FUZZ_TRACE") != nullptr) {
        // Reproducing a finding: both streams, to compare by eye.
        std::fprintf(stderr, "windows %zu/%zu pacings %zu/%zu line advances %zu/%zu\n", tee.windows, expected.windows,
                     tee.pacings, expected.pacings, tee.line_advances, expected.line_advances);
        std::fprintf(stderr, "got:\n%s\nexpected:\n%s\n", file_bytes.written.c_str(), expected.bytes.c_str());
    }
    require(tee.windows == expected.windows, "window frame count");
    require(tee.pacings == expected.pacings, "pacing frame count");
    require(tee.line_advances == expected.line_advances, "line advance count");
    require(input.rewinds == passes - 1, "the text is rewound once between passes");
    require(tee.finishes == 1, "the display is finished once");
    require(console.resets.size() == 1, "the text mode is reset once");
    const bool whole_pass = !stick && (repeat || text.size() + 1 >= width);
    require(console.cursor_moves.size() == (whole_pass ? 1U : 0U), "the cursor goes back only after a whole pass");

    require(file_bytes.pending().empty(), "everything written is flushed at the end");
    require(file_bytes.written == expected.bytes, "the file receives exactly the frame stream");

    std::string from_terminal;
    require(undo_glyphs(terminal_bytes.written, from_terminal), "no raw ESC or DEL reaches a terminal");
    require(terminal_bytes.pending().empty(), "everything written to a terminal is flushed");
    require(from_terminal == as_sent_to_a_terminal(expected.bytes),
            "a terminal gets the same frames, with glyphs for ESC and DEL, and only the returns that move the cursor");

    // The same run into a file by the fast route: bytes taken as they are at
    // hand, frames appended straight into the output.
    {
        testing::StringInput ready_input(text, 1 + (data[2] >> 4));
        testing::FakeConsole ready_console;
        ready_console.key_after_polls = key_after_polls;
        testing::StringOutput direct_bytes;
        marquee::PlainDisplay direct(direct_bytes);
        Settings fast_settings = settings_at_start;
        driver::RunLoop(fast_settings, ready_input, ready_console, direct, ready_console.capture_text_state()).run();
        require(direct_bytes.written == expected.bytes, "the fast route makes exactly the frame stream");
    }

    // The terminal is paced at its line speed by the frames' own characters:
    // the clock stands where everything but the last visible frame has left.
    const std::size_t characters = expected.bytes.size();
    const std::size_t last_frame = width + 3;
    require(clock.elapsed() <= line_time(characters, baud), "pacing never waits longer than the line takes");
    require(clock.elapsed() >= line_time(characters > last_frame ? characters - last_frame : 0, baud),
            "pacing waits for every character but the last frame's");
    return 0;
}
