#include "terminal/terminfo_sequences.h"

#include <gtest/gtest.h>

#include <string>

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
        ASSERT_EQ(kind.sequences != nullptr, c.can_place_cursor);
        if (kind.sequences) {
            EXPECT_EQ(kind.sequences->cursor_to(7, 3), c.cursor_to);
            EXPECT_EQ(kind.sequences->hide_cursor(), c.hide);
            EXPECT_EQ(kind.sequences->ask_cursor_position(), "\x1b[6n");
            EXPECT_EQ(kind.sequences->may_tell_background(), c.may_tell_background);
        }
    }
}

}  // namespace
}  // namespace qel::terminal
