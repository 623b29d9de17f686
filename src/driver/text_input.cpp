/*
 * Chains the readers a run's text passes through: the file, then the decoder when one is given,
 * then at most one of the replacing and keeping readers. Each layer is built on the one before it,
 * and stream_ points at the last.
 */
#include "driver/text_input.h"

namespace qel::driver {

TextInput::TextInput(int fd, const Settings& settings, const LongOptions& options, InputWait& wait,
                     std::optional<marquee::PcDecoder> decoder)
    : file_(fd, settings.input_is_stdin ? std::string() : settings.input_name, &wait) {
    if (decoder) decoded_.emplace(file_, std::move(*decoder));
    marquee::InputStream& text = decoded_ ? static_cast<marquee::InputStream&>(*decoded_) : file_;
    // Standard input cannot be read again: --loop keeps it to show again.
    // With --replace its lines replace the text instead.
    if (options.replace) {
        // The replace option is tested first, so with both options the text is replaced and
        // nothing is kept.
        replaced_.emplace(text, LongOptions::most_kept_bytes);
    } else if (options.loop_separator && settings.input_is_stdin) {
        kept_.emplace(text, LongOptions::most_kept_bytes);
    }
    stream_ = replaced_ ? static_cast<marquee::InputStream*>(&*replaced_)
              : kept_   ? static_cast<marquee::InputStream*>(&*kept_)
                        : &text;
}

std::function<bool()> TextInput::loop_ends() {
    // An empty function, which the caller must test before calling; the one below holds this
    // object's address and must not outlive it.
    if (!replaced_) return nullptr;
    return [this] { return replaced_->ended(); };
}

std::string_view TextInput::not_kept() const {
    if (kept_ && kept_->overflowed()) {
        return "qel: standard input is longer than the 1 MiB that --loop keeps to show again: it was shown once\n";
    }
    if (replaced_ && replaced_->cut()) {
        return "qel: a line of standard input is longer than the 1 MiB that --replace keeps: its rest was left out\n";
    }
    return {};
}

}  // namespace qel::driver
