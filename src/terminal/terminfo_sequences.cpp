#include "terminal/terminfo_sequences.h"

#include <dlfcn.h>
#include <term.h>

#include <cstddef>
#include <string_view>
#include <utility>

#include "common/pc_colours.h"

// term.h names its capabilities by macros, some of them names used here.
#undef columns
#undef cursor_left
#undef cursor_right
#undef restore_cursor
#undef save_cursor

namespace qel::terminal {

namespace {

// The terminal database's library, loaded when a terminal is first looked
// up: a run into a file or a pipe never maps it.
struct TinfoLibrary {
    // decltype takes only the types from term.h, so naming the functions here does not make the
    // program link against the library.
    decltype(&::setupterm) setupterm = nullptr;
    decltype(&::tigetstr) tigetstr = nullptr;
    decltype(&::tigetnum) tigetnum = nullptr;
    decltype(&::set_curterm) set_curterm = nullptr;
    decltype(&::del_curterm) del_curterm = nullptr;
    decltype(&::tiparm) tiparm = nullptr;
};

const TinfoLibrary* open_tinfo() {
    // The handle is never closed, because the function pointers kept below must stay valid until
    // the process ends.
    void* const handle = ::dlopen("libtinfo.so.6", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    static TinfoLibrary library;
    library.setupterm = reinterpret_cast<decltype(library.setupterm)>(::dlsym(handle, "setupterm"));
    library.tigetstr = reinterpret_cast<decltype(library.tigetstr)>(::dlsym(handle, "tigetstr"));
    library.tigetnum = reinterpret_cast<decltype(library.tigetnum)>(::dlsym(handle, "tigetnum"));
    library.set_curterm = reinterpret_cast<decltype(library.set_curterm)>(::dlsym(handle, "set_curterm"));
    library.del_curterm = reinterpret_cast<decltype(library.del_curterm)>(::dlsym(handle, "del_curterm"));
    library.tiparm = reinterpret_cast<decltype(library.tiparm)>(::dlsym(handle, "tiparm"));
    const bool complete = library.setupterm != nullptr && library.tigetstr != nullptr &&
                          library.tigetnum != nullptr && library.set_curterm != nullptr &&
                          library.del_curterm != nullptr && library.tiparm != nullptr;
    // One missing function rejects the whole library, so callers test this one pointer and no
    // single function.
    return complete ? &library : nullptr;
}

const TinfoLibrary* tinfo() {
    // A failed load is remembered as well: null stays null for the rest of the run, with no second
    // try.
    static const TinfoLibrary* const library = open_tinfo();
    return library;
}

// The entry's string without its padding ($<5>, $<2*/>).
std::string without_padding(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
            const std::size_t end = text.find('>', i);
            // Skips to the '>', and the loop's ++i steps past it. A "$<" that is never closed is
            // kept as ordinary text.
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The capability takes a string parameter (%s, or %l, its length): qel
// has none to give, and the database's interpreter would take the number
// given for a pointer. Read as that interpreter reads it: after a %, the
// printf flags, width and precision (a : lets a - follow), then the
// operation; %'c' and %{nn} are constants, %p, %P and %g name a parameter
// or a variable.
bool wants_string(std::string_view text) {
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
    while (i < text.size()) {
        if (text[i++] != '%') continue;
        bool minus_allowed = false;
        for (;; ++i) {
            const char c = at(i);
            if (c == ':') {
                minus_allowed = true;
            } else if (!(c == '#' || c == ' ' || c == '.' || (c >= '0' && c <= '9') || (c == '-' && minus_allowed))) {
                break;
            }
        }
        switch (at(i)) {
            case 's':
            case 'l':
                return true;
            case '\'':
                i += 3;  // the character and its closing quote
                break;
            case '{':
                while (i < text.size() && text[i] != '}') ++i;
                ++i;
                break;
            case 'p':
            case 'P':
            case 'g':
                i += 2;
                break;
            default:
                ++i;
                break;
        }
    }
    return false;
}

// A parameterised string with its parameters put in, by the terminal
// database's own interpreter; empty when the entry has no such string. The
// interpreter reads as many parameters as the string names, up to nine:
// those qel does not use are 0.
std::string expanded(const std::string& capability, int first, int second = 0) {
    const TinfoLibrary* const library = tinfo();
    if (capability.empty() || library == nullptr) return {};
    const char* const text = library->tiparm(capability.c_str(), first, second, 0, 0, 0, 0, 0, 0, 0);
    return text != nullptr ? without_padding(text) : std::string();
}

// A sequence of the terminal's own, whole, or, when it is longer than any
// terminal's (longest_sequence), the built-in one in its place.
template <typename BuiltIn>
std::string whole_or(std::string own, BuiltIn built_in) {
    return own.size() <= longest_sequence ? own : built_in(xterm_sequences());
}
std::string whole_or(std::string own, std::string (TerminalSequences::*built_in)() const) {
    return whole_or(std::move(own), [built_in](const TerminalSequences& sequences) { return (sequences.*built_in)(); });
}

}  // namespace

std::string TerminfoSequences::cursor_to(int column, int row) const {
    // cup takes the row first, both counted from 0 (its %i adds the 1).
    return whole_or(expanded(entry_.cup, row - 1, column - 1),
                    [&](const TerminalSequences& built_in) { return built_in.cursor_to(column, row); });
}

std::string TerminfoSequences::column_to(int column) const {
    return whole_or(expanded(entry_.hpa, column - 1),
                    [&](const TerminalSequences& built_in) { return built_in.column_to(column); });
}

std::string TerminfoSequences::cursor_right(int columns) const {
    std::string own = columns == 1 && !entry_.cuf1.empty() ? without_padding(entry_.cuf1) : expanded(entry_.cuf, columns);
    return whole_or(std::move(own), [&](const TerminalSequences& built_in) { return built_in.cursor_right(columns); });
}

std::string TerminfoSequences::cursor_left(int columns) const {
    std::string own = columns == 1 && !entry_.cub1.empty() ? without_padding(entry_.cub1) : expanded(entry_.cub, columns);
    return whole_or(std::move(own), [&](const TerminalSequences& built_in) { return built_in.cursor_left(columns); });
}

std::string TerminfoSequences::attributes(int foreground, int background, bool blink) const {
    std::string out = without_padding(entry_.sgr0);
    if (blink) out += without_padding(entry_.blink);
    if (foreground >= 0 && !entry_.setaf.empty() && entry_.colors >= 8) {
        const int ansi = ansi_of_pc[static_cast<std::size_t>(foreground & 7)];
        const bool bright = foreground >= 8;
        if (bright && entry_.colors < 16) {
            out += without_padding(entry_.bold);
            out += expanded(entry_.setaf, ansi);
        } else {
            out += expanded(entry_.setaf, ansi + (bright ? 8 : 0));
        }
    }
    if (background >= 0 && !entry_.setab.empty() && entry_.colors >= 8) {
        out += expanded(entry_.setab, ansi_of_pc[static_cast<std::size_t>(background & 7)]);
    }
    return whole_or(std::move(out), [&](const TerminalSequences& built_in) {
        return built_in.attributes(foreground, background, blink);
    });
}

std::string TerminfoSequences::hide_cursor() const {
    return whole_or(without_padding(entry_.civis), &TerminalSequences::hide_cursor);
}
std::string TerminfoSequences::show_cursor() const {
    return whole_or(without_padding(entry_.cnorm), &TerminalSequences::show_cursor);
}
std::string TerminfoSequences::normal_attributes() const {
    return whole_or(without_padding(entry_.sgr0), &TerminalSequences::normal_attributes);
}
std::string TerminfoSequences::save_cursor() const {
    return whole_or(without_padding(entry_.sc), &TerminalSequences::save_cursor);
}
std::string TerminfoSequences::restore_cursor() const {
    return whole_or(without_padding(entry_.rc), &TerminalSequences::restore_cursor);
}
std::string TerminfoSequences::autowrap_off() const {
    return whole_or(without_padding(entry_.rmam), &TerminalSequences::autowrap_off);
}
std::string TerminfoSequences::autowrap_on() const {
    return whole_or(without_padding(entry_.smam), &TerminalSequences::autowrap_on);
}
std::string TerminfoSequences::clear_to_line_end() const {
    return whole_or(without_padding(entry_.el), &TerminalSequences::clear_to_line_end);
}
std::string TerminfoSequences::ask_cursor_position() const {
    return whole_or(entry_.u7, &TerminalSequences::ask_cursor_position);
}

bool read_terminfo(const char* term, TerminfoEntry& entry) {
    const TinfoLibrary* const library = tinfo();
    if (library == nullptr) return false;
    int error = 0;
    // Reads the entry only: nothing is written to the terminal.
    if (library->setupterm(term, -1, &error) != 0) return false;
    const auto string_of = [library](const char* name) {
        const char* const value = library->tigetstr(name);
        // (char*)-1: not a string capability; null: absent.
        return value != nullptr && value != reinterpret_cast<const char*>(-1) ? std::string(value) : std::string();
    };
    // A string with parameters qel cannot give is as good as absent.
    const auto numbers_only = [&string_of](const char* name) {
        std::string value = string_of(name);
        return wants_string(value) ? std::string() : value;
    };
    entry.cup = numbers_only("cup");
    entry.hpa = numbers_only("hpa");
    entry.cuf = numbers_only("cuf");
    entry.cuf1 = string_of("cuf1");
    entry.cub = numbers_only("cub");
    entry.cub1 = string_of("cub1");
    entry.civis = string_of("civis");
    entry.cnorm = string_of("cnorm");
    entry.sc = string_of("sc");
    entry.rc = string_of("rc");
    entry.rmam = string_of("rmam");
    entry.smam = string_of("smam");
    entry.el = string_of("el");
    entry.sgr0 = string_of("sgr0");
    entry.blink = string_of("blink");
    entry.bold = string_of("bold");
    entry.setaf = numbers_only("setaf");
    entry.setab = numbers_only("setab");
    entry.u7 = string_of("u7");
    entry.colors = library->tigetnum("colors");
    library->del_curterm(library->set_curterm(nullptr));
    return true;
}

// A null name must be caught here, as setupterm would take it to mean the TERM variable.
TerminalKind terminal_kind(const char* term) {
    if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") return {};
    TerminfoEntry entry;
    if (!read_terminfo(term, entry)) {
        // The deleter does nothing because the xterm sequences are not this pointer's to free.
        return {.can_place_cursor = true,
                .sequences = std::shared_ptr<const TerminalSequences>(&xterm_sequences(), [](const auto*) {})};
    }
    // An entry that exists but cannot address the cursor gets no xterm fallback.
    if (entry.cup.empty()) return {};
    return {.can_place_cursor = true, .sequences = std::make_shared<TerminfoSequences>(std::move(entry))};
}

}  // namespace qel::terminal
