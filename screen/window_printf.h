// Formatted text into a window, and the library's fatal report.
#pragma once

#include "screen/window.h"

// Formats like printf into a buffer from wn_alloc and writes it at the window's
// cursor; a text longer than the buffer, or than the window, is cut. Returns 1, or 0
// (writing nothing, wn_error 1) when there is no memory for the buffer.
int wn_printf(Window* wn, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes the message and the detail on the bottom row of the screen and ends the
// program with exit status 1.
[[noreturn]] void wn_fatal(const char* message, const char* detail);
