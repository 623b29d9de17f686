/*
 * Sorts terminal input into keys and two kinds of answer, cursor reports and OSC texts. Each byte
 * fed in goes through a state machine that holds a possible answer in partial_, across calls if
 * need be, until it is complete or proves to be something else; then the held bytes become keys,
 * in order. The take functions hand out the results.
 */
#include "terminal/key_decoder.h"

namespace qel::terminal {

namespace {

constexpr char esc = 0x1B;
constexpr char bel = 0x07;
constexpr std::size_t longest_answer = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Numbers of a cursor report stop growing at six digits' worth: enough for
// any screen, and no overflow.
void add_digit(int& field, char digit) {
    if (field < 100000) {
        field = field * 10 + (digit - '0');
    }
}

}  // namespace

// Once the buffer is full, further keys go to last_key_, each replacing the one before, until
// take_key has emptied the buffer and returned that one. Filling freed room earlier would put
// newer keys ahead of it.
void KeyDecoder::add_key(char c) {
    if (!more_keys_ && key_read_ > 0 && keys_.size() == most_keys_held) {
        keys_.erase(0, key_read_);  // room from the keys already taken
        key_read_ = 0;
    }
    if (!more_keys_ && keys_.size() < most_keys_held) {
        keys_ += c;
    } else {
        more_keys_ = true;
        last_key_ = c;
    }
}

void KeyDecoder::add_keys(std::string_view keys) {
    for (const char c : keys) add_key(c);
}

void KeyDecoder::held_are_keys() {
    add_keys(partial_);
    partial_.clear();
    state_ = State::idle;
}

void KeyDecoder::finish_osc(std::size_t terminator_size) {
    // Cuts off ESC ] and the terminator: ESC ]11;x BEL is 7 bytes, so 7 - 2 - 1 leaves the 4 of
    // "11;x".
    osc_report_ = partial_.substr(2, partial_.size() - 2 - terminator_size);
    partial_.clear();
    state_ = State::idle;
}

void KeyDecoder::step(char c) {
    if (state_ == State::idle) {
        if (c == esc) {
            partial_.assign(1, c);
            state_ = State::escape;
        } else {
            add_key(c);
        }
        return;
    }
    // Inside an OSC text an ESC may begin the terminator, so it is left to the switch.
    if (c == esc && state_ != State::osc && state_ != State::osc_escape) {
        // A new sequence starts: what came before was keys.
        held_are_keys();
        partial_.assign(1, c);
        state_ = State::escape;
        return;
    }
    partial_ += c;
    switch (state_) {
        case State::idle:
            break;
        case State::escape:
            if (c == '[') {
                reading_ = {};
                column_digit_ = false;
                state_ = State::csi_row;
            } else if (c == ']') {
                state_ = State::osc;
            } else {
                held_are_keys();
            }
            return;
        case State::csi_row:
            // ESC [ digits ; digits R, with at least one digit before the ';'
            if (is_digit(c)) {
                add_digit(reading_.row, c);
            } else if (c == ';' && partial_.size() > 3) {
                state_ = State::csi_column;
            } else {
                held_are_keys();
                return;
            }
            break;
        case State::csi_column:
            if (is_digit(c)) {
                add_digit(reading_.column, c);
                column_digit_ = true;
            } else if (c == 'R' && column_digit_) {
                cursor_report_ = reading_;
                partial_.clear();
                state_ = State::idle;
                return;
            } else {
                held_are_keys();
                return;
            }
            break;
        case State::osc:
            // ESC ] text, ended by BEL or by ESC backslash
            if (c == bel) {
                finish_osc(1);
                return;
            }
            if (c == esc) {
                state_ = State::osc_escape;
                return;
            }
            break;
        case State::osc_escape:
            if (c == '\\') {
                finish_osc(2);
            } else {
                held_are_keys();
            }
            return;
    }
    // Without this limit an OSC text that is not ended would hold back all later typing; a text
    // byte that makes it 129 long releases everything as keys.
    if (partial_.size() > longest_answer) {
        held_are_keys();
    }
}

void KeyDecoder::feed(std::string_view bytes) {
    for (const char c : bytes) {
        step(c);
    }
}

// A lone Esc key looks like the start of an answer and stays held until another byte arrives or
// this is called.
void KeyDecoder::give_up_partial() { held_are_keys(); }

char KeyDecoder::take_key() {
    if (key_read_ == keys_.size()) {
        more_keys_ = false;
        return last_key_;
    }
    const char key = keys_[key_read_++];
    if (key_read_ == keys_.size()) {
        keys_.clear();
        key_read_ = 0;
    }
    return key;
}

std::optional<CursorReport> KeyDecoder::take_cursor_report() {
    auto report = cursor_report_;
    cursor_report_.reset();
    return report;
}

std::optional<std::string> KeyDecoder::take_osc_report() {
    auto report = osc_report_;
    osc_report_.reset();
    return report;
}

}  // namespace qel::terminal
