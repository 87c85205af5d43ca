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

// The control strings of one terminal, with those that take numbers already bound to
// the terminal's own format. A string the terminal lacks is empty.
struct TerminalCaps {
    std::function<std::string(int row, int col)> move;    // cursor to a 0-based cell
    // Shorter moves along the cursor's row, where the terminal has them: to a column,
    // n cells right or left, one cell left.
    std::function<std::string(int col)> column;
    std::function<std::string(int cells)> right, left;
    std::string left_one;
    std::function<std::string(int colour)> foreground;    // ANSI colour 0-15
    std::function<std::string(int colour)> background;
    std::string reset;  // every attribute and colour off
    std::string bold, blink, reverse, underline;
    std::string clear;  // blanks the screen in the terminal's colours, cursor at the top left
    std::string hide_cursor, show_cursor;
    std::string margins_off, margins_on;  // automatic margins, around a cell that would scroll
    int colours = 0;                       // 0 (none), 8, 16 or more
    bool last_cell_scrolls = false;        // writing the bottom right cell scrolls the screen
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

// What the terminal shows, as far as the presenter knows it.
struct ScreenState {
    std::array<uint16_t, SCREEN_CELLS> sent{};  // character and attribute of each cell sent
    std::array<bool, SCREEN_CELLS> known{};     // false: the terminal's cell is not known
    CellStyle style;
    bool style_known = false;
    int row = -1, col = -1;  // the terminal's cursor; -1 where not known
    int cursor_shown = -1;   // 1 shown, 0 hidden, -1 not known
    int width = SCREEN_COLUMNS, height = SCREEN_ROWS;  // the terminal's size
    bool monochrome = false;
};

// The hardware cursor; a row of 25 or more hides it.
struct ScreenCursor {
    int row = SCREEN_ROWS;
    int col = 0;
};

// Appends to `out` the bytes that make the terminal show `page` (80x25 cells of
// character and attribute) with the cursor at `cursor`: only the cells that differ from
// what was sent, no cursor move where the cursor already stands, no attribute set again.
void screen_update(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor,
                   std::string& out);

// Appends the bytes that clear the terminal and draw `page` whole.
void screen_redraw(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor,
                   std::string& out);

// Appends the bytes that clear the terminal and show `text` on its top line (cut to
// the terminal's width), cursor hidden; the page is drawn whole next time.
void screen_notice(ScreenState& state, const TerminalCaps& caps, std::string_view text, std::string& out);

// Forgets what the terminal shows (after it was cleared or used by someone else).
void screen_forget(ScreenState& state);
