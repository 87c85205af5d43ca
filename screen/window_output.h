// Text into a window at its cursor: strings with line breaks, word wrap and
// scrolling; characters once or repeated across and down; scrolling and clearing.
#pragma once

#include <cstdint>

#include "screen/window.h"

// Scroll directions of wn_scroll.
constexpr int16_t WN_SCROLL_UP = 6;
constexpr int16_t WN_SCROLL_DOWN = 7;

// Writes a string, scrolling first when the cursor is below the window. Returns the
// first character not written, or null when all of it was written.
const char* wn_puts(const char* s, Window* wn);
// Writes at most n characters one by one (no line breaks, no scrolling).
void wn_putn(Window* wn, const char* s, int16_t n);
// One character (a newline too) at the cursor; as wn_repc with a count of 1.
int wn_putc(int c, Window* wn);
// count copies of c to the right, going on at the start of the next rows. Returns 1;
// 0 when the cursor was below the window or ended up below it.
int wn_repc(int c, int16_t count, Window* wn);
// count copies of c downwards, going on at the top of the next column. Returns 1; 0
// when the run reached the bottom of the last column.
int wn_vrepc(int c, int16_t count, Window* wn);
// One character, honouring WN_FIXED_CURSOR. Returns 1 written, 0 not (cursor below).
int wn_outc(int c, Window* wn);
// Moves the window's lines n lines WN_SCROLL_UP or WN_SCROLL_DOWN. Returns 1; -1 for
// another direction or a negative count, changing nothing.
int wn_scroll(int16_t n, int16_t direction, Window* wn);
// Writes one piece of a string (at most `room` cells) and says where the next piece
// starts: null when the string is finished or the cursor is fixed.
const char* wn_putline(const char* s, int16_t room, Window* wn);
// count copies of c from the cursor; the cursor stays. Returns 1; -1 for count < 0.
int wn_fillcells(int c, int16_t count, Window* wn);
// Normalises the cursor. Returns 1 when it is inside the window, 0 when below.
int wn_fixcursor(Window* wn);
// Reports the cells from (r1, c1) to (r2, c2), window-relative, to the multitasker.
void wn_update_span(int16_t r1, int16_t r2, int16_t c1, int16_t c2, Window* wn);
// Blanks the window in its attribute; the cursor goes to (0, 0).
void wn_clear(Window* wn);
// Blanks the whole screen in the screen attribute; the default form first sets the
// screen attribute to 0.
void vid_clear();
void vid_clear_default();
