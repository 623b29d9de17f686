// Any text through the scroll window and the run loop, into the plain
// display, as a file or as a terminal would receive it. The first four
// bytes choose the run: the width (1-78), stick or continuous, repeated
// passes and when a key comes, the delay (-3..3), a file or a terminal, its
// line speed and whether it takes UTF-8, and where the text comes from: a
// string handed over in chunks, or the program's own input reader on a file
// (read 64 KB at a time) or on a pipe that is filled in pieces, cut where the
// next bytes of the fuzz input say. The rest is the text, told compactly
// (see decode_long_text: a repeat count and a tail make a 16 KB text of a
// few bytes), read as a text stream reads a file: carriage returns dropped,
// a Ctrl-Z ends it. The text may be read in a character set (UTF-8,
// ISO-8859-1, CP1252, CP437 or Shift_JIS) through the decoder, whatever its
// bytes: cut by the 64 KB reads and the pipe's pieces anywhere, it must make
// the PC codes of the text decoded in one piece, which in UTF-8 account for
// every byte (a code for each character that takes a column and one '?' for
// each invalid sequence, counted here without iconv) and in the single-byte
// sets are a code for each byte.
//
// The frames are checked, one by one as they arrive, against a model of the
// marquee that knows nothing of the window's buffers: the text slides over a
// row of blanks, each frame is the `width` characters in view, and the pause
// before each frame is the delay (plus one more return per step while the
// text leaves). The bytes each display writes are checked as they are
// written against what those frames look like, in a file and on a terminal.
//
// This file is the model and the checker, not the code under test: it is
// built without the fuzzer's coverage instrumentation (only the library is
// instrumented), compares bytes in plain loops (no intercepted memcmp), and
// keeps its buffers from one input to the next.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <iconv.h>
#include <locale.h>
#include <cwchar>

#include "terminal/line_pacer.h"
#include "driver/run_loop.h"
#include "driver/text_file.h"
#include "fuzz_check.h"
#include "marquee/decoded_input.h"
#include "marquee/plain_display.h"
#include "support/fakes.h"

namespace {

using namespace qel;

using fuzzing::require;

// What a byte looks like in the window: control bytes other than BEL and
// ESC, and every byte from 0x80 up, show as a blank; but PC codes decoded
// from a character set keep 0x80 to 0xFE, the PC's letters.
char shown(char byte, bool pc_codes) {
    const auto u = static_cast<unsigned char>(byte);
    return (u >= 0x20 && u < 0x80) || u == 0x07 || u == 0x1B || (pc_codes && u >= 0x80 && u < 0xFF) ? byte : ' ';
}

// The character sets a text may be read in.
constexpr const char* charsets[] = {"UTF-8", "ISO-8859-1", "CP1252", "CP437", "SHIFT_JIS"};

// The PC's glyphs from 0x80 up as a UTF-8 terminal shows them, from iconv's
// own table of the PC set.
const std::array<std::string, 128>& pc_upper_half_utf8() {
    static const std::array<std::string, 128> glyphs = [] {
        std::array<std::string, 128> g;
        const iconv_t cd = ::iconv_open("UTF-8", "IBM437");
        require(cd != reinterpret_cast<iconv_t>(-1), "iconv has the PC character set");
        for (std::size_t i = 0; i < g.size(); ++i) {
            char code = static_cast<char>(0x80 + i);
            char* in = &code;
            std::size_t in_left = 1;
            std::array<char, 8> out{};
            char* to = out.data();
            std::size_t to_left = out.size();
            ::iconv(cd, &in, &in_left, &to, &to_left);
            g[i].assign(out.data(), out.size() - to_left);
        }
        ::iconv_close(cd);
        return g;
    }();
    return glyphs;
}

// How many PC codes a UTF-8 text must give, walked here without iconv: one
// for each well-formed character that takes a column (ASCII as itself), one
// for each invalid sequence, the longest start of a well-formed sequence or
// a single byte, as Unicode counts them. Checks the ASCII codes on the way.
std::size_t utf8_codes_due(std::string_view text, std::string_view pc) {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    const locale_t previous = ::uselocale(utf8);
    std::size_t due = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            require(due < pc.size() && pc[due] == text[i], "ASCII decodes to itself");
            ++due;
            ++i;
            continue;
        }
        std::size_t trail = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t character = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
            character = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            character = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            character = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        std::size_t length = 1;
        bool whole = trail > 0;
        for (std::size_t k = 0; k < trail; ++k) {
            const auto next = i + length < text.size() ? static_cast<unsigned char>(text[i + length]) : 0;
            if (i + length >= text.size() || next < low || next > high) {
                whole = false;
                break;
            }
            character = (character << 6) | (next & 0x3F);
            ++length;
            low = 0x80;
            high = 0xBF;
        }
        if (!whole || ::wcwidth(static_cast<wchar_t>(character)) != 0) ++due;
        i += length;
    }
    ::uselocale(previous);
    return due;
}

