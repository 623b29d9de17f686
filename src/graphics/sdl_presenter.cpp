#include "graphics/sdl_presenter.h"

#include "graphics/sdl_library.h"

#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <new>
#include <string>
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

// SDL takes SDL_VIDEODRIVER as a list of names separated by commas, in any
// case.
bool names_a_driver_of(const SdlLibrary& sdl, std::string_view list) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view wanted = list.substr(0, comma);
        for (int i = 0; i < sdl.SDL_GetNumVideoDrivers(); ++i) {
            const std::string_view name = sdl.SDL_GetVideoDriver(i);
            if (std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                })) {
                return true;
            }
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

// What the Xlib handlers saw. They are plain functions that Xlib calls in
// the middle of an SDL call; the presenter looks at this after each one.
struct XWatch {
    unsigned long window = 0;  // the window to watch
    bool lost = false;         // the connection or the window is gone
};
XWatch x_watch;

// A request on a window that another program destroyed fails with one of
// these; other errors from a request of SDL's are no reason to stop.
int on_x_error(Display*, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == x_watch.window) {
        x_watch.lost = true;
    }
    return 0;
}

// Xlib's own handler would print its message and end the process. Once the
// exit handler returns, the connection takes no more requests and answers
// none, so SDL goes on without blocking until the presenter ends the run.
int on_io_error(Display*) {
    x_watch.lost = true;
    return 0;
}
void on_io_error_exit(Display*, void*) { x_watch.lost = true; }

// Pixel `x` of a row of pixels of 1, 2, 3 or 4 bytes, as the screen's
// depth gives them, in the machine's byte order.
void store_pixel(Uint8* row, int x, int bytes_per_pixel, Uint32 value) {
    switch (bytes_per_pixel) {
        case 1: row[x] = static_cast<Uint8>(value); break;
        case 2: reinterpret_cast<Uint16*>(row)[x] = static_cast<Uint16>(value); break;
        case 3:
            // In memory order, as SDL stores a 24-bit pixel.
            for (int byte = 0; byte < 3; ++byte) {
                const int shift = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 8 * byte : 16 - 8 * byte;
                row[x * 3 + byte] = static_cast<Uint8>(value >> shift);
            }
            break;
        default: reinterpret_cast<Uint32*>(row)[x] = value; break;
    }
}

void fill_pixels(Uint8* row, int count, int bytes_per_pixel, Uint32 value) {
    for (int x = 0; x < count; ++x) {
        store_pixel(row, x, bytes_per_pixel, value);
    }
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
        // No SDL on this system is no display backend at all; an SDL that
        // could not be mapped is one without the memory to start.
        available_ = SdlLibrary::lacked_memory();
        return;
    }
    if (has_value("SDL_VIDEODRIVER")) {
        available_ = true;  // a name SDL does not know is reported when the window opens
        return;
    }
    for (int i = 0; i < sdl_->SDL_GetNumVideoDrivers(); ++i) {
        if (!is_headless(sdl_->SDL_GetVideoDriver(i))) {
            available_ = true;
        }
    }
}

SdlPresenter::~SdlPresenter() { close(); }

