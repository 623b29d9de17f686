// The canvas on its framebuffer: modes and colours, results and messages,
// text placement and clipping, images.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/cga_canvas.h"
#include "graphics_fakes.h"

namespace qel::testing {
namespace {

using graphics::Framebuffer;
using graphics::Justify;
using graphics::Rgb;

TEST(Canvas, EachModeShowsItsPaletteOverTheChosenBackground) {
    const Rgb light_green{0x55, 0xFF, 0x55}, light_red{0xFF, 0x55, 0x55}, yellow{0xFF, 0xFF, 0x55};
    const Rgb light_cyan{0x55, 0xFF, 0xFF}, light_magenta{0xFF, 0x55, 0xFF}, white{0xFF, 0xFF, 0xFF};
    const Rgb green{0x00, 0xAA, 0x00}, red{0xAA, 0x00, 0x00}, brown{0xAA, 0x55, 0x00};
    const Rgb cyan{0x00, 0xAA, 0xAA}, magenta{0xAA, 0x00, 0xAA}, light_grey{0xAA, 0xAA, 0xAA};
    const struct {
        int mode;
        Rgb colors[3];
    } cases[] = {
        {0, {light_green, light_red, yellow}},
        {1, {light_cyan, light_magenta, white}},
        {2, {green, red, brown}},
        {3, {cyan, magenta, light_grey}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        StartedCanvas s(c.mode);
        EXPECT_EQ(s.fb.mode(), c.mode);
        for (int index = 1; index <= 3; ++index) {
            // Pixel values 1 to 3 are the palette entries while colors[] counts from zero, so
            // value 2 in mode 0 is compared with colors[1], light red.
            EXPECT_EQ(s.fb.rgb_of(static_cast<std::uint8_t>(index)), c.colors[index - 1]) << "colour " << index;
        }
        EXPECT_EQ(s.fb.rgb_of(0), (Rgb{0, 0, 0})) << "the start leaves the background black";
        s.canvas.set_background_color(9);
        EXPECT_EQ(s.fb.rgb_of(0), (Rgb{0x55, 0x55, 0xFF})) << "background 9 is light blue";
    }
}

TEST(Canvas, BackgroundTakesOnlyTheSixteenColourNumbers) {
    StartedCanvas s;
    for (int number : {0, 6, 15}) {
        s.canvas.set_background_color(number);
        EXPECT_EQ(s.fb.background(), number);
    }
    // A valid 4 goes in first so that a refused number has something to leave untouched. Cutting
    // the numbers below to four bits would give 15, 0, 0 and 15, so masking them instead of
    // ignoring them would fail here.
    s.canvas.set_background_color(4);
    for (int ignored : {-1, 16, -32768, 255}) {
        s.canvas.set_background_color(ignored);
        EXPECT_EQ(s.fb.background(), 4) << ignored;
    }
}

TEST(Canvas, StartAcceptsModesZeroToFour) {
    for (int mode : {0, 1, 2, 3, 4}) {
        // StartedCanvas has its window open already, so this is a second start on a running
        // canvas, and it must return 0 as well.
        StartedCanvas s;
        EXPECT_EQ(s.canvas.start(mode), 0) << mode;
    }
    for (int mode : {-1, -3, 5, 32767}) {
        FakePresenter presenter;
        Framebuffer fb;
        graphics::CgaCanvas canvas(fb, presenter);
        EXPECT_EQ(canvas.start(mode), -10) << mode;
        EXPECT_FALSE(presenter.is_open()) << "a refused mode opens no window";
    }
}

TEST(Canvas, NoBackendIsNoCanvasAndNoDisplayFailsTheStart) {
    FakePresenter presenter;
    Framebuffer fb;
    graphics::CgaCanvas canvas(fb, presenter);
    // The flags change after the canvas was built, so the canvas has to consult the presenter when
    // it is called, not remember an answer from construction.
    presenter.has_backend = false;
    EXPECT_FALSE(canvas.backend_available());

    presenter.has_backend = true;
    presenter.opens = false;
    ASSERT_TRUE(canvas.backend_available());
    EXPECT_EQ(canvas.start(1), -2);
    // A canvas that did not start draws nothing.
    canvas.draw_text(0, 0, "X");
    EXPECT_TRUE(pixels_match(fb, 0, 0, 8, 8, [](int, int) { return 0; }));
}

TEST(Canvas, CloseTakesTheWindowDownOnceAndOnlyWhenStarted) {
    StartedCanvas s;
    ASSERT_TRUE(s.presenter.is_open());
    s.canvas.close();
    s.canvas.close();
    EXPECT_FALSE(s.presenter.is_open());
    // The second close() must stop in the canvas without reaching the presenter, which counts its
    // closes.
    EXPECT_EQ(s.presenter.closes, 1);
}

TEST(Canvas, MessageTextsByCode) {
    // The codes a start can give, then codes no start gives.
    const struct {
        // A plain int holds both -32768 and 65535. Codes without a text of their own are printed
        // as unsigned 16-bit numbers: -16 becomes 65536 - 16 = 65520 and -32768 becomes 32768,
        // while 1 and 65535 stay as they are.
        int code;
        const char* text;
    } cases[] = {
        {0, "No error"},
        {-2, "Graphics hardware not detected"},
        {-3, "Device driver file not found (cga)"},
        {-5, "Not enough memory to load driver"},
        {-10, "Invalid graphics mode for selected driver"},
        {-16, "Graphics error (65520)"},
        {1, "Graphics error (1)"},
        {-32768, "Graphics error (32768)"},
        {65535, "Graphics error (65535)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphics::message_text(c.code), c.text) << c.code;
    }
}

TEST(Canvas, TextIsMeasuredInEightPixelCharactersTimesTheSize) {
    StartedCanvas s;
    EXPECT_EQ(s.canvas.text_width("X"), 8);
    EXPECT_EQ(s.canvas.text_height(), 8);
    EXPECT_EQ(s.canvas.text_width("Version 2.1.0"), 104);
    EXPECT_EQ(s.canvas.text_width("QEL:", 2), 64);
    EXPECT_EQ(s.canvas.text_height(2), 16);
}

TEST(Canvas, DrawingColourKeepsItsTwoLowBits) {
    // In two's complement -1 has both low bits set and draws 3, -2 ends in binary 10 and draws 2,
    // and 4 ends in 00 and draws in the background colour. The first pair names its type so that
    // the others can be bare braces.
    for (const auto& [given, drawn] : {std::pair{1, 1}, {3, 3}, {-1, 3}, {4, 0}, {5, 1}, {-2, 2}}) {
        StartedCanvas s;
        s.canvas.set_drawing_color(given);
        s.canvas.draw_text(0, 0, "H");
        EXPECT_TRUE(glyph_at(s.fb, 0, 0, 'H', drawn)) << "colour " << given;
    }
}

TEST(Canvas, CentredTextStartsHalfItsWidthLessOneLeftOfThePoint) {
    StartedCanvas centred;
    // "QEL:" at size 2 is 64 pixels wide, so its first column is 160 - (64 / 2 - 1) = 129, the x
    // given to the second canvas. Comparing the entire screen makes stray pixels count too.
    centred.canvas.draw_text(160, 8, "QEL:", 2, Justify::centre);

    StartedCanvas left;
    left.canvas.draw_text(129, 8, "QEL:", 2);
    EXPECT_TRUE(pixels_match(centred.fb, 0, 0, 320, 200, [&](int x, int y) { return left.fb.pixel(x, y); }));

    // Size 2 doubles every pixel of the glyph.
    const graphics::Glyph& q = graphics::glyph_of('Q');
    EXPECT_TRUE(pixels_match(left.fb, 129, 8, 16, 16, [&](int x, int y) {
        // Integer division maps two screen columns to one glyph column: 129 and 130 give 0, 143
        // and 144 give 7. Colour 3 is expected because no drawing colour was set after the start.
        return graphics::glyph_pixel(q, (x - 129) / 2, (y - 8) / 2) ? 3 : 0;
    }));
}

TEST(Canvas, TextSetsOnlyTheGlyphPixels) {
    StartedCanvas s;
    s.canvas.set_drawing_color(1);
    s.canvas.draw_text(40, 40, "\x7f");  // a solid-bottomed glyph, the house
    s.canvas.set_drawing_color(2);
    s.canvas.draw_text(40, 40, "X");
    const graphics::Glyph& house = graphics::glyph_of(0x7f);
    const graphics::Glyph& x_glyph = graphics::glyph_of('X');
    EXPECT_TRUE(pixels_match(s.fb, 40, 40, 8, 8, [&](int x, int y) {
        // X is asked first because it was drawn last: where both glyphs have a pixel the 2 wins,
        // and where X has none the house's 1 must still be there. Text is an overlay, unlike
        // put_image, which also writes its colour 0 pixels.
        if (graphics::glyph_pixel(x_glyph, x - 40, y - 40)) {
            return 2;
        }
        return graphics::glyph_pixel(house, x - 40, y - 40) ? 1 : 0;
    }));
}

TEST(Canvas, ACharacterNotWhollyOnTheScreenIsNotDrawn) {
    // A character at (312, 192) ends on column 319 and row 199, the last ones on the screen, so
    // 313 and 193 are the first positions refused. A character that is partly visible is dropped
    // whole, not clipped.
    const struct {
        int x, y;
        bool drawn;
    } cases[] = {
        {0, 0, true},   {312, 192, true}, {313, 0, false}, {0, 193, false},
        {-1, 0, false}, {0, -1, false},   {0, -8, false},  {320, 0, false},
    };
    for (const auto& c : cases) {
        StartedCanvas s;
        s.canvas.draw_text(c.x, c.y, "M");
        const Box ink = ink_box(s.fb);
        if (c.drawn) {
            EXPECT_TRUE(glyph_at(s.fb, c.x, c.y, 'M', 3)) << c.x << "," << c.y;
        } else {
            // An area without ink comes back from ink_box with left greater than right, which
            // these tests use as their check for an empty screen.
            EXPECT_GT(ink.left, ink.right) << "something drawn for (" << c.x << ", " << c.y << ")\n"
                                           << ascii_crop(s.fb, ink.left - 2, ink.top - 2, 12, 12);
        }
    }
    // Within one string each character is judged by itself.
    StartedCanvas s;
    // A takes columns 304 to 311, B 312 to 319, and C would begin at 320. The left bound of 304
    // also shows that C did not reappear at the left edge.
    s.canvas.draw_text(304, 0, "ABC");
    EXPECT_TRUE(glyph_at(s.fb, 304, 0, 'A', 3));
    EXPECT_TRUE(glyph_at(s.fb, 312, 0, 'B', 3));
    EXPECT_EQ(ink_box(s.fb).left, 304);
}

TEST(Canvas, ClearScreenBlanksEverything) {
    StartedCanvas s;
    s.canvas.draw_text(100, 100, "AB");
    s.canvas.draw_text(0, 192, "W");
    s.canvas.clear_screen();
    EXPECT_GT(ink_box(s.fb).left, ink_box(s.fb).right);
}

TEST(Canvas, ImageSizeCountsTheRectangleCornersIncludedWhicheverWayRound) {
    StartedCanvas s;
    const std::uint16_t cell = s.canvas.image_size(0, 0, 10, 12);
    EXPECT_EQ(s.canvas.image_size(10, 12, 0, 0), cell);
    // With the corners included this compares 12 columns with 4. The wide gap matters: the test
    // does not demand that a single extra column needs more bytes, as it does for a single extra
    // row.
    EXPECT_GT(s.canvas.image_size(0, 0, 11, 12), s.canvas.image_size(0, 0, 3, 12)) << "wider needs more";
    EXPECT_GT(s.canvas.image_size(0, 0, 10, 13), cell) << "one row more needs more";
    // 0xFFFF is the largest value the 16-bit result can hold; an oversized rectangle must give it,
    // not a size that has wrapped round to something small.
    EXPECT_EQ(s.canvas.image_size(0, 0, 30000, 30000), 0xFFFF) << "too large for one image";
    std::vector<std::uint8_t> whole(s.canvas.image_size(0, 0, 319, 199));
    s.canvas.capture_image(0, 0, 319, 199, whole);  // the whole screen fits in what is reported
}

// A 9x13 image with a recognisable pattern: colour (x + 2y) % 4.
std::vector<std::uint8_t> pattern_image(StartedCanvas& s) {
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 9; ++x) {
            s.fb.set_pixel(x, y, static_cast<std::uint8_t>((x + 2 * y) % 4));
        }
    }
    std::vector<std::uint8_t> image(s.canvas.image_size(0, 0, 8, 12));
    s.canvas.capture_image(0, 0, 8, 12, image);
    // The source pixels must go, or they would count as ink when the caller checks what put_image
    // drew.
    s.canvas.clear_screen();
    return image;
}

TEST(Canvas, PutImageCopiesWhatWasCapturedAndClipsByTheEdges) {
    const struct {
        const char* what;
        int x, y;
        // Only the bottom edge clips: at y 192 rows 192 to 199 remain, which is 8 of 13. Crossing
        // the left, right or top edge drops the whole image, so x 311, ending on column 319, is
        // the last that draws.
        int rows_drawn;  // 0: not drawn at all
    } cases[] = {
        {"inside", 100, 50, 13},
        {"right edge on the last column", 311, 0, 13},
        {"right edge beyond the screen", 312, 0, 0},
        {"left of the screen", -1, 0, 0},
        {"above the screen", 0, -1, 0},
        {"rows below the screen cut off", 0, 192, 8},
        {"only the top row on the screen", 50, 199, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartedCanvas s;
        const std::vector<std::uint8_t> image = pattern_image(s);
        s.canvas.put_image(c.x, c.y, image);
        if (c.rows_drawn == 0) {
            EXPECT_GT(ink_box(s.fb).left, ink_box(s.fb).right) << ascii_crop(s.fb, 0, 0, 24, 14);
            continue;
        }
        EXPECT_TRUE(pixels_match(s.fb, c.x, c.y, 9, c.rows_drawn,
                                 [&](int x, int y) { return (x - c.x + 2 * (y - c.y)) % 4; }));
        const Box ink = ink_box(s.fb);  // and nothing around it
        // These are bounds, not equalities, because the pattern has colour 0 at its rim. The top
        // row alone is 0 1 2 3 0 1 2 3 0, so its ink runs only from x + 1 to x + 7.
        EXPECT_GE(ink.left, c.x);
        EXPECT_GE(ink.top, c.y);
        EXPECT_LE(ink.right, c.x + 8);
        EXPECT_LE(ink.bottom, c.y + c.rows_drawn - 1);
    }
}

TEST(Canvas, PutImageReplacesThePixelsUnderIt) {
    StartedCanvas s;
    // Captured before anything is drawn, this image is all background. It covers 9 by 13 pixels,
    // more than the 8 by 8 cell of the "#", so putting it there must leave no trace of the
    // character.
    std::vector<std::uint8_t> blank(s.canvas.image_size(0, 0, 8, 12));
    s.canvas.capture_image(0, 0, 8, 12, blank);
    s.canvas.draw_text(40, 20, "#");
    s.canvas.put_image(40, 20, blank);
    EXPECT_TRUE(pixels_match(s.fb, 30, 10, 30, 30, [](int, int) { return 0; }));
}

TEST(Font, EveryPrintableCharacterAndTheThreeControlGlyphsAreDrawnAndDistinct) {
    std::vector<unsigned char> codes = {0x07, 0x1B, 0x7F};
    for (int c = 0x21; c <= 0x7E; ++c) {
        codes.push_back(static_cast<unsigned char>(c));
    }
    const graphics::Glyph empty{};
    // Code 0x01 stands for the codes without a glyph of their own. Comparing with its glyph
    // catches a listed character that merely falls back to it, which the check against the empty
    // glyph could miss.
    const graphics::Glyph& unknown = graphics::glyph_of(0x01);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const graphics::Glyph& g = graphics::glyph_of(codes[i]);
        EXPECT_NE(g, empty) << "code " << int(codes[i]);
        EXPECT_NE(g, unknown) << "code " << int(codes[i]) << " looks like an unknown code";
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(g, graphics::glyph_of(codes[j])) << int(codes[i]) << " and " << int(codes[j]);
        }
        for (std::uint8_t row : g) {
            // Bit 0 is the rightmost column. Text is set at a pitch of exactly 8 pixels, so this
            // blank column is what keeps neighbouring characters apart.
            EXPECT_EQ(row & 1, 0) << "the eighth column spaces the characters, code " << int(codes[i]);
        }
    }
    EXPECT_EQ(graphics::glyph_of(' '), empty);
}

}  // namespace
}  // namespace qel::testing
