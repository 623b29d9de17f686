// The manual page against the built program: what the page quotes and shows
// must be what the program writes, so the page cannot drift from it.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace qel::testing {
namespace {

const std::string binary_dir = [] {
    const std::string path = QEL_BINARY;
    return path.substr(0, path.rfind('/'));
}();

std::string shell_quote(const std::string& s) {
    std::string quoted = "'";
    for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Standard output of a shell command line, run without a controlling terminal
// and with the built program first on PATH, so the manual's own command lines
// run as a user would type them.
std::string shell_output(const std::string& command) {
    const std::string line = "PATH=" + shell_quote(binary_dir) + ":\"$PATH\" LC_ALL=C setsid -w sh -c " +
                             shell_quote(command) + " </dev/null";
    std::FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

// The page as man shows it on a plain terminal: no bold, no underlining.
std::vector<std::string> rendered_manual() {
    return lines_of(shell_output("groff -t -man -Tascii -P-c -P-b -P-u " +
                                 shell_quote(std::string(QEL_SOURCE_DIR) + "/man/qel.1")));
}

TEST(ManualPage, QuotesTheUsageTextTheProgramWrites) {
    const std::vector<std::string> manual = rendered_manual();
    // Without arguments the program writes its usage on standard error; the
    // page lays its tabs out at the terminal's 8-column stops.
    const std::vector<std::string> usage = lines_of(shell_output("qel 2>&1 >/dev/null | expand"));
    ASSERT_FALSE(usage.empty());

    std::size_t at = 0;
    while (at < manual.size() && manual[at] != usage.front()) ++at;
    ASSERT_LT(at, manual.size()) << "the page does not quote: " << usage.front();
    for (std::size_t i = 0; i < usage.size(); ++i) {
        SCOPED_TRACE("usage line " + std::to_string(i + 1));
        ASSERT_LT(at + i, manual.size());
        EXPECT_EQ(manual[at + i], usage[i]);
    }
}

// Each "$ command" line of the page, followed by the lines it shows as the
// command's output, up to the next command or the end of the block.
struct ShownRun {
    std::string command;
    std::vector<std::string> output;
};

std::vector<ShownRun> shown_runs(const std::vector<std::string>& manual) {
    std::vector<ShownRun> runs;
    for (std::size_t i = 0; i < manual.size(); ++i) {
        const std::size_t prompt = manual[i].find_first_not_of(' ');
        if (prompt == std::string::npos || manual[i].compare(prompt, 2, "$ ") != 0) continue;
        ShownRun run{manual[i].substr(prompt + 2), {}};
        for (std::size_t j = i + 1; j < manual.size() && !manual[j].empty(); ++j) {
            if (manual[j].compare(prompt, 2, "$ ") == 0) break;
            run.output.push_back(manual[j].substr(std::min(prompt, manual[j].size())));
        }
        runs.push_back(run);
    }
    return runs;
}

TEST(ManualPage, ExamplesShowWhatTheProgramWrites) {
    const std::vector<ShownRun> runs = shown_runs(rendered_manual());
    ASSERT_FALSE(runs.empty()) << "no \"$ command\" example with its output found in the page";
    for (const ShownRun& run : runs) {
        SCOPED_TRACE(run.command);
        EXPECT_EQ(lines_of(shell_output(run.command)), run.output);
    }
}

}  // namespace
}  // namespace qel::testing
