#include "screens/centred_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "terminal/background_colour.h"
#include "textscreen/text_screen_console.h"
#include "support/fakes.h"

namespace qel::screens {
namespace {

using terminal::nearest_pc_background;
using terminal::TextState;

// Keeps each piece the screen sends and the character times it is charged.
class RecordingLink final : public textscreen::TextScreenLink {
public:
    void send(std::string_view bytes, std::uint64_t character_times) override {
        sends.emplace_back(bytes);
        times.push_back(character_times);
    }
    std::uint64_t total_times() const {
        std::uint64_t total = 0;
        for (const auto t : times) total += t;
        return total;
    }
    std::vector<std::string> sends;
    std::vector<std::uint64_t> times;
};

// The screen the display is shown on: the news it is to be told (once), and
// where the display says the run leaves the cursor.
class RecordingHost final : public CentredHost {
public:
    TerminalNews look() override {
        ++looks;
        return std::exchange(news, TerminalNews{});
    }
    void leave_cursor_at(const CursorEndPlace& place) override { places.push_back(place); }
    TerminalNews news;
    int looks = 0;
    std::vector<CursorEndPlace> places;
};

struct Centred {
    explicit Centred(Settings wanted, int columns = 80, int rows = 25, int cursor_row = 12,
                     std::uint8_t attribute = 0x07) {
        saved.screen_width = static_cast<std::uint8_t>(columns);
        saved.screen_height = static_cast<std::uint8_t>(rows);
        saved.win_right = saved.screen_width;
        saved.win_bottom = saved.screen_height;
        saved.cursor_row = static_cast<std::uint8_t>(cursor_row);
        saved.current_attribute = saved.normal_attribute = attribute;
        settings = wanted;
        console.emplace(keyboard, link, saved, textscreen::RenderStyle{true, static_cast<std::uint8_t>(attribute >> 4), attribute});
        started = start_centred_console(settings, saved, *console, host);
        display = std::move(started.display);
    }
    const textscreen::TextScreen& screen() const { return console->screen(); }
    std::string row_text(int row, int from, int to) const {
        std::string text;
        for (int column = from; column <= to; ++column) {
            const textscreen::Cell& cell = screen().cell(column, row);
            text += cell.known ? static_cast<char>(cell.character) : '.';
        }
        return text;
    }