bool SdlPresenter::init_video() {
    if (has_value("SDL_VIDEODRIVER")) {
        // The user chose the backend, a headless one included.
        const char* forced = std::getenv("SDL_VIDEODRIVER");
        if (!names_a_driver_of(*sdl_, forced)) {
            failure_ = OpenFailure::unknown_driver;
            backend_name_ = forced;
            return false;
        }
        if (sdl_->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return false;
        }
        backend_ = sdl_->SDL_GetCurrentVideoDriver();
        takes_keys_ = !is_headless(backend_);
        return true;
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
    failure_ = OpenFailure::no_display;
    if (sdl_ == nullptr) {
        if (SdlLibrary::lacked_memory()) {
            failure_ = OpenFailure::no_memory;
        }
        return false;
    }
    // Our own memory running out is reported apart from SDL's.
    try {
        shown_.assign(static_cast<std::size_t>(Framebuffer::width * Framebuffer::height), 0);
        if (!init_video()) {
            note_sdl_failure();
            return false;
        }
        video_started_ = true;
        if (!create_window()) {
            note_sdl_failure();
            close();
            return false;
        }
    } catch (const std::bad_alloc&) {
        close();
        throw;
    }
    return true;
}

void SdlPresenter::note_sdl_failure() {
    // SDL's text when an allocation of its own failed.
    if (std::string_view(sdl_->SDL_GetError()) == "Out of memory") {
        failure_ = OpenFailure::no_memory;
    }
}

bool SdlPresenter::create_window() {
    int width = preferred_width;
    int height = preferred_height;
    SDL_Rect usable{};
    if (sdl_->SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // Nine tenths of the desktop at most, keeping 4:3.
        // On a screen smaller than the picture it is scaled down to fit.
        const int unit = std::max(1, std::min(usable.w * 9 / 10 / 4, usable.h * 9 / 10 / 3));
        if (unit * 4 < width) {
            width = unit * 4;
            height = unit * 3;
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
    shown_valid_ = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        window_ = sdl_->SDL_CreateWindow("qel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                         SDL_WINDOW_RESIZABLE);
        if (window_ == nullptr) {
            return false;
        }
        const unsigned long default_visual = watch_x11();
        if (default_visual == 0 || attempt > 0) {
            break;
        }
        // On a screen 8 bits deep SDL takes a visual of its own choice,
        // whose pixels it may not know how to make; the screen's default
        // visual is the one whose colours we can always get right.
        close_window();
        sdl_->SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(default_visual).c_str());
    }
    // The window's memory is taken now, so that a lack of it is a failure
    // to start rather than a window that stays blank. A screen whose pixels
    // the window surface cannot make takes the renderer instead.
    if (!draws_x_image_ && sdl_->SDL_GetWindowSurface(window_) == nullptr && !use_renderer(width, height)) {
        return false;
    }
    // Keys are taken as key presses; text input would only wake an input
    // method at every event poll.
    sdl_->SDL_StopTextInput();
    return true;
}

bool SdlPresenter::use_renderer(int width, int height) {
    if (std::string_view(sdl_->SDL_GetError()) == "Out of memory") {
        return false;
    }
    // A renderer that draws through OpenGL needs a window made for it; SDL
    // would make it again behind our back, so it is made again here, and
    // watched again.
    close_window();
    window_ = sdl_->SDL_CreateWindow("qel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
    if (window_ == nullptr) {
        return false;
    }
    watch_x11();
    renderer_ = sdl_->SDL_CreateRenderer(window_, -1, 0);
    return renderer_ != nullptr;
}

unsigned long SdlPresenter::watch_x11() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl_->SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return 0;
    }
    x11_ = X11Library::load();
    if (x11_ == nullptr) {
        return 0;
    }
    x_display_ = info.info.x11.display;
    x_window_ = info.info.x11.window;
    x_watch = {.window = x_window_, .lost = false};
    x11_->XSetErrorHandler(on_x_error);
    // Without an exit handler (Xlib before 1.7) Xlib ends the process after
    // any handler of ours, and its own message is the better one.
    if (x11_->XSetIOErrorExitHandler != nullptr) {
        x11_->XSetIOErrorHandler(on_io_error);
        x11_->XSetIOErrorExitHandler(x_display_, on_io_error_exit, nullptr);
    }
    // The window's DestroyNotify comes as a window-manager event.
    sdl_->SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return use_x_image();
}

// On X the window's pixels are made here and sent as an X image over the
// display connection, with nothing asked back: SDL's window surface waits
// for the display to answer after every picture it sends (a round trip and
// several reads a step), and knows no pixel format for an X screen 8 bits
// deep (a colour-mapped visual, or most 8-bit true-colour ones). A
// colour-mapped window takes the screen's default map, which is always
// installed (the empty map SDL gives it would show one flat colour), and
// each colour shown gets a cell in it. The id of the default visual comes
// back when an 8-bit window has another visual, to make it again. A visual
// of neither kind is left to SDL's surface.
unsigned long SdlPresenter::use_x_image() {
    XWindowAttributes attributes{};
    if (x11_->XGetWindowAttributes(x_display_, x_window_, &attributes) == 0 || attributes.visual == nullptr) {
        return 0;  // SDL maps the colours
    }
    const int visual_class = attributes.visual->c_class;
    x_true_color_ = visual_class == TrueColor || visual_class == DirectColor;
    if (attributes.depth != 8 && !x_true_color_) {
        return 0;
    }
    Visual* default_visual = x11_->XDefaultVisualOfScreen(attributes.screen);
    if (attributes.depth == 8 && attributes.visual != default_visual) {
        x_true_color_ = false;
        const bool default_is_8_bits = x11_->XDefaultDepthOfScreen(attributes.screen) == 8;
        return default_visual != nullptr && default_is_8_bits ? default_visual->visualid : 0;
    }
    x_masks_ = {attributes.visual->red_mask, attributes.visual->green_mask, attributes.visual->blue_mask};
    if (!x_true_color_) {
        color_map_ = x11_->XDefaultColormapOfScreen(attributes.screen);
        x11_->XSetWindowColormap(x_display_, x_window_, color_map_);
    }
    color_map_size_ = std::min(attributes.visual->map_entries, 256);
    x_visual_ = attributes.visual;
    x_depth_ = attributes.depth;
    // The bytes of a pixel in an image of that depth, as the display lays
    // them out (a 24-bit screen takes 32-bit pixels, as a rule).
    XImage* probe = x11_->XCreateImage(x_display_, attributes.visual, static_cast<unsigned>(x_depth_), ZPixmap, 0,
                                       nullptr, 1, 1, 32, 0);
    if (probe == nullptr) {
        x_true_color_ = false;
        return 0;
    }
    const int bits_per_pixel = probe->bits_per_pixel;
    probe->f.destroy_image(probe);
    if (bits_per_pixel % 8 != 0 || bits_per_pixel < 8 || bits_per_pixel > 32) {
        x_true_color_ = false;  // pixels of a few bits: SDL's surface
        return 0;
    }
    x_bytes_per_pixel_ = bits_per_pixel / 8;
    x_gc_ = x11_->XCreateGC(x_display_, x_window_, 0, nullptr);
    draws_x_image_ = x_gc_ != nullptr;
    x_connection_ = draws_x_image_ ? image_connection(bits_per_pixel) : nullptr;
    return 0;
}

// The connection under Xlib, where a picture can go through it as it is:
// the display takes pixels in this machine's byte order, and rows padded to
// 32 bits, as the image's rows are. Null where it cannot (or there is no
// libX11-xcb): Xlib then sends the image, and reads the connection as it
// flushes.
xcb_connection_t* SdlPresenter::image_connection(int bits_per_pixel) const {
    if (x11_->XGetXCBConnection == nullptr) {
        return nullptr;
    }
    xcb_connection_t* connection = x11_->XGetXCBConnection(x_display_);
    const xcb_setup_t* setup = connection != nullptr ? x11_->xcb_get_setup(connection) : nullptr;
    if (setup == nullptr) {
        return nullptr;
    }
    const bool little_endian = SDL_BYTEORDER == SDL_LIL_ENDIAN;
    if (setup->image_byte_order != (little_endian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST)) {
        return nullptr;
    }
    const xcb_format_t* formats = x11_->xcb_setup_pixmap_formats(setup);
    const int count = x11_->xcb_setup_pixmap_formats_length(setup);
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == x_depth_) {
            return formats[i].bits_per_pixel == bits_per_pixel && formats[i].scanline_pad == 32 ? connection : nullptr;
        }
    }
    return nullptr;
}

