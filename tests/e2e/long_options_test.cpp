// The built program with the long options: what each writes, where, and
// with which status.

#include <gtest/gtest.h>


#include "support/pty_terminal.h"
#include "support/run_program.h"

namespace qel::testing {
namespace {

TEST(LongOptions, HelpAndVersionGoToStandardOutputWithStatusZero) {
    const ProgramRun help = run_qel({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.substr(0, expected_usage().size()), expected_usage());
    EXPECT_NE(help.out.find("\n  --version "), std::string::npos) << help.out;

    const ProgramRun version = run_qel({"-w10", "--version", "-x"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "qel " QEL_VERSION);
    EXPECT_NE(version.out.find("MIT licence"), std::string::npos) << version.out;
}

TEST(LongOptions, AFaultyLongOptionSaysWhatIsWrongOnStandardError) {
    const ProgramRun run = run_qel({"--help=me"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "qel: --help takes no value\nTry 'qel --help' for the options.\n");
}

TEST(LongOptions, ANameThatIsNoLongOptionKeepsTheClassicUsageAndStatus) {
    for (const auto& [args, status] : std::vector<std::pair<std::vector<std::string>, int>>{
             {{"--help-me"}, 3}, {{"--", "f"}, 5}}) {
        SCOPED_TRACE(args.front());
        const ProgramRun run = run_qel(args);
        EXPECT_EQ(run.status, status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, expected_usage());
    }
}

TEST(LongOptions, ATextOnTheCommandLineRunsAsAFileWithThatContent) {
    struct Case {
        std::vector<std::string> args;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"-w5"}, "ab"},
        {{"-w8"}, "a longer text than the window"},  // the run ends by its scroll-out, not at the input's end
        {{"-w5", "-r3"}, "abcdefg"},                   // three passes, rewound as a file is
        {{"-s", "-w6"}, "hi\nabcdefgh\nlast"},          // line by line, the long line cut
        {{"-w6"}, "cr\r\nline\x1a after the end"},      // carriage returns dropped, Ctrl-Z ends the text
        {{"-w4"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> from_file = c.args;
        from_file.push_back(temp_file(c.text));
        std::vector<std::string> from_text = c.args;
        from_text.insert(from_text.begin(), "--text=" + c.text);
        const ProgramRun file = run_qel(from_file);
        const ProgramRun text = run_qel(from_text);
        EXPECT_EQ(text.status, file.status);
        EXPECT_EQ(text.err, file.err);
        EXPECT_EQ(text.out, file.out);
        EXPECT_NE(text.out, "");
    }
}

}  // namespace
}  // namespace qel::testing
