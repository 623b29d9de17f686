#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "marquee/input_stream.h"

namespace qel::marquee {

// The text of --replace: the last complete line that has come from a
// stream (standard input), from one loop of the text to the next. The first
// line is waited for (the stream's own wait, no busy loop); after that the
// stream is only read when it has a byte or its end at hand (a Ctrl-Z at
// hand ends it as a closed input does), so the marquee never waits for a
// line that does not come. At the stream's end a last line without a line
// end counts as a line, and an empty line is a blank. A line is kept up to
// `bound` bytes; the rest of a longer one is dropped (cut() says so).
class ReplacedInput final : public InputStream {
public:
    ReplacedInput(InputStream& lines, std::size_t bound) : lines_(lines), bound_(bound) {}

    bool read_byte(char& byte) override;
    // The next loop: the newest complete line, if one has come, or the same text again.
    void rewind() override;
    std::string_view take_ready(std::size_t most) override;
    int read_error() const override { return lines_.read_error(); }
    bool pc_codes() const override { return lines_.pc_codes(); }

    // The stream has ended and every line it gave has been shown: the loop
    // ends with this one.
    bool ended() const { return stream_ended_ && !newer_; }
    bool cut() const { return cut_; }

private:
    // Takes in what the stream has; with `wait`, until a line is complete or the stream ends.
    void take_in(bool wait);
    void take(char byte);
    void take_first_text();

    InputStream& lines_;
    std::size_t bound_ = 0;
    std::string text_;     // the text shown now
    std::string coming_;   // the line being read
    std::string newest_;   // the last complete line not shown yet
    bool newer_ = false;   // newest_ holds one
    bool started_ = false;
    bool stream_ended_ = false;
    bool cut_ = false;
    std::size_t next_ = 0;
};

}  // namespace qel::marquee