// Eight bytes at a time, without an early exit, and without the address
// checks: both sides are views the checker made of its own buffers and of
// what the display has written, and on long texts the checks cost more
// than the whole run.
__attribute__((no_sanitize("address", "undefined"))) bool same_bytes(const char* a, const char* b, std::size_t size) {
    std::uint64_t differ = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        __builtin_memcpy(&x, a + i, 8);
        __builtin_memcpy(&y, b + i, 8);
        differ |= x ^ y;
    }
    for (; i < size; ++i) {
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return differ == 0;
}
bool same_bytes(std::string_view a, std::string_view b) { return a.size() == b.size() && same_bytes(a.data(), b.data(), a.size()); }

// The frames a run must show, in order. Window texts are slices of rows
// kept in one buffer; a run of pacing frames is one entry with its count.
class Model {
public:
    struct Entry {
        marquee::FrameKind kind;
        std::size_t offset;  // window: where its text starts in the rows
        std::size_t count;   // window: its length; pacing: how many frames
    };

    void reset(bool decoded) {
        rows_.clear();
        entries_.clear();
        windows = pacings = line_advances = plain_bytes = 0;
        pc_codes = decoded;
    }

    // Starts a row: `blanks` blanks, then `text` as the window shows it.
    std::size_t row(std::size_t blanks, std::string_view text) {
        const std::size_t start = rows_.size();
        rows_.append(blanks, ' ');
        for (const char c : text) rows_ += shown(c, pc_codes);
        return start;
    }
    std::size_t copy_of(std::size_t from, std::size_t length) {
        const std::size_t start = rows_.size();
        for (std::size_t i = 0; i < length; ++i) rows_ += rows_[from + i];
        return start;
    }
    void append_blank() { rows_ += ' '; }
    std::size_t rows_size() const { return rows_.size(); }

    void window(std::size_t offset, std::size_t length, int delay, std::size_t extra_pause = 0) {
        pace(static_cast<std::size_t>(delay > 0 ? delay : 0));
        entries_.push_back({marquee::FrameKind::window, offset, length});
        pace(extra_pause);
        ++windows;
        plain_bytes += length + 2;
    }
    void line_advance() {
        entries_.push_back({marquee::FrameKind::line_advance, 0, 0});
        ++line_advances;
        plain_bytes += 3;
    }

    const std::vector<Entry>& entries() const { return entries_; }
    std::string_view text_of(const Entry& e) const { return std::string_view(rows_).substr(e.offset, e.count); }

    std::size_t windows = 0;
    std::size_t pacings = 0;
    std::size_t line_advances = 0;
    std::size_t plain_bytes = 0;  // the length of the stream into a file
    bool pc_codes = false;        // the text is PC codes decoded from a character set

private:
    void pace(std::size_t count) {
        if (count == 0) return;
        if (!entries_.empty() && entries_.back().kind == marquee::FrameKind::pacing) {
            entries_.back().count += count;
        } else {
            entries_.push_back({marquee::FrameKind::pacing, 0, count});
        }
        pacings += count;
        plain_bytes += count;
    }

