/*
 * Checks what a scan of the command line yields: an exit status, a request (run, help or version),
 * the classic one-letter settings, the long options and an error text. Most tests hand a list of
 * argument strings to one small helper and compare fields of the returned CommandLine, either one
 * by one or through a table of cases. The tables pin down which fault wins when an argument list
 * has several, since the scan reports a single status. The tests share no state, so their order
 * does not matter. Messages are compared as whole strings, so a change of wording in the scanner
 * must be made here too.
 */
#include "driver/command_line.h"

#include "common/line_speeds.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace qel::driver {
namespace {

// Takes the vector by value so that a test can write the arguments as a braced list. The list
// starts at the first real argument: there is no program name in front, which is why an empty list
// stands for a command line without arguments.
CommandLine scan(std::vector<const char*> args) { return scan_command_line(args); }

struct StatusCase {
    // Bare pointers, here to string literals, which live as long as the program; a case built from
    // a temporary string would dangle.
    std::vector<const char*> args;
    int status;
};

// Three refusals are told apart: 1 when there is no argument at all, 3 when the last argument,
// which is the input, looks like an option, and 5 when an argument before it selects no known
// option. With {"-w10", "-x"} the first is a good option and -x sits in the input's place, so the
// status is 3 and not 5.
TEST(CommandLine, RefusesWithTheRightStatus) {
    const std::vector<StatusCase> cases = {
        {{}, 1},
        {{"-w10"}, 3},                      // a lone option is the input argument
        {{"-w10", "-x"}, 3},
        {{"-", "NOTICE.TXT"}, 5},           // "-" before the end is an option without a letter
        {{"-x", "-w5", "MISSING.TXT"}, 5},  // stops at the first bad one
        {{"-W25", "f"}, 5},                 // upper case is not an option
        {{"", "f"}, 5},                     // an empty option has no letter
        {{"-e", "f"}, 5},
        {{"-v", "f"}, 5},
        {{"-x", "f"}, 5},
        {{"-\xe1", "f"}, 5},
        {{"-1", "f"}, 5},
    };
    for (const StatusCase& c : cases) {
        // The brackets keep an empty argument visible in a failure report: {"", "f"} is shown as
        // [][f].
        std::string shown;
        for (const char* a : c.args) {
            shown += std::string("[") + a + "]";
        }
        SCOPED_TRACE(shown);
        EXPECT_EQ(scan(c.args).exit_status, c.status);
    }
}

// The scan skips the first character of an argument before the input without looking at it, and
// takes the second as the option letter. So a misplaced file name is either refused or silently
// obeyed, depending on its spelling.
TEST(CommandLine, AFileNameAmongTheOptionsIsReadByItsSecondCharacter) {
    // NOTICE.TXT's second character is an upper-case O: no such option.
    EXPECT_EQ(scan({"NOTICE.TXT", "-w5"}).exit_status, 5);
    // "ab" selects b: blink.
    const CommandLine c = scan({"ab", "f"});
    EXPECT_EQ(c.exit_status, 0);
    EXPECT_EQ(c.settings.blink_on, 1);
}

struct ValueCase {
    const char* option;
    // Picks the setting to check. It returns int so that one table can cover settings whatever
    // integer type they are stored in.
    std::function<int(const Settings&)> field;
    int expected;
};

// A number is read from its leading part: blanks and a sign are accepted, reading stops at the
// first other character, and no digits give 0. The value is then cut to 16 signed bits, and only
// after that held to its bounds. So -w65600 becomes 65600 - 65536 = 64 and is kept, -w70000
// becomes 4464 and is held to 78, and -w32768 turns into -32768 and is raised to 1.
TEST(CommandLine, StoresValuesWithTheirBounds) {
    const auto width = [](const Settings& s) { return s.width; };
    const auto delay = [](const Settings& s) { return s.delay_value; };
    const auto color = [](const Settings& s) { return s.char_color; };
    const auto back = [](const Settings& s) { return s.back_color; };
    const auto rows = [](const Settings& s) { return s.rows_down; };
    const auto count = [](const Settings& s) { return s.repeat_count; };
    // Only the width has a lower bound of 1. Delay, colours and rows have an upper bound alone
    // (500, 15 and 25), so -d-5 stays -5. A negative repeat count becomes 1, but a bare -r keeps
    // 0, which the run loop takes as repeating until a key.
    const std::vector<ValueCase> cases = {
        {"-w25", width, 25},    {"/w25", width, 25},   {"-w100", width, 78},   {"-w65600", width, 64},
        {"-w25abc", width, 25}, {"-w0", width, 1},     {"-w", width, 1},       {"-w-7", width, 1},
        {"-w32768", width, 1},  {"-w 12", width, 12},  {"-w+9", width, 9},     {"-d9999", delay, 500},
        {"-dabc", delay, 0},    {"-d", delay, 0},      {"-d+5", delay, 5},     {"-d-5", delay, -5},
        {"-a16", color, 15},    {"-a0", color, 0},     {"-a-3", color, -3},    {"-g99", back, 15},
        {"-g-2", back, -2},     {"-c30", rows, 25},    {"-c", rows, 0},        {"-c-2", rows, -2},
        {"-r-3", count, 1},     {"-r", count, 0},      {"-r5", count, 5},      {"-w70000", width, 78},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.option);
        const CommandLine result = scan({c.option, "file"});
        // An ASSERT leaves the whole test, so the cases after a refused one are not tried.
        ASSERT_EQ(result.exit_status, 0);
        EXPECT_EQ(c.field(result.settings), c.expected);
    }
}

