#include "textscreen/screen_renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <type_traits>

#include "marquee/pc_glyphs.h"

namespace qel::textscreen {

namespace {
bool is_blank(std::uint8_t character) { return character == ' ' || character == 0; }

// Two runs of cells hold the same bytes. A cell is three bytes without
// padding, so comparing the memory is comparing every field of every cell,
// in one call instead of three compares per cell.
static_assert(std::has_unique_object_representations_v<Cell>);
bool same_cells(std::span<const Cell> a, std::span<const Cell> b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
}

}  // namespace

ScreenRenderer::ScreenRenderer(const TextScreen& screen, RenderStyle style, int cursor_column, int cursor_row)
    : style_(style),
      sequences_(style.sequences != nullptr ? style.sequences : &terminal::xterm_sequences()),
      width_(screen.width()),
      height_(screen.height()),
      drawn_width_(style.terminal_columns > 0 ? std::min(style.terminal_columns, width_) : width_),
      drawn_height_(height_),
      shown_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)),
      cursor_column_(cursor_column),
      cursor_row_(cursor_row),
      bells_seen_(screen.bell_count()),
      scrolls_seen_(screen.screen_scroll_count()) {
    if (cursor_column_ < 1 || cursor_column_ > drawn_width_ || cursor_row_ < 1 || cursor_row_ > height_) {
        cursor_column_ = cursor_row_ = 0;
    }
}

ScreenRenderer::Sgr ScreenRenderer::sgr_of(std::uint8_t attribute) const {
    Sgr sgr;
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    if (foreground != (style_.normal_attribute & 0x0F)) sgr.foreground = foreground;
    if (background != style_.start_background) sgr.background = background;
    sgr.blink = (attribute & 0x80) != 0;
    return sgr;
}

// A blank shows only its background; anything else shows all of its attribute.
bool ScreenRenderer::looks_alike(const Cell& a, const Cell& b) const {
    const bool blanks = is_blank(a.character) && is_blank(b.character);
    if (!blanks && a.character != b.character) return false;
    if (a.attribute == b.attribute) return true;
    const Sgr sa = sgr_of(a.attribute);
    const Sgr sb = sgr_of(b.attribute);
    return blanks ? sa.background == sb.background : sa == sb;
}

void ScreenRenderer::render(const TextScreen& screen, std::string& out) {
    for (; bells_seen_ < screen.bell_count(); ++bells_seen_) out += '\a';
    const std::uint64_t scrolls = screen.screen_scroll_count() - scrolls_seen_;
    scrolls_seen_ = screen.screen_scroll_count();
    if (scrolls > 0) scroll_up(static_cast<int>(std::min(scrolls, static_cast<std::uint64_t>(height_))), out);
    // A scroll moved what the terminal shows: every row is compared then.
    if (scrolls > 0 || screen.change_count() != changes_seen_) {
        for (int row = 1; row <= drawn_height_; ++row) {
            if (scrolls > 0 || screen.row_change(row) > changes_seen_) draw_row(screen, row, out);
        }
        changes_seen_ = screen.change_count();
    }
    // A cursor past the terminal's edge waits at the edge: it is hidden.
    move_cursor(std::min(screen.cursor_screen_column(), drawn_width_), std::min(screen.cursor_screen_row(), drawn_height_),
                out);
}

void ScreenRenderer::restore_colours(std::string& out) { set_sgr(Sgr{}, out); }

void ScreenRenderer::fit_terminal(int columns, int rows) {
    drawn_width_ = std::clamp(columns, 1, width_);
    drawn_height_ = std::clamp(rows, 1, height_);
    forget_terminal();
}

void ScreenRenderer::forget_terminal() {
    std::fill(shown_.begin(), shown_.end(), Cell{});
    cursor_column_ = cursor_row_ = 0;
    sgr_.reset();
}

// Line feeds on the bottom row: the terminal moves everything up, what it
// showed before qel started included, and the new bottom row takes the
// terminal's own background, so the colours are put back first.
void ScreenRenderer::scroll_up(int rows, std::string& out) {
    set_sgr(Sgr{}, out);
    move_cursor(1, height_, out);
    out.append(static_cast<std::size_t>(rows), '\n');
    const auto row_length = static_cast<std::ptrdiff_t>(width_);
    std::move(shown_.begin() + rows * row_length, shown_.end(), shown_.begin());
    std::fill(shown_.end() - rows * row_length, shown_.end(), Cell{' ', style_.normal_attribute, true});
}

