#include "terminal/terminfo_sequences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "support/crafted_terminfo.h"

namespace qel::terminal {
namespace {

// Entries as the database spells them: vt100's padding, an 8-colour and a
// 256-colour setaf, and one that has next to nothing.
TerminfoEntry vt100() {
    return {.cup = "\x1b[%i%p1%d;%p2%dH$<5>", .hpa = "", .cuf = "\x1b[%p1%dC", .cuf1 = "\x1b[C$<2>",
            .cub = "\x1b[%p1%dD", .cub1 = "\b", .civis = "", .cnorm = "", .sc = "\x1b" "7", .rc = "\x1b" "8",
            .rmam = "\x1b[?7l", .smam = "\x1b[?7h", .el = "\x1b[K$<3>", .sgr0 = "\x1b[m\x0f$<2>", .blink = "\x1b[5m$<2>",
            .bold = "\x1b[1m$<2>", .setaf = "", .setab = "", .u7 = "\x1b[6n", .colors = -1};
}
TerminfoEntry eight_colours() {
    TerminfoEntry entry = vt100();
    entry.hpa = "\x1b[%i%p1%dG";
    entry.civis = "\x1b[?25l";
    entry.cnorm = "\x1b[?25h";
    entry.sgr0 = "\x1b[m";
    entry.blink = "\x1b[5m";
    entry.bold = "\x1b[1m";
    entry.setaf = "\x1b[3%p1%dm";
    entry.setab = "\x1b[4%p1%dm";
    entry.colors = 8;
    return entry;
}
TerminfoEntry many_colours() {
    TerminfoEntry entry = eight_colours();
    entry.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    entry.colors = 256;
    return entry;
}

TEST(TerminfoSequences, MakesTheEntrysStringsWithoutTheirPadding) {
    struct Case {
        const char* name;
        TerminfoEntry entry;
        std::string cursor_to, column_to, right_1, right_5, left_5;
        std::string yellow_blinking_on_blue, grey, bright_white, hide, show;
    };
    const Case cases[] = {
        {"vt100", vt100(), "\x1b[3;7H", "", "\x1b[C", "\x1b[5C", "\x1b[5D", "\x1b[m\x0f\x1b[5m", "\x1b[m\x0f",
         "\x1b[m\x0f", "", "\x1b[m\x0f"},
        {"eight colours", eight_colours(), "\x1b[3;7H", "\x1b[7G", "\x1b[C", "\x1b[5C", "\x1b[5D",
         "\x1b[m\x1b[5m\x1b[1m\x1b[33m\x1b[44m", "\x1b[m\x1b[37m", "\x1b[m\x1b[1m\x1b[37m", "\x1b[?25l",
         "\x1b[m\x1b[?25h"},
        {"256 colours", many_colours(), "\x1b[3;7H", "\x1b[7G", "\x1b[C", "\x1b[5C", "\x1b[5D",
         "\x1b[m\x1b[5m\x1b[93m\x1b[44m", "\x1b[m\x1b[37m", "\x1b[m\x1b[97m", "\x1b[?25l", "\x1b[m\x1b[?25h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminfoSequences sequences(c.entry);
        EXPECT_EQ(sequences.cursor_to(7, 3), c.cursor_to);
        EXPECT_EQ(sequences.column_to(7), c.column_to);
        EXPECT_EQ(sequences.cursor_right(1), c.right_1);
        EXPECT_EQ(sequences.cursor_right(5), c.right_5);
        EXPECT_EQ(sequences.cursor_left(5), c.left_5);
        // PC colours: 14 yellow, 1 blue, 7 light grey, 15 bright white.
        EXPECT_EQ(sequences.attributes(14, 1, true), c.yellow_blinking_on_blue);
        EXPECT_EQ(sequences.attributes(7, -1, false), c.grey);
        EXPECT_EQ(sequences.attributes(15, -1, false), c.bright_white);
        EXPECT_EQ(sequences.hide_cursor(), c.hide);
        EXPECT_EQ(sequences.normal_attributes() + sequences.show_cursor(), c.show);
    }
}

// The database as installed (ncurses-base holds these entries on every
// Debian system).
TEST(TerminfoSequences, TheKindOfTerminalComesFromTheDatabase) {
    struct Case {
        const char* term;
        bool can_place_cursor;
        std::string cursor_to;  // of column 7, row 3
        std::string hide;
        bool may_tell_background;
    };
    // An unset or empty name gets no sequences, but an unknown one is treated as xterm.
    const Case cases[] = {
        {nullptr, false, "", "", false},
        {"", false, "", "", false},
        {"dumb", false, "", "", false},
        {"no-such-terminal", true, "\x1b[3;7H", "\x1b[?25l", true},  // xterm's
        {"vt100", true, "\x1b[3;7H", "", false},
        {"xterm-256color", true, "\x1b[3;7H", "\x1b[?25l", true},
        {"linux", true, "\x1b[3;7H", "\x1b[?25l\x1b[?1c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term != nullptr ? c.term : "(not set)");
        const TerminalKind kind = terminal_kind(c.term);
        EXPECT_EQ(kind.can_place_cursor, c.can_place_cursor);
        // Sequences must exist exactly when the cursor can be placed.
        ASSERT_EQ(kind.sequences != nullptr, c.can_place_cursor);
        if (kind.sequences) {
            EXPECT_EQ(kind.sequences->cursor_to(7, 3), c.cursor_to);
            EXPECT_EQ(kind.sequences->hide_cursor(), c.hide);
            EXPECT_EQ(kind.sequences->ask_cursor_position(), "\x1b[6n");
            EXPECT_EQ(kind.sequences->may_tell_background(), c.may_tell_background);
        }
    }
}

// A string longer than longest_sequence, as sent (its parameters put in,
// its padding left out), is a crafted or broken entry's: the built-in
// sequence goes in its place, whole. One of longest_sequence bytes is the
// entry's own.
TEST(TerminfoSequences, ASequenceLongerThanAnyTerminalsIsTheBuiltInOne) {
    using Sequence = std::function<std::string(const TerminalSequences&)>;
    struct Case {
        const char* name;
        std::string TerminfoEntry::*capability;
        Sequence sequence;
    };
    const Case cases[] = {
        {"civis", &TerminfoEntry::civis, [](const TerminalSequences& s) { return s.hide_cursor(); }},
        {"cnorm", &TerminfoEntry::cnorm, [](const TerminalSequences& s) { return s.show_cursor(); }},
        {"sgr0", &TerminfoEntry::sgr0, [](const TerminalSequences& s) { return s.normal_attributes(); }},
        {"sc", &TerminfoEntry::sc, [](const TerminalSequences& s) { return s.save_cursor(); }},
        {"rc", &TerminfoEntry::rc, [](const TerminalSequences& s) { return s.restore_cursor(); }},
        {"rmam", &TerminfoEntry::rmam, [](const TerminalSequences& s) { return s.autowrap_off(); }},
        {"smam", &TerminfoEntry::smam, [](const TerminalSequences& s) { return s.autowrap_on(); }},
        {"el", &TerminfoEntry::el, [](const TerminalSequences& s) { return s.clear_to_line_end(); }},
        {"u7", &TerminfoEntry::u7, [](const TerminalSequences& s) { return s.ask_cursor_position(); }},
        {"cup", &TerminfoEntry::cup, [](const TerminalSequences& s) { return s.cursor_to(7, 3); }},
        {"hpa", &TerminfoEntry::hpa, [](const TerminalSequences& s) { return s.column_to(7); }},
        {"cuf", &TerminfoEntry::cuf, [](const TerminalSequences& s) { return s.cursor_right(5); }},
        {"cub", &TerminfoEntry::cub, [](const TerminalSequences& s) { return s.cursor_left(5); }},
        {"sgr0 in the attributes", &TerminfoEntry::sgr0,
         [](const TerminalSequences& s) { return s.attributes(14, 1, true); }},
        {"setaf", &TerminfoEntry::setaf, [](const TerminalSequences& s) { return s.attributes(14, 1, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Plain characters before the entry's string make it as long as wanted.
        const auto entry_with = [&](std::size_t filler) {
            TerminfoEntry entry = eight_colours();
            entry.*c.capability = std::string(filler, 'x') + entry.*c.capability;
            return entry;
        };
        const std::size_t shortest = c.sequence(TerminfoSequences(entry_with(0))).size();
        ASSERT_LT(shortest, longest_sequence);
        const std::size_t filler = longest_sequence - shortest;
        const std::string longest = c.sequence(TerminfoSequences(entry_with(filler)));
        EXPECT_EQ(longest.size(), longest_sequence);
        EXPECT_NE(longest.find(std::string(filler, 'x')), std::string::npos) << "the entry's own string, whole";
        EXPECT_EQ(c.sequence(TerminfoSequences(entry_with(filler + 1))),
                  c.sequence(xterm_sequences()));
        EXPECT_EQ(c.sequence(TerminfoSequences(entry_with(4000))), c.sequence(xterm_sequences()));
    }
}

// qel gives a parameterised string numbers only; the database's interpreter
// would take a number for the pointer a string parameter (%s, or %l, its
// length) stands for. Such a string counts as absent: a cup that wants one
// cannot place the cursor, a setaf no colour. Constants and variables that
// only look like one (%'s', %%s, %Ps) are numbers.
TEST(TerminfoSequences, AStringThatWantsAStringParameterIsAbsent) {
    struct Case {
        const char* name;
        std::string capabilities;  // terminfo source
        bool can_place_cursor;
        std::string yellow;  // attributes(14, -1, false)
    };
    const std::string sgr0 = "\x1b(B\x1b[m";  // xterm-256color's
    const Case cases[] = {
        {"cup with %s", "cup=\\E[%p1%s;%p2%sH,", false, ""},
        {"cup with %l", "cup=\\E[%p1%l%d;%p2%dH,", false, ""},
        {"cup with a formatted %s", "cup=\\E[%p1%:-3s;%p2%.2sH,", false, ""},
        {"cup with a character constant 's'", "cup=\\E[%i%p1%d;%p2%dH%'s'%Pa,", true, sgr0 + "\x1b[93m"},
        {"cup with a literal %s", "cup=\\E[%i%p1%d;%p2%dH%%s,", true, sgr0 + "\x1b[93m"},
        // (Cut in two, so that no word of it reads as a program's name.)
        {"cup with the variable s", "cup=\\E[%i%p1%Ps%g" "s%d;%p2%dH,", true, sgr0 + "\x1b[93m"},
        {"setaf with %s", "setaf=\\E[3%p1%sm,", true, sgr0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::CraftedTerminfo crafted(c.capabilities);
        ::setenv("TERMINFO", crafted.directory().c_str(), 1);
        const TerminalKind kind = terminal_kind(testing::CraftedTerminfo::name);
        ::unsetenv("TERMINFO");
        EXPECT_EQ(kind.can_place_cursor, c.can_place_cursor);
        ASSERT_EQ(kind.sequences != nullptr, c.can_place_cursor);
        if (!kind.sequences) continue;
        EXPECT_EQ(kind.sequences->attributes(14, -1, false), c.yellow);
        EXPECT_FALSE(kind.sequences->cursor_to(7, 3).empty());
    }
}

}  // namespace
}  // namespace qel::terminal