// The default width, 78, is also the largest that -w can set. A lone "-" selects standard input,
// whereas the same "-" before the last argument is refused.
TEST(CommandLine, DefaultsAndInput) {
    const CommandLine c = scan({"NOTICE.TXT"});
    ASSERT_EQ(c.exit_status, 0);
    EXPECT_EQ(c.settings.width, 78);
    EXPECT_EQ(c.settings.delay_value, 0);
    EXPECT_EQ(c.settings.char_color, 15);
    EXPECT_FALSE(c.settings.input_is_stdin);
    EXPECT_EQ(c.settings.input_name, "NOTICE.TXT");
    EXPECT_TRUE(scan({"-"}).settings.input_is_stdin);
    // An empty last argument is a file name, to be refused when it is opened.
    EXPECT_EQ(scan({""}).exit_status, 0);
}

// A repeated value replaces the earlier one, while the blink flag counts its uses: two -b give 2.
// The other flags are compared with 0 only, so their exact value is left open. -g and -c switch
// their modes on even without a number.
TEST(CommandLine, LaterOptionsWinAndFlagsCount) {
    const CommandLine c = scan({"-w10", "-w20", "-b", "-b", "-s", "-g", "-c", "f"});
    EXPECT_EQ(c.settings.width, 20);
    EXPECT_EQ(c.settings.blink_on, 2);
    EXPECT_NE(c.settings.stick_on, 0);
    EXPECT_NE(c.settings.graphics_on, 0);
    EXPECT_NE(c.settings.centre_on, 0);
}

// Standard input and stick mode both clear repeat_on after -r has set it. The order of options
// does not help: here -s comes after -r5 and still wins.
TEST(CommandLine, StickModeAndStandardInputMakeOnePass) {
    EXPECT_NE(scan({"-r5", "f"}).settings.repeat_on, 0);
    EXPECT_EQ(scan({"-r5", "-s", "f"}).settings.repeat_on, 0);
    EXPECT_EQ(scan({"-r5", "-"}).settings.repeat_on, 0);
}

// Names a case in a failure report, with the arguments in brackets so that blanks and empty
// strings can be seen.
std::string shown(const std::vector<const char*>& args) {
    std::string text;
    for (const char* a : args) {
        text += std::string("[") + a + "]";
    }
    return text;
}

struct LongCase {
    std::vector<const char*> args;
    int status;
    // What the command line asks for. It stays Request::run when the scan fails, so the exit
    // status has to be looked at as well.
    Request request;
};

