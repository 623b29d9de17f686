/*
 * Makes a font of 256 glyphs while the program is compiled and hands out the one for a character
 * code. A glyph is eight bytes, one a row from the top, whose high bit is the leftmost column.
 * Glyphs drawn as text pictures are encoded first; accented letters and mirrored or turned signs
 * are then derived from entries already in the table. Box drawing is worked out from the arms of
 * each character, and shades and blocks from row bytes. A code that nothing draws shows an empty
 * box.
 */
#include "graphics/font.h"

#include <string_view>

namespace qel::graphics {
namespace {

// Each glyph is drawn as eight rows of seven columns; the eighth column is
// blank and spaces the characters. Capitals and digits stand on rows 0-6,
// lower case on rows 2-6, and descenders reach row 7. Only box drawing,
// shades and blocks fill all eight columns, so that they join their
// neighbours.
struct GlyphArt {
    unsigned char code;
    // Top row first. The array fixes the number of rows but not their length: a row left out is an
    // empty view, which encode refuses just as it refuses one of six or eight columns.
    std::array<std::string_view, 8> rows;
};

// Printable ASCII from space to '~', with three codes outside that range. The accented letters and
// the turned '?' and '!' are made from these drawings, so a change to a letter here changes those
// too.
constexpr GlyphArt art[] = {
    {' ', {".......", ".......", ".......", ".......", ".......", ".......", ".......", "......."}},
    {'!', {"...#...", "...#...", "...#...", "...#...", "...#...", ".......", "...#...", "......."}},
    {'"', {".#..#..", ".#..#..", ".......", ".......", ".......", ".......", ".......", "......."}},
    {'#', {"..#.#..", "..#.#..", "#######", "..#.#..", "#######", "..#.#..", "..#.#..", "......."}},
    {'$', {"...#...", ".#####.", "#..#...", ".#####.", "...#..#", ".#####.", "...#...", "......."}},
    {'%', {"##....#", "##...#.", "....#..", "...#...", "..#....", ".#...##", "#....##", "......."}},
    {'&', {".##....", "#..#...", "#..#...", ".##....", "#..#..#", "#...##.", ".###..#", "......."}},
    {'\'', {"...#...", "...#...", "..#....", ".......", ".......", ".......", ".......", "......."}},
    {'(', {"....#..", "...#...", "..#....", "..#....", "..#....", "...#...", "....#..", "......."}},
    {')', {"..#....", "...#...", "....#..", "....#..", "....#..", "...#...", "..#....", "......."}},
    {'*', {".......", "#..#..#", ".#.#.#.", "..###..", ".#.#.#.", "#..#..#", ".......", "......."}},
    {'+', {".......", "...#...", "...#...", "#######", "...#...", "...#...", ".......", "......."}},
    {',', {".......", ".......", ".......", ".......", ".......", "...##..", "...##..", "..#...."}},
    {'-', {".......", ".......", ".......", "#######", ".......", ".......", ".......", "......."}},
    {'.', {".......", ".......", ".......", ".......", ".......", "...##..", "...##..", "......."}},
    {'/', {"......#", ".....#.", "....#..", "...#...", "..#....", ".#.....", "#......", "......."}},
    {'0', {".#####.", "#....##", "#...#.#", "#..#..#", "#.#...#", "##....#", ".#####.", "......."}},
    {'1', {"...#...", "..##...", ".#.#...", "...#...", "...#...", "...#...", ".#####.", "......."}},
    {'2', {".#####.", "#.....#", "......#", "..####.", ".#.....", "#......", "#######", "......."}},
    {'3', {".#####.", "#.....#", "......#", "..####.", "......#", "#.....#", ".#####.", "......."}},
    {'4', {"....##.", "...#.#.", "..#..#.", ".#...#.", "#######", ".....#.", ".....#.", "......."}},
    {'5', {"#######", "#......", "######.", "......#", "......#", "#.....#", ".#####.", "......."}},
    {'6', {"..####.", ".#.....", "#......", "######.", "#.....#", "#.....#", ".#####.", "......."}},
    {'7', {"#######", "......#", ".....#.", "....#..", "...#...", "...#...", "...#...", "......."}},
    {'8', {".#####.", "#.....#", "#.....#", ".#####.", "#.....#", "#.....#", ".#####.", "......."}},
    {'9', {".#####.", "#.....#", "#.....#", ".######", "......#", ".....#.", ".####..", "......."}},
    {':', {".......", "...##..", "...##..", ".......", "...##..", "...##..", ".......", "......."}},
    {';', {".......", "...##..", "...##..", ".......", "...##..", "...##..", "..#....", "......."}},
    {'<', {"....#..", "...#...", "..#....", ".#.....", "..#....", "...#...", "....#..", "......."}},
    {'=', {".......", ".......", "#######", ".......", "#######", ".......", ".......", "......."}},
    {'>', {"..#....", "...#...", "....#..", ".....#.", "....#..", "...#...", "..#....", "......."}},
    {'?', {".#####.", "#.....#", ".....#.", "....#..", "...#...", ".......", "...#...", "......."}},
    {'@', {".#####.", "#.....#", "#..####", "#.#..##", "#..###.", "#......", ".#####.", "......."}},
    {'A', {"..###..", ".#...#.", "#.....#", "#.....#", "#######", "#.....#", "#.....#", "......."}},
    {'B', {"######.", "#.....#", "#.....#", "######.", "#.....#", "#.....#", "######.", "......."}},
    {'C', {".#####.", "#.....#", "#......", "#......", "#......", "#.....#", ".#####.", "......."}},
    {'D', {"#####..", "#....#.", "#.....#", "#.....#", "#.....#", "#....#.", "#####..", "......."}},
    {'E', {"#######", "#......", "#......", "#####..", "#......", "#......", "#######", "......."}},
    {'F', {"#######", "#......", "#......", "#####..", "#......", "#......", "#......", "......."}},
    {'G', {".#####.", "#.....#", "#......", "#..####", "#.....#", "#.....#", ".#####.", "......."}},
    {'H', {"#.....#", "#.....#", "#.....#", "#######", "#.....#", "#.....#", "#.....#", "......."}},
    {'I', {".#####.", "...#...", "...#...", "...#...", "...#...", "...#...", ".#####.", "......."}},
    {'J', {"..#####", ".....#.", ".....#.", ".....#.", "#....#.", "#....#.", ".####..", "......."}},
    {'K', {"#....#.", "#...#..", "#..#...", "###....", "#..#...", "#...#..", "#....#.", "......."}},
    {'L', {"#......", "#......", "#......", "#......", "#......", "#......", "#######", "......."}},
    {'M', {"#.....#", "##...##", "#.#.#.#", "#..#..#", "#.....#", "#.....#", "#.....#", "......."}},
    {'N', {"#.....#", "##....#", "#.#...#", "#..#..#", "#...#.#", "#....##", "#.....#", "......."}},
    {'O', {".#####.", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#", ".#####.", "......."}},
    {'P', {"######.", "#.....#", "#.....#", "######.", "#......", "#......", "#......", "......."}},
    {'Q', {".#####.", "#.....#", "#.....#", "#.....#", "#...#.#", "#....#.", ".####.#", "......."}},
    {'R', {"######.", "#.....#", "#.....#", "######.", "#...#..", "#....#.", "#.....#", "......."}},
    {'S', {".#####.", "#.....#", "#......", ".#####.", "......#", "#.....#", ".#####.", "......."}},
    {'T', {"#######", "...#...", "...#...", "...#...", "...#...", "...#...", "...#...", "......."}},
    {'U', {"#.....#", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#", ".#####.", "......."}},
    {'V', {"#.....#", "#.....#", "#.....#", ".#...#.", ".#...#.", "..#.#..", "...#...", "......."}},
    {'W', {"#.....#", "#.....#", "#.....#", "#..#..#", "#.#.#.#", "##...##", "#.....#", "......."}},
    {'X', {"#.....#", ".#...#.", "..#.#..", "...#...", "..#.#..", ".#...#.", "#.....#", "......."}},
    {'Y', {"#.....#", ".#...#.", "..#.#..", "...#...", "...#...", "...#...", "...#...", "......."}},
    {'Z', {"#######", ".....#.", "....#..", "...#...", "..#....", ".#.....", "#######", "......."}},
    {'[', {"..####.", "..#....", "..#....", "..#....", "..#....", "..#....", "..####.", "......."}},
    {'\\', {"#......", ".#.....", "..#....", "...#...", "....#..", ".....#.", "......#", "......."}},
    {']', {".####..", "....#..", "....#..", "....#..", "....#..", "....#..", ".####..", "......."}},
    {'^', {"...#...", "..#.#..", ".#...#.", "#.....#", ".......", ".......", ".......", "......."}},
    {'_', {".......", ".......", ".......", ".......", ".......", ".......", ".......", "#######"}},
    {'`', {"..#....", "...#...", "....#..", ".......", ".......", ".......", ".......", "......."}},
    {'a', {".......", ".......", ".#####.", "......#", ".######", "#.....#", ".######", "......."}},
    {'b', {"#......", "#......", "######.", "#.....#", "#.....#", "#.....#", "######.", "......."}},
    {'c', {".......", ".......", ".#####.", "#......", "#......", "#......", ".#####.", "......."}},
    {'d', {"......#", "......#", ".######", "#.....#", "#.....#", "#.....#", ".######", "......."}},
    {'e', {".......", ".......", ".#####.", "#.....#", "#######", "#......", ".#####.", "......."}},
    {'f', {"...###.", "..#....", "..#....", "#####..", "..#....", "..#....", "..#....", "......."}},
    {'g', {".......", ".......", ".######", "#.....#", "#.....#", ".######", "......#", ".#####."}},
    {'h', {"#......", "#......", "######.", "#.....#", "#.....#", "#.....#", "#.....#", "......."}},
    {'i', {"...#...", ".......", "..##...", "...#...", "...#...", "...#...", "..###..", "......."}},
    {'j', {".....#.", ".......", "....##.", ".....#.", ".....#.", ".....#.", "#....#.", ".####.."}},
    {'k', {"#......", "#......", "#...#..", "#..#...", "###....", "#..#...", "#...#..", "......."}},
    {'l', {"..##...", "...#...", "...#...", "...#...", "...#...", "...#...", "..###..", "......."}},
    {'m', {".......", ".......", "###.##.", "#..#..#", "#..#..#", "#..#..#", "#..#..#", "......."}},
    {'n', {".......", ".......", "######.", "#.....#", "#.....#", "#.....#", "#.....#", "......."}},
    {'o', {".......", ".......", ".#####.", "#.....#", "#.....#", "#.....#", ".#####.", "......."}},
    {'p', {".......", ".......", "######.", "#.....#", "#.....#", "######.", "#......", "#......"}},
    {'q', {".......", ".......", ".######", "#.....#", "#.....#", ".######", "......#", "......#"}},
    {'r', {".......", ".......", "#.####.", "##....#", "#......", "#......", "#......", "......."}},
    {'s', {".......", ".......", ".######", "#......", ".#####.", "......#", "######.", "......."}},
    {'t', {"..#....", "..#....", "#####..", "..#....", "..#....", "..#..#.", "...##..", "......."}},
    {'u', {".......", ".......", "#.....#", "#.....#", "#.....#", "#.....#", ".######", "......."}},
    {'v', {".......", ".......", "#.....#", "#.....#", ".#...#.", "..#.#..", "...#...", "......."}},
    {'w', {".......", ".......", "#.....#", "#..#..#", "#..#..#", "#..#..#", ".##.##.", "......."}},
    {'x', {".......", ".......", "#.....#", ".#...#.", "...#...", ".#...#.", "#.....#", "......."}},
    {'y', {".......", ".......", "#.....#", "#.....#", "#.....#", ".######", "......#", ".#####."}},
    {'z', {".......", ".......", "#######", "....##.", "..##...", ".#.....", "#######", "......."}},
    {'{', {"....##.", "...#...", "...#...", ".##....", "...#...", "...#...", "....##.", "......."}},
    {'|', {"...#...", "...#...", "...#...", "...#...", "...#...", "...#...", "...#...", "......."}},
    {'}', {".##....", "...#...", "...#...", "....##.", "...#...", "...#...", ".##....", "......."}},
    {'~', {".......", ".......", ".##...#", "#..#..#", "#...##.", ".......", ".......", "......."}},
    {0x07, {"...#...", "..###..", ".#####.", ".#####.", ".#####.", "#######", "...#...", "......."}},
    {0x1B, {".......", "..#....", ".##....", "#######", ".##....", "..#....", ".......", "......."}},
    {0x7F, {"...#...", "..#.#..", ".#...#.", "#.....#", "#.....#", "#.....#", "#######", "......."}},
};

// The PC's upper half that is drawn as it is: signs, Greek, ligatures. The
// letters with marks, the box drawing, the shades and blocks, and the
// glyphs that mirror or turn another are made from their parts below.
constexpr GlyphArt upper_art[] = {
    {0x91, {".......", ".......", ".##.##.", "...#..#", ".######", "#..#...", ".##.###", "......."}},  // ae
    {0x92, {"..#####", ".#..#..", "#...#..", "#######", "#...#..", "#...#..", "#...###", "......."}},  // AE
    {0x9B, {".......", "...#...", ".#####.", "#..#...", "#..#...", "#..#...", ".#####.", "...#..."}},  // cent
    {0x9C, {"..####.", ".#....#", ".#.....", "####...", ".#.....", ".#.....", "#######", "......."}},  // pound
    {0x9D, {"#.....#", ".#...#.", "..#.#..", ".#####.", "...#...", ".#####.", "...#...", "......."}},  // yen
    {0x9E, {"###....", "#..#.#.", "###.###", "#....#.", "#....#.", "#....#.", "#.....#", "......."}},  // peseta
    {0x9F, {"....##.", "...#...", "...#...", ".#####.", "...#...", "...#...", "...#...", ".##...."}},  // florin
    {0xA6, {"..###..", ".....#.", "..####.", ".#...#.", "..####.", ".......", ".#####.", "......."}},  // ordinal a
    {0xA7, {"..###..", ".#...#.", ".#...#.", ".#...#.", "..###..", ".......", ".#####.", "......."}},  // ordinal o
    {0xA9, {".......", ".......", ".......", "#######", "#......", "#......", ".......", "......."}},  // reversed not
    {0xAB, {".#...#.", "##..#..", ".#.#...", "..#.##.", ".#....#", "#....#.", "....###", "......."}},  // one half
    {0xAC, {".#...#.", "##..#..", ".#.#...", "..#.#.#", ".#..###", "#.....#", "......#", "......."}},  // one quarter
    {0xAE, {".......", "...#..#", "..#..#.", ".#..#..", "..#..#.", "...#..#", ".......", "......."}},  // left guillemet
    {0xE0, {".......", ".......", ".###..#", "#...##.", "#...#..", "#...##.", ".###..#", "......."}},  // alpha
    {0xE1, {".####..", "#....#.", "#...#..", "#.###..", "#....#.", "#....#.", "#.###..", "#......"}},  // sharp s, beta
    {0xE2, {"#######", "#......", "#......", "#......", "#......", "#......", "#......", "......."}},  // Gamma
    {0xE3, {".......", ".......", "#######", ".#...#.", ".#...#.", ".#...#.", ".#...#.", "......."}},  // pi
    {0xE4, {"#######", "#......", ".#.....", "..#....", ".#.....", "#......", "#######", "......."}},  // Sigma
    {0xE5, {".......", ".......", ".######", "#....#.", "#.....#", "#.....#", ".#####.", "......."}},  // sigma
    {0xE6, {".......", ".......", "#.....#", "#.....#", "#.....#", "##...##", "#.###.#", "#......"}},  // micro
    {0xE7, {".......", ".......", "#######", "...#...", "...#...", "...#...", "....##.", "......."}},  // tau
    {0xE8, {"...#...", ".#####.", "#..#..#", "#..#..#", "#..#..#", ".#####.", "...#...", "......."}},  // Phi
    {0xE9, {".#####.", "#.....#", "#.....#", "#.###.#", "#.....#", "#.....#", ".#####.", "......."}},  // Theta
    {0xEA, {".#####.", "#.....#", "#.....#", "#.....#", ".#...#.", ".#...#.", "##...##", "......."}},  // Omega
    {0xEB, {"..###..", ".#.....", "..#....", ".#####.", "#.....#", "#.....#", ".#####.", "......."}},  // delta
    {0xEC, {".......", ".......", ".##.##.", "#..#..#", "#..#..#", ".##.##.", ".......", "......."}},  // infinity
    {0xED, {".......", "......#", ".#####.", "#...#.#", "#..#..#", "#.#...#", ".#####.", "#......"}},  // phi
    {0xEE, {".......", ".......", ".#####.", "#......", "#####..", "#......", ".#####.", "......."}},  // epsilon
    {0xEF, {".......", ".#####.", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#", "......."}},  // intersection
    {0xF0, {".......", "#######", ".......", "#######", ".......", "#######", ".......", "......."}},  // identical to
    {0xF1, {"...#...", "...#...", "#######", "...#...", "...#...", ".......", "#######", "......."}},  // plus-minus
    {0xF2, {".#.....", "..#....", "...#...", "..#....", ".#.....", ".......", ".#####.", "......."}},  // at least
    {0xF4, {"....##.", "...#..#", "...#...", "...#...", "...#...", "...#...", "...#...", "...#..."}},  // integral, top
    {0xF6, {".......", "...#...", ".......", "#######", ".......", "...#...", ".......", "......."}},  // division
    {0xF7, {".......", ".###..#", "#...##.", ".......", ".###..#", "#...##.", ".......", "......."}},  // almost equal
    {0xF8, {"..###..", "..#.#..", "..###..", ".......", ".......", ".......", ".......", "......."}},  // degree
    {0xF9, {".......", ".......", "..###..", "..###..", "..###..", ".......", ".......", "......."}},  // bullet
    {0xFA, {".......", ".......", ".......", "...##..", "...##..", ".......", ".......", "......."}},  // middle dot
    {0xFB, {"....###", "....#..", "....#..", "....#..", "#...#..", ".#.#...", "..#....", "......."}},  // square root
    {0xFC, {".#.##..", ".##..#.", ".#...#.", ".#...#.", ".......", ".......", ".......", "......."}},  // superscript n
    {0xFD, {"..###..", ".#...#.", "...##..", "..#....", ".#####.", ".......", ".......", "......."}},  // superscript 2
    {0xFE, {".......", ".......", ".#####.", ".#####.", ".#####.", ".#####.", ".......", "......."}},  // square
};

// Packs the picture into one byte a row: column 0 goes to bit 0x80 and column 6 to 0x02, so bit
// 0x01 stays clear and leaves the blank eighth column. The top row of 'A', ..###.., sets 0x20,
// 0x10 and 0x08 and becomes 0x38.
constexpr Glyph encode(const GlyphArt& glyph) {
    Glyph rows{};
    for (std::size_t row = 0; row < 8; ++row) {
        // A throw cannot be part of a constant expression, so a row of the wrong length is a
        // compile error as long as the font is made in one. The check comes before the indexing
        // below, which would read past the end of a short row.
        if (glyph.rows[row].size() != 7) {
            throw "every row of a glyph has seven columns";  // stops the build
        }
        std::uint8_t bits = 0;
        for (std::size_t column = 0; column < 7; ++column) {
            if (glyph.rows[row][column] == '#') {
                bits = static_cast<std::uint8_t>(bits | (0x80 >> column));
            }
        }
        rows[row] = bits;
    }
    return rows;
}

constexpr Glyph empty_box = {0xFE, 0x82, 0x82, 0x82, 0x82, 0x82, 0xFE, 0x00};

// The marks of accented letters: two rows above a lower-case letter (or a
// capital brought down to rows 2-6), the cedilla in the descender row, the
// diaeresis alone in row 0 over a capital of six rows.
enum class Mark { acute, grave, circumflex, diaeresis, ring, tilde, cedilla };

// The first string is for row 0 and the second for row 1, except for the cedilla, whose first
// string with_mark puts in row 7 and whose second it does not use.
constexpr std::array<std::string_view, 2> mark_rows(Mark mark) {
    switch (mark) {
        case Mark::acute:
            return {"....#..", "...#..."};
        case Mark::grave:
            return {"..#....", "...#..."};
        case Mark::circumflex:
            return {"...#...", "..#.#.."};
        case Mark::diaeresis:
            return {".#...#.", "......."};
        case Mark::ring:
            return {"..###..", "..#.#.."};
        case Mark::tilde:
            return {"..##..#", ".#..##."};
        case Mark::cedilla:
            return {"..##...", "......."};
    }
    // Every named mark returns above; this blank pair gives the function a value after the switch,
    // so a mark added to the enumeration without a case would draw nothing.
    return {".......", "......."};
}

constexpr std::uint8_t row_bits(std::string_view row) {
    std::uint8_t bits = 0;
    for (std::size_t column = 0; column < row.size(); ++column) {
        if (row[column] == '#') bits = static_cast<std::uint8_t>(bits | (0x80 >> column));
    }
    return bits;
}

// Adds the mark's pixels to the letter's with OR, so nothing of the letter is erased, and a letter
// that still used rows 0 or 1 would run into its mark. 'e' has both rows blank, and the acute
// gives them 0x08 and 0x10.
constexpr Glyph with_mark(Glyph letter, Mark mark) {
    const std::array<std::string_view, 2> rows = mark_rows(mark);
    if (mark == Mark::cedilla) {
        // Row 7 is the descender row, blank in both 'C' and 'c', so the cedilla hangs below them
        // as 0x30 and neither letter has to give up a row.
        letter[7] = static_cast<std::uint8_t>(letter[7] | row_bits(rows[0]));
    } else {
        letter[0] = static_cast<std::uint8_t>(letter[0] | row_bits(rows[0]));
        letter[1] = static_cast<std::uint8_t>(letter[1] | row_bits(rows[1]));
    }
    return letter;
}

// A capital made shorter for the mark above it: rows `drop` and `also_drop`
// of its seven go (-1: none), and the rest stand down to row 6.
constexpr Glyph shortened(Glyph capital, int drop, int also_drop) {
    // Starts blank, so the rows freed at the top stay empty for the mark. Row 7 is not carried
    // over either; the capitals shortened here have nothing in it.
    Glyph out{};
    int to = 6;
    // From the bottom up, each row kept goes to the lowest place still free. 'E' without rows 1
    // and 4 puts rows 6, 5, 3, 2 and 0 in places 6, 5, 4, 3 and 2, which leaves 0 and 1 for the
    // acute.
    for (int row = 6; row >= 0; --row) {
        // A drop of -1 matches no row, and the place moves up only when a row is kept.
        if (row != drop && row != also_drop) out[static_cast<std::size_t>(to--)] = capital[static_cast<std::size_t>(row)];
    }
    return out;
}

// One accented character: the letter it is built on, its mark, and the rows to take out first.
// Setting also_drop by itself changes nothing, because make_font looks at drop alone.
struct Accented {
    unsigned char code;
    unsigned char letter;  // 'I' stands for the dotless i
    Mark mark;
    int drop = -1;  // a capital's rows left out to make room for its mark
    int also_drop = -1;
};

// Lower-case letters drop no rows because their drawings leave rows 0 and 1 free, once the dot of
// the i is cleared. For a diaeresis 'A', 'O' and 'U' lose row 3, which repeats the row above it;
// 'N' loses rows 0 and 6, which keeps its whole diagonal.
constexpr Accented accented[] = {
    {0x80, 'C', Mark::cedilla},    {0x81, 'u', Mark::diaeresis},  {0x82, 'e', Mark::acute},
    {0x83, 'a', Mark::circumflex}, {0x84, 'a', Mark::diaeresis},  {0x85, 'a', Mark::grave},
    {0x86, 'a', Mark::ring},       {0x87, 'c', Mark::cedilla},    {0x88, 'e', Mark::circumflex},
    {0x89, 'e', Mark::diaeresis},  {0x8A, 'e', Mark::grave},      {0x8B, 'I', Mark::diaeresis},
    {0x8C, 'I', Mark::circumflex}, {0x8D, 'I', Mark::grave},      {0x8E, 'A', Mark::diaeresis, 3},
    {0x8F, 'A', Mark::ring, 2, 3}, {0x90, 'E', Mark::acute, 1, 4}, {0x93, 'o', Mark::circumflex},
    {0x94, 'o', Mark::diaeresis},  {0x95, 'o', Mark::grave},      {0x96, 'u', Mark::circumflex},
    {0x97, 'u', Mark::grave},      {0x98, 'y', Mark::diaeresis},  {0x99, 'O', Mark::diaeresis, 3},
    {0x9A, 'U', Mark::diaeresis, 3}, {0xA0, 'a', Mark::acute},    {0xA1, 'I', Mark::acute},
    {0xA2, 'o', Mark::acute},      {0xA3, 'u', Mark::acute},      {0xA4, 'n', Mark::tilde},
    {0xA5, 'N', Mark::tilde, 0, 6},
};

// Seven columns, left for right.
constexpr Glyph mirrored(Glyph glyph) {
    for (std::uint8_t& row : glyph) {
        std::uint8_t bits = 0;
        for (int column = 0; column < 7; ++column) {
            // Column 0 changes places with column 6, and column 3 stays. The bits are collected
            // apart from row, which is still being read. In 0xA9 the short stem 0x80 becomes 0x02,
            // at the right end of the line in 0xAA. Column 7 is not looked at and comes out clear.
            if ((row & (0x80 >> column)) != 0) bits = static_cast<std::uint8_t>(bits | (0x80 >> (6 - column)));
        }
        row = bits;
    }
    return glyph;
}

// Turned half round within its seven rows and seven columns.
constexpr Glyph turned(Glyph glyph) {
    // A half turn is a mirroring both ways: mirrored swaps the columns, the loop the rows. The '!'
    // has its dot in row 6 and a gap in row 5, so the turned one has the dot in row 0, the gap in
    // row 1 and the stroke in rows 2 to 6.
    const Glyph m = mirrored(glyph);
    Glyph out{};
    for (std::size_t row = 0; row < 7; ++row) out[row] = m[6 - row];
    // Row 7 lies outside the seven rows that turn: it keeps its place and is only mirrored. In '?'
    // and '!' it is blank.
    out[7] = m[7];
    return out;
}

// The line each arm of a box-drawing character takes to the middle: none,
// single or double.
enum class Line { none, single, double_ };

// A scratch drawing of all eight columns and rows, one flag a pixel, on which lines can be laid
// over one another; glyph packs the finished drawing into row bytes. Coordinates must be 0 to 7,
// and the ends of a line are both included.
struct Grid {
    std::array<std::array<bool, 8>, 8> cell{};  // [y][x]
    constexpr void set(int x, int y, bool on = true) { cell[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = on; }
    constexpr void rows_of(int y, int from_x, int to_x, bool on = true) {
        for (int x = from_x; x <= to_x; ++x) set(x, y, on);
    }
    constexpr void columns_of(int x, int from_y, int to_y, bool on = true) {
        for (int y = from_y; y <= to_y; ++y) set(x, y, on);
    }
    // With transposed, the pixel at row y, column x is taken from row x, column y, so lines drawn
    // across come out upright: a full row 2 becomes column 2, bit 0x20 in each of the eight rows.
    constexpr Glyph glyph(bool transposed) const {
        Glyph out{};
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool on = transposed ? cell[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]
                                           : cell[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                if (on) out[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(out[static_cast<std::size_t>(y)] | (0x80 >> x));
            }
        }
        return out;
    }
};

// Double across, single (or nothing) up and down: the single line closes a
// corner over both lines, and stops at the near one of a double line that
// runs on through.
constexpr void draw_double_across(Grid& g, bool up, bool down, bool left, bool right) {
    // At least one of left and right must be set. On a missing side both lines stop at column 3,
    // where the single line stands, so 0xD5 has 0x1F in rows 2 and 4.
    g.rows_of(2, left ? 0 : 3, right ? 7 : 3);
    g.rows_of(4, left ? 0 : 3, right ? 7 : 3);
    const bool through = left && right;
    if (up && down) {
        g.columns_of(3, 0, 7);
    } else if (up) {
        // Coming from above, the near line is row 2 and the far one row 4. In 0xCF, whose double
        // line runs through, column 3 ends at row 2 and the gap stays open; in the corner 0xD4 it
        // goes on to row 4 and joins both lines.
        g.columns_of(3, 0, through ? 2 : 4);
    } else if (down) {
        g.columns_of(3, through ? 4 : 2, 7);
    }
}

// A box-drawing character from its four arms. A single line runs through
// column 3 or row 3, a double one through columns or rows 2 and 4, out to
// every edge it has an arm at, so that neighbours join.
constexpr Glyph box(Line up, Line down, Line left, Line right) {
    // One double arm makes its whole axis double, so a character with a single and a double arm on
    // one axis would be drawn double on both. The table below has none.
    const bool vertical_double = up == Line::double_ || down == Line::double_;
    const bool horizontal_double = left == Line::double_ || right == Line::double_;
    const bool u = up != Line::none;
    const bool d = down != Line::none;
    const bool l = left != Line::none;
    const bool r = right != Line::none;
    Grid g;
    // The grid is drawn with the axes exchanged, and glyph(true) exchanges them back. For 0xBA
    // rows 2 and 4 are filled across and come out as columns 2 and 4, 0x28 in every row.
    if (vertical_double && !horizontal_double) {
        // The same drawing on its side: left and right drawn as up and down.
        draw_double_across(g, l, r, u, d);
        return g.glyph(true);
    }
    if (horizontal_double && !vertical_double) {
        draw_double_across(g, u, d, l, r);
        return g.glyph(false);
    }
    // The mixed cases have returned, so both axes are now double or neither is, and testing one is
    // enough. Single arms all include the cell at column 3, row 3, and join there: 0xDA gets 0x1F
    // in row 3 and 0x10 in rows 4 to 7.
    if (!horizontal_double) {
        if (u) g.columns_of(3, 0, 3);
        if (d) g.columns_of(3, 3, 7);
        if (l) g.rows_of(3, 0, 3);
        if (r) g.rows_of(3, 3, 7);
        return g.glyph(false);
    }
    // Double both ways: each arm is a band three wide into the middle
    // square, hollowed along its middle line, so the lines meet in corners.
    Grid band;
    // Kept apart from band because the arms overlap in the middle square: cut out at once, a
    // hollow would be filled again by the band of a later arm.
    Grid hollow;
    if (u) {
        // The band goes on past the middle to row 4, so one arm alone fills the whole square of
        // columns and rows 2 to 4, while its hollow stops at the centre. That leaves the far side
        // of the square standing to close a corner.
        for (int x = 2; x <= 4; ++x) band.columns_of(x, 0, 4);
        hollow.columns_of(3, 0, 3);
    }
    if (d) {
        for (int x = 2; x <= 4; ++x) band.columns_of(x, 2, 7);
        hollow.columns_of(3, 3, 7);
    }
    if (l) {
        for (int y = 2; y <= 4; ++y) band.rows_of(y, 0, 4);
        hollow.rows_of(3, 0, 3);
    }
    if (r) {
        for (int y = 2; y <= 4; ++y) band.rows_of(y, 2, 7);
        hollow.rows_of(3, 3, 7);
    }
    // What remains is the bands without their middle lines. For 0xC9, with arms down and right,
    // row 2 is 0x3F, row 3 is 0x20, row 4 is 0x2F and rows 5 to 7 are 0x28: an outer corner at
    // column 2, row 2, and an inner one at column 4, row 4.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            g.set(x, y, band.cell[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] &&
                            !hollow.cell[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
        }
    }
    return g.glyph(false);
}

struct BoxArms {
    unsigned char code;
    Line up, down, left, right;
};

constexpr Line o = Line::none;
constexpr Line s1 = Line::single;
constexpr Line d2 = Line::double_;

// Codes 0xB3 to 0xDA without a gap. The entry for 0xB5 reads: single up, single down, double to
// the left, nothing to the right.
constexpr BoxArms box_drawing[] = {
    {0xB3, s1, s1, o, o},   {0xB4, s1, s1, s1, o},  {0xB5, s1, s1, d2, o},  {0xB6, d2, d2, s1, o},
    {0xB7, o, d2, s1, o},   {0xB8, o, s1, d2, o},   {0xB9, d2, d2, d2, o},  {0xBA, d2, d2, o, o},
    {0xBB, o, d2, d2, o},   {0xBC, d2, o, d2, o},   {0xBD, d2, o, s1, o},   {0xBE, s1, o, d2, o},
    {0xBF, o, s1, s1, o},   {0xC0, s1, o, o, s1},   {0xC1, s1, o, s1, s1},  {0xC2, o, s1, s1, s1},
    {0xC3, s1, s1, o, s1},  {0xC4, o, o, s1, s1},   {0xC5, s1, s1, s1, s1}, {0xC6, s1, s1, o, d2},
    {0xC7, d2, d2, o, s1},  {0xC8, d2, o, o, d2},   {0xC9, o, d2, o, d2},   {0xCA, d2, o, d2, d2},
    {0xCB, o, d2, d2, d2},  {0xCC, d2, d2, o, d2},  {0xCD, o, o, d2, d2},   {0xCE, d2, d2, d2, d2},
    {0xCF, s1, o, d2, d2},  {0xD0, d2, o, s1, s1},  {0xD1, o, s1, d2, d2},  {0xD2, o, d2, s1, s1},
    {0xD3, d2, o, o, s1},   {0xD4, s1, o, o, d2},   {0xD5, o, s1, o, d2},   {0xD6, o, d2, o, s1},
    {0xD7, d2, d2, s1, s1}, {0xD8, s1, s1, d2, d2}, {0xD9, s1, o, s1, o},   {0xDA, o, s1, o, s1},
};

// Rows that repeat in pairs: the shades are dot patterns, the blocks halves.
constexpr Glyph two_rows(std::uint8_t even, std::uint8_t odd) { return {even, odd, even, odd, even, odd, even, odd}; }

// The order of the steps matters: the pictures must be in before the accented, turned and mirrored
// glyphs, which read them back out of the table. A step moved ahead of its source would work on
// the empty box, and the build would not complain.
constexpr std::array<Glyph, 256> make_font() {
    std::array<Glyph, 256> font{};
    // Filled first, so that a code no later step writes, such as 0x00 or 0xFF, shows a box rather
    // than a blank.
    font.fill(empty_box);
    for (const GlyphArt& glyph : art) {
        font[glyph.code] = encode(glyph);
    }
    for (const GlyphArt& glyph : upper_art) {
        font[glyph.code] = encode(glyph);
    }
    for (const Accented& a : accented) {
        // A copy: the changes below must not reach the plain letter, which other entries use
        // again, as several do with 'a'.
        Glyph letter = a.letter == 'I' ? font['i'] : font[a.letter];
        if (a.letter == 'I') letter[0] = 0;  // the dot gives way to the mark
        // Done before with_mark, as the mark would otherwise be moved down with the letter or lose
        // a row.
        if (a.drop >= 0) letter = shortened(letter, a.drop, a.also_drop);
        font[a.code] = with_mark(letter, a.mark);
    }
    font[0xA8] = turned(font['?']);
    font[0xAA] = mirrored(font[0xA9]);
    font[0xAD] = turned(font['!']);
    font[0xAF] = mirrored(font[0xAE]);
    font[0xF3] = mirrored(font[0xF2]);
    font[0xF5] = turned(font[0xF4]);
    for (const BoxArms& b : box_drawing) {
        font[b.code] = box(b.up, b.down, b.left, b.right);
    }
    // In a pair of rows 0x88 and 0x22 set 4 of 16 pixels, 0xAA and 0x55 set 8, and 0x77 and 0xDD
    // set 12: a quarter, a half and three quarters. The patterns repeat every four columns and two
    // rows, so they run on from one character to the next.
    font[0xB0] = two_rows(0x88, 0x22);
    font[0xB1] = two_rows(0xAA, 0x55);
    font[0xB2] = two_rows(0x77, 0xDD);
    font[0xDB] = two_rows(0xFF, 0xFF);
    font[0xDC] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    font[0xDD] = two_rows(0xF0, 0xF0);
    font[0xDE] = two_rows(0x0F, 0x0F);
    font[0xDF] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    return font;
}

// Being constexpr, the table is computed by the compiler and needs no setting up at run time, so
// it can be read even while other static objects are being made. It is also what turns the throw
// in encode into a build error.
constexpr std::array<Glyph, 256> font = make_font();

}  // namespace

// An unsigned char reaches 0 to 255 and the table has 256 entries, so the index needs no check.
// The reference is to the table itself, which lasts as long as the program.
const Glyph& glyph_of(unsigned char code) { return font[code]; }

}  // namespace qel::graphics
