// The built program on a real X server (Xvfb): the window, its picture
// after scaling, a key typed in it, closing it, and a display that cannot
// be opened.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "graphics/font.h"
#include "support/polling.h"
#include "support/pty_terminal.h"
#include "support/run_program.h"
#include "support/shell_session.h"
#include "support/x_server.h"

namespace qel::testing {
namespace {

using namespace std::chrono_literals;

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return os << text;
}
// The same colour as far as a screen can show it: a 16-bit screen keeps 5
// or 6 bits of each component, the CGA colours are 0x55 apart.
bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
}
constexpr Rgb blue{0x00, 0x00, 0xAA};
constexpr Rgb yellow{0xFF, 0xFF, 0x55};

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// A box in framebuffer pixels, measured on the scaled picture.
struct Box {
    double left = 1e9, top = 1e9, right = -1, bottom = -1;
};


class GraphicsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb_installed()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        server_ = std::make_unique<XServer>(screen());
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        display_ = server_->display();
        ::setenv("DISPLAY", display_.c_str(), 1);
        ::unsetenv("SDL_VIDEODRIVER");
        ::unsetenv("WAYLAND_DISPLAY");
    }

    // The size and depth of the X screen.
    virtual std::string screen() const { return "1024x768x24"; }

    // Starts qel without a controlling terminal, as CI runs it.
    void start_qel(const std::vector<std::string>& arguments) { qel_ = std::make_unique<DetachedRun>(arguments); }

    // The exit status, or nothing when qel is still running after `limit`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit) { return qel_->wait_exit(limit); }

    // What qel wrote on standard output and standard error.
    std::string output() const { return qel_->out() + qel_->err(); }

    std::string find_window() const { return qel::testing::find_window(display_); }

    // The window's pixels as its colour map shows them, at any depth: an
    // 8-bit pixel is an index into the map, a deeper one is made of fields.
    Image screenshot(const std::string& window) const {
        Image image;
        Display* d = XOpenDisplay(display_.c_str());
        if (d == nullptr) {
            return image;
        }
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window gone is an empty picture
        const Window id = std::stoul(window);
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, id, &attributes) != 0) {
            if (XImage* shot = XGetImage(d, id, 0, 0, static_cast<unsigned>(attributes.width),
                                         static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
                image.width = attributes.width;
                image.height = attributes.height;
                image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
                std::map<unsigned long, XColor> colors;
                for (int y = 0; y < image.height; ++y) {
                    for (int x = 0; x < image.width; ++x) {
                        const unsigned long value = XGetPixel(shot, x, y);
                        auto found = colors.find(value);
                        if (found == colors.end()) {
                            XColor color{};
                            color.pixel = value;
                            XQueryColor(d, attributes.colormap, &color);
                            found = colors.emplace(value, color).first;
                        }
                        unsigned char* out = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
                        out[0] = static_cast<unsigned char>(found->second.red >> 8);
                        out[1] = static_cast<unsigned char>(found->second.green >> 8);
                        out[2] = static_cast<unsigned char>(found->second.blue >> 8);
                    }
                }
                XDestroyImage(shot);
            }
        }
        XCloseDisplay(d);
        return image;
    }

    // Where the 320x200 picture lies in the window: the largest 4:3 area,
    // centred.
    struct Picture {
        double x = 0, y = 0, w = 0, h = 0;
    };
    static Picture picture_of(const Image& image) {
        Picture p{0, 0, double(image.width), double(image.height)};
        if (image.width * 3 > image.height * 4) {
            p.w = image.height * 4 / 3;
            p.x = (image.width - p.w) / 2;
        } else {
            p.h = image.width * 3 / 4;
            p.y = (image.height - p.h) / 2;
        }
        return p;
    }
    // The colour shown for framebuffer pixel (x, y), sampled at its centre.
    static Rgb pixel(const Image& image, int x, int y) {
        const Picture p = picture_of(image);
        return image.at(int(p.x + (x + 0.5) * p.w / 320), int(p.y + (y + 0.5) * p.h / 200));
    }
    // The framebuffer rows [top, bottom] as seen in the window: the box
    // around every pixel in `color`.
    static Box box_of(const Image& image, Rgb color, int top, int bottom) {
        Box box;
        for (int y = top; y <= bottom; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (near(pixel(image, x, y), color)) {
                    box.left = std::min<double>(box.left, x);
                    box.right = std::max<double>(box.right, x);
                    box.top = std::min<double>(box.top, y);
                    box.bottom = std::max<double>(box.bottom, y);
                }
            }
        }
        return box;
    }

    void close_window(const std::string& window) const { qel::testing::close_window(display_, window); }

    // Screenshots until `ready` holds for one (the first frames may still
    // be on their way, slowly on a loaded machine), at most twenty seconds.
    template <typename Ready>
    Image screenshot_when(const std::string& window, Ready ready) const {
        Image image;
        poll_until(
            [&] {
                image = screenshot(window);
                return image.width > 0 && ready(image);
            },
            20s);
        return image;
    }

    // Screenshots until the line that slid in in `color` has come to rest
    // at the left of the marquee row.
    Image screenshot_at_rest(const std::string& window, Rgb color) const {
        return screenshot_when(window, [&](const Image& i) {
            const Box line = box_of(i, color, 72, 79);
            return line.right >= 0 && line.left <= 8;  // at rest: one step earlier it is at 16
        });
    }

    // The three lines of the banner where they belong, in `color`.
    static void expect_banner(const Image& shot, Rgb color) {
        const Box title = box_of(shot, color, 0, 25);
        EXPECT_EQ(title.left, 129);
        EXPECT_EQ(title.top, 8);
        EXPECT_LE(title.bottom, 23);
        const Box version = box_of(shot, color, 26, 45);
        EXPECT_EQ(version.top, 28);
        EXPECT_LE(version.bottom, 35);
        const Box credit = box_of(shot, color, 46, 65);
        EXPECT_EQ(credit.top, 50);
        EXPECT_LE(credit.bottom, 57);
    }

    std::unique_ptr<XServer> server_;
    std::unique_ptr<DetachedRun> qel_;
    std::string display_;
};