// The table fixes the order of the checks. A long option's own bad value comes first: --baud=9601
// with -x gives 2. Classic faults come next: --baud=9600 with -x gives 5. Clashes between options
// that are good by themselves come last: --lines with -c gives 2, but --lines with -x gives 5. A
// change that merges these steps would alter the status of lists with two faults.
TEST(CommandLine, LongOptionsAndTheClassicArgumentsAroundThem) {
    const std::vector<LongCase> cases = {
        {{"--help"}, 0, Request::help},
        {{"--version"}, 0, Request::version},
        {{"-w10", "--help"}, 0, Request::help},   // alone, -w10 would be a bad input argument
        {{"--help", "-x"}, 0, Request::help},     // --help ends the scan: -x is never looked at
        {{"--version", "--help"}, 0, Request::version},
        {{"-x", "--version", "f"}, 0, Request::version},  // the long options are taken first
        {{"--help=yes"}, 2, Request::run},
        {{"--version="}, 2, Request::run},
        // Whatever names no long option is a classic argument, as it always was.
        {{"--"}, 3, Request::run},
        {{"--", "f"}, 5, Request::run},
        {{"--foo"}, 3, Request::run},
        {{"--foo", "f"}, 5, Request::run},
        {{"--hel", "f"}, 5, Request::run},       // no abbreviations
        {{"--helpme", "f"}, 5, Request::run},
        {{"--HELP", "f"}, 5, Request::run},
        {{"---help", "f"}, 5, Request::run},
        {{"-help", "f"}, 5, Request::run},       // one dash: the letter h, which is no option
        {{"f", "--help"}, 0, Request::help},
        // --text: the text is the input, so the command line names none.
        {{"--text=hi"}, 0, Request::run},
        {{"--text", "hi"}, 0, Request::run},
        {{"--text", "--help"}, 0, Request::run},  // a needed value is the next argument, whatever it is
        {{"--text="}, 0, Request::run},
        {{"-w10", "--text=hi"}, 0, Request::run},  // -w10 is an option now, not a bad input
        {{"--text"}, 2, Request::run},
        {{"--text=hi", "f"}, 2, Request::run},
        {{"--text=hi", "-"}, 2, Request::run},
        {{"--text=hi", ""}, 2, Request::run},
        {{"--text=hi", "-x"}, 5, Request::run},
        {{"--text=hi", "-x", "f"}, 5, Request::run},  // the options before the input are looked at first
        {{"--text=hi", "--"}, 5, Request::run},
        {{"--speed=8", "f"}, 0, Request::run},
        {{"--speed", "0.5", "f"}, 0, Request::run},
        {{"--speed=1000", "f"}, 0, Request::run},
        {{"--speed=12.25", "f"}, 0, Request::run},
        {{"--speed=.5", "f"}, 0, Request::run},
        {{"--speed=0.49", "f"}, 2, Request::run},
        {{"--speed=1000.5", "f"}, 2, Request::run},
        {{"--speed=0", "f"}, 2, Request::run},
        {{"--speed=-8", "f"}, 2, Request::run},
        {{"--speed=+8", "f"}, 2, Request::run},
        {{"--speed=8x", "f"}, 2, Request::run},
        {{"--speed=1e2", "f"}, 2, Request::run},
        {{"--speed=inf", "f"}, 2, Request::run},
        {{"--speed=nan", "f"}, 2, Request::run},
        {{"--speed= 8", "f"}, 2, Request::run},
        {{"--speed=1.2.3", "f"}, 2, Request::run},
        {{"--speed=.", "f"}, 2, Request::run},
        {{"--speed="}, 2, Request::run},
        {{"f", "--speed"}, 2, Request::run},
        {{"--lines", "f"}, 0, Request::run},
        {{"--lines", "--text=x", "-w30", "--speed=2"}, 0, Request::run},
        {{"--lines=yes", "f"}, 2, Request::run},
        {{"--lines", "-c", "f"}, 2, Request::run},
        {{"--lines", "-g1", "f"}, 2, Request::run},
        {{"--lines", "-x", "f"}, 5, Request::run},  // a classic fault is the classic one
        {{"--lines"}, 1, Request::run},             // no input named, and no text
        {{"--fit", "f"}, 0, Request::run},
        {{"--fit=yes", "f"}, 2, Request::run},
        {{"--loop", "f"}, 0, Request::run},
        {{"--loop=", "f"}, 0, Request::run},
        {{"--loop= * ", "f"}, 0, Request::run},
        {{"--loop", "-r3", "f"}, 0, Request::run},
        {{"--loop", "-s", "f"}, 2, Request::run},
        {{"--loop"}, 1, Request::run},  // an optional value is never the next argument
        {{"--replace", "-"}, 0, Request::run},
        {{"--replace", "--lines", "-w30", "-"}, 0, Request::run},
        {{"--replace", "f"}, 2, Request::run},
        {{"--replace", "--text=x"}, 2, Request::run},
        {{"--replace", "-s", "-"}, 2, Request::run},
        {{"--replace=1", "-"}, 2, Request::run},
        // --baud: one of the standard line speeds, for the frame stream only.
        {{"--baud=9600", "f"}, 0, Request::run},
        {{"--baud", "50", "f"}, 0, Request::run},
        {{"--baud=4000000", "-r", "-"}, 0, Request::run},
        {{"--baud=115200", "--speed=8", "--text=x"}, 0, Request::run},
        {{"--baud=0", "f"}, 2, Request::run},  // a hang-up, not a speed
        {{"--baud=9601", "f"}, 2, Request::run},
        {{"--baud=4000001", "f"}, 2, Request::run},
        {{"--baud=-9600", "f"}, 2, Request::run},
        {{"--baud=+9600", "f"}, 2, Request::run},
        {{"--baud= 9600", "f"}, 2, Request::run},
        {{"--baud=9600.0", "f"}, 2, Request::run},
        {{"--baud=9600x", "f"}, 2, Request::run},
        {{"--baud=4294976896", "f"}, 2, Request::run},  // 9600 past 2^32
        {{"--baud=", "f"}, 2, Request::run},
        {{"f", "--baud"}, 2, Request::run},
        {{"--baud=9600", "-c", "f"}, 2, Request::run},
        {{"--baud=9600", "-g1", "f"}, 2, Request::run},
        {{"--baud=9600", "--lines", "f"}, 2, Request::run},
        {{"--baud=9601", "-x", "f"}, 2, Request::run},  // a long option's fault comes first
        {{"--baud=9600", "-x", "f"}, 5, Request::run},
        // --charset names a character set, looked up only when the run starts.
        {{"--charset=UTF-8", "f"}, 0, Request::run},
        {{"--charset", "no-such-set", "-"}, 0, Request::run},
        {{"--charset="}, 2, Request::run},
        {{"--charset", "", "f"}, 2, Request::run},
        {{"--charset"}, 2, Request::run},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(shown(c.args));
        const CommandLine line = scan(c.args);
        EXPECT_EQ(line.exit_status, c.status);
        // The two sides must agree in both directions: status 2 needs a message, and any other
        // status, success included, must leave the error empty.
        EXPECT_EQ(line.request, c.request);
        // Only a long option's own fault has a message of its own; the
        // classic faults print the usage text, as they always did.
        EXPECT_EQ(line.error.empty(), c.status != 2) << line.error;
    }
}

