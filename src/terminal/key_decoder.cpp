#include "terminal/key_decoder.h"

namespace qel::terminal {

namespace {

constexpr char esc = 0x1B;
constexpr char bel = 0x07;
constexpr std::size_t longest_answer = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace


KeyDecoder::Match KeyDecoder::match_partial() const {
    // partial_ starts with ESC.
    if (partial_.size() < 2) {
        return Match::incomplete;
    }
    if (partial_[1] == '[') {
        // ESC [ digits ; digits R
        int fields = 1;
        for (std::size_t i = 2; i < partial_.size(); ++i) {
            const char c = partial_[i];
            if (is_digit(c)) {
                continue;
            }
            if (c == ';' && fields == 1 && i > 2) {
                ++fields;
                continue;
            }
            if (c == 'R' && fields == 2 && is_digit(partial_[i - 1])) {
                return i + 1 == partial_.size() ? Match::cursor_report : Match::not_a_report;
            }
            return Match::not_a_report;
        }
        return Match::incomplete;
    }
    if (partial_[1] == ']') {
        // ESC ] text, ended by BEL or by ESC backslash
        for (std::size_t i = 2; i < partial_.size(); ++i) {
            if (partial_[i] == bel) {
                return i + 1 == partial_.size() ? Match::osc_report : Match::not_a_report;
            }
            if (partial_[i] == esc) {
                if (i + 1 == partial_.size()) {
                    return Match::incomplete;
                }
                return partial_[i + 1] == '\\' && i + 2 == partial_.size() ? Match::osc_report : Match::not_a_report;
            }
        }
        return partial_.size() > longest_answer ? Match::not_a_report : Match::incomplete;
    }
    return Match::not_a_report;
}

void KeyDecoder::settle() {
    switch (match_partial()) {
        case Match::incomplete:
            return;
        case Match::cursor_report: {
            CursorReport report;
            int* field = &report.row;
            for (std::size_t i = 2; i + 1 < partial_.size(); ++i) {
                if (partial_[i] == ';') {
                    field = &report.column;
                } else if (*field < 100000) {
                    *field = *field * 10 + (partial_[i] - '0');
                }
            }
            cursor_report_ = report;
            break;
        }
        case Match::osc_report: {
            const std::size_t end = partial_.back() == bel ? partial_.size() - 1 : partial_.size() - 2;
            osc_report_ = partial_.substr(2, end - 2);
            break;
        }
        case Match::not_a_report:
            keys_ += partial_;
            break;
    }
    partial_.clear();
}

void KeyDecoder::feed(std::string_view bytes) {
    for (const char c : bytes) {
        if (partial_.empty()) {
            if (c == esc) {
                partial_ += c;
            } else {
                keys_ += c;
            }
            continue;
        }
        if (c == esc && (partial_.size() < 2 || partial_[1] != ']')) {
            // A new sequence starts: what came before was keys.
            keys_ += partial_;
            partial_.assign(1, c);
            continue;
        }
        partial_ += c;
        settle();
    }
}

void KeyDecoder::give_up_partial() {
    keys_ += partial_;
    partial_.clear();
}

char KeyDecoder::take_key() {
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
