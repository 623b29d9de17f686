// qel: a moving sign. The text of a file, or of standard input, runs from
// right to left through a window of a chosen width, on the terminal line, in
// a centred colour window, or on a retro graphics screen.

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "common/write_all.h"
#include "terminal/background_colour.h"
#include "terminal/clock.h"
#include "terminal/serial_line.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"
#include "terminal/terminfo_sequences.h"
#include "terminal/tty_console.h"
#include "driver/command_line.h"
#include "driver/endless_run.h"
#include "driver/run_loop.h"
#include "driver/screen_factory.h"
#include "driver/screen_plan.h"
#include "driver/screen_wait.h"
#include "driver/standard_output.h"
#include "driver/text_file.h"
#include "marquee/decoded_input.h"
#include "marquee/kept_input.h"
#include "marquee/replaced_input.h"
#include "marquee/pc_decoder.h"
#include "marquee/text_stream_frames.h"

namespace {

constexpr int status_cannot_open = 4;

bool locale_is_utf8() {
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// A standard descriptor that is closed at start is opened on /dev/null, so
// that nothing opened later (the terminal, the display connection) takes its
// number and is read or written as the text: a closed standard input is an
// empty text, a closed standard output a stream nobody keeps.
void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
}

// The decoder of the text's character set, or why there is none; "locale"
// names the locale's own.
std::optional<qel::marquee::PcDecoder> open_decoder(const std::string& name, std::string& problem) {
    if (name != "locale") {
        return qel::marquee::PcDecoder::open(name, &problem);
    }
    std::setlocale(LC_CTYPE, "");
    const std::string codeset = nl_langinfo(CODESET);
    std::optional<qel::marquee::PcDecoder> decoder = qel::marquee::PcDecoder::open(codeset, &problem);
    if (!decoder) problem = "the locale's " + problem;
    return decoder;
}

bool is_pipe(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

bool is_regular_file(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// What standard output is instead of a serial port (a terminal device that
// is not qel's own terminal), for --baud to say; empty when it is one.
std::string_view instead_of_a_serial_port() {
    if (::isatty(1) == 1) return qel::terminal::is_controlling_terminal(1) ? "qel's own terminal" : "";
    if (is_regular_file(1)) return "a file";
    if (is_pipe(1)) return "a pipe";
    return qel::terminal::is_character_device(1) ? "a device that is not a terminal" : "not a terminal";
}

// Whoever started qel ignores hang-ups (nohup): the handlers leave an
// ignored signal ignored.
bool hangup_ignored() {
    struct sigaction action {};
    return ::sigaction(SIGHUP, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// The program's exit status. When the input could not be read,
// `read_error` is why; `not_kept` says what of standard input was too long
// for --loop or --replace to keep. The terminal is put back before either
// is told.
int run(std::span<const char* const> arguments, int& read_error, std::string_view& not_kept) {
    using namespace qel;

    driver::CommandLine command_line = driver::scan_command_line(arguments);
    if (command_line.exit_status != 0) {
        write_all(2, command_line.error.empty() ? std::string(driver::usage_text) : command_line.error);
        return command_line.exit_status;
    }
    if (command_line.request != driver::Request::run) {
        const std::string text =
            command_line.request == driver::Request::help ? driver::help_text() : std::string(driver::version_text);
        if (const int error = write_all(1, text); error != 0) {
            write_all(2, std::string("qel: write error: ") + std::strerror(error) + "\n");
            return driver::status_write_error;
        }
        return 0;
    }
    // A character set is looked up before anything is opened or changed.
    const std::optional<std::string>& charset = command_line.options.charset;
    std::string charset_problem;
    std::optional<marquee::PcDecoder> decoder = charset ? open_decoder(*charset, charset_problem) : std::nullopt;
    if (charset && !decoder) {
        write_all(2, driver::long_option_refusal("--charset=" + *charset + ": " + charset_problem));
        return driver::status_bad_long_option;
    }
    const std::optional<unsigned> baud = command_line.options.baud;
    const std::string baud_shown = baud ? "--baud=" + std::to_string(*baud) : std::string();
    if (const std::string_view instead = baud ? instead_of_a_serial_port() : ""; !instead.empty()) {
        write_all(2, driver::long_option_refusal(baud_shown + ": standard output is " + std::string(instead) +
                                                 "; the line speed is set only on a serial port, a terminal "
                                                 "device other than qel's own terminal"));
        return driver::status_bad_long_option;
    }
    int input_fd = 0;
    if (command_line.options.text) {
        input_fd = driver::open_text_in_memory(*command_line.options.text);
        if (input_fd < 0) {
            write_all(2, std::string("qel: --text: ") + std::strerror(errno) + "\n");
            return status_cannot_open;
        }
    } else if (command_line.settings.input_is_stdin) {
        command_line.settings.input_is_device = terminal::is_character_device(0) ? 1 : 0;
    } else {
        input_fd = driver::open_text_input(command_line.settings.input_name);
        if (input_fd < 0) {
            write_all(2, "Can't open " + command_line.settings.input_name + "\n");
            return status_cannot_open;
        }
    }
    // The convention of command-line programs: NO_COLOR set and not empty.
    const char* const no_color = std::getenv("NO_COLOR");
    command_line.settings.colour_refused = no_color != nullptr && *no_color != '\0';
    // From here on every part only reads the settings.
    const Settings& settings = command_line.settings;

    terminal::install_signal_handlers();
    // How a shell without job control starts `cmd &`.
    const bool started_in_background = terminal::breaks_ignored_at_start() && ::isatty(0) != 1;
    terminal::SteadyClock clock;
    std::unique_ptr<terminal::Terminal> terminal = terminal::Terminal::open_controlling();
    const bool output_is_our_terminal = terminal && terminal::is_controlling_terminal(1);
    // The terminal database is read only when something is drawn on the
    // terminal: a run into a file starts as fast as it can.
    const char* const term = std::getenv("TERM");
    const LongOptions& options = command_line.options;
    const bool draws_on_terminal =
        terminal && !options.lines && (output_is_our_terminal || (settings.centre_on != 0 && settings.graphics_on == 0));
    const terminal::TerminalKind kind =
        draws_on_terminal ? terminal::terminal_kind(term) : terminal::TerminalKind{.can_place_cursor = true, .sequences = {}};
    const driver::ScreenPlan plan = driver::plan_screen(
        settings, {.output_is_terminal = ::isatty(1) == 1,
                   .output_is_our_terminal = output_is_our_terminal,
                   .has_terminal = terminal != nullptr,
                   .text_typed_here = terminal && terminal::is_controlling_terminal(input_fd),
                   .terminal_is_dumb = !kind.can_place_cursor,
                   .term = term != nullptr ? std::string_view(term) : std::string_view(),
                   .output_is_pipe = is_pipe(1),
                   .started_in_background = started_in_background},
        options);
    const bool frames_on_standard_output =
        (plan.kind == driver::ScreenKind::plain && !plan.paced) || plan.kind == driver::ScreenKind::lines;
    const driver::EndlessRunSurroundings endless_around{
        .frames_into_regular_file = frames_on_standard_output && is_regular_file(1),
        .keys_for_the_whole_run = terminal && !terminal->in_background() && !started_in_background &&
                                  !plan.terminal.text_typed_here && !hangup_ignored()};
    if (const std::string_view refusal = driver::endless_run_refusal(settings, options, endless_around);
        !refusal.empty()) {
        write_all(2, refusal);
        return driver::status_endless_run_refused;
    }
    write_all(2, plan.notice);
    const char* const colorfgbg = std::getenv("COLORFGBG");

    terminal::TtyConsole::Options terminal_options = plan.terminal;
    if (colorfgbg != nullptr) terminal_options.background_hint = terminal::background_of_colorfgbg(colorfgbg);
    terminal_options.sequences = kind.sequences.get();
    terminal::TtyConsole tty_console(std::move(terminal), clock, terminal_options);
    // Before the output, which is flushed into it at the end.
    terminal::SerialLine serial_line(1);
    if (baud) {
        if (const std::string problem = serial_line.take(*baud); !problem.empty()) {
            write_all(2, driver::long_option_refusal(baud_shown + ": " + problem));
            return driver::status_bad_long_option;
        }
    }
    driver::StandardOutput output(
        1, marquee::TextStreamFrames::frame_size(static_cast<std::size_t>(std::max<int>(settings.width, 0)),
                                                 static_cast<std::size_t>(std::max<int>(settings.delay_value, 0))));
    const terminal::TextState saved_state = tty_console.capture_text_state();
    // Only a terminal shows glyphs; a file or a pipe gets the bytes as they
    // are, and a run into one loads no locale.
    const bool shows_glyphs = plan.kind == driver::ScreenKind::centred || plan.kind == driver::ScreenKind::lines ||
                              (plan.kind == driver::ScreenKind::plain && plan.paced);
    // Lines of a text whose character set was given go to a bar in UTF-8,
    // which bars take whatever the locale (a bar's jobs often run in none).
    const bool utf8 = (plan.kind == driver::ScreenKind::lines && decoder) || (shows_glyphs && locale_is_utf8());
    const screens::StartedScreen started = driver::make_screen(
        plan, settings,
        {.clock = clock, .terminal = tty_console, .output = output, .saved_state = saved_state,
         .utf8 = utf8, .sequences = kind.sequences.get()});
    if (!started.screen) {
        // Its message could not be written either.
        return output.failed() ? driver::status_write_error : started.failure_status;
    }
    screens::Screen& screen = *started.screen;

    driver::ScreenWait wait(screen, {.keyboard = plan.terminal.text_typed_here ? nullptr : tty_console.terminal(),
                                     .keys_end_wait = settings.repeat_on != 0 || options.loop_separator});
    driver::TextFile file(input_fd, settings.input_is_stdin ? std::string() : settings.input_name, &wait);
    // The text's characters as PC codes, when its character set was given.
    std::optional<marquee::DecodedInput> decoded;
    if (decoder) decoded.emplace(file, std::move(*decoder));
    marquee::InputStream& text = decoded ? static_cast<marquee::InputStream&>(*decoded) : file;
    // Standard input cannot be read again: --loop keeps it to show again.
    // With --replace its lines replace the text instead.
    std::optional<marquee::KeptInput> kept;
    std::optional<marquee::ReplacedInput> replaced;
    if (options.replace) {
        replaced.emplace(text, LongOptions::most_kept_bytes);
    } else if (options.loop_separator && settings.input_is_stdin) {
        kept.emplace(text, LongOptions::most_kept_bytes);
    }
    marquee::InputStream& input = replaced ? static_cast<marquee::InputStream&>(*replaced)
                                  : kept   ? static_cast<marquee::InputStream&>(*kept)
                                           : text;
    const driver::LoopOptions loop_options{
        .clock = &clock,
        .steps_per_second = options.step_rate(),
        .fit = options.fit,
        .loop_separator = options.loop_separator,
        .loop_ends = replaced ? std::function<bool()>([&replaced] { return replaced->ended(); }) : nullptr};
    const int status = driver::RunLoop(settings, input, screen, saved_state, loop_options).run();
    read_error = file.read_error();
    if (kept && kept->overflowed()) {
        not_kept = "qel: standard input is longer than the 1 MiB that --loop keeps to show again: it was shown once\n";
    } else if (replaced && replaced->cut()) {
        not_kept = "qel: a line of standard input is longer than the 1 MiB that --replace keeps: its rest was left "
                   "out\n";
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    open_closed_standard_descriptors();
    int read_error = 0;
    std::string_view not_kept;
    const int status = run(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)),
                           read_error, not_kept);
    qel::write_all(2, not_kept);
    if (read_error != 0) {
        qel::write_all(2, std::string("qel: read error: ") + std::strerror(read_error) + "\n");
    }
    return status & 0xFF;
}