// Without --text the last classic argument would be the input, so -d5 would be taken for a file
// name. With it, -d5 is read as an option and the input name stays empty. The argument after
// --text is taken whole, its line break included.
TEST(CommandLine, WithATextTheClassicArgumentsAreAllOptions) {
    const CommandLine line = scan({"-w10", "--text", "a\nb", "-r3", "-d5"});
    ASSERT_EQ(line.exit_status, 0);
    EXPECT_EQ(line.options.text, "a\nb");
    EXPECT_EQ(line.settings.width, 10);
    EXPECT_EQ(line.settings.delay_value, 5);
    EXPECT_EQ(line.settings.repeat_count, 3);
    EXPECT_NE(line.settings.repeat_on, 0);  // a text repeats as a file does, unlike standard input
    EXPECT_FALSE(line.settings.input_is_stdin);
    EXPECT_EQ(line.settings.input_name, "");
    EXPECT_EQ(scan({"--text=x", "-r3", "-s"}).settings.repeat_on, 0);  // and stick mode still makes one pass
    EXPECT_EQ(scan({"--text=one", "--text=two"}).options.text, "two");
    EXPECT_EQ(scan({"--text=hi", "f"}).error,
              "qel: --text and the input 'f' both given; name one of them\nTry 'qel --help' for the options.\n");
}

