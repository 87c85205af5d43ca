// The boxes that the widgets open: whole on the screen, or not at all.
#pragma once

#include <cstdint>

#include "screen/window.h"

// Creates a window of this place and size when it lies wholly on the screen. Null,
// with the screen unchanged, when it would reach past an edge (wn_error 11) or when
// wn_create fails (wn_error says why).
Window* widget_box_create(int row, int col, int height, int width, uint8_t attr, const BorderStyle* border);

// Closes a widget's box without losing the error code of a failure inside it (a
// field that could not be shown), which closing would otherwise reset.
void widget_box_close(Window* box);