void ScreenRenderer::draw_row(const TextScreen& screen, int row, std::string& out) {
    // Cells the terminal shows exactly as the screen holds them need nothing:
    // a whole row, as is most often the case for the rows a scroll has
    // moved, or a run of them, is passed over in one comparison.
    constexpr int run = 16;
    const std::span<const Cell> wanted = screen.row_cells(row).first(static_cast<std::size_t>(drawn_width_));
    const std::span<const Cell> now = std::span<const Cell>(shown_).subspan(index(1, row), wanted.size());
    if (same_cells(wanted, now)) return;
    for (int column = 1; column <= drawn_width_; ++column) {
        if ((column - 1) % run == 0) {
            const auto from = static_cast<std::size_t>(column - 1);
            const std::size_t length = std::min<std::size_t>(run, wanted.size() - from);
            if (same_cells(wanted.subspan(from, length), now.subspan(from, length))) {
                column += static_cast<int>(length) - 1;
                continue;
            }
        }
        const Cell& cell = wanted[static_cast<std::size_t>(column - 1)];
        const Cell& shown = now[static_cast<std::size_t>(column - 1)];
        if (!cell.known || (shown.known && (shown == cell || looks_alike(shown, cell)))) continue;
        // From the cursor to this cell: write the cells between again when
        // that is shorter than a cursor move (they show the same either way).
        if (cursor_row_ == row && cursor_column_ >= 1 && cursor_column_ < column && sgr_) {
            const std::size_t move = cursor_move(column, row).size();
            std::string through;
            bool possible = true;
            for (int c = cursor_column_; c < column && possible; ++c) {
                const Cell& between = screen.cell(c, row);
                possible = between.known && (is_blank(between.character) ? sgr_of(between.attribute).background ==
                                                                                 sgr_->background
                                                                           : sgr_of(between.attribute) == *sgr_);
                through += marquee::pc_glyph(between.character, style_.utf8);
                possible = possible && through.size() <= move;
            }
            if (possible) {
                out += through;
                cursor_column_ = column;
            }
        }
        draw_cell(cell, column, row, out);
    }
}

void ScreenRenderer::draw_cell(const Cell& cell, int column, int row, std::string& out) {
    move_cursor(column, row, out);
    const Sgr wanted = sgr_of(cell.attribute);
    if (!(is_blank(cell.character) && sgr_ && sgr_->background == wanted.background)) set_sgr(wanted, out);
    out += marquee::pc_glyph(cell.character, style_.utf8);
    shown_[index(column, row)] = cell;
    // After the last column the terminal holds the cursor there with a
    // pending wrap; only an absolute move is safe from it.
    if (column == drawn_width_) {
        cursor_column_ = cursor_row_ = 0;
    } else {
        cursor_column_ = column + 1;
    }
}

void ScreenRenderer::set_sgr(const Sgr& sgr, std::string& out) {
    if (sgr_ && *sgr_ == sgr) return;
    out += sequences_->attributes(sgr.foreground, sgr.background, sgr.blink);
    sgr_ = sgr;
}

std::string ScreenRenderer::cursor_move(int column, int row) const {
    if (cursor_row_ == row && cursor_column_ == column) return {};
    const std::string absolute = sequences_->cursor_to(column, row);
    if (cursor_row_ == 0 || cursor_column_ == 0) return absolute;
    if (cursor_row_ != row) {
        if (row == cursor_row_ + 1 && column == 1) return "\r\n";
        return absolute;
    }
    if (column == 1) return "\r";
    // The shortest move the terminal has along the row.
    std::string best = sequences_->column_to(column);
    if (best.empty()) best = absolute;
    const int distance = column - cursor_column_;
    std::string relative;
    if (distance > 0) {
        relative = sequences_->cursor_right(distance);
    } else if (distance >= -3) {
        relative.assign(static_cast<std::size_t>(-distance), '\b');
    } else {
        relative = sequences_->cursor_left(-distance);
    }
    return !relative.empty() && relative.size() < best.size() ? relative : best;
}

void ScreenRenderer::move_cursor(int column, int row, std::string& out) {
    out += cursor_move(column, row);
    cursor_column_ = column;
    cursor_row_ = row;
}

}  // namespace qel::textscreen
