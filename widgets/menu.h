// The boxed menu with a highlight bar, and wn_attr.
#pragma once

#include <cstdint>

#include "screen/window.h"

// One line of a menu table. The table is writable: menu_select fills in the last
// three fields on every call.
struct MenuItem {
    int16_t value;  // result of choosing the line; 0: the line cannot be chosen
    uint16_t attr;  // attribute index of the line's first drawing (low byte)
    const char* text;
    int8_t row;      // the line's row in the box
    MenuItem* next;  // the ring of the lines that can be chosen
    MenuItem* prev;
};

// Shows the `count` lines in a box centred on the screen, the box and its lines in
// attribute index `normal`, and moves a bar in `highlight` over the lines that can
// be chosen (Down and Up, wrapping). Returns the value of the line chosen with Enter,
// or -1 after Esc. Returns -1 at once when no line can be chosen or the box cannot be
// shown (too large for the screen, or no memory: wn_error says which).
int16_t menu_select(MenuItem* items, int16_t count, uint8_t normal, uint8_t highlight);
// menu_select that also ends on the key `key` (a key with no other use in a menu):
// then it returns 0, which no line that can be chosen has.
int16_t menu_select_or_key(MenuItem* items, int16_t count, uint8_t normal, uint8_t highlight, int16_t key);

// Sets the window's text and border attribute index to the low byte of `attr`;
// redraws nothing.
void wn_attr(Window* wn, int attr);