std::uint32_t SdlPresenter::map_color(const SDL_Surface* surface, Rgb color) {
    if (renderer_ != nullptr) {
        return 0xFF000000U | static_cast<std::uint32_t>(color.r << 16 | color.g << 8 | color.b);
    }
    if (!draws_x_image_) {
        return sdl_->SDL_MapRGB(surface->format, color.r, color.g, color.b);
    }
    if (x_true_color_) {
        // Each colour a field of the pixel; SDL fills a direct-colour map
        // with even steps, as a true-colour visual has them.
        const auto field = [](unsigned long mask, std::uint8_t level) {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0) {
                mask >>= 1;
                ++shift;
            }
            return ((level * mask + 127) / 255) << shift;
        };
        return static_cast<std::uint32_t>(field(x_masks_[0], color.r) | field(x_masks_[1], color.g) |
                                          field(x_masks_[2], color.b));
    }
    for (const auto& [rgb, cell] : cells_) {
        if (rgb.r == color.r && rgb.g == color.g && rgb.b == color.b) {
            return static_cast<std::uint32_t>(cell);
        }
    }
    XColor wanted{};
    wanted.red = static_cast<unsigned short>(color.r * 257);
    wanted.green = static_cast<unsigned short>(color.g * 257);
    wanted.blue = static_cast<unsigned short>(color.b * 257);
    wanted.flags = DoRed | DoGreen | DoBlue;
    // A full map (or a fixed one) gives the nearest colour it has.
    const unsigned long cell =
        x11_->XAllocColor(x_display_, color_map_, &wanted) != 0 ? wanted.pixel : nearest_cell(color);
    cells_.emplace_back(color, cell);
    return static_cast<std::uint32_t>(cell);
}

