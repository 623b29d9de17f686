// Any bytes a terminal sends back (typed keys, cursor position reports,
// operating system command answers such as the background colour) through
// the key decoder, cut into reads in several ways: all at once, a byte at a
// time, and in the pieces the first bytes of the fuzz input choose. The
// rest is the bytes, told compactly (see decode_long_text), so that an
// answer that never ends, or a flood of keys, can run to 64 KB.
//
// Checked against a model that matches what is held against the answers'
// grammar as a whole, afresh at each byte, and gives up on what is held once
// it is longer than 128 bytes: read a byte at a time, every answer is the
// model's; whatever the reads, so is the last answer of each kind; and the
// keys taken after each read are the model's keys of that read, of which the
// decoder holds the first 16 and counts the rest as one, the last.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"
#include "fuzz_check.h"

namespace {

using namespace qel;
using fuzzing::require;

constexpr char esc = 0x1B;
constexpr char bel = 0x07;
constexpr std::size_t longest_held = 128;
constexpr std::size_t most_keys_held = 16;

struct Decoded {
    std::string keys;
    std::vector<terminal::CursorReport> cursor_reports;
    std::vector<std::string> osc_reports;
};

bool same(const terminal::CursorReport& a, const terminal::CursorReport& b) {
    return a.row == b.row && a.column == b.column;
}

bool all_digits(std::string_view s) {
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

int number_of(std::string_view digits) {
    int n = 0;
    for (const char c : digits) {
        if (n < 100000) n = n * 10 + (c - '0');
    }
    return n;
}

enum class Held { incomplete, cursor_report, osc_report, keys };

// What the bytes held (ESC first) are, judged as a whole.
Held judge(std::string_view held) {
    if (held.size() < 2) return Held::incomplete;
    const std::string_view rest = held.substr(2);
    if (held[1] == '[') {
        // ESC [ digits ; digits R
        const std::size_t semicolon = rest.find(';');
        if (semicolon == std::string_view::npos) {
            return all_digits(rest) ? Held::incomplete : Held::keys;
        }
        const std::string_view row = rest.substr(0, semicolon);
        std::string_view column = rest.substr(semicolon + 1);
        const bool finished = !column.empty() && column.back() == 'R';
        if (finished) column.remove_suffix(1);
        if (row.empty() || !all_digits(row) || !all_digits(column)) return Held::keys;
        if (!finished) return Held::incomplete;
        return column.empty() ? Held::keys : Held::cursor_report;
    }
    if (held[1] == ']') {
        // ESC ] text, ended by BEL or ESC backslash
        const std::size_t end = rest.find_first_of("\x07\x1b");
        if (end == std::string_view::npos) return Held::incomplete;
        if (rest[end] == bel) return end + 1 == rest.size() ? Held::osc_report : Held::keys;
        if (end + 1 == rest.size()) return Held::incomplete;
        return rest[end + 1] == '\\' && end + 2 == rest.size() ? Held::osc_report : Held::keys;
    }
    return Held::keys;
}

// The model's keys, and how many of them the first i bytes give
// (keys_by[i]); keys_by[bytes.size() + 1] counts those given up at the end.
struct Modelled {
    Decoded decoded;
    std::vector<std::size_t> keys_by;
};

Modelled model(std::string_view bytes) {
    Modelled modelled;
    Decoded& out = modelled.decoded;
    std::string held;
    const auto step = [&](char c) {
        if (held.empty()) {
            if (c == esc) {
                held = c;
            } else {
                out.keys += c;
            }
            return;
        }
        if (c == esc && (held.size() < 2 || held[1] != ']')) {
            out.keys += held;
            held = c;
            return;
        }
        held += c;
        switch (judge(held)) {
            case Held::incomplete: {
                // Held no longer than 128 bytes, but for an ESC that may
                // still end an operating system command.
                const bool may_end_osc = held[1] == ']' && held.back() == esc;
                if (held.size() <= longest_held || may_end_osc) return;
                out.keys += held;
                break;
            }
            case Held::cursor_report: {
                const std::string_view rest = std::string_view(held).substr(2, held.size() - 3);
                const std::size_t semicolon = rest.find(';');
                out.cursor_reports.push_back({number_of(rest.substr(0, semicolon)), number_of(rest.substr(semicolon + 1))});
                break;
            }
            case Held::osc_report:
                out.osc_reports.push_back(held.substr(2, held.size() - (held.back() == bel ? 3 : 4)));
                break;
            case Held::keys:
                out.keys += held;
                break;
        }
        held.clear();
    };
    modelled.keys_by.reserve(bytes.size() + 2);
    modelled.keys_by.push_back(0);
    for (const char c : bytes) {
        step(c);
        modelled.keys_by.push_back(out.keys.size());
    }
    out.keys += held;  // given up at the end
    modelled.keys_by.push_back(out.keys.size());
    return modelled;
}

// The keys the decoder gives when everything is taken after each of the
// reads ending at `cuts` (and after the give-up at the end): of each read's
// keys in the model, the first 16, then the last of the rest as one.
std::string bounded_keys(const Modelled& modelled, const std::vector<std::size_t>& cuts) {
    const std::string& keys = modelled.decoded.keys;
    std::string out;
    std::size_t from = 0;
    const auto read_ends = [&](std::size_t byte_count) {
        const std::size_t to = modelled.keys_by[byte_count];
        if (to - from <= most_keys_held + 1) {
            out.append(keys, from, to - from);
        } else {
            out.append(keys, from, most_keys_held);
            out += keys[to - 1];
        }
        from = to;
    };
    for (const std::size_t cut : cuts) read_ends(cut);
    read_ends(modelled.keys_by.size() - 2);  // the last read
    read_ends(modelled.keys_by.size() - 1);  // the give-up
    return out;
}

// Feeds `bytes` in pieces ending at `cuts`, taking keys and answers after
// each piece.
Decoded decode(std::string_view bytes, const std::vector<std::size_t>& cuts) {
    terminal::KeyDecoder decoder;
    Decoded out;
    const auto take = [&] {
        while (decoder.has_key()) out.keys += decoder.take_key();
        if (auto report = decoder.take_cursor_report()) out.cursor_reports.push_back(*report);
        if (auto report = decoder.take_osc_report()) out.osc_reports.push_back(*report);
    };
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        decoder.feed(bytes.substr(at, cut - at));
        at = cut;
        take();
    }
    decoder.feed(bytes.substr(at));
    take();
    decoder.give_up_partial();
    require(!decoder.has_partial(), "nothing is held once given up");
    take();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Bytes in(data, size);
    std::vector<std::size_t> cuts(in.next() % 8);
    for (std::size_t& cut : cuts) cut = in.next() | (static_cast<std::size_t>(in.next()) << 8);
    static std::string bytes;
    fuzzing::decode_long_text(in, bytes, 65536);
    for (std::size_t& cut : cuts) cut %= bytes.size() + 1;
    std::sort(cuts.begin(), cuts.end());

    const Modelled modelled = model(bytes);
    const Decoded& expected = modelled.decoded;
    std::vector<std::size_t> every_byte(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) every_byte[i] = i;
    const Decoded one_by_one = decode(bytes, every_byte);
    require(one_by_one.keys == bounded_keys(modelled, every_byte),
            "read a byte at a time, the keys are the model's, as many as are held");
    require(one_by_one.cursor_reports.size() == expected.cursor_reports.size(),
            "read a byte at a time, every cursor report is the model's");
    for (std::size_t i = 0; i < expected.cursor_reports.size(); ++i) {
        require(same(one_by_one.cursor_reports[i], expected.cursor_reports[i]),
                "read a byte at a time, every cursor report is the model's");
    }
    require(one_by_one.osc_reports == expected.osc_reports, "read a byte at a time, every answer is the model's");

    for (const std::vector<std::size_t>& reads : {std::vector<std::size_t>{}, cuts}) {
        const Decoded got = decode(bytes, reads);
        require(got.keys == bounded_keys(modelled, reads), "the keys of each read are the model's, as many as are held");
        // Answers are kept one of each kind until taken: a read may hold
        // several, so only the last one of each is sure to be seen.
        require(got.cursor_reports.empty() == expected.cursor_reports.empty() &&
                    (got.cursor_reports.empty() || same(got.cursor_reports.back(), expected.cursor_reports.back())),
                "the last cursor report does not depend on where the reads end");
        require(got.osc_reports.empty() == expected.osc_reports.empty() &&
                    (got.osc_reports.empty() || got.osc_reports.back() == expected.osc_reports.back()),
                "the last answer does not depend on where the reads end");
    }
    return 0;
}
