// The presenter. Display memory is compared cell by cell with what was last sent
// (2,000 cells: cheap), so that nothing the program changed can stay stale on the
// terminal, and nothing unchanged is sent again.
#include "platform/terminal_screen.h"

#include <array>

#include "platform/cp437.h"

namespace {

// PC colour numbers (blue is 1, red 4) in ANSI order (red is 1, blue 4).
constexpr std::array<int, 8> ANSI_OF_PC = {0, 4, 2, 6, 1, 5, 3, 7};

uint16_t cell_at(const uint8_t* page, int index) {
    return static_cast<uint16_t>(page[index * 2] | (page[index * 2 + 1] << 8));
}

CellStyle colour_style(uint8_t attribute, const TerminalCaps& caps) {
    CellStyle style;
    const bool bright = (attribute & 0x08) != 0;
    const bool blink = (attribute & 0x80) != 0;
    style.foreground = ANSI_OF_PC[attribute & 0x07];
    style.background = ANSI_OF_PC[(attribute >> 4) & 0x07];
    if (bright && caps.colours >= 16) {
        style.foreground += 8;
    } else {
        style.bold = bright;
    }
    if (blink && !caps.blink.empty()) {
        style.blink = true;
    } else if (blink && caps.colours >= 16) {
        style.background += 8;
    }
    return style;
}

CellStyle monochrome_style(uint8_t attribute) {
    CellStyle style;
    const int foreground = attribute & 0x07;
    const int background = (attribute >> 4) & 0x07;
    style.reverse = background == 7 && foreground == 0;
    style.underline = foreground == 1 && background == 0;
    style.bold = (attribute & 0x08) != 0 && !cell_hidden(attribute, true);
    style.blink = (attribute & 0x80) != 0;
    return style;
}

// Attributes that only a reset turns off.
bool needs_reset(const CellStyle& have, const CellStyle& want) {
    return (have.bold && !want.bold) || (have.blink && !want.blink) || (have.reverse && !want.reverse) ||
           (have.underline && !want.underline) || (have.foreground >= 0 && want.foreground < 0) ||
           (have.background >= 0 && want.background < 0);
}

// A control sequence that only sets attributes (ESC [ digits and semicolons m).
bool plain_sgr(std::string_view text) {
    if (text.size() < 3 || !text.starts_with("\x1b[") || text.back() != 'm') return false;
    return text.substr(2, text.size() - 3).find_first_not_of("0123456789;") == std::string_view::npos;
}

// Appends an attribute change; two plain ones in a row become one ("ESC[37m" and
// "ESC[44m" give "ESC[37;44m"), as every terminal that sends such strings reads them.
void append_sgr(std::string& change, bool& last_plain, std::string_view piece) {
    const bool plain = plain_sgr(piece);
    if (plain && last_plain) {
        change.back() = ';';
        change.append(piece.substr(2));
    } else {
        change.append(piece);
    }
    last_plain = plain;
}

void send_style(ScreenState& state, const TerminalCaps& caps, const CellStyle& want, std::string& out) {
    if (state.style_known && state.style == want) return;
    CellStyle have = state.style;
    std::string change;
    bool last_plain = false;
    if (!state.style_known || needs_reset(have, want)) {
        append_sgr(change, last_plain, caps.reset);
        have = CellStyle{};
    }
    if (want.foreground != have.foreground) append_sgr(change, last_plain, caps.foreground(want.foreground));
    if (want.background != have.background) append_sgr(change, last_plain, caps.background(want.background));
    if (want.bold && !have.bold) append_sgr(change, last_plain, caps.bold);
    if (want.blink && !have.blink) append_sgr(change, last_plain, caps.blink);
    if (want.reverse && !have.reverse) append_sgr(change, last_plain, caps.reverse);
    if (want.underline && !have.underline) append_sgr(change, last_plain, caps.underline);
    out += change;
    state.style = want;
    state.style_known = true;
}

CellStyle style_of_cell(const ScreenState& state, const TerminalCaps& caps, uint16_t cell) {
    return cell_style(static_cast<uint8_t>(cell >> 8), state.monochrome, caps);
}

void append_glyph(const ScreenState& state, uint16_t cell, std::string& out) {
    const auto attribute = static_cast<uint8_t>(cell >> 8);
    cp437_append_utf8(out, cell_hidden(attribute, state.monochrome) ? uint8_t{' '} : static_cast<uint8_t>(cell & 0xFF));
}

// The unchanged cells between the cursor and `col` on the cursor's row, sent again
// as a move where they all have the current style; empty where they cannot be.
std::string gap_refill(const ScreenState& state, const TerminalCaps& caps, int row, int col) {
    std::string gap;
    for (int c = state.col; c < col; ++c) {
        const int at = row * SCREEN_COLUMNS + c;
        if (!state.known[at] || style_of_cell(state, caps, state.sent[at]) != state.style) return {};
        append_glyph(state, state.sent[at], gap);
    }
    return gap;
}

void keep_shorter(std::string& best, std::string candidate) {
    if (!candidate.empty() && candidate.size() < best.size()) best = std::move(candidate);
}

// The shortest way there: an absolute move, or along the row a column move, a
// relative move, or the cells in between sent again.
void move_to(ScreenState& state, const TerminalCaps& caps, int row, int col, std::string& out) {
    if (state.row == row && state.col == col) return;
    std::string best = caps.move(row, col);
    if (state.row == row && state.col >= 0) {
        const int distance = col - state.col;
        if (caps.column) keep_shorter(best, caps.column(col));
        if (distance > 0) {
            if (caps.right) keep_shorter(best, caps.right(distance));
            keep_shorter(best, gap_refill(state, caps, row, col));
        } else {
            if (caps.left) keep_shorter(best, caps.left(-distance));
            if (distance == -1) keep_shorter(best, caps.left_one);
        }
    }
    out += best;
    state.row = row;
    state.col = col;
}

bool is_last_cell(const ScreenState& state, int index) {
    return index == SCREEN_CELLS - 1 && state.width == SCREEN_COLUMNS && state.height == SCREEN_ROWS;
}

void send_cell(ScreenState& state, const TerminalCaps& caps, int index, uint16_t cell, std::string& out) {
    const bool scrolls = is_last_cell(state, index) && caps.last_cell_scrolls;
    state.sent[index] = cell;
    state.known[index] = true;
    if (scrolls && caps.margins_off.empty()) return;  // better one cell missing than a scrolled screen
    move_to(state, caps, index / SCREEN_COLUMNS, index % SCREEN_COLUMNS, out);
    send_style(state, caps, style_of_cell(state, caps, cell), out);
    if (scrolls) out += caps.margins_off;
    append_glyph(state, cell, out);
    if (scrolls) out += caps.margins_on;
    ++state.col;
    // At the terminal's right edge the cursor waits to wrap: where it stands is not sure.
    if (state.col >= state.width || scrolls) state.row = state.col = -1;
}

bool on_screen(ScreenCursor cursor) {
    return cursor.row >= 0 && cursor.row < SCREEN_ROWS && cursor.col >= 0 && cursor.col < SCREEN_COLUMNS;
}

void send_cursor(ScreenState& state, const TerminalCaps& caps, ScreenCursor cursor, std::string& out) {
    if (!on_screen(cursor)) {
        if (state.cursor_shown != 0) out += caps.hide_cursor;
        state.cursor_shown = 0;
        return;
    }
    move_to(state, caps, cursor.row, cursor.col, out);
    if (state.cursor_shown != 1) out += caps.show_cursor;
    state.cursor_shown = 1;
}

void clear_terminal(ScreenState& state, const TerminalCaps& caps, std::string& out) {
    out += caps.reset;
    out += caps.clear;
    screen_forget(state);
    state.style_known = true;
    state.style = CellStyle{};
    state.row = state.col = 0;
}

}  // namespace