TEST_F(GraphicsWindow, BannerAndBackgroundAppearScaledAndAKeyEndsTheStickWait) {
    const std::string text = temp_file("Hi\n");
    start_qel({"-s", "-g1", "-a2", text});  // blue background; mode 0, yellow text
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << output();
    // The line slides in from the right and comes to rest at the left.
    const Image shot = screenshot_at_rest(window, yellow);
    ASSERT_GT(shot.width, 0);
    EXPECT_NEAR(double(shot.width) / shot.height, 4.0 / 3.0, 0.01);

    EXPECT_PRED2(near, pixel(shot, 0, 0), blue);
    EXPECT_PRED2(near, pixel(shot, 319, 199), blue);
    EXPECT_PRED2(near, pixel(shot, 160, 120), blue);

    expect_banner(shot, yellow);
    const Box line = box_of(shot, yellow, 66, 199);
    EXPECT_EQ(line.top, 72) << "the stuck line starts on the first marquee row";
    EXPECT_EQ(line.left, 8) << "a line at rest begins with a blank";
    EXPECT_LT(line.right, 24) << "then two characters";

    EXPECT_EQ(wait_for_exit(300ms), std::nullopt) << "waiting for a key";
    command_output("xdotool windowfocus --sync " + window + " key q");
    EXPECT_EQ(wait_for_exit(5s), 0) << output();
    EXPECT_EQ(output(), "");
}

