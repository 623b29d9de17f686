#pragma once

#include <memory>
#include <string>

#include "terminal/terminal_sequences.h"

namespace qel::terminal {

// The capabilities qel uses of a terminal's terminfo entry, as the entry
// spells them (parameters as %p1..., padding as $<...>); empty where the
// entry has none.
struct TerminfoEntry {
    std::string cup, hpa, cuf, cuf1, cub, cub1;
    std::string civis, cnorm, sc, rc, rmam, smam, el;
    std::string sgr0, blink, bold, setaf, setab;
    std::string u7;  // the cursor position question
    int colors = -1;
};

// A terminal's own sequences, made from its terminfo entry. What the entry
// lacks is not sent: no colours without setaf, no hidden cursor without
// civis. The PC's bright colours are setaf 8-15 on a terminal of sixteen
// colours or more, bold with the colour 0-7 on one of eight. Padding, which
// only a real teletype's timing needs, is left out. A sequence longer than
// longest_sequence is xterm's instead, and a parameterised string that
// wants a string parameter (%s) counts as absent.
class TerminfoSequences final : public TerminalSequences {
public:
    explicit TerminfoSequences(TerminfoEntry entry) : entry_(std::move(entry)) {}

    std::string cursor_to(int column, int row) const override;
    std::string column_to(int column) const override;
    std::string cursor_right(int columns) const override;
    std::string cursor_left(int columns) const override;
    std::string attributes(int foreground, int background, bool blink) const override;
    std::string hide_cursor() const override;
    std::string show_cursor() const override;
    std::string normal_attributes() const override;
    std::string save_cursor() const override;
    std::string restore_cursor() const override;
    std::string autowrap_off() const override;
    std::string autowrap_on() const override;
    std::string ask_cursor_position() const override;
    std::string clear_to_line_end() const override;
    // Terminals of 256 colours and more are today's emulators, which take
    // the question or pass over it; a console or a teletype may not.
    bool may_tell_background() const override { return entry_.colors >= 256; }

private:
    TerminfoEntry entry_;
};

// What qel knows of the terminal named `term` (the TERM variable; null when
// it is not set).
struct TerminalKind {
    // The terminal can place its cursor: the centred window can be drawn
    // and the line's sequences sent. Not so for TERM unset, TERM=dumb, or an
    // entry without cursor addressing (a teletype).
    bool can_place_cursor = false;
    // Its sequences: from its terminfo entry, or xterm's when the database
    // has none for it. Null when it cannot place its cursor.
    std::shared_ptr<const TerminalSequences> sequences;
};
TerminalKind terminal_kind(const char* term);

// The entry of `term` in the terminal database; false when there is none.
bool read_terminfo(const char* term, TerminfoEntry& entry);

}  // namespace qel::terminal
