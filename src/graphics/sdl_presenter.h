#pragma once

#include "graphics/presenter.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

struct SDL_Window;

namespace qel::graphics {
struct SdlLibrary;
}

namespace qel::graphics {

// The framebuffer in an SDL window titled "qel": 4:3 like a CGA monitor,
// scaled by whole source pixels (nearest neighbour), the area around the
// picture in the background colour like a CGA border. Alt+Enter and F11
// switch full screen.
//
// Without SDL_VIDEODRIVER, a desktop backend is tried only when DISPLAY or
// WAYLAND_DISPLAY is set, and otherwise only a console backend (KMS/DRM);
// SDL's invisible offscreen window is never taken for a display.
class SdlPresenter final : public Presenter {
public:
    SdlPresenter();
    ~SdlPresenter() override;
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    bool available() const override { return available_; }
    bool open() override;
    void close() override;
    bool is_open() const override { return window_ != nullptr; }
    void present(const Framebuffer& framebuffer) override;
    void poll(WindowInput& input) override;
    bool takes_keys() const override { return takes_keys_; }

private:
    bool init_video();
    bool create_window();
    void redraw();
    void draw_rows(int first, int last, bool whole_window);
    bool row_unchanged(const Framebuffer& framebuffer, int y) const;
    void toggle_full_screen();

    const SdlLibrary* sdl_ = nullptr;
    SDL_Window* window_ = nullptr;
    // What the window shows, as colour indices and their colours.
    std::vector<std::uint8_t> shown_ = std::vector<std::uint8_t>(Framebuffer::width * Framebuffer::height);
    std::array<Rgb, 4> shown_colors_{};
    bool shown_valid_ = false;
    std::vector<int> column_source_;
    bool available_ = false;
    bool video_started_ = false;
    bool takes_keys_ = true;
    // The backend in use, one of SDL's own static names.
    std::string_view backend_;
    Rgb border_{};
};

}  // namespace qel::graphics