    std::string rows_;
    std::vector<Entry> entries_;
};

// One continuous pass of `text` through a window of `width`.
void continuous_pass(std::string_view raw, std::size_t width, int delay, Model& e) {
    const std::size_t row = e.row(width, raw);
    const std::size_t m = raw.size();
    for (std::size_t j = 1; j <= m; ++j) {
        e.window(row + j, width, delay);
    }
    // What is left in view leaves to the left, one step more of pause each
    // time. Until the text has filled the window, or when there is no text,
    // the entry slot still holds its blank.
    const std::size_t leaving = e.copy_of(row + m + 1, width - 1);
    if (m + 1 < width || m == 0) {
        e.append_blank();
    }
    const std::size_t leaving_size = e.rows_size() - leaving;
    if (leaving_size == 0) {
        return;  // a one-column window that shows a text has nothing left in view
    }
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t skip = i < leaving_size ? i : leaving_size;
        e.window(leaving + skip, leaving_size - skip, delay, i);
    }
}

// Stick mode: each line slides in and comes to rest, then the line ends.
void stick_run(std::string_view text, std::size_t width, int delay, Model& e) {
    if (width < 2) {
        // No room for a line to slide in: each line is skipped and advanced past.
        while (!text.empty()) {
            e.line_advance();
            const std::size_t end = text.find('\n');
            if (end == std::string_view::npos) {
                return;
            }
            text.remove_prefix(end + 1);
        }
        return;
    }
    for (;;) {
        const std::size_t end = text.find('\n');
        const bool ended = end != std::string_view::npos;
        const std::string_view line = text.substr(0, ended ? end : text.size());
        const std::size_t shown_bytes = line.size() < width - 1 ? line.size() : width - 1;
        const std::size_t row = e.row(width, line.substr(0, shown_bytes));
        for (std::size_t j = 1; j <= shown_bytes; ++j) {
            e.window(row + j, width, delay);
        }
        if (line.size() >= width - 1) {
            e.line_advance();  // the rest of a long line is skipped
        } else if (ended) {
            // The line end enters as a blank; the line slides to the left edge.
            const std::size_t rest = e.copy_of(row + line.size() + 1, width - 1);
            e.append_blank();
            for (std::size_t i = 0; i + line.size() + 1 < width; ++i) {
                e.window(rest + i, width - i, delay, i);
            }
            e.line_advance();
        } else {
            return;  // the text ended inside a short last line
        }
        if (!ended) {
            return;
        }
        text.remove_prefix(end + 1);
    }
}

// Checks what a plain display writes, byte by byte as it reaches the device,
// against the model's frames as a file receives them, or a terminal: glyphs
// for ESC, DEL and PC codes from 0x80 up (or '?' without UTF-8), and of a pause's returns only the
// one before the first frame, the only one that moves the cursor (every
// frame leaves it at the start of the line). A window frame into a file is
// compared with the model's row where it stands, without a copy: long texts
// make millions of bytes.
class CheckedOutput final : public marquee::ByteOutput {
public:
    CheckedOutput(const Model& model, bool terminal, bool utf8)
        : ByteOutput(4096), model_(model), terminal_(terminal), utf8_(utf8) {}