TEST_F(GraphicsWindow, ClosingTheWindowEndsTheRunWithStatusZero) {
    const std::string text = temp_file("A line that stays until a key comes\n");
    start_qel({"-s", "-g", text});
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << output();
    const Rgb white{0xFF, 0xFF, 0xFF};
    const Image shot = screenshot_at_rest(window, white);
    EXPECT_EQ(box_of(shot, white, 72, 79).left, 8) << "the line is at rest before the window is closed";
    close_window(window);
    EXPECT_EQ(wait_for_exit(5s), 0) << output();
}

// A text read in its character set shows the PC's own glyphs for its
// letters: an accented letter, a box-drawing cross and the sharp s, pixel
// for pixel in the stuck line's cells 1 to 3.
TEST_F(GraphicsWindow, TheLettersOfATextInACharsetAreThePcGlyphs) {
    const std::string text = temp_file("\xC3\xA9\xE2\x95\xAC\xC3\x9F\n");
    start_qel({"-s", "-g", "--charset=UTF-8", text});
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << output();
    const Rgb white{0xFF, 0xFF, 0xFF};
    const Image shot = screenshot_at_rest(window, white);
    for (const auto& [cell, code] : {std::pair{1, 0x82}, std::pair{2, 0xCE}, std::pair{3, 0xE1}}) {
        const graphics::Glyph& glyph = graphics::glyph_of(static_cast<unsigned char>(code));
        std::string got;
        std::string want;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                got += near(pixel(shot, cell * 8 + x, 72 + y), white) ? '#' : '.';
                want += graphics::glyph_pixel(glyph, x, y) ? '#' : '.';
            }
            got += '\n';
            want += '\n';
        }
        EXPECT_EQ(got, want) << "cell " << cell << ", code 0x" << std::hex << code;
    }
    close_window(window);
    EXPECT_EQ(wait_for_exit(5s), 0) << output();
}

TEST_F(GraphicsWindow, TheUsageExampleRunsCentredOnRowEight) {
    std::string notice;
    for (int i = 0; i < 12; ++i) {
        notice += "Open every day. ";
    }
    const std::string text = temp_file(notice + "\n");
    start_qel({"-w25", "-d2", "-r5", "-g", "-a2", "-c8", text});
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << output();
    // Row 8 is at y 84; width 25 centred starts at x 52 and has 26 cells.
    const Image shot = screenshot_when(window, [](const Image& i) { return box_of(i, yellow, 84, 91).left <= 60; });
    const Box row = box_of(shot, yellow, 0, 199);
    EXPECT_EQ(row.top, 84);
    EXPECT_LE(row.bottom, 91);
    EXPECT_GE(row.left, 52);
    EXPECT_LE(row.right, 52 + 26 * 8);
    EXPECT_EQ(box_of(shot, yellow, 0, 83).right, -1) << "no banner with a row given";
    EXPECT_EQ(wait_for_exit(100s), 0) << output();  // five passes: long on a loaded machine
}

TEST_F(GraphicsWindow, AVideoDriverListWithOneKnownNameOpensTheWindow) {
    ::setenv("SDL_VIDEODRIVER", "nonsense,X11", 1);
    start_qel({"-r", "-g", temp_file("Open every day.\n")});
    EXPECT_FALSE(find_window().empty()) << output();
    EXPECT_EQ(wait_for_exit(0ms), std::nullopt) << output();
}

// Screens 8, 16, 24 and 30 bits deep all show the picture in its colours:
// an 8-bit screen indexes a colour map, which SDL's window surface does not
// draw on, and SDL's window surface has no pixel format for 30 bits.
class GraphicsWindowAtDepth : public GraphicsWindow, public ::testing::WithParamInterface<int> {
protected:
    std::string screen() const override { return "1024x768x" + std::to_string(GetParam()); }
};

