#include "graphics/sdl_presenter.h"

#include "graphics/sdl_library.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace qel::graphics {
namespace {

// Backends that show nothing to anyone.
bool is_headless(std::string_view name) { return name == "offscreen" || name == "dummy" || name == "evdev"; }

// Backends that draw on a bare console, without a desktop.
bool is_console_backend(std::string_view name) {
    return name == "kmsdrm" || name == "directfb" || name == "rpi" || name == "vivante";
}

// Backends that give a window no memory of its own: SDL draws its surface
// through a renderer there, which the framebuffer-acceleration hint must allow.
bool lacks_window_memory(std::string_view name) { return name == "wayland" || name == "kmsdrm"; }

bool has_value(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

constexpr int preferred_width = 960;
constexpr int preferred_height = 720;

bool is_lock_or_modifier(SDL_Scancode code) {
    return (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI) || code == SDL_SCANCODE_CAPSLOCK ||
           code == SDL_SCANCODE_NUMLOCKCLEAR || code == SDL_SCANCODE_SCROLLLOCK || code == SDL_SCANCODE_MODE;
}

}  // namespace

SdlPresenter::SdlPresenter() : sdl_(SdlLibrary::load()) {
    if (sdl_ == nullptr) {
        return;  // no SDL on this system: no display backend at all
    }
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    for (int i = 0; i < sdl_->SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = sdl_->SDL_GetVideoDriver(i);
        if (forced != nullptr && *forced != '\0' ? name == forced : !is_headless(name)) {
            available_ = true;
        }
    }
}

SdlPresenter::~SdlPresenter() { close(); }

bool SdlPresenter::init_video() {
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    if (forced != nullptr && *forced != '\0') {
        // The user chose the backend, a headless one included.
        takes_keys_ = !is_headless(forced);
        backend_ = forced;
        return sdl_->SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    const bool desktop = has_value("DISPLAY") || has_value("WAYLAND_DISPLAY");
    for (int i = 0; i < sdl_->SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = sdl_->SDL_GetVideoDriver(i);
        // On a desktop its own backends; on a bare console only a console
        // backend, which must never take the screen from a running desktop.
        if (is_headless(name) || desktop == is_console_backend(name)) {
            continue;
        }
        sdl_->SDL_SetHint(SDL_HINT_VIDEODRIVER, name.data());
        if (sdl_->SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            takes_keys_ = true;
            backend_ = name;
            return true;
        }
    }
    return false;
}

bool SdlPresenter::open() {
    if (window_ != nullptr) {
        return true;
    }
    if (sdl_ == nullptr) {
        return false;
    }
    if (!init_video()) {
        return false;
    }
    video_started_ = true;
    if (!create_window()) {
        close();
        return false;
    }
    return true;
}

bool SdlPresenter::create_window() {
    int width = preferred_width;
    int height = preferred_height;
    SDL_Rect usable{};
    if (sdl_->SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // Nine tenths of the desktop at most, keeping 4:3.
        const int unit = std::min(usable.w * 9 / 10 / 4, usable.h * 9 / 10 / 3);
        if (unit * 4 < width) {
            width = std::max(unit, 80) * 4;
            height = std::max(unit, 80) * 3;
        }
    }
    // The window's own memory, sent to the display as it is: a GPU texture
    // (often a software GL on a desktop without one) costs far more for a
    // strip of a 320x200 picture. Where a window has no such memory
    // (Wayland), forbidding the renderer would leave the window without a
    // surface, never drawn.
    if (!lacks_window_memory(backend_)) {
        sdl_->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    window_ = sdl_->SDL_CreateWindow("qel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE);
    shown_valid_ = false;
    if (window_ == nullptr) {
        return false;
    }
    // Keys are taken as key presses; text input would only wake an input
    // method at every event poll.
    sdl_->SDL_StopTextInput();
    return true;
}

void SdlPresenter::close() {
    if (window_ != nullptr) {
        sdl_->SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (video_started_) {
        sdl_->SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_started_ = false;
    }
}

// Only the rows that changed since the last picture are scaled and sent:
// a marquee step changes one text row of the 200, so a step costs a small
// strip of the window instead of the whole of it. The window surface is
// plain memory that SDL hands to the display (shared memory on X11); no
// renderer, no GPU, nothing that waits for the screen's refresh.
void SdlPresenter::present(const Framebuffer& framebuffer) {
    if (window_ == nullptr) {
        return;
    }
    std::array<Rgb, 4> colors{};
    for (std::uint8_t i = 0; i < 4; ++i) {
        colors[i] = framebuffer.rgb_of(i);
    }
    int first = 0;
    int last = Framebuffer::height - 1;
    const bool same_colors = shown_valid_ && std::equal(colors.begin(), colors.end(), shown_colors_.begin(),
                                                        [](const Rgb& a, const Rgb& b) {
                                                            return a.r == b.r && a.g == b.g && a.b == b.b;
                                                        });
    if (same_colors) {
        while (first <= last && row_unchanged(framebuffer, first)) {
            ++first;
        }
        while (last >= first && row_unchanged(framebuffer, last)) {
            --last;
        }
        if (first > last) {
            return;  // nothing new to show
        }
    }
    for (int y = first; y <= last; ++y) {
        for (int x = 0; x < Framebuffer::width; ++x) {
            shown_[static_cast<std::size_t>(y * Framebuffer::width + x)] = framebuffer.pixel(x, y);
        }
    }
    shown_colors_ = colors;
    border_ = colors[0];
    draw_rows(first, last, !same_colors);
    shown_valid_ = true;
}

bool SdlPresenter::row_unchanged(const Framebuffer& framebuffer, int y) const {
    const std::uint8_t* row = &shown_[static_cast<std::size_t>(y * Framebuffer::width)];
    for (int x = 0; x < Framebuffer::width; ++x) {
        if (row[x] != framebuffer.pixel(x, y)) {
            return false;
        }
    }
    return true;
}

void SdlPresenter::redraw() {
    if (shown_valid_) {
        draw_rows(0, Framebuffer::height - 1, true);
    }
}

void SdlPresenter::draw_rows(int first, int last, bool whole_window) {
    SDL_Surface* surface = sdl_->SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
        return;
    }
    // The largest 4:3 picture that fits, centred; the rest is border.
    SDL_Rect picture{0, 0, surface->w, surface->h};
    if (surface->w * 3 > surface->h * 4) {
        picture.w = surface->h * 4 / 3;
        picture.x = (surface->w - picture.w) / 2;
    } else {
        picture.h = surface->w * 3 / 4;
        picture.y = (surface->h - picture.h) / 2;
    }
    if (picture.w <= 0 || picture.h <= 0) {
        return;
    }
    std::array<Uint32, 4> mapped{};
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        mapped[i] = sdl_->SDL_MapRGB(surface->format, shown_colors_[i].r, shown_colors_[i].g, shown_colors_[i].b);
    }
    if (whole_window) {
        sdl_->SDL_FillRect(surface, nullptr, sdl_->SDL_MapRGB(surface->format, border_.r, border_.g, border_.b));
    }
    // Window rows [top, bottom) show framebuffer rows first to last; every
    // window pixel takes the framebuffer pixel it falls on (nearest
    // neighbour), the same mapping whatever part is drawn.
    const int top = picture.y + (first * picture.h + Framebuffer::height - 1) / Framebuffer::height;
    const int bottom = picture.y + ((last + 1) * picture.h + Framebuffer::height - 1) / Framebuffer::height;
    column_source_.resize(static_cast<std::size_t>(picture.w));
    for (int x = 0; x < picture.w; ++x) {
        column_source_[static_cast<std::size_t>(x)] = x * Framebuffer::width / picture.w;
    }
    const bool direct = surface->format->BytesPerPixel == 4 && SDL_MUSTLOCK(surface) == 0;
    for (int wy = top; wy < bottom; ++wy) {
        const int fy = (wy - picture.y) * Framebuffer::height / picture.h;
        const std::uint8_t* source = &shown_[static_cast<std::size_t>(fy * Framebuffer::width)];
        if (direct) {
            auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                                  static_cast<std::ptrdiff_t>(wy) * surface->pitch) +
                        picture.x;
            for (int x = 0; x < picture.w; ++x) {
                out[x] = mapped[source[column_source_[static_cast<std::size_t>(x)]]];
            }
        } else {
            for (int x = 0; x < picture.w; ++x) {
                SDL_Rect dot{picture.x + x, wy, 1, 1};
                sdl_->SDL_FillRect(surface, &dot, mapped[source[column_source_[static_cast<std::size_t>(x)]]]);
            }
        }
    }
    if (whole_window) {
        sdl_->SDL_UpdateWindowSurface(window_);
    } else {
        const SDL_Rect strip{picture.x, top, picture.w, bottom - top};
        sdl_->SDL_UpdateWindowSurfaceRects(window_, &strip, 1);
    }
}

void SdlPresenter::toggle_full_screen() {
    const bool full = (sdl_->SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    sdl_->SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlPresenter::poll(WindowInput& input) {
    if (window_ == nullptr) {
        return;
    }
    bool redraw_needed = false;
    SDL_Event event;
    while (sdl_->SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT: input.closed = true; break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: input.closed = true; break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                    case SDL_WINDOWEVENT_RESTORED: redraw_needed = true; break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN: {
                const SDL_Keysym key = event.key.keysym;
                const bool alt = (key.mod & KMOD_ALT) != 0;
                const bool ctrl = (key.mod & KMOD_CTRL) != 0;
                if (key.sym == SDLK_F11 || (alt && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER))) {
                    if (event.key.repeat == 0) {
                        toggle_full_screen();
                    }
                } else if (ctrl && (key.sym == SDLK_c || key.scancode == SDL_SCANCODE_PAUSE)) {
                    input.break_pressed = true;
                } else if (!is_lock_or_modifier(key.scancode)) {
                    // Keys without a character (arrows, function keys) come
                    // as 0, as an extended key does on a PC.
                    input.keys.push_back(key.sym > 0 && key.sym < 0x80 ? static_cast<char>(key.sym) : '\0');
                }
                break;
            }
            default: break;
        }
    }
    if (redraw_needed) {
        redraw();
    }
}

}  // namespace qel::graphics