    // Everything the frames hold was written and handed to the device.
    bool complete() const {
        if (!parts_[0].empty() || !parts_[1].empty()) return false;
        for (std::size_t i = entry_; i < model_.entries().size(); ++i) {
            // A terminal is sent nothing for the pauses after the first frame.
            if (!terminal_ || i == 0 || model_.entries()[i].kind != marquee::FrameKind::pacing) return false;
        }
        return true;
    }
    bool all_flushed() const { return pending().empty(); }

private:
    void send(std::string_view bytes) override {
        while (!bytes.empty()) {
            std::string_view& want = !parts_[0].empty() ? parts_[0] : parts_[1];
            if (want.empty()) {
                require(entry_ < model_.entries().size(), terminal_ ? "a terminal gets no bytes beyond the frames"
                                                                    : "a file gets no bytes beyond the frames");
                encode(model_.entries()[entry_], entry_ == 0);
                ++entry_;
                continue;
            }
            const std::size_t n = std::min(bytes.size(), want.size());
            if (!same_bytes(bytes.substr(0, n), want.substr(0, n))) {
                std::size_t i = 0;
                while (bytes[i] == want[i]) ++i;
                std::fprintf(stderr, "byte %zu of the %s stream: got 0x%02x, expected 0x%02x\n", written_ + i,
                             terminal_ ? "terminal" : "file", static_cast<unsigned char>(bytes[i]),
                             static_cast<unsigned char>(want[i]));
                require(false, terminal_ ? "a terminal gets the same frames, with glyphs for ESC and DEL"
                                         : "the file receives exactly the frame stream");
            }
            want.remove_prefix(n);
            written_ += n;
            bytes.remove_prefix(n);
        }
    }
    // The bytes of entry `e`, in parts_.
    void encode(const Model::Entry& e, bool first) {
        expected_.clear();
        parts_ = {};
        switch (e.kind) {
            case marquee::FrameKind::pacing:
                if (!terminal_) {
                    expected_.append(e.count, '\r');
                } else if (first) {
                    expected_ += '\r';
                }
                parts_[0] = expected_;
                break;
            case marquee::FrameKind::line_advance:
                parts_[0] = " \r\n";
                break;
            case marquee::FrameKind::window: {
                std::string_view text = model_.text_of(e);
                parts_[1] = " \r";
                if (!terminal_) {
                    parts_[0] = text;
                    break;
                }
                // Plain bytes as they are, ESC, DEL and PC letters as glyphs.
                for (const char c : text) {
                    const auto code = static_cast<unsigned char>(c);
                    if (code == 0x1B || code == 0x7F || code >= 0x80) {
                        expected_.append(!utf8_           ? "?"
                                         : code == 0x1B   ? "\xE2\x86\x90"
                                         : code == 0x7F   ? "\xE2\x8C\x82"
                                                          : pc_upper_half_utf8()[code - 0x80]);
                    } else {
                        expected_ += c;
                    }
                }
                parts_[0] = expected_;
                break;
            }
        }
    }

    const Model& model_;
    bool terminal_;
    bool utf8_;
    std::string expected_;                      // bytes made for the frame being checked
    std::array<std::string_view, 2> parts_{};   // what is still due of it
    std::size_t entry_ = 0;
    std::size_t written_ = 0;
};

const char* kind_name(marquee::FrameKind kind) {
    switch (kind) {
        case marquee::FrameKind::window:
            return "window";
        case marquee::FrameKind::pacing:
            return "pacing";
        case marquee::FrameKind::line_advance:
            return "line advance";
    }
    return "?";
}

// Checks each frame against the model as it arrives, then hands it to the
// display. Pacing
// frames come by the thousand (a wide window's text leaves with ever longer
// pauses), so one of them costs a count and a compare.
class Checker final : public marquee::Display {
public:
    Checker(const Model& model, marquee::Display& display, std::size_t width)
        : model_(model), display_(display), width_(width) {}

