#include "graphics/graphics_screen.h"

namespace qel::graphics {

// A build without the graphics screen (QEL_GRAPHICS=OFF, or no SDL headers
// where it was built): a graphics run says so and ends with the status of a
// run that has no SDL to draw with. A build that has the screen keeps its
// own message for a machine without SDL.
screens::StartedScreen GraphicsScreen::start(const Settings& /*settings*/, terminal::Console& /*terminal*/,
                                             terminal::Clock& /*clock*/, Options options) {
    options.write_message("\nqel: graphics is not built in\n");
    return {.screen = nullptr, .failure_status = status_no_driver};
}

}  // namespace qel::graphics