    Settings settings;
    terminal::TextState saved;
    testing::FakeConsole keyboard;
    RecordingLink link;
    RecordingHost host;
    std::optional<textscreen::TextScreenConsole> console;
    CentredStart started;  // the row and colour it fitted
    std::unique_ptr<marquee::Display> display;
};

Settings with_width(int width) {
    Settings settings;
    settings.width = static_cast<std::int16_t>(width);
    settings.centre_on = 1;
    return settings;
}

TEST(CentredWindow, IsCentredOnTheTerminalsWidthAndAsTallAsTheScreen) {
    struct Case {
        int columns, rows, width;
        textscreen::ScreenRect window;
    };
    // The window is two columns wider than the text, and an odd column left over goes to its
    // right: width 1 on 80 columns needs 3 and leaves 77, so 77 / 2 = 38 columns on the left put
    // it at 39-41. A width that needs more room than there is becomes columns - 2, so 78 on 40
    // columns runs as 38.
    const Case cases[] = {
        {80, 25, 78, {1, 1, 80, 25}},   {80, 25, 77, {1, 1, 79, 25}},   {80, 25, 40, {20, 1, 61, 25}},
        {80, 25, 10, {35, 1, 46, 25}},  {80, 25, 1, {39, 1, 41, 25}},   {120, 40, 78, {21, 1, 100, 40}},
        {120, 40, 40, {40, 1, 81, 40}}, {120, 40, 1, {59, 1, 61, 40}},  {58, 25, 56, {1, 1, 58, 25}},
        // Too narrow: the window is narrowed to the terminal, down to one character.
        {40, 25, 78, {1, 1, 40, 25}},   {58, 25, 57, {1, 1, 58, 25}},   {79, 25, 78, {1, 1, 79, 25}},
        {3, 25, 78, {1, 1, 3, 25}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.columns << 'x' << test.rows << " width " << test.width);
        const Centred centred(with_width(test.width), test.columns, test.rows);
        EXPECT_EQ(centred.screen().window(), test.window);
    }
}

TEST(CentredWindow, RunsOnTheGivenRowOrTheCursorsRow) {
    struct Case {
        const char* name;
        int rows_down;
        int screen_rows;
        int fitted_row;    // the row the window reports
        int cursor_row;    // where the frames start
    };
    // A row of 0 takes the cursor's row. Whatever its source, the row is then held between 1 and
    // the screen's last: -2 gives 1, 25 on 20 rows gives 20, and the cursor's 12 on a one-row
    // screen gives 1.
    const Case cases[] = {
        {"no row given: the cursor's row at start", 0, 25, 12, 12},
        {"row 8", 8, 25, 8, 8},
        {"the bottom row", 25, 25, 25, 25},
        {"a negative row: the top row", -2, 25, 1, 1},
        {"below a short screen: the bottom row", 25, 20, 20, 20},
        {"the cursor's row on a screen of one row", 0, 1, 1, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Settings settings = with_width(40);
        settings.rows_down = static_cast<std::int16_t>(test.rows_down);
        const Centred centred(settings, 80, test.screen_rows, 12);
        EXPECT_EQ(centred.started.row, test.fitted_row);
        EXPECT_EQ(centred.screen().cursor_screen_row(), test.cursor_row);
        EXPECT_EQ(centred.screen().cursor_screen_column(), 20);
    }
}

TEST(CentredWindow, ColourRuleAndBlink) {
    struct Case {
        const char* name;
        int char_color;
        bool blink;
        std::uint8_t start_attribute;
        int char_color_after;
        std::uint8_t attribute;
    };
    // The attribute's low four bits are the colour, the next three the background and the top bit
    // blink. A colour equal to the background becomes 15; all four bits are compared, so 8 on
    // black and 9 on blue stay. In eight bits -3 is 0xFD: its low bits give 13 and its top bit
    // blinks, hence 0x8D, and -b turns that bit over, hence 0x0D.
    const Case cases[] = {
        {"0 on black becomes 15", 0, false, 0x07, 15, 0x0F},
        {"8 on black stays 8", 8, false, 0x07, 8, 0x08},
        {"9 on blue stays 9", 9, false, 0x17, 9, 0x19},
        {"1 on blue becomes 15", 1, false, 0x17, 15, 0x1F},
        {"7 on light grey becomes 15", 7, false, 0x70, 15, 0x7F},
        {"yellow blinking", 14, true, 0x07, 14, 0x8E},
        {"-3 blinks without -b", -3, false, 0x07, -3, 0x8D},
        {"-3 with -b does not blink", -3, true, 0x07, -3, 0x0D},
        {"the start's blink bit is not background", 7, false, 0x8F, 7, 0x07},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Settings settings = with_width(40);
        settings.char_color = static_cast<std::int16_t>(test.char_color);
        // Without this the colour would count as the default, which gives way to the terminal's
        // own when the background is not known.
        settings.char_color_given = true;
        settings.blink_on = test.blink ? 1 : 0;
        const Centred centred(settings, 80, 25, 12, test.start_attribute);
        EXPECT_EQ(centred.started.colour, test.char_color_after);
        EXPECT_EQ(centred.screen().attribute(), test.attribute);
    }
}

// Against the terminal's real background: a colour it would swallow gives
// way to the terminal's own foreground (the normal attribute's, 7).
TEST(CentredWindow, ColourRuleAgainstTheTerminalsRealBackground) {
    struct Case {
        const char* name;
        int char_color;
        Rgb background;
        int readable;
    };
    const Rgb white{0xFF, 0xFF, 0xFF};
    const Rgb black{0x00, 0x00, 0x00};
    const Case cases[] = {
        {"bright white on white", 15, white, 7},
        {"yellow on white", 14, white, 7},
        {"light cyan on cream", 11, Rgb{0xFD, 0xF6, 0xE3}, 7},
        {"light grey on white", 7, white, 7},
        {"blue on white stays", 1, white, 1},
        {"dark grey on white stays", 8, white, 8},
        {"bright white on black stays", 15, black, 15},
        {"dark blue on black", 1, black, 7},
        {"red on black stays", 4, black, 4},
        {"dark grey on black stays", 8, black, 8},
        {"bright white on tmux's white", 15, Rgb{0xC0, 0xC0, 0xC0}, 7},
        // Either side of the least contrast, which only the exact sRGB curve tells apart.
        {"bright white on grey b7, contrast 2.006, stays", 15, Rgb{0xB7, 0xB7, 0xB7}, 15},
        {"bright white on grey b8, contrast 1.984", 15, Rgb{0xB8, 0xB8, 0xB8}, 7},
        {"dark grey on a mid-grey theme", 8, Rgb{0x66, 0x66, 0x66}, 7},
        {"black on near-black: the PC rule's bright white", 0, Rgb{0x10, 0x10, 0x10}, 15},
        {"a negative colour is never changed", -3, white, -3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        terminal::TextState saved;
        const std::uint8_t background = terminal::nearest_pc_background(test.background);
        saved.current_attribute = saved.normal_attribute = static_cast<std::uint8_t>((background << 4) | 0x07);
        saved.terminal_background = test.background;
        EXPECT_EQ(readable_colour(test.char_color, true, false, saved), test.readable);
    }
}

// A terminal that does not tell its background (tmux, screen): the default
// colour is the terminal's own foreground; a colour asked for with -a stays,
// but for the PC rule. With colours refused (NO_COLOR), the default colour
// is the terminal's own whatever the background, and -a is still obeyed.
TEST(CentredWindow, ColourRuleWithoutTheTerminalsBackground) {
    struct Case {
        const char* name;
        int char_color;
        bool given;
        std::optional<Rgb> background;
        int readable;
        bool refused = false;
    };
    const Rgb white{0xFF, 0xFF, 0xFF};
    const Case cases[] = {
        {"no -a, background unknown: the terminal's own", 15, false, std::nullopt, 7},
        {"no -a, a dark background known", 15, false, Rgb{}, 15},
        {"no -a, a light background known", 15, false, white, 7},
        {"-a15, background unknown: as asked", 15, true, std::nullopt, 15},
        {"-a14, background unknown: as asked", 14, true, std::nullopt, 14},
        {"-a0, background unknown: the PC rule", 0, true, std::nullopt, 15},
        {"refused, no -a, a dark background known: the terminal's own", 15, false, Rgb{}, 7, true},
        {"refused, no -a, background unknown: the terminal's own", 15, false, std::nullopt, 7, true},
        {"refused, -a14, a dark background known: as asked", 14, true, Rgb{}, 14, true},
        {"refused, -a15, a light background known: readable", 15, true, white, 7, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TextState saved;
        saved.terminal_background = test.background;
        if (test.background) {
            const std::uint8_t background = nearest_pc_background(*test.background);
            saved.current_attribute = saved.normal_attribute = static_cast<std::uint8_t>((background << 4) | 0x07);
        }
        EXPECT_EQ(readable_colour(test.char_color, test.given, test.refused, saved), test.readable);
    }
}

TEST(CentredDisplay, EachFrameLooksAtTheTerminalOnceAndWritesItsCharactersAtTheLeftColumn) {
    Settings settings = with_width(3);
    settings.rows_down = 5;
    Centred centred(settings);  // window 38-42
    marquee::Display& display = *centred.display;
    display.present(marquee::Frame::window_of("abc"));
    display.present(marquee::Frame::pacing());
    display.present(marquee::Frame::window_of("bc"));
    display.finish(marquee::RunEnd::input_ended);
    EXPECT_EQ(centred.host.looks, 3);
    EXPECT_EQ(centred.keyboard.polls, 0) << "no key is asked for: nothing would take it";
    EXPECT_EQ(centred.row_text(5, 37, 43), ".bc  ..") << "the window's last column is never written";
    EXPECT_EQ(centred.screen().cursor_screen_column(), 38);
    EXPECT_EQ(centred.screen().cursor_screen_row(), 5);
    EXPECT_EQ(centred.link.total_times(), 5u + 1u + 4u) << "one character time per character of each frame";
}

TEST(CentredDisplay, ABellTakesNoCellAndEscapeIsAGlyph) {
    Settings settings = with_width(4);
    settings.rows_down = 3;
    Centred centred(settings);  // window 38-43
    centred.display->present(marquee::Frame::window_of("a\ab\x1b"));
    // Four bytes fill three cells, since the bell does not move the cursor. The cell holds the
    // code 0x1B itself, not the bytes of its glyph.
    EXPECT_EQ(centred.row_text(3, 38, 43), "ab\x1b ..");
    EXPECT_EQ(centred.screen().bell_count(), 1u);
}

TEST(CentredDisplay, LineAdvanceGoesOneRowDownAboveTheBottom) {
    Settings settings = with_width(3);
    settings.rows_down = 24;
    Centred centred(settings);
    centred.display->present(marquee::Frame::window_of("abc"));
    centred.display->line_advance();
    EXPECT_EQ(centred.host.looks, 2) << "the line-advance frame is a frame";
    EXPECT_EQ(centred.row_text(24, 38, 42), " bc .");
    EXPECT_EQ(centred.screen().cursor_screen_row(), 25);
    EXPECT_EQ(centred.screen().cursor_screen_column(), 38);
    EXPECT_EQ(centred.screen().screen_scroll_count(), 0u);
}

TEST(CentredDisplay, LineAdvanceOnTheBottomRowMovesTheWholeScreenUp) {
    Settings settings = with_width(3);
    settings.rows_down = 25;
    Centred centred(settings);
    textscreen::TextScreenConsole& console = *centred.console;
    // Text outside the window on the bottom row, as a shell would leave it.
    console.move_cursor(1, 25);
    console.set_text_window(1, 1, 80, 25);
    console.move_cursor(1, 25);
    for (const char c : std::string("$ qel")) console.write_char(static_cast<std::uint8_t>(c));
    console.set_text_window(38, 1, 42, 25);
    console.move_cursor(1, 25);
    centred.display->present(marquee::Frame::window_of("abc"));
    centred.display->line_advance();
    EXPECT_EQ(centred.host.looks, 1) << "no frame is sent on the bottom row";
    EXPECT_EQ(centred.screen().screen_scroll_count(), 1u);
    EXPECT_EQ(centred.row_text(24, 1, 5), "$ qel");
    EXPECT_EQ(centred.row_text(24, 38, 42), "abc .");
    EXPECT_EQ(centred.row_text(25, 1, 5), "$ qel") << "outside the window the bottom row stays";
    EXPECT_EQ(centred.row_text(25, 38, 42), "     ");
    EXPECT_EQ(centred.screen().cursor_screen_row(), 25);
    EXPECT_EQ(centred.screen().cursor_screen_column(), 38);
}

// The window fitted to any screen: frames of the fitted width stay on their
// row, whatever the screen's size, and never reach its last column.
TEST(CentredWindow, FitsTheScreenSoThatNothingWrapsOrScrolls) {
    struct Case {
        int width, rows_down, cursor_row, columns, rows;
        CentredFit fit;
    };
    // The fit is width, left, right and row. On 79 columns 78 becomes 77, which leaves the window
    // its two extra columns. Below three columns the width stops at 1 and the window stays at 1-3,
    // wider than the terminal. A row past the end goes to the last one, whether asked for or the
    // cursor's: 30 and 40 both give 24 on 24 rows.
    const Case cases[] = {
        {78, 0, 12, 80, 25, {78, 1, 80, 12}},  {40, 8, 12, 80, 25, {40, 20, 61, 8}},
        {78, 0, 12, 79, 25, {77, 1, 79, 12}},  {78, 0, 5, 20, 10, {18, 1, 20, 5}},
        {10, 0, 5, 12, 10, {10, 1, 12, 5}},    {10, 0, 5, 11, 10, {9, 1, 11, 5}},
        {5, 0, 1, 3, 1, {1, 1, 3, 1}},         {5, 0, 1, 2, 1, {1, 1, 3, 1}},
        {5, 0, 1, 1, 1, {1, 1, 3, 1}},         {78, 25, 12, 80, 24, {78, 1, 80, 24}},
        {78, 30, 12, 80, 24, {78, 1, 80, 24}}, {78, -3, 12, 80, 24, {78, 1, 80, 1}},
        {78, 0, 40, 80, 24, {78, 1, 80, 24}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << "-w" << test.width << " -c" << test.rows_down << " cursor row "
                                          << test.cursor_row << " on " << test.columns << 'x' << test.rows);
        EXPECT_EQ(fit_centred_window(test.width, test.rows_down, test.cursor_row, test.columns, test.rows), test.fit);
    }
    // Three columns are the fewest that hold the smallest window. The marquee runs on row 2 of 3,
    // so a wrap would show as the cursor on row 3 before anything scrolls.
    for (int columns = 3; columns <= 82; ++columns) {
        for (int width = 1; width <= 78; ++width) {
            SCOPED_TRACE(::testing::Message() << "-w" << width << " on " << columns << " columns");
            Settings settings = with_width(width);
            settings.rows_down = 2;
            Centred centred(settings, columns, 3);
            // The text has the fitted width, not the one asked for; with its blank it takes width
            // + 1 of the window's width + 2 columns.
            centred.display->present(marquee::Frame::window_of(std::string(static_cast<std::size_t>(
                                                                               centred.started.width),
                                                                           'x')));
            ASSERT_EQ(centred.screen().cursor_screen_row(), 2);
            ASSERT_EQ(centred.screen().screen_scroll_count(), 0u);
            ASSERT_LE(centred.screen().window().right, columns);
        }
    }
}

// After a resize the window erases its frame where it was and is centred
// again on the new width, on the same row (the bottom one if that is gone),
// as wide as before: on a terminal narrower than it, cut at the edge.
TEST(CentredDisplay, FollowsTheTerminalsNewSize) {
    struct Case {
        const char* name;
        textscreen::TerminalSize size;
        textscreen::ScreenRect window;
        int row;
        bool erased;  // the old frame's place is still on the terminal
    };
    const Case cases[] = {
        {"wider", {120, 25}, {45, 1, 76, 25}, 12, true},
        {"narrower, with room", {40, 25}, {5, 1, 36, 25}, 12, true},
        {"shorter than the row", {80, 10}, {25, 1, 56, 10}, 10, false},
        {"narrower than the window", {20, 25}, {1, 1, 32, 25}, 12, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Settings settings = with_width(30);
        Centred centred(settings, 80, 25, 12);
        centred.display->present(marquee::Frame::window_of("abcdef"));
        centred.console->present();
        centred.link.sends.clear();
        centred.host.news.size = test.size;
        centred.display->present(marquee::Frame::window_of("bcdefg"));
        centred.console->present();
        EXPECT_EQ(centred.screen().window(), test.window);
        EXPECT_EQ(centred.screen().cursor_screen_row(), test.row);
        EXPECT_EQ(centred.row_text(test.row, test.window.left, test.window.left + 6), "bcdefg ");
        ASSERT_FALSE(centred.link.sends.empty());
        const std::string& erase = centred.link.sends.front();
        EXPECT_EQ(erase.find("      ") != std::string::npos, test.erased) << "the old frame blanked: " << erase;
        // The old frame stood in columns 25-31: blanks reach the edge at most.
        const auto room = static_cast<std::size_t>(std::max(0, test.size.columns - 24));
        EXPECT_EQ(erase.find(std::string(room + 1, ' ')), std::string::npos) << "blanks past the edge: " << erase;
        std::string sent;
        for (const std::string& piece : centred.link.sends) sent += piece;
        // Nothing is placed past the terminal's edge (columns of cursor moves, "ESC [ row ; column H").
        for (std::size_t at = sent.find(';'); at != std::string::npos; at = sent.find(';', at + 1)) {
            const int column = std::atoi(sent.c_str() + at + 1);
            if (sent.find('H', at) == at + 1 + std::to_string(column).size()) {
                EXPECT_LE(column, test.size.columns) << sent;
            }
        }
    }
}

// Where a centred run leaves the cursor: on a row of its own under what it
// drew, or back where it stood when that is lower.
TEST(CentredWindow, LeavesTheCursorUnderTheMarqueeOrWhereItStood) {
    struct Case {
        const char* name;
        int start_row, lowest_drawn_row, rows;
        CursorEndPlace place;
    };
    // A lowest drawn row of 0 means no frame yet. While the marquee is above the start row the
    // default place is kept; from the start row down it is the row under the lowest one drawn. Row
    // 25 of 25 has none under it, so the place is row 25 with a line feed to make one.
    const Case cases[] = {
        {"nothing drawn yet", 12, 0, 25, {}},
        {"the window above the start row", 20, 5, 25, {}},
        {"the window on the start row", 12, 12, 25, {.start_place = false, .row = 13, .line_feed = false}},
        {"the window below the start row", 3, 12, 25, {.start_place = false, .row = 13, .line_feed = false}},
        {"the bottom row", 25, 25, 25, {.start_place = false, .row = 25, .line_feed = true}},
        {"stuck lines down to the bottom", 4, 25, 25, {.start_place = false, .row = 25, .line_feed = true}},
        {"the row above the bottom", 24, 24, 25, {.start_place = false, .row = 25, .line_feed = false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(centred_end_place(test.start_row, test.lowest_drawn_row, test.rows), test.place);
    }
}

// The display tells the console where the run leaves the cursor as the
// marquee goes lower: after each stuck line, the row under it.
TEST(CentredDisplay, TellsWhereTheRunLeavesTheCursorAsItGoesLower) {
    Settings settings = with_width(10);
    settings.rows_down = 23;
    Centred centred(settings, 80, 25, 24);
    ASSERT_FALSE(centred.host.places.empty());
    EXPECT_EQ(centred.host.places.back(), CursorEndPlace{}) << "before any frame: where it stood";
    centred.display->present(marquee::Frame::window_of("ab"));
    EXPECT_EQ(centred.host.places.back(), CursorEndPlace{}) << "row 23 is above the start row";
    centred.display->line_advance();
    centred.display->present(marquee::Frame::window_of("cd"));
    EXPECT_EQ(centred.host.places.back(), (CursorEndPlace{.start_place = false, .row = 25, .line_feed = false}));
    centred.display->line_advance();
    centred.display->present(marquee::Frame::window_of("ef"));
    EXPECT_EQ(centred.host.places.back(), (CursorEndPlace{.start_place = false, .row = 25, .line_feed = true}));
    const std::size_t told = centred.host.places.size();
    centred.display->present(marquee::Frame::window_of("gh"));
    EXPECT_EQ(centred.host.places.size(), told) << "told again on the same row";
}

TEST(TextScreenConsole, SendsEachFlushInOnePieceWhenShownAndAtWaits) {
    testing::FakeConsole keyboard;
    RecordingLink link;
    textscreen::TextScreenConsole console(keyboard, link, terminal::TextState{}, textscreen::RenderStyle{});
    console.write_char('a');
    console.write_char('b');
    EXPECT_TRUE(link.sends.empty()) << "nothing goes out between the points where the screen is seen";
    console.key_pending();
    EXPECT_TRUE(link.sends.empty()) << "a key poll only answers";
    console.present();
    console.write_char('\r');
    console.wait_ms(5);
    ASSERT_EQ(link.sends.size(), 2u);
    // The first drawing places the cursor absolutely: where the terminal has
    // it is not known.
    EXPECT_EQ(link.sends[0], "\x1b[1H\x1b[0mab");
    EXPECT_EQ(link.times[0], 2u);
    EXPECT_EQ(link.sends[1], "\r");
    EXPECT_EQ(link.times[1], 1u);
    EXPECT_EQ(keyboard.polls, 1);
    EXPECT_EQ(keyboard.waited_ms, 5u);
    console.present();
    EXPECT_EQ(link.sends.size(), 2u) << "an unchanged screen sends nothing";
}

TEST(TextScreenConsole, ResetKeepsTheScreenAndPutsTheTerminalsColoursBack) {
    testing::FakeConsole keyboard;
    RecordingLink link;
    textscreen::TextScreenConsole console(keyboard, link, terminal::TextState{}, textscreen::RenderStyle{});
    console.set_text_window(20, 1, 61, 25);
    console.move_cursor(1, 12);
    console.set_text_color(0x0E);
    console.write_char('x');
    console.reset_text_mode();
    EXPECT_EQ(console.screen().window(), (textscreen::ScreenRect{1, 1, 80, 25}));
    EXPECT_EQ(console.screen().attribute(), 0x07);
    EXPECT_EQ(console.screen().cell(20, 12).character, 'x');
    ASSERT_FALSE(link.sends.empty());
    EXPECT_EQ(link.sends.back(), "\x1b[0m");
    EXPECT_EQ(keyboard.resets, 1);
    // The reset has left the cursor where the run leaves it: a return to the
    // place found at start moves nothing.
    const std::size_t sent = link.sends.size();
    console.move_cursor(7, 3);
    EXPECT_EQ(link.sends.size(), sent);
    EXPECT_TRUE(keyboard.cursor_moves.empty());
}

}  // namespace
}  // namespace qel::screens

namespace qel::screens {
namespace {

// The rows drawn on move up with each scroll of the stuck lines: the line
// advance on the bottom row leaves that row for the cursor, with no line
// feed to come. Taken back (after a stop, in the foreground), the cursor
// is left at least as low as it stood then: back at the place the terminal
// saved then when that is lower than the marquee, else under the marquee.
TEST(CentredDisplay, TellsAnEndPlaceThatFollowsScrollsAndTakingsBack) {
    Settings settings = with_width(10);
    settings.rows_down = 25;
    Centred centred(settings, 80, 25, 24);
    centred.display->present(marquee::Frame::window_of("ab"));
    EXPECT_EQ(centred.host.places.back(), (CursorEndPlace{.start_place = false, .row = 25, .line_feed = true}));
    centred.display->line_advance();
    EXPECT_EQ(centred.host.places.back(), (CursorEndPlace{.start_place = false, .row = 25, .line_feed = false}))
        << "the scroll left the bottom row blank";
    centred.host.news = {.size = {}, .taken_back = true, .cursor_row = 25, .window_to_cursor_row = false};
    centred.display->present(marquee::Frame::window_of("cd"));
    EXPECT_EQ(centred.host.places.back(), (CursorEndPlace{.start_place = false, .row = 25, .line_feed = true}))
        << "the cursor stood on the row the frame is drawn on";

    Settings above = with_width(10);
    above.rows_down = 5;
    Centred taken(above, 80, 25, 12);
    taken.display->present(marquee::Frame::window_of("ab"));
    EXPECT_EQ(taken.host.places.back(), CursorEndPlace{});
    taken.host.news = {.size = {}, .taken_back = true, .cursor_row = 3, .window_to_cursor_row = false};
    taken.display->present(marquee::Frame::window_of("bc"));
    EXPECT_EQ(taken.host.places.back(), (CursorEndPlace{.start_place = false, .row = 6, .line_feed = false}))
        << "the shell's cursor stood above the marquee";
    taken.host.news = {.size = {}, .taken_back = true, .cursor_row = 20, .window_to_cursor_row = false};
    taken.display->present(marquee::Frame::window_of("cd"));
    EXPECT_EQ(taken.host.places.back(), CursorEndPlace{}) << "the shell's cursor stood below the marquee";
}

// A run whose start row was never asked (it started in the background)
// draws, once taken, on the row the cursor is on then; what it drew while
// the terminal was another job's is never shown.
TEST(CentredDisplay, TakenForTheFirstTimeTheWindowGoesToTheCursorsRow) {
    Centred centred(with_width(10), 80, 25, 25);  // no row given, none asked: the bottom row
    centred.display->present(marquee::Frame::window_of("ab"));
    centred.display->present(marquee::Frame::window_of("bc"));
    centred.link.sends.clear();
    centred.host.news = {.size = {}, .taken_back = true, .cursor_row = 7, .window_to_cursor_row = true};
    centred.display->present(marquee::Frame::window_of("cd"));
    centred.console->present();
    EXPECT_EQ(centred.screen().cursor_screen_row(), 7);
    EXPECT_EQ(centred.row_text(7, 35, 37), "cd ");
    EXPECT_FALSE(centred.screen().cell(35, 25).known) << "the frame drawn in the background is still there";
    std::string sent;
    for (const std::string& piece : centred.link.sends) sent += piece;
    EXPECT_EQ(sent.find("bc"), std::string::npos) << "the frame drawn in the background was shown: " << sent;
    EXPECT_EQ(centred.host.places.back(), (CursorEndPlace{.start_place = false, .row = 8, .line_feed = false}))
        << "not under the window on the cursor's row";
}

}  // namespace
}  // namespace qel::screens