unsigned long SdlPresenter::nearest_cell(Rgb color) const {
    std::vector<XColor> cells(static_cast<std::size_t>(color_map_size_));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i].pixel = i;
    }
    x11_->XQueryColors(x_display_, color_map_, cells.data(), color_map_size_);
    unsigned long best = 0;
    long best_distance = -1;
    for (const XColor& cell : cells) {
        const long dr = (cell.red >> 8) - color.r;
        const long dg = (cell.green >> 8) - color.g;
        const long db = (cell.blue >> 8) - color.b;
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = cell.pixel;
            best_distance = distance;
        }
    }
    return best;
}

void SdlPresenter::close() {
    if (x_watch.lost) {
        // SDL's taking down waits for answers from the display, which never
        // come from one that is gone; the process ends soon anyway.
        window_ = nullptr;
        video_started_ = false;
        return;
    }
    close_window();
    if (video_started_) {
        sdl_->SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_started_ = false;
    }
}

void SdlPresenter::close_window() {
    if (window_ != nullptr) {
        if (texture_ != nullptr) {
            sdl_->SDL_DestroyTexture(texture_);
            texture_ = nullptr;
        }
        if (renderer_ != nullptr) {
            sdl_->SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
        texture_pixels_.clear();
        texture_width_ = 0;
        texture_height_ = 0;
        if (x_gc_ != nullptr) {
            x11_->XFreeGC(x_display_, x_gc_);
            x_gc_ = nullptr;
        }
        sdl_->SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (x_display_ != nullptr) {
            // The errors of destroying a window that is already gone come
            // in now, to our handler, rather than in SDL's last requests.
            x11_->XSync(x_display_, False);
            x_display_ = nullptr;
        }
        draws_x_image_ = false;
        x_true_color_ = false;
        cells_.clear();
        x_image_.clear();
        x_image_width_ = 0;
        x_depth_ = 8;
        x_bytes_per_pixel_ = 1;
        x_connection_ = nullptr;
    }
}

// Only the rows that changed since the last picture are scaled and sent:
// a marquee step changes one text row of the 200, so a step costs a small
// strip of the window instead of the whole of it. On X the strip goes to
// the display as an image and nothing waits for its answer; elsewhere the
// window surface is plain memory that SDL hands to the display. No
// renderer, no GPU, nothing that waits for the screen's refresh.
bool SdlPresenter::present(const Framebuffer& framebuffer) {
    if (window_ == nullptr) {
        return true;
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
            return !x_watch.lost;  // nothing new to show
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
    return !x_watch.lost;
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
    // Where the window's pixels are written: the window surface SDL keeps,
    // or on a colour-mapped X screen, which that surface does not support,
    // a buffer of ours that goes to the window as an X image.
    SDL_Surface* surface = nullptr;
    Uint8* pixels = nullptr;
    int pitch = 0;
    int bytes_per_pixel = 1;
    int width = 0;
    int height = 0;
    if (renderer_ != nullptr) {
        if (sdl_->SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) {
            return;
        }
        if (texture_ == nullptr || width != texture_width_ || height != texture_height_) {
            if (texture_ != nullptr) {
                sdl_->SDL_DestroyTexture(texture_);
            }
            texture_ = sdl_->SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width,
                                               height);
            if (texture_ == nullptr) {
                return;
            }
            texture_pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
            texture_width_ = width;
            texture_height_ = height;
            whole_window = true;  // a new size is drawn whole
            first = 0;
            last = Framebuffer::height - 1;
        }
        pixels = texture_pixels_.data();
        pitch = width * 4;
        bytes_per_pixel = 4;
    } else if (draws_x_image_) {
        sdl_->SDL_GetWindowSize(window_, &width, &height);
        if (width <= 0 || height <= 0) {
            return;
        }
        bytes_per_pixel = x_bytes_per_pixel_;
        pitch = x_image_pitch(width);
        const auto size = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height);
        if (width != x_image_width_ || x_image_.size() != size) {
            x_image_.assign(size, 0);
            x_image_width_ = width;
            whole_window = true;  // a new size is drawn whole
            first = 0;
            last = Framebuffer::height - 1;
        }
        pixels = x_image_.data();
    } else {
        surface = sdl_->SDL_GetWindowSurface(window_);
        if (surface == nullptr) {
            return;
        }
        width = surface->w;
        height = surface->h;
        bytes_per_pixel = surface->format->BytesPerPixel;
        if (SDL_MUSTLOCK(surface) != 0 && sdl_->SDL_LockSurface(surface) != 0) {
            return;
        }
        pixels = static_cast<Uint8*>(surface->pixels);
        pitch = surface->pitch;
    }
    // The largest 4:3 picture that fits, centred; the rest is border.
    SDL_Rect picture{0, 0, width, height};
    if (width * 3 > height * 4) {
        picture.w = height * 4 / 3;
        picture.x = (width - picture.w) / 2;
    } else {
        picture.h = width * 3 / 4;
        picture.y = (height - picture.h) / 2;
    }
    std::array<Uint32, 4> mapped{};
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        mapped[i] = map_color(surface, shown_colors_[i]);
    }
    if (whole_window) {
        const Uint32 border = map_color(surface, border_);
        if (surface != nullptr) {
            sdl_->SDL_FillRect(surface, nullptr, border);
        } else if (renderer_ != nullptr) {
            auto* words = reinterpret_cast<Uint32*>(texture_pixels_.data());
            std::fill(words, words + texture_pixels_.size() / 4, border);
        } else {
            for (int y = 0; y < height; ++y) {
                fill_pixels(pixels + static_cast<std::ptrdiff_t>(y) * pitch, width, bytes_per_pixel, border);
            }
        }
    }
    // Window rows [top, bottom) show framebuffer rows first to last; every
    // window pixel takes the framebuffer pixel it falls on (nearest
    // neighbour), the same mapping whatever part is drawn.
    const int top = picture.y + (first * picture.h + Framebuffer::height - 1) / Framebuffer::height;
    const int bottom = picture.y + ((last + 1) * picture.h + Framebuffer::height - 1) / Framebuffer::height;
    column_source_.resize(static_cast<std::size_t>(std::max(picture.w, 0)));
    for (int x = 0; x < picture.w; ++x) {
        column_source_[static_cast<std::size_t>(x)] = x * Framebuffer::width / picture.w;
    }
    for (int wy = top; wy < bottom && picture.w > 0; ++wy) {
        const int fy = (wy - picture.y) * Framebuffer::height / picture.h;
        const std::uint8_t* source = &shown_[static_cast<std::size_t>(fy * Framebuffer::width)];
        Uint8* out = pixels + static_cast<std::ptrdiff_t>(wy) * pitch +
                     static_cast<std::ptrdiff_t>(picture.x) * bytes_per_pixel;
        for (int x = 0; x < picture.w; ++x) {
            store_pixel(out, x, bytes_per_pixel, mapped[source[column_source_[static_cast<std::size_t>(x)]]]);
        }
    }
    const SDL_Rect strip =
        whole_window ? SDL_Rect{0, 0, width, height} : SDL_Rect{picture.x, top, picture.w, bottom - top};
    if (renderer_ != nullptr) {
        // The texture keeps the whole picture; what the renderer shows after
        // a present is undefined, so the whole of it is copied each time.
        if (strip.w > 0 && strip.h > 0) {
            sdl_->SDL_UpdateTexture(texture_, &strip,
                                    pixels + static_cast<std::ptrdiff_t>(strip.y) * pitch +
                                        static_cast<std::ptrdiff_t>(strip.x) * 4,
                                    pitch);
        }
        sdl_->SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        sdl_->SDL_RenderPresent(renderer_);
        return;
    }
    if (surface == nullptr) {
        put_x_image(strip);
        return;
    }
    if (SDL_MUSTLOCK(surface) != 0) {
        sdl_->SDL_UnlockSurface(surface);
    }
    if (whole_window) {
        sdl_->SDL_UpdateWindowSurface(window_);
    } else {
        sdl_->SDL_UpdateWindowSurfaceRects(window_, &strip, 1);
    }
}