// step_rate() gives the speed if one was named, otherwise the fixed rate of --lines if that was
// given, otherwise 0. The speeds 12.25 and 0.5 have exact binary forms, so comparing them for
// equality is sound.
TEST(CommandLine, SpeedAndLinesAreStoredAndGiveTheRunItsRate) {
    EXPECT_EQ(scan({"--speed=12.25", "f"}).options.steps_per_second, 12.25);
    EXPECT_EQ(scan({"--speed=0.5", "f"}).options.step_rate(), 0.5);
    EXPECT_EQ(scan({"--lines", "f"}).options.step_rate(), LongOptions::lines_steps_per_second);
    EXPECT_EQ(scan({"--lines", "--speed=3", "f"}).options.step_rate(), 3);
    EXPECT_EQ(scan({"f"}).options.step_rate(), 0);  // no rate: every display keeps its classic pace
    EXPECT_TRUE(scan({"--lines", "f"}).options.lines);
    EXPECT_TRUE(scan({"--fit", "f"}).options.fit);
    EXPECT_EQ(scan({"--loop", "f"}).options.loop_separator, "   ");
    // An empty separator is still a separator: --loop= asks for a loop with nothing between the
    // rounds, while a missing --loop leaves the optional without a value. Code that tests for a
    // loop must test the optional and not the string's length.
    EXPECT_EQ(scan({"--loop=", "f"}).options.loop_separator, "");
    EXPECT_EQ(scan({"--loop= * ", "f"}).options.loop_separator, " * ");
    EXPECT_EQ(scan({"--loop", "x"}).settings.input_name, "x");
    EXPECT_FALSE(scan({"f"}).options.loop_separator);
    EXPECT_EQ(scan({"--replace", "-"}).options.loop_separator, "   ");  // it loops until replaced
    EXPECT_EQ(scan({"--replace", "--loop=|", "-"}).options.loop_separator, "|");
}

// Every classic argument list means what it meant, with a long option
// anywhere among its arguments.
TEST(CommandLine, ALongOptionLeavesTheClassicArgumentsAsTheyWere) {
    // Lists that are refused belong here as well: "-w10" alone must still be a bad input when
    // --speed=8 stands beside it.
    const std::vector<std::vector<const char*>> lists = {
        {"-w10", "-d5", "-r3", "f"}, {"-s", "-r", "-"},   {"-w10"},       {"-x", "f"},     {"/w25", "ab", "f"},
        {"-c8", "-a14", "-b", "f"},  {"-g1", "-a2", "f"}, {"-w65600", "-"}, {"NOTICE.TXT", "-w5"},
    };
    for (const std::vector<const char*>& list : lists) {
        const CommandLine classic = scan(list);
        // The bound is inclusive, so the long option is also put after the last argument: a list
        // of four gives five positions. That last one shows that the input is the last classic
        // argument, not simply the last argument.
        for (std::size_t at = 0; at <= list.size(); ++at) {
            std::vector<const char*> with = list;
            with.insert(with.begin() + static_cast<std::ptrdiff_t>(at), "--speed=8");
            SCOPED_TRACE(shown(with));
            const CommandLine line = scan(with);
            EXPECT_EQ(line.exit_status, classic.exit_status);
            const Settings& a = line.settings;
            const Settings& b = classic.settings;
            // Settings are compared after a refused scan too, so what was stored before the fault
            // must match as well. A new field of Settings has to be added to both ties, or a
            // difference in it goes unnoticed.
            EXPECT_EQ(std::tie(a.width, a.delay_value, a.char_color, a.char_color_given, a.back_color, a.rows_down,
                               a.repeat_count, a.repeat_on, a.stick_on, a.graphics_on, a.centre_on, a.blink_on,
                               a.input_is_stdin, a.input_name),
                      std::tie(b.width, b.delay_value, b.char_color, b.char_color_given, b.back_color, b.rows_down,
                               b.repeat_count, b.repeat_on, b.stick_on, b.graphics_on, b.centre_on, b.blink_on,
                               b.input_is_stdin, b.input_name));
        }
    }
}