    void present(const marquee::Frame& frame) override {
        if (frame.kind == marquee::FrameKind::pacing && pacing_left_ > 0) {
            --pacing_left_;
            require(frame.text.empty(), "a pacing frame has no text");
        } else {
            check_next(frame);
        }
        ++frames_;
        display_.present(frame);
    }
    void finish(marquee::RunEnd end) override {
        ++finishes;
        display_.finish(end);
    }
    bool all_shown() const { return pacing_left_ == 0 && next_ == model_.entries().size(); }
    int finishes = 0;

private:
    // The frame that starts the model's next entry.
    void check_next(const marquee::Frame& frame) {
        require(pacing_left_ == 0, "each frame is the one the model shows next: a pacing frame");
        const Model::Entry* want = next_ < model_.entries().size() ? &model_.entries()[next_] : nullptr;
        bool same = want != nullptr && want->kind == frame.kind;
        if (frame.kind == marquee::FrameKind::window) {
            require(frame.text.size() <= width_, "a window frame never holds more than the width");
            same = same && same_bytes(frame.text, model_.text_of(*want));
        }
        if (!same) {
            std::fprintf(stderr, "frame %zu (entry %zu): got %s \"%.*s\", expected %s \"%.*s\"\n", frames_, next_,
                         kind_name(frame.kind), static_cast<int>(frame.text.size()), frame.text.data(),
                         want != nullptr ? kind_name(want->kind) : "the end",
                         want != nullptr && want->kind == marquee::FrameKind::window ? static_cast<int>(want->count)
                                                                                      : 0,
                         want != nullptr ? model_.text_of(*want).data() : "");
            require(false, "each frame is the one the model shows next");
        }
        if (frame.kind == marquee::FrameKind::pacing) {
            require(frame.text.empty(), "a pacing frame has no text");
            pacing_left_ = want->count - 1;
        }
        ++next_;
    }

    const Model& model_;
    marquee::Display& display_;
    std::size_t width_;
    std::size_t next_ = 0;         // the model's next entry
    std::size_t pacing_left_ = 0;  // pacing frames still due from the last entry
    std::size_t frames_ = 0;
};

// The pipe the input reader reads: whenever the reader finds it empty and
// would wait, the next piece goes in (at most what the pipe holds, so each
// read takes one piece), and after the last piece the pipe is closed.
class PipeFeeder final : public driver::InputWait {
public:
    PipeFeeder(std::string_view raw, const std::vector<std::size_t>& cuts) : raw_(raw), cuts_(cuts) {
        int fds[2];
        require(::pipe2(fds, O_CLOEXEC) == 0, "a pipe can be made");
        read_end_ = fds[0];
        write_end_ = fds[1];
    }
    ~PipeFeeder() override {
        ::close(read_end_);
        if (write_end_ >= 0) ::close(write_end_);
    }
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;

    int read_end() const { return read_end_; }

    bool until_readable(int fd) override {
        require(fd == read_end_, "the reader waits for its own input");
        require(write_end_ >= 0, "the reader waits no more once the pipe is closed");
        if (sent_ == raw_.size()) {
            ::close(write_end_);
            write_end_ = -1;
            return true;
        }
        while (next_cut_ < cuts_.size() && cuts_[next_cut_] <= sent_) ++next_cut_;
        const std::size_t until = next_cut_ < cuts_.size() ? cuts_[next_cut_] : raw_.size();
        const std::size_t piece = std::min<std::size_t>(until - sent_, 65536);
        const ssize_t n = ::write(write_end_, raw_.data() + sent_, piece);
        require(n == static_cast<ssize_t>(piece), "an empty pipe takes a piece of up to 64 KB");
        sent_ += piece;
        return true;
    }

private:
    std::string_view raw_;
    const std::vector<std::size_t>& cuts_;
    int read_end_ = -1;
    int write_end_ = -1;
    std::size_t sent_ = 0;
    std::size_t next_cut_ = 0;
};

// A file in memory holding `raw`, kept from one input to the next.
int file_of(std::string_view raw) {
    static const int fd = ::memfd_create("text", MFD_CLOEXEC);
    require(fd >= 0, "a file in memory can be made");
    require(::ftruncate(fd, 0) == 0 && ::pwrite(fd, raw.data(), raw.size(), 0) == static_cast<ssize_t>(raw.size()),
            "the text fits in the file");
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// Where the text comes from.
enum class Source { string, file, pipe };

std::chrono::nanoseconds line_time(std::size_t characters, unsigned baud) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(characters) * 10 * 1'000'000'000 / baud);
}

}  // namespace