TEST_P(GraphicsWindowAtDepth, ShowsTheBannerAndTheBackground) {
    start_qel({"-r", "-g1", "-a2", temp_file("Open every day.\n")});  // blue background, yellow text
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << output();
    const Image shot = screenshot_when(window, [](const Image& i) { return box_of(i, yellow, 0, 65).right >= 0; });
    ASSERT_GT(shot.width, 0);
    EXPECT_PRED2(near, pixel(shot, 0, 0), blue);
    EXPECT_PRED2(near, pixel(shot, 319, 199), blue);
    expect_banner(shot, yellow);
    EXPECT_EQ(wait_for_exit(0ms), std::nullopt) << output();
}

INSTANTIATE_TEST_SUITE_P(Depths, GraphicsWindowAtDepth, ::testing::Values(8, 16, 24, 30),
                         [](const auto& param_info) { return std::to_string(param_info.param) + "Bits"; });

// Where libX11-xcb cannot be loaded, Xlib sends the picture instead
// (XPutImage): the whole window at first, then only the rows that change as
// the line slides in. A library preloaded into the run refuses to load it,
// as a system without it does. At 24 bits and at 16 (pixels of two bytes).
class GraphicsWindowWithoutXcb : public GraphicsWindow, public ::testing::WithParamInterface<int> {
protected:
    std::string screen() const override { return "1024x768x" + std::to_string(GetParam()); }

    // Starts qel with libX11-xcb refused, each refusal noted in `refused_`.
    void start_without_xcb(const std::vector<std::string>& arguments) {
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string before = sanitizer != nullptr ? sanitizer : "";
        ::setenv("LD_PRELOAD", preload_.c_str(), 1);
        ::setenv("QEL_REFUSED_LIBRARY", "libX11-xcb.so.1", 1);
        ::setenv("QEL_REFUSED_LOG", refused_.c_str(), 1);
        // A sanitized build wants its runtime first of all libraries.
        ::setenv("ASAN_OPTIONS", (before + ":verify_asan_link_order=0").c_str(), 1);
        start_qel(arguments);
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("QEL_REFUSED_LIBRARY");
        ::unsetenv("QEL_REFUSED_LOG");
        if (sanitizer != nullptr) {
            ::setenv("ASAN_OPTIONS", before.c_str(), 1);
        } else {
            ::unsetenv("ASAN_OPTIONS");
        }
    }

    const std::string refused_ = temp_file("");
    // LD_PRELOAD splits its list at blanks and colons: the library is named
    // by a link in /tmp, as the build tree's path may hold either.
    const std::string preload_ = [] {
        const std::string link = temp_file("");
        ::unlink(link.c_str());
        if (::symlink(QEL_REFUSE_LIBRARY, link.c_str()) != 0) throw std::runtime_error("symlink failed");
        return link;
    }();
};

TEST_P(GraphicsWindowWithoutXcb, XlibSendsThePictureAndTheRowsThatChange) {
    start_without_xcb({"-s", "-g1", "-a2", temp_file("Hi\n")});  // blue background, yellow text
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << output();
    const Image shot = screenshot_at_rest(window, yellow);
    ASSERT_GT(shot.width, 0);
    EXPECT_PRED2(near, pixel(shot, 0, 0), blue);
    EXPECT_PRED2(near, pixel(shot, 319, 199), blue);
    EXPECT_PRED2(near, pixel(shot, 160, 120), blue);
    expect_banner(shot, yellow);
    const Box line = box_of(shot, yellow, 66, 199);
    EXPECT_EQ(line.top, 72);
    EXPECT_LE(line.bottom, 79);
    EXPECT_EQ(line.left, 8);
    EXPECT_LT(line.right, 24);
    close_window(window);
    EXPECT_EQ(wait_for_exit(5s), 0) << output();
    // The refusal was qel's own call, not a library's.
    EXPECT_EQ(file_content(refused_), "libX11-xcb.so.1 from " QEL_BINARY "\n");
}

INSTANTIATE_TEST_SUITE_P(Depths, GraphicsWindowWithoutXcb, ::testing::Values(24, 16),
                         [](const auto& param_info) { return std::to_string(param_info.param) + "Bits"; });