// The loop takes its speeds from the shared table, but the message below spells them out, so
// adding a speed means changing the expected text here.
TEST(CommandLine, ALineSpeedIsStoredAndAWrongOneNamesTheSpeedsThereAre) {
    for (const unsigned speed : line_speeds) {
        // The scan is handed only a pointer into this string, so the string needs a name and must
        // live through the checks.
        const std::string option = "--baud=" + std::to_string(speed);
        SCOPED_TRACE(option);
        const CommandLine line = scan({option.c_str(), "f"});
        EXPECT_EQ(line.exit_status, 0);
        EXPECT_EQ(line.options.baud, speed);
    }
    // No --baud is told apart from a speed by an empty optional; 0 cannot serve for that on the
    // command line, where it is refused.
    EXPECT_EQ(scan({"f"}).options.baud, std::nullopt);
    EXPECT_EQ(scan({"--baud=76", "f"}).error, "qel: --baud=76: the line speed is one of 50, 75, 110, 134, 150, 200, "
                                              "300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200, "
                                              "230400, 460800, 500000, 576000, 921600, 1000000, 1152000, 1500000, "
                                              "2000000, 2500000, 3000000, 3500000, 4000000 baud\nTry 'qel --help' "
                                              "for the options.\n");
    // The clash names the classic option by its letter alone, -c, without the 8 it was given.
    EXPECT_EQ(scan({"--baud=9600", "-c8", "f"}).error,
              "qel: --baud and -c both given; the line speed is for the frame stream on a serial port\nTry 'qel "
              "--help' for the options.\n");
}

TEST(CommandLine, ALongOptionsFaultNamesTheOptionAndPointsToHelp) {
    const CommandLine line = scan({"--version=2", "f"});
    EXPECT_EQ(line.error, "qel: --version takes no value\nTry 'qel --help' for the options.\n");
    EXPECT_EQ(scan({"--charset=", "f"}).error,
              "qel: --charset=: needs the name of a character set\nTry 'qel --help' for the options.\n");
}

// The name is stored as typed. In the two-argument form cp1252 is used up as the value, so it is
// neither read as a classic option nor mistaken for the input.
TEST(CommandLine, ACharsetIsKeptAsNamedAndChangesNoSetting) {
    const CommandLine line = scan({"-w10", "--charset", "cp1252", "f"});
    ASSERT_EQ(line.exit_status, 0);
    EXPECT_EQ(line.options.charset, "cp1252");
    EXPECT_EQ(line.settings.width, 10);
    EXPECT_EQ(line.settings.input_name, "f");
    EXPECT_EQ(scan({"-w10", "f"}).options.charset, std::nullopt);
}

TEST(CommandLine, TheHelpIsTheUsageThenALineForEachLongOption) {
    const std::string help = help_text();
    // An ASSERT, because the next line cuts the text at the usage's length: substr would throw if
    // the help were shorter than that.
    ASSERT_EQ(help.substr(0, usage_text.size()), usage_text);
    const std::string list = help.substr(usage_text.size());
    // The line break and two blanks in front make sure the option starts a line of its own, and
    // the two blanks behind it that the name ends there and is set off from its description.
    for (const char* line : {"\n  --help  ", "\n  --version  ", "\n  --charset=NAME  "}) {
        EXPECT_NE(list.find(line), std::string::npos) << line << " in\n" << list;
    }
    // Within 80 columns, a long line's words wrapped under its first.
    std::size_t start = 0;
    // start is the first character of a line and end its line break, so end - start is the length
    // without the break. The step moves start past the break before it searches again; text after
    // the last break is not measured.
    for (std::size_t end = list.find('\n'); end != std::string::npos; start = end + 1, end = list.find('\n', start)) {
        EXPECT_LE(end - start, 80U) << list.substr(start, end - start);
    }
    // At least one description must run on to an indented line, otherwise the width check above
    // would pass without the wrapping ever being used.
    EXPECT_NE(list.find("\n                        "), std::string::npos) << "no wrapped line in\n" << list;
}

}  // namespace
}  // namespace qel::driver
