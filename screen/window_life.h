// The life of a window on the screen: create, open, border, save and restore what
// it covers, erase, close; and the application's drawing helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/window.h"

// Copy directions of wn_copy_area.
constexpr int WN_SCREEN_TO_BUFFER = 0;
constexpr int WN_BUFFER_TO_SCREEN = 1;

// Makes a window, saves the screen under it and opens it. Null when there is no
// memory for the record or its saved screen (wn_error 1) or the window does not fit
// (wn_error 11); the screen is then as it was.
Window* wn_create(int16_t row, int16_t col, int16_t height, int16_t width, uint8_t attr, const BorderStyle* border);
// Checks the geometry, clears the rectangle, draws the border, switches to inner
// coordinates. Returns 1 shown, 0 not (wn_error says why).
int wn_open(Window* wn);
// Takes the window off the screen, puts the saved screen back, frees the record.
void wn_close(Window* wn);
// Saves the screen under the outer rectangle into `save`: 0, or -1 without memory.
int wn_save(Window* wn);
// Copies `save` back to the screen and frees it: 0, or -1 when nothing was saved.
int wn_restore(Window* wn);
// Takes the window's image off the screen: 0, or -1 when an open-time save is missing.
int wn_erase(Window* wn);
// Bytes of the saved screen of the outer rectangle.
std::size_t wn_save_size(const Window* wn);
// Copies the window's rectangle between the screen and a buffer from wn_alloc.
// Returns the bytes copied; 0 for a null buffer or another direction.
std::size_t wn_copy_area(uint8_t* buffer, Window* wn, int direction);
// Draws the border and the title in the window's border attribute.
void wn_draw_border(Window* wn, const BorderStyle* border);
// Draws a double-line rectangle at a window position in the window's attribute.
int wn_box(Window* wn, int16_t row, int16_t col, int16_t width, int16_t height);
// wn_locate, then one character or a string.
void wn_putc_at(Window* wn, int16_t row, int16_t col, int c);
void wn_puts_at(Window* wn, int16_t row, int16_t col, const char* s);
