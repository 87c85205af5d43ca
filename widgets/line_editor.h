// The one-line field editor, the refusal beep and blank trimming.
#pragma once

#include <cstdint>

// The widest field the editor takes.
constexpr int16_t EDIT_MAX_WIDTH = 99;

// Edits `text` in place in a field of `width` cells at screen (row, col), in
// attribute index `attr`, cursor on the first cell (or behind the value when
// `at_end` is non-zero). `text` holds at least width + 1 bytes; on return it holds
// the edited value, cut to the width, without trailing blanks. Returns the ending
// key: 13, 10, 27, -80, -72 or -59. A field that cannot be shown (no memory, not
// wholly on the screen) returns 27 as if Esc had been pressed at once; a width
// outside 1 to EDIT_MAX_WIDTH returns 27 and leaves `text` untouched.
int16_t edit_field(char* text, int16_t row, int16_t col, int16_t width, int at_end, uint8_t attr);

// The refusal signal: the bell on standard output.
void beep();

// Cuts the trailing blanks (32 only) of s in place; returns s.
char* trim_blanks(char* s);