// A screen smaller than the picture: the window fits on it, 4:3, and the
// picture is scaled down into it, the banner included.
class GraphicsWindowOnASmallScreen : public GraphicsWindow {
protected:
    std::string screen() const override { return "200x150x24"; }
};

TEST_F(GraphicsWindowOnASmallScreen, ScalesThePictureDownToFit) {
    start_qel({"-r", "-g1", "-a2", temp_file("Open every day.\n")});
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << output();
    Display* d = XOpenDisplay(display_.c_str());
    ASSERT_NE(d, nullptr);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(d, std::stoul(window), &attributes), 0);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(d, std::stoul(window), DefaultRootWindow(d), 0, 0, &x, &y, &child);
    XCloseDisplay(d);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + attributes.width, 200);
    EXPECT_LE(y + attributes.height, 150);
    EXPECT_NEAR(double(attributes.width) / attributes.height, 4.0 / 3.0, 0.02);
    // Scaled down, a line keeps some of its pixels, and sampled back at
    // the picture's scale it lies where it belongs, give or take a pixel.
    const Image shot = screenshot_when(window, [](const Image& i) { return box_of(i, yellow, 0, 65).right >= 0; });
    const Box title = box_of(shot, yellow, 0, 25);
    EXPECT_NEAR(title.top, 8, 1);
    EXPECT_LE(title.bottom, 24);
    EXPECT_NEAR(title.left, 129, 2);
    const Box credit = box_of(shot, yellow, 46, 65);
    EXPECT_NEAR(credit.top, 50, 1);
    EXPECT_LE(credit.bottom, 58);
    EXPECT_PRED2(near, pixel(shot, 0, 0), blue);
}

TEST(GraphicsNoDisplay, StartingWithoutADisplayFailsWithStatusSeven) {
    ::setenv("DISPLAY", ":4711", 1);  // no server there
    ::unsetenv("SDL_VIDEODRIVER");
    ::unsetenv("WAYLAND_DISPLAY");
    const std::string text = temp_file("abc\n");
    const ProgramRun run = run_qel({"-g", text});
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.out, "\nqel:graphics error: Graphics hardware not detected\n");
}

// SDL_VIDEODRIVER as SDL reads it (a list, in any case); a name this SDL
// does not have is named in the message, a backend that is there but finds
// no display is the hardware not detected.
TEST(GraphicsNoDisplay, TheVideoDriverAskedForIsNamedWhenItCannotBeHad) {
    struct Case {
        const char* driver;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {"nonsense", 7, "\nqel:graphics error: Device driver file not found (nonsense)\n"},
        {"cocoa", 7, "\nqel:graphics error: Device driver file not found (cocoa)\n"},  // not on Linux
        {"x11", 7, "\nqel:graphics error: Graphics hardware not detected\n"},        // no server at :4711
        {"NONSENSE,X11", 7, "\nqel:graphics error: Graphics hardware not detected\n"},
    };
    ::setenv("DISPLAY", ":4711", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    const std::string text = temp_file("abc\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        ::setenv("SDL_VIDEODRIVER", c.driver, 1);
        const ProgramRun run = run_qel({"-g", text});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
    }
}

TEST(GraphicsNoDisplay, AnInvalidModeFailsBeforeAnyWindowOpens) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::string text = temp_file("abc\n");
    const ProgramRun run = run_qel({"-g", "-a-3", text});
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.out, "\nqel:graphics error: Invalid graphics mode for selected driver\n");
}

TEST(GraphicsNoDisplay, AHeadlessWindowRunsToTheEndWithoutWaitingForAKey) {
    // The dummy backend takes no keys and there is no terminal: the closing
    // wait of stick mode ends as if a key had come.
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::string text = temp_file("one\ntwo\n");
    RunOptions options;
    options.timeout_seconds = 10;
    const ProgramRun run = run_qel({"-s", "-g", text}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace qel::testing
