#include "graphics/sdl_presenter.h"

#include <SDL.h>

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

SdlPresenter::SdlPresenter() {
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = SDL_GetVideoDriver(i);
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
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    const bool desktop = has_value("DISPLAY") || has_value("WAYLAND_DISPLAY");
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = SDL_GetVideoDriver(i);
        // On a desktop its own backends; on a bare console only a console
        // backend, which must never take the screen from a running desktop.
        if (is_headless(name) || desktop == is_console_backend(name)) {
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name.data());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            takes_keys_ = true;
            return true;
        }
    }
    return false;
}

bool SdlPresenter::open() {
    if (window_ != nullptr) {
        return true;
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
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // Nine tenths of the desktop at most, keeping 4:3.
        const int unit = std::min(usable.w * 9 / 10 / 4, usable.h * 9 / 10 / 3);
        if (unit * 4 < width) {
            width = std::max(unit, 80) * 4;
            height = std::max(unit, 80) * 3;
        }
    }
    window_ = SDL_CreateWindow("qel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        return false;
    }
    // Presenting must never wait for the screen's refresh: the marquee's
    // tempo is set by its own clock.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        return false;
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, Framebuffer::width,
                                 Framebuffer::height);
    return texture_ != nullptr;
}

void SdlPresenter::close() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (video_started_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_started_ = false;
    }
}

void SdlPresenter::present(const Framebuffer& framebuffer) {
    if (texture_ == nullptr) {
        return;
    }
    std::array<Uint32, 4> colors{};
    for (std::uint8_t i = 0; i < 4; ++i) {
        const Rgb rgb = framebuffer.rgb_of(i);
        colors[i] = 0xFF000000U | (Uint32{rgb.r} << 16) | (Uint32{rgb.g} << 8) | Uint32{rgb.b};
    }
    border_ = framebuffer.rgb_of(0);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    for (int y = 0; y < Framebuffer::height; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
        for (int x = 0; x < Framebuffer::width; ++x) {
            row[x] = colors[framebuffer.pixel(x, y)];
        }
    }
    SDL_UnlockTexture(texture_);
    redraw();
}

void SdlPresenter::redraw() {
    if (renderer_ == nullptr) {
        return;
    }
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    // The largest 4:3 picture that fits, centred; the rest is border.
    SDL_Rect picture{0, 0, width, height};
    if (width * 3 > height * 4) {
        picture.w = height * 4 / 3;
        picture.x = (width - picture.w) / 2;
    } else {
        picture.h = width * 3 / 4;
        picture.y = (height - picture.h) / 2;
    }
    SDL_SetRenderDrawColor(renderer_, border_.r, border_.g, border_.b, 0xFF);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
    SDL_RenderPresent(renderer_);
}

void SdlPresenter::toggle_full_screen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlPresenter::poll(WindowInput& input) {
    if (window_ == nullptr) {
        return;
    }
    bool redraw_needed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT: input.closed = true; break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: input.closed = true; break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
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
