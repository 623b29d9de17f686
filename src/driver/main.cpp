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
#include "driver/text_input.h"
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

// What the command line asks for instead of a run (its faults' usage or
// message, --help, --version), written out: the status it ends with; nothing
// for a run.
std::optional<int> answer_instead_of_a_run(const qel::driver::CommandLine& command_line) {
    using namespace qel;
    if (command_line.exit_status != 0) {
        write_all(2, command_line.error.empty() ? std::string(driver::usage_text) : command_line.error);
        return command_line.exit_status;
    }
    if (command_line.request == driver::Request::run) {
        return std::nullopt;
    }
    const std::string text =
        command_line.request == driver::Request::help ? driver::help_text() : std::string(driver::version_text);
    if (const int error = write_all(1, text); error != 0) {
        write_all(2, std::string("qel: write error: ") + std::strerror(error) + "\n");
        return driver::status_write_error;
    }
    return 0;
}

// The decoder of the character set --charset names, looked up before
// anything is opened or changed; a set that cannot be read is refused with
// its status.
std::optional<int> open_charset(const qel::LongOptions& options, std::optional<qel::marquee::PcDecoder>& decoder) {
    using namespace qel;
    if (!options.charset) {
        return std::nullopt;
    }
    std::string problem;
    if (std::optional<marquee::PcDecoder> opened = open_decoder(*options.charset, problem)) {
        decoder.emplace(std::move(*opened));
        return std::nullopt;
    }
    write_all(2, driver::long_option_refusal("--charset=" + *options.charset + ": " + problem));
    return driver::status_bad_long_option;
}

std::string baud_shown(unsigned baud) { return "--baud=" + std::to_string(baud); }

// --baud with standard output something other than a serial port: refused
// with its status.
std::optional<int> refuse_baud_without_a_port(const qel::LongOptions& options) {
    using namespace qel;
    const std::string_view instead = options.baud ? instead_of_a_serial_port() : "";
    if (instead.empty()) {
        return std::nullopt;
    }
    write_all(2, driver::long_option_refusal(baud_shown(*options.baud) + ": standard output is " +
                                             std::string(instead) +
                                             "; the line speed is set only on a serial port, a terminal "
                                             "device other than qel's own terminal"));
    return driver::status_bad_long_option;
}

// The descriptor of the text: a text given on the command line in memory,
// standard input, or the named file. One that cannot be opened ends the
// run with its status.
std::optional<int> open_input(qel::driver::CommandLine& command_line, int& input_fd) {
    using namespace qel;
    Settings& settings = command_line.settings;
    input_fd = 0;
    if (command_line.options.text) {
        input_fd = driver::open_text_in_memory(*command_line.options.text);
        if (input_fd < 0) {
            write_all(2, std::string("qel: --text: ") + std::strerror(errno) + "\n");
            return status_cannot_open;
        }
    } else if (settings.input_is_stdin) {
        settings.input_is_device = terminal::is_character_device(0) ? 1 : 0;
    } else {
        input_fd = driver::open_text_input(settings.input_name);
        if (input_fd < 0) {
            write_all(2, "Can't open " + settings.input_name + "\n");
            return status_cannot_open;
        }
    }
    return std::nullopt;
}

// The convention of command-line programs: NO_COLOR set and not empty.
bool colour_refused() {
    const char* const no_color = std::getenv("NO_COLOR");
    return no_color != nullptr && *no_color != '\0';
}

// What qel's terminal is, as the screen is planned: the terminal database
// is read only when something is drawn on the terminal, so that a run into
// a file starts as fast as it can.
qel::terminal::TerminalKind terminal_kind_for(const qel::Settings& settings, const qel::LongOptions& options,
                                              bool has_terminal, bool output_is_our_terminal) {
    using namespace qel;
    const bool draws_on_terminal = has_terminal && !options.lines &&
                                   (output_is_our_terminal || (settings.centre_on != 0 && settings.graphics_on == 0));
    return draws_on_terminal ? terminal::terminal_kind(std::getenv("TERM"))
                             : terminal::TerminalKind{.can_place_cursor = true, .sequences = {}};
}

qel::driver::ScreenPlan plan_the_screen(const qel::Settings& settings, const qel::LongOptions& options,
                                        const qel::terminal::Terminal* terminal, bool output_is_our_terminal,
                                        int input_fd, const qel::terminal::TerminalKind& kind,
                                        bool started_in_background) {
    using namespace qel;
    const char* const term = std::getenv("TERM");
    return driver::plan_screen(
        settings, {.output_is_terminal = ::isatty(1) == 1,
                   .output_is_our_terminal = output_is_our_terminal,
                   .has_terminal = terminal != nullptr,
                   .text_typed_here = terminal && terminal::is_controlling_terminal(input_fd),
                   .terminal_is_dumb = !kind.can_place_cursor,
                   .term = term != nullptr ? std::string_view(term) : std::string_view(),
                   .output_is_pipe = is_pipe(1),
                   .started_in_background = started_in_background},
        options);
}

// An endless run into a regular file that no key could end: refused with
// its status, before anything is written.
std::optional<int> refuse_endless_run(const qel::Settings& settings, const qel::LongOptions& options,
                                      const qel::driver::ScreenPlan& plan, const qel::terminal::Terminal* terminal,
                                      bool started_in_background) {
    using namespace qel;
    const bool frames_on_standard_output =
        (plan.kind == driver::ScreenKind::plain && !plan.paced) || plan.kind == driver::ScreenKind::lines;
    const driver::EndlessRunSurroundings around{
        .frames_into_regular_file = frames_on_standard_output && is_regular_file(1),
        .keys_for_the_whole_run = terminal && !terminal->in_background() && !started_in_background &&
                                  !plan.terminal.text_typed_here && !hangup_ignored()};
    const std::string_view refusal = driver::endless_run_refusal(settings, options, around);
    if (refusal.empty()) {
        return std::nullopt;
    }
    write_all(2, refusal);
    return driver::status_endless_run_refused;
}