CellStyle cell_style(uint8_t attribute, bool monochrome, const TerminalCaps& caps) {
    return monochrome ? monochrome_style(attribute) : colour_style(attribute, caps);
}

bool cell_hidden(uint8_t attribute, bool monochrome) {
    const int foreground = attribute & 0x07;
    const int background = (attribute >> 4) & 0x07;
    return monochrome && foreground == 0 && background != 7;
}

void screen_update(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor,
                   std::string& out) {
    auto changed = [&](int index) { return !state.known[index] || state.sent[index] != cell_at(page, index); };
    // The changed cells around the cursor go last, so that the cursor ends up next to
    // them; the others go first, in the screen's order.
    int last_begin = 0, last_end = 0;
    if (on_screen(cursor)) {
        const int row_start = cursor.row * SCREEN_COLUMNS;
        last_begin = last_end = row_start + cursor.col;
        while (last_end < row_start + SCREEN_COLUMNS && changed(last_end)) ++last_end;
        while (last_end > last_begin && last_begin > row_start && changed(last_begin - 1)) --last_begin;
    }
    for (int index = 0; index < SCREEN_CELLS; ++index) {
        if (index == last_begin) index = last_end;
        if (index < SCREEN_CELLS && changed(index)) send_cell(state, caps, index, cell_at(page, index), out);
    }
    for (int index = last_begin; index < last_end; ++index) send_cell(state, caps, index, cell_at(page, index), out);
    send_cursor(state, caps, cursor, out);
}

void screen_redraw(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor,
                   std::string& out) {
    clear_terminal(state, caps, out);
    screen_update(state, caps, page, cursor, out);
}

void screen_notice(ScreenState& state, const TerminalCaps& caps, std::string_view text, std::string& out) {
    clear_terminal(state, caps, out);
    // One column short of the edge, so that the line never wraps.
    out += text.substr(0, state.width > 1 ? static_cast<std::size_t>(state.width - 1) : 0);
    state.row = state.col = -1;
    if (state.cursor_shown != 0) out += caps.hide_cursor;
    state.cursor_shown = 0;
}

void screen_forget(ScreenState& state) {
    state.known.fill(false);
    state.style_known = false;
    state.row = state.col = -1;
    state.cursor_shown = -1;
}
