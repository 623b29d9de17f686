// qel: a moving sign. The text of a file, or of standard input, runs from
// right to left through a window of a chosen width, on the terminal line, in
// a centred colour window, or on a retro graphics screen.

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "console/centred_terminal.h"
#include "console/centred_window.h"
#include "console/clock.h"
#include "console/line_pacer.h"
#include "console/signals.h"
#include "console/terminal.h"
#include "console/tty_console.h"
#include "driver/command_line.h"
#include "driver/program_exit.h"
#include "driver/run_loop.h"
#include "driver/standard_output.h"
#include "driver/text_file.h"
#include "graphics/graphics_screen.h"
#include "marquee/plain_display.h"

namespace {

constexpr int status_cannot_open = 4;

void write_error(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(2, text.data(), text.size());
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Opens the named input; -1 when it cannot be read as a file.
int open_input(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;  // a directory opens on Linux but has no text to read
    }
    return fd;
}

bool locale_is_utf8() {
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

int run(std::span<const char* const> arguments) {
    using namespace qel;

    driver::CommandLine command_line = driver::scan_command_line(arguments);
    if (command_line.exit_status != 0) {
        write_error(driver::usage_text);
        return command_line.exit_status;
    }
    Settings& settings = command_line.settings;

    int input_fd = 0;
    if (settings.input_is_stdin) {
        settings.input_is_device = console::is_character_device(0) ? 1 : 0;
    } else {
        input_fd = open_input(settings.input_name);
        if (input_fd < 0) {
            write_error("Can't open " + settings.input_name + "\n");
            return status_cannot_open;
        }
    }

    console::install_signal_handlers();
    console::SteadyClock clock;
    std::unique_ptr<console::Terminal> terminal = console::Terminal::open_controlling();
    const bool output_is_terminal = ::isatty(1) == 1;
    const bool text_typed_here = settings.input_is_stdin && terminal && terminal->is_same_device(0);
    const bool graphics = settings.graphics_on != 0;
    // The centred window is drawn on the controlling terminal, wherever standard output goes.
    const bool centred = settings.centre_on != 0 && !graphics;
    const bool drawn_on_terminal = (output_is_terminal && !graphics) || (centred && terminal);
    const bool utf8 = locale_is_utf8();

    console::TtyConsole tty_console(std::move(terminal), clock,
                                    {.text_typed_here = text_typed_here,
                                     .hide_cursor = drawn_on_terminal,
                                     .ask_background = centred});
    driver::StandardOutput output;
    std::unique_ptr<graphics::GraphicsScreen> screen;  // in a graphics run
    driver::TextFile input(input_fd, settings.input_is_stdin ? std::string() : settings.input_name,
                           [&output, &screen] {
                               output.flush();
                               if (screen) {
                                   screen->show_now();
                               }
                           });

    const console::TextState saved_state = tty_console.capture_text_state();

    // The terminal line: standard output, paced when it is a terminal.
    std::optional<console::LinePacer> pacer;
    if (output_is_terminal) {
        pacer.emplace(clock, console::terminal_baud(1));
    }
    marquee::PlainDisplay plain(output, {.pacer = pacer ? &*pacer : nullptr, .utf8 = utf8});
    marquee::Display* display = &plain;
    console::Console* run_console = &tty_console;

    // The centred window: frames go through a text screen drawn on the terminal.
    std::optional<console::CentredTerminal> centred_terminal;
    std::unique_ptr<marquee::Display> centred_display;
    if (centred) {
        centred_terminal.emplace(tty_console, tty_console.terminal(), clock, saved_state, utf8);
        centred_display = console::start_centred_console(settings, saved_state, centred_terminal->console());
        display = centred_display.get();
        run_console = &centred_terminal->console();
    }

    // The graphics screen: its own window, whose keys and breaks come before
    // the terminal's. Its messages go to standard output at once.
    if (graphics) {
        screen = graphics::GraphicsScreen::start(
            settings, tty_console, clock,
            {.breaks = {.catch_breaks = &console::catch_breaks, .break_requested = &console::break_requested},
             .terminal_has_keys = tty_console.terminal() != nullptr,
             .write_message =
                 [&output](std::string_view message) {
                     output.write(message);
                     output.flush();
                 }});
        display = &screen->display();
        run_console = &screen->console();
    }

    driver::RunLoop loop(settings, input, *run_console, *display, saved_state);
    return loop.run();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
    } catch (const qel::ProgramExit& exit) {
        return exit.status & 0xFF;
    }
}