// Long enough to go past the reader's 64 KB read and four passes of the
// window over its 16 KB buffer.
constexpr std::size_t longest_text = 70000;
// The most frame bytes a stick run is let make.
constexpr std::size_t stick_bytes_budget = std::size_t{8} << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    fuzzing::Bytes in(data, size);
    const std::uint8_t b0 = in.next();
    const std::uint8_t b1 = in.next();
    const std::uint8_t b2 = in.next();
    const std::uint8_t b3 = in.next();
    const auto width = static_cast<std::size_t>(1 + b0 % 78);
    const bool stick = (b1 & 1) != 0;
    const unsigned baud = (b1 & 4) != 0 ? 9600 : 38400;
    const bool terminal = (b2 & 0x10) != 0;
    const bool utf8 = (b2 & 0x20) == 0;
    const int delay = (b1 >> 3) % 7 - 3;
    const int repeat_count = 1 + b2 % 4;
    const int key_after_polls = (b2 >> 2) % 4 - 1;  // -1: no key
    const auto source = static_cast<Source>((b3 & 3) % 3);
    // 0: the text's own bytes; else the character set it is read in.
    const std::size_t charset = (b3 >> 5) % (std::size(charsets) + 1);
    // Standard input is read once, so a pipe is never repeated.
    const bool repeat = !stick && source != Source::pipe && (b1 & 2) != 0;

    // Where the pipe's pieces end: offsets into the raw text.
    static std::vector<std::size_t> cuts;
    cuts.clear();
    if (source == Source::pipe) {
        for (int i = (b3 >> 2) % 8; i > 0; --i) {
            cuts.push_back(in.next() | (static_cast<std::size_t>(in.next()) << 8) |
                           (static_cast<std::size_t>(in.next()) << 16));
        }
    }
    static std::string raw;
    fuzzing::decode_long_text(in, raw, longest_text);
    for (std::size_t& cut : cuts) cut %= raw.size() + 1;
    std::sort(cuts.begin(), cuts.end());

    static std::string stream;
    stream.clear();
    for (const char c : raw) {
        if (c == '\x1A') break;
        if (c != '\r') stream += c;
    }
    // The text the window shows: the stream's bytes, or their PC codes
    // decoded in one piece.
    static std::string text;
    if (charset == 0) {
        text = stream;
    } else {
        std::optional<marquee::PcDecoder> decoder = marquee::PcDecoder::open(charsets[charset - 1]);
        require(decoder.has_value(), "the character set can be read");
        text.clear();
        decoder->decode(stream, text);
        decoder->finish(text);
        if (charset == 1) {
            require(text.size() == utf8_codes_due(stream, text), "every byte of a UTF-8 text is accounted for");
        } else if (charset <= 4) {
            require(text.size() == stream.size(), "a single-byte set gives a code for each byte");
        } else {
            require(text.size() <= stream.size(), "at most a code for each byte");
        }
    }

    // In stick mode every line costs about 1.5 W^2 bytes of frames and
    // pauses however short it is, so a long text of short lines makes
    // hundreds of megabytes (and takes seconds) without reaching anything
    // that a few lines do not: such inputs are left out. Continuous passes
    // stay under 6 MB at any length the decoder makes.
    if (stick) {
        const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (lines * (3 * width * width / 2 + 2 * width) > stick_bytes_budget) {
            return 0;
        }
    }

    // The model first: the frames to expect, in order.
    static Model expected;
    expected.reset(charset != 0);
    int passes = 1;
    if (stick) {
        stick_run(text, width, delay, expected);
    } else {
        if (repeat) {
            passes = key_after_polls < 0 || key_after_polls + 1 > repeat_count ? repeat_count : key_after_polls + 1;
        }
        for (int p = 0; p < passes; ++p) {
            continuous_pass(text, width, delay, expected);
        }
        if (!repeat && width >= 2) {
            require(expected.windows == text.size() + width, "a continuous pass shows m + W window frames");
            require(expected.pacings == (delay > 0 ? static_cast<std::size_t>(delay) * expected.windows : 0) +
                                            width * (width - 1) / 2,
                    "a continuous pass pauses delay x frames plus W(W-1)/2");
        }
    }

    Settings settings;
    settings.width = static_cast<std::int16_t>(width);
    settings.delay_value = static_cast<std::int16_t>(delay);
    settings.stick_on = stick ? 1 : 0;
    settings.repeat_on = repeat ? 1 : 0;
    settings.repeat_count = static_cast<std::int16_t>(repeat ? repeat_count : 0);
    settings.input_is_stdin = source == Source::pipe;
    settings.input_name = "text";

    // Into a file the frames may also go by the fast route: bytes taken from
    // the input as they are at hand, frames appended straight into the
    // output. Then only the bytes are checked; otherwise every frame too.
    const bool fast_route = !terminal && (b2 & 0x40) != 0;
    testing::StringInput from_string(stream, fast_route ? 1 + (b2 >> 4) % 4 * 16 : 0);
    std::optional<PipeFeeder> pipe;
    std::optional<driver::TextFile> from_reader;
    if (source == Source::pipe) {
        pipe.emplace(raw, cuts);
        from_reader.emplace(pipe->read_end(), std::string(), &*pipe);
    } else if (source == Source::file) {
        from_reader.emplace(file_of(raw), std::string(), nullptr);
    }
    marquee::InputStream& bytes_input = from_reader ? static_cast<marquee::InputStream&>(*from_reader) : from_string;
    std::optional<marquee::DecodedInput> decoded;
    if (charset != 0) {
        // A decoder of its own, which has seen nothing of the text.
        std::optional<marquee::PcDecoder> stream_decoder = marquee::PcDecoder::open(charsets[charset - 1]);
        decoded.emplace(bytes_input, std::move(*stream_decoder));
    }
    marquee::InputStream& input = decoded ? static_cast<marquee::InputStream&>(*decoded) : bytes_input;
    testing::FakeConsole console;
    console.key_after_polls = key_after_polls;
    testing::FakeClock clock;
    terminal::LinePacer pacer(clock, baud);
    CheckedOutput bytes(expected, terminal, utf8);
    marquee::PlainDisplay file(bytes);
    marquee::PlainDisplay on_terminal(bytes, {.pacer = &pacer, .utf8 = utf8});
    Checker checker(expected, terminal ? on_terminal : file, width);

    if (fast_route) {
        testing::FakeScreen screen(console, file);
        driver::RunLoop(settings, input, screen, console.capture_text_state()).run();
    } else {
        testing::FakeScreen screen(console, checker);
        driver::RunLoop(settings, input, screen, console.capture_text_state()).run();
        require(checker.all_shown(), "every frame of the model is shown");
        require(checker.finishes == 1, "the display is finished once");
    }
    if (source == Source::string) {
        require(from_string.rewinds == passes - 1, "the text is rewound once between passes");
    }
    require(console.resets == 1, "the text mode is reset once");
    const bool whole_pass = !stick && (repeat || text.size() + 1 >= width);
    require(console.cursor_moves.size() == (whole_pass ? 1U : 0U), "the cursor goes back only after a whole pass");

    require(bytes.complete(), "the output receives the whole frame stream");
    require(bytes.all_flushed(), "everything written is flushed at the end");

    if (!terminal) {
        require(clock.elapsed() == std::chrono::nanoseconds(0), "a file is never paced");
        return 0;
    }
    // The terminal is paced at its line speed by the frames' own characters:
    // the clock stands where everything but the last visible frame has left.
    const std::size_t characters = expected.plain_bytes;
    const std::size_t last_frame = width + 3;
    require(clock.elapsed() <= line_time(characters, baud), "pacing never waits longer than the line takes");
    require(clock.elapsed() >= line_time(characters > last_frame ? characters - last_frame : 0, baud),
            "pacing waits for every character but the last frame's");
    return 0;
}
