#pragma once

#include "graphics/presenter.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct SDL_Window;
struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Texture;
struct _XDisplay;
struct _XGC;
struct SDL_Rect;
struct xcb_connection_t;

namespace qel::graphics {
struct SdlLibrary;
struct X11Library;
}

namespace qel::graphics {

// The framebuffer in an SDL window titled "qel": 4:3 like a CGA monitor,
// scaled by whole source pixels (nearest neighbour), the area around the
// picture in the background colour like a CGA border. Alt+Enter and F11
// switch full screen. On a screen too small for the preferred size the
// window is nine tenths of it, still 4:3, however small that makes it.
//
// Without SDL_VIDEODRIVER, a desktop backend is tried only when DISPLAY or
// WAYLAND_DISPLAY is set, and otherwise only a console backend (KMS/DRM);
// SDL's invisible offscreen window is never taken for a display.
//
// A display that goes away during the run (the X server ends, another
// program kills our connection or destroys the window) is reported as lost,
// instead of Xlib's message and exit.
class SdlPresenter final : public Presenter {
public:
    SdlPresenter();
    ~SdlPresenter() override;
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    bool available() const override { return available_; }
    bool open() override;
    OpenFailure open_failure() const override { return failure_; }
    std::string backend_name() const override { return backend_name_; }
    void close() override;
    bool is_open() const override { return window_ != nullptr; }
    bool present(const Framebuffer& framebuffer) override;
    void poll(WindowInput& input) override;
    bool takes_keys() const override { return takes_keys_; }
    bool sleep_until(terminal::Clock& clock, terminal::Clock::TimePoint deadline, int wake_descriptor) override;
    bool wakes_for_events() const override { return x_display_ != nullptr; }

private:
    bool init_video();
    bool create_window();
    bool use_renderer(int width, int height);
    void note_sdl_failure();
    void close_window();
    unsigned long watch_x11();
    unsigned long use_x_image();
    std::uint32_t map_color(const SDL_Surface* surface, Rgb color);
    void put_x_image(const SDL_Rect& area);
    xcb_connection_t* image_connection(int bits_per_pixel) const;
    int x_image_pitch(int width) const;
    unsigned long nearest_cell(Rgb color) const;
    void redraw();
    void draw_rows(int first, int last, bool whole_window);
    bool row_unchanged(const Framebuffer& framebuffer, int y) const;
    void toggle_full_screen();

    const SdlLibrary* sdl_ = nullptr;
    SDL_Window* window_ = nullptr;
    // What the window shows, as colour indices and their colours; taken
    // when the window opens.
    std::vector<std::uint8_t> shown_;
    std::array<Rgb, 4> shown_colors_{};
    bool shown_valid_ = false;
    std::vector<int> column_source_;
    bool available_ = false;
    bool video_started_ = false;
    bool takes_keys_ = true;
    // The backend in use, one of SDL's own static names.
    std::string_view backend_;
    OpenFailure failure_ = OpenFailure::no_display;
    std::string backend_name_;
    Rgb border_{};

    // Where the window is on an X display.
    const X11Library* x11_ = nullptr;
    _XDisplay* x_display_ = nullptr;
    unsigned long x_window_ = 0;
    // Where the window's pixels are made here and sent to the X display as
    // an image (every true-colour screen, and one 8 bits deep): on a screen
    // whose pixels index a colour map, the map and the cells taken in it for
    // each colour shown so far.
    bool draws_x_image_ = false;
    unsigned long color_map_ = 0;
    int color_map_size_ = 0;
    bool x_true_color_ = false;             // pixels made of colour fields instead
    std::array<unsigned long, 3> x_masks_{};  // the fields of red, green and blue
    std::vector<std::pair<Rgb, unsigned long>> cells_;
    // The window's pixels there, sent to it as an image.
    void* x_visual_ = nullptr;  // Xlib's Visual
    _XGC* x_gc_ = nullptr;
    std::vector<std::uint8_t> x_image_;
    int x_image_width_ = 0;
    int x_depth_ = 8;
    int x_bytes_per_pixel_ = 1;
    xcb_connection_t* x_connection_ = nullptr;  // where the image goes without Xlib

    // Where SDL's window surface knows no pixel format for the screen (an X
    // screen 30 bits deep): SDL's renderer, with the window's pixels in a
    // streaming texture of its size, made here as 32-bit ARGB.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<std::uint8_t> texture_pixels_;
    int texture_width_ = 0;
    int texture_height_ = 0;
};

}  // namespace qel::graphics
