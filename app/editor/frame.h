// The screen frame that stays for the whole run (a double-line box, a title window
// and a status window with the date and time and the credit line) and the about page.
#pragma once

#include <cstdint>

#include "screen/window.h"

// Alignments of frame_text.
constexpr int ALIGN_CENTRE = 0;
constexpr int ALIGN_LEFT = 1;
constexpr int ALIGN_RIGHT = 2;

// The frame's windows: rows 1 to 3 and rows 21 to 22, columns 2 to 77. Null until
// frame_open creates them, and null for the rest of the run when it could not.
extern Window* frame_title_window;
extern Window* frame_status_window;

// The credit line at the right of the status line: the year, the maker, the version.
extern const char* const frame_credit;

// Clears the screen, draws the box and the two windows, and writes the simulator's
// name and the program's title centred on the first two title rows and the date
// and time of now and the credit line on the last status row.
void frame_open(const char* simulator_name, const char* program_title);

// Clears the title and status windows and writes their four texts again.
void frame_redraw();

// Writes text on one row of a frame window: centred, at the left or at the right
// edge (any other alignment: at the left). A text wider than the window starts at
// its left edge and is cut at its right edge. A null window or text writes nothing.
void frame_text(Window* wn, int16_t row, int alignment, const char* text);

// Shows the about page, waits for any key and removes the page.
void about_screen();
