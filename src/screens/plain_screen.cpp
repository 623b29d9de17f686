/*
 * Builds a screen for plain output: the options decide whether a line pacer exists, and frames
 * pass through the watching wrapper to the display.
 */
#include "screens/plain_screen.h"

namespace qel::screens {

namespace {

std::optional<terminal::LinePacer> pacer_for(terminal::Clock& clock, const PlainScreen::Options& options) {
    if (!options.paced) {
        return std::nullopt;
    }
    return std::optional<terminal::LinePacer>(std::in_place, clock, options.baud);
}

}  // namespace

// The header must keep declaring pacer_, display_ and watched_ in this order: display_ takes a
// pointer into pacer_, and watched_ refers to display_.
PlainScreen::PlainScreen(marquee::ByteOutput& output, terminal::Console& console, terminal::Clock& clock, Options options)
    : OutputScreen(output, console),
      pacer_(pacer_for(clock, options)),
      display_(output, {.pacer = pacer_ ? &*pacer_ : nullptr,
                        .utf8 = options.utf8,
                        .line = options.device ? marquee::PlainDisplay::Line::device
                                               : marquee::PlainDisplay::Line::terminal,
                        .columns = options.columns}),
      watched_(display_, options.watch) {}

}  // namespace qel::screens
