// Any argument vector through the argument scan. The input bytes are split
// at NUL bytes into arguments; whatever they hold, the scan must end with a
// known status, and a run it lets go on must have every setting in bounds.
// Without an argument that starts with "--" the scan is the classic one: no
// long option is set, nothing but a run is asked for, no status of theirs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "common/line_speeds.h"
#include "driver/command_line.h"
#include "fuzz_check.h"

using qel::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words;
    if (size > 0) {
        words.emplace_back();
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == 0) {
                words.emplace_back();
            } else {
                words.back() += static_cast<char>(data[i]);
            }
        }
    }
    std::vector<const char*> argv;
    for (const std::string& w : words) {
        argv.push_back(w.c_str());
    }

    const qel::driver::CommandLine line = qel::driver::scan_command_line(argv);
    const int status = line.exit_status;
    require(status == 0 || status == 1 || status == 2 || status == 3 || status == 5, "status is one of 0, 1, 2, 3, 5");
    require((status == 2) != line.error.empty(), "a message exactly with status 2");
    bool any_long = false;
    for (const std::string& w : words) {
        any_long = any_long || w.starts_with("--");
    }
    if (!any_long) {
        require(status != 2, "no long option's status without one");
        require(line.request == qel::driver::Request::run, "only a run without a long option");
        require(line.options == qel::LongOptions{}, "no long option set without one");
        require((status == 1) == argv.empty(), "status 1 exactly when there are no arguments");
    }
    if (status != 0 || line.request != qel::driver::Request::run) {
        return 0;
    }
    const qel::Settings& s = line.settings;
    require(s.width >= 1 && s.width <= 78, "width within 1..78");
    require(s.delay_value <= 500, "delay at most 500");
    require(s.char_color <= 15 && s.back_color <= 15, "colours at most 15");
    require(s.rows_down <= 25, "rows at most 25");
    require(s.repeat_on == 0 || (s.stick_on == 0 && !s.input_is_stdin), "no repeat with stick or standard input");
    if (s.repeat_on != 0) {
        require(s.repeat_count >= 0, "a repeat count is never negative");
    }
    require(!line.options.text || (!s.input_is_stdin && s.input_name.empty()), "a text names no other input");
    require(!line.options.charset || !line.options.charset->empty(), "a character set is named, never empty");
    const double rate = line.options.step_rate();
    require(rate == 0 || (rate >= 0.5 && rate <= 1000), "a step rate within 0.5..1000");
    require(!line.options.lines || (s.centre_on == 0 && s.graphics_on == 0), "no lines with -c or -g");
    require(!line.options.loop_separator || s.stick_on == 0, "no loop in stick mode");
    const std::optional<unsigned> baud = line.options.baud;
    require(!baud || std::find(qel::line_speeds.begin(), qel::line_speeds.end(), *baud) != qel::line_speeds.end(),
            "a line speed is a standard one");
    require(!baud || (s.centre_on == 0 && s.graphics_on == 0 && !line.options.lines),
            "a line speed only for the frame stream");
    if (!any_long) {
        const std::string& last = words.back();
        require(s.input_is_stdin == (last == "-"), "standard input exactly when the last argument is a lone dash");
        require(s.input_is_stdin || s.input_name == last, "the input name is the last argument as typed");
    }
    return 0;
}