int SdlPresenter::x_image_pitch(int width) const { return (width * x_bytes_per_pixel_ + 3) / 4 * 4; }

void SdlPresenter::put_x_image(const SDL_Rect& area) {
    if (area.w <= 0 || area.h <= 0) {
        return;
    }
    const int pitch = x_image_pitch(x_image_width_);
    if (x_connection_ != nullptr) {
        // Whole rows, so that they lie in one piece; as many a request as
        // the display takes.
        const std::uint32_t most_bytes = x11_->xcb_get_maximum_request_length(x_connection_) * 4 - 24;
        const int rows_a_request = std::max(1, static_cast<int>(most_bytes / static_cast<std::uint32_t>(pitch)));
        for (int y = area.y; y < area.y + area.h; y += rows_a_request) {
            const int rows = std::min(rows_a_request, area.y + area.h - y);
            x11_->xcb_put_image(x_connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(x_window_),
                                static_cast<xcb_gcontext_t>(x11_->XGContextFromGC(x_gc_)),
                                static_cast<std::uint16_t>(x_image_width_), static_cast<std::uint16_t>(rows), 0,
                                static_cast<std::int16_t>(y), 0, static_cast<std::uint8_t>(x_depth_),
                                static_cast<std::uint32_t>(rows * pitch),
                                x_image_.data() + static_cast<std::ptrdiff_t>(y) * pitch);
        }
        x11_->xcb_flush(x_connection_);
        return;
    }
    const auto image_height = static_cast<unsigned>(x_image_.size() / static_cast<std::size_t>(pitch));
    XImage* image = x11_->XCreateImage(x_display_, static_cast<Visual*>(x_visual_), static_cast<unsigned>(x_depth_),
                                       ZPixmap, 0, reinterpret_cast<char*>(x_image_.data()),
                                       static_cast<unsigned>(x_image_width_), image_height, 32, pitch);
    if (image == nullptr) {
        return;
    }
    // The pixels are in this machine's byte order; Xlib turns them round
    // for a display of the other.
    image->byte_order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
    x11_->XPutImage(x_display_, x_window_, x_gc_, image, area.x, area.y, area.x, area.y, static_cast<unsigned>(area.w),
                    static_cast<unsigned>(area.h));
    image->data = nullptr;  // the buffer is ours
    image->f.destroy_image(image);
    x11_->XFlush(x_display_);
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
            case SDL_SYSWMEVENT:
                if (event.syswm.msg != nullptr && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
                    const XEvent& x_event = event.syswm.msg->msg.x11.event;
                    if (x_event.type == DestroyNotify && x_event.xdestroywindow.window == x_window_) {
                        x_watch.lost = true;
                    }
                }
                break;
            default: break;
        }
    }
    if (redraw_needed && !x_watch.lost) {
        redraw();
    }
    input.graphics_lost = x_watch.lost;
}

}  // namespace qel::graphics

