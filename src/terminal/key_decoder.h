#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel::terminal {

// The cursor position a terminal reports in answer to ESC [ 6 n; 1-based.
struct CursorReport {
    int row = 0;
    int column = 0;
};

// Splits the bytes that come from the terminal into keys and the terminal's
// answers to queries (cursor position reports, operating system commands such
// as the background colour). A sequence that is cut between two reads is kept
// until the rest arrives, so a key typed while an answer is awaited is never
// lost and a late answer is never taken for a key. Each byte is looked at
// once, and an unfinished sequence is held for at most 128 bytes: past that
// it was no answer, and its bytes are keys.
//
// Keys are held until they are taken, but no more than a key check needs:
// past the first 16 not yet taken, every key that comes counts as one more
// key (the last of them), until that one is taken too. However much is
// typed or pasted, the decoder's memory stays the same, and the answers
// among the keys are still found.
class KeyDecoder {
public:
    static constexpr std::size_t most_keys_held = 16;

    void feed(std::string_view bytes);
    // An unfinished sequence that will not be finished is keys after all
    // (a lone ESC key, for one).
    void give_up_partial();

    bool has_key() const { return key_read_ < keys_.size() || more_keys_; }
    char take_key();

    std::optional<CursorReport> take_cursor_report();
    // The text of the last operating system command answer, such as
    // "11;rgb:ffff/ffff/ffff" for the background colour.
    std::optional<std::string> take_osc_report();

    bool has_partial() const { return !partial_.empty(); }

private:
    // Where the bytes held in partial_ stand in the answers' grammar.
    enum class State {
        idle,        // nothing held
        escape,      // ESC
        csi_row,     // ESC [ and digits
        csi_column,  // ESC [ digits ; and digits
        osc,         // ESC ] and text
        osc_escape,  // ESC ] text ESC: a backslash ends the answer
    };
    void step(char c);
    void add_key(char c);
    void add_keys(std::string_view keys);
    // What is held was no answer: its bytes are keys.
    void held_are_keys();
    void finish_osc(std::size_t terminator_size);

    std::string keys_;  // at most most_keys_held
    std::size_t key_read_ = 0;
    // Keys came past those held: they count as this one, taken after them.
    bool more_keys_ = false;
    char last_key_ = 0;
    State state_ = State::idle;
    std::string partial_;
    CursorReport reading_;      // the cursor report being read
    bool column_digit_ = false;  // a digit has come after the ';'
    std::optional<CursorReport> cursor_report_;
    std::optional<std::string> osc_report_;
};

}  // namespace qel::terminal