qel::terminal::TtyConsole::Options console_options(const qel::driver::ScreenPlan& plan,
                                                   const qel::terminal::TerminalKind& kind) {
    using namespace qel;
    terminal::TtyConsole::Options options = plan.terminal;
    if (const char* const colorfgbg = std::getenv("COLORFGBG"); colorfgbg != nullptr) {
        options.background_hint = terminal::background_of_colorfgbg(colorfgbg);
    }
    options.sequences = kind.sequences.get();
    return options;
}

// --baud: the serial port on standard output set for the run; a speed it
// does not take is refused with its status.
std::optional<int> take_serial_line(qel::terminal::SerialLine& serial_line, std::optional<unsigned> baud) {
    using namespace qel;
    if (!baud) {
        return std::nullopt;
    }
    const std::string problem = serial_line.take(*baud);
    if (problem.empty()) {
        return std::nullopt;
    }
    write_all(2, driver::long_option_refusal(baud_shown(*baud) + ": " + problem));
    return driver::status_bad_long_option;
}

// Only a terminal shows glyphs; a file or a pipe gets the bytes as they
// are, and a run into one loads no locale. Lines of a text whose character
// set was given go to a bar in UTF-8, which bars take whatever the locale (a
// bar's jobs often run in none).
bool glyphs_in_utf8(const qel::driver::ScreenPlan& plan, bool decoded) {
    using qel::driver::ScreenKind;
    const bool shows_glyphs = plan.kind == ScreenKind::centred || plan.kind == ScreenKind::lines ||
                              (plan.kind == ScreenKind::plain && plan.paced);
    return (plan.kind == ScreenKind::lines && decoded) || (shows_glyphs && locale_is_utf8());
}

// The program's exit status. When the input could not be read,
// `read_error` is why; `not_kept` says what of standard input was too long
// for --loop or --replace to keep. The terminal is put back before either
// is told.
int run(std::span<const char* const> arguments, int& read_error, std::string_view& not_kept) {
    using namespace qel;

    driver::CommandLine command_line = driver::scan_command_line(arguments);
    if (const std::optional<int> status = answer_instead_of_a_run(command_line)) return *status;
    std::optional<marquee::PcDecoder> decoder;
    if (const std::optional<int> refused = open_charset(command_line.options, decoder)) return *refused;
    if (const std::optional<int> refused = refuse_baud_without_a_port(command_line.options)) return *refused;
    int input_fd = 0;
    if (const std::optional<int> failed = open_input(command_line, input_fd)) return *failed;
    command_line.settings.colour_refused = colour_refused();
    // From here on every part only reads the settings.
    const Settings& settings = command_line.settings;
    const LongOptions& options = command_line.options;

    terminal::install_signal_handlers();
    // How a shell without job control starts `cmd &`.
    const bool started_in_background = terminal::breaks_ignored_at_start() && ::isatty(0) != 1;
    terminal::SteadyClock clock;
    std::unique_ptr<terminal::Terminal> terminal = terminal::Terminal::open_controlling();
    const bool output_is_our_terminal = terminal && terminal::is_controlling_terminal(1);
    const terminal::TerminalKind kind = terminal_kind_for(settings, options, terminal != nullptr, output_is_our_terminal);
    const driver::ScreenPlan plan = plan_the_screen(settings, options, terminal.get(), output_is_our_terminal, input_fd,
                                                    kind, started_in_background);
    if (const std::optional<int> refused =
            refuse_endless_run(settings, options, plan, terminal.get(), started_in_background)) {
        return *refused;
    }
    write_all(2, plan.notice);

    terminal::TtyConsole tty_console(std::move(terminal), clock, console_options(plan, kind));
    // Before the output, which is flushed into it at the end.
    terminal::SerialLine serial_line(1);
    if (const std::optional<int> refused = take_serial_line(serial_line, options.baud)) return *refused;
    driver::StandardOutput output(
        1, marquee::TextStreamFrames::frame_size(static_cast<std::size_t>(std::max<int>(settings.width, 0)),
                                                 static_cast<std::size_t>(std::max<int>(settings.delay_value, 0))));
    const terminal::TextState saved_state = tty_console.capture_text_state();
    const screens::StartedScreen started = driver::make_screen(
        plan, settings,
        {.clock = clock, .terminal = tty_console, .output = output, .saved_state = saved_state,
         .utf8 = glyphs_in_utf8(plan, decoder.has_value()), .sequences = kind.sequences.get()});
    if (!started.screen) {
        // Its message could not be written either.
        return output.failed() ? driver::status_write_error : started.failure_status;
    }
    screens::Screen& screen = *started.screen;

    driver::ScreenWait wait(screen, {.keyboard = plan.terminal.text_typed_here ? nullptr : tty_console.terminal(),
                                     .keys_end_wait = settings.repeat_on != 0 || options.loop_separator});
    driver::TextInput input(input_fd, settings, options, wait, std::move(decoder));
    const driver::LoopOptions loop_options{.clock = &clock,
                                           .steps_per_second = options.step_rate(),
                                           .fit = options.fit,
                                           .loop_separator = options.loop_separator,
                                           .loop_ends = input.loop_ends()};
    const int status = driver::RunLoop(settings, input.stream(), screen, saved_state, loop_options).run();
    read_error = input.read_error();
    not_kept = input.not_kept();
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