namespace qel::graphics {

// The window's events come over the display connection: on X the sleep
// watches it (and the break's descriptor) instead of looking at the window
// in slices, so a step costs one wake-up. Events that Xlib or SDL have
// already read off the connection would not wake it, so those end it at
// once. Elsewhere SDL waits for the window's next event (left in its queue)
// or the end of the sleep, whichever comes first.
bool SdlPresenter::sleep_until(terminal::Clock& clock, terminal::Clock::TimePoint deadline, int wake_descriptor) {
    if (x_watch.lost || window_ == nullptr) {
        clock.sleep_until(deadline);
        return x_watch.lost;
    }
    if (x_display_ == nullptr) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.now()).count();
        return left > 0 && sdl_->SDL_WaitEventTimeout(nullptr, static_cast<int>(left)) == 1;
    }
    if (x11_->XEventsQueued(x_display_, QueuedAlready) > 0 || sdl_->SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        return true;
    }
    const auto left = deadline - clock.now();
    if (left <= terminal::Clock::TimePoint::duration::zero()) {
        return false;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{.tv_sec = static_cast<time_t>(ns / 1'000'000'000),
                           .tv_nsec = static_cast<long>(ns % 1'000'000'000)};
    std::array<pollfd, 2> fds{pollfd{ConnectionNumber(x_display_), POLLIN, 0}, pollfd{wake_descriptor, POLLIN, 0}};
    // ppoll skips a negative descriptor; an interrupted sleep is a short one.
    if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0) {
        return false;
    }
    return fds[0].revents != 0;
}

}  // namespace qel::graphics
