// The presenter: turns the 80x25 page of display memory into the bytes that bring a
// terminal from what it shows to that page, sending only the cells that differ from
// what it last sent. It knows the terminal only through its control strings, so that
// it runs without a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/screen_size.h"
#include "platform/terminal_charset.h"

// The control strings of one terminal, with those that take numbers already bound to
// the terminal's own format. A string the terminal lacks is empty, and so is a
// function it lacks.
struct TerminalCaps {
    std::function<std::string(int row, int col)> move;  // cursor to a 0-based cell
    // Shorter moves, where the terminal has them: to a column or a row, n cells right,
    // left, down or up, one cell each way, to the start of the row, to the top left.
    std::function<std::string(int col)> column;
    std::function<std::string(int row)> row;
    std::function<std::string(int cells)> right, left, down, up;
    std::string right_one, left_one, down_one, up_one, line_start, home;
    // The glyph just sent, `count` more times (rep); n blanks at the cursor, which
    // stays (ech); blanks to the end of the row (el). Erasing fills in the current
    // background only where `background_erase` (bce); elsewhere in the terminal's own.
    std::function<std::string(int count)> repeat;
    std::function<std::string(int cells)> erase_cells;
    std::string erase_line;
    bool background_erase = false;
    std::function<std::string(int colour)> foreground;  // ANSI colour 0-15
    std::function<std::string(int colour)> background;
    std::string reset;  // every attribute and colour off
    std::string bold, blink, reverse, underline;
    std::string clear;  // blanks the screen, cursor at the top left
    std::string hide_cursor, show_cursor;
    std::string margins_off, margins_on;  // automatic margins, around a cell that would scroll
    // How each byte of display memory is sent, and the alternate character set that
    // some glyphs go out in (empty where none is used).
    GlyphTable glyphs = glyphs_in_utf8();
    std::string alternate_on, alternate_off;
    bool reset_ends_alternate = false;  // the reset string leaves the alternate set too
    int colours = 0;                    // 0 (none), 8, 16 or more
    bool last_cell_scrolls = false;     // writing the bottom right cell scrolls the screen
    // After the last column the cursor waits at the edge (xenl): a carriage return or a
    // column move still knows where it goes. Elsewhere it is not known there.
    bool edge_waits = false;
};

// How one cell is drawn: ANSI colours (-1 for the terminal's own) and attributes.
struct CellStyle {
    int foreground = -1;
    int background = -1;
    bool bold = false, blink = false, reverse = false, underline = false;
    bool operator==(const CellStyle&) const = default;
};

// The style of attribute byte `attribute`: the 16 PC colours (bright foreground as a
// colour of its own where the terminal has 16, else as bold; the blink bit as blink,
// else as a bright background), or on a monochrome screen normal, reverse, bold,
// underline and blink.
CellStyle cell_style(uint8_t attribute, bool monochrome, const TerminalCaps& caps);

// True where the monochrome adapter shows nothing of the character (attributes such
// as 00h and 08h).
bool cell_hidden(uint8_t attribute, bool monochrome);

// What one cell of the terminal looks like: its glyph, colours (-1 to 15) and
// attributes, with what cannot be seen left out (a blank has no foreground). Small,
// as the page holds 2,000.
struct ShownCell {
    uint8_t glyph = ' ';
    int8_t foreground = -1, background = -1;
    uint8_t attributes = 0;  // bold 1, blink 2, reverse 4, underline 8
    bool operator==(const ShownCell&) const = default;
};

// The look of `glyph` in `style`.
ShownCell shown_cell(uint8_t glyph, const CellStyle& style);

// What the terminal shows, as far as the presenter knows it.
struct ScreenState {
    std::array<ShownCell, SCREEN_CELLS> shown{};  // each cell of the page as sent
    std::array<bool, SCREEN_CELLS> known{};       // false: the terminal's cell is not known
    // The page's cells (character and attribute) that the shown cells were sent for,
    // where `sent_valid`: a row whose cells are all as sent costs one comparison.
    std::array<uint8_t, SCREEN_CELLS * 2> sent{};
    std::array<bool, SCREEN_CELLS> sent_valid{};
    CellStyle style;
    bool style_known = false;
    int alternate = -1;      // in the alternate character set: 1, 0, -1 not known
    int row = -1, col = -1;  // the terminal's cursor as a cell of the page; -1 where not known
    int cursor_shown = -1;   // 1 shown, 0 hidden, -1 not known
    int width = SCREEN_COLUMNS, height = SCREEN_ROWS;  // the terminal's size
    int top = 0;                                       // the page's row shown on the terminal's first row
    bool monochrome = false;
};

// True where the terminal is large enough to show the page: 80 columns and 25 rows,
// or 24 rows, on which the page goes without a row.
bool screen_fits(const ScreenState& state);

// The hardware cursor; a row of 25 or more hides it.
struct ScreenCursor {
    int row = SCREEN_ROWS;
    int col = 0;
};

// Appends to `out` the bytes that make the terminal show `page` (80x25 cells of
// character and attribute) with the cursor at `cursor`, in the fewest bytes it finds:
// only the cells that differ from what was sent, each run of cells and each move in
// its shortest form. On a terminal of 24 rows the page is shown without its last row,
// or without its first while the cursor is shown on the last.
void screen_update(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor,
                   std::string& out);

// Appends the bytes that clear the terminal and draw `page` whole.
void screen_redraw(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor,
                   std::string& out);

// Appends the bytes that clear the terminal and show `text` from its top line, each of
// its lines broken between words to the terminal's width, cursor hidden; the page is
// drawn whole next time.
void screen_notice(ScreenState& state, const TerminalCaps& caps, std::string_view text, std::string& out);

// Forgets what the terminal shows (after it was cleared or used by someone else).
void screen_forget(ScreenState& state);
