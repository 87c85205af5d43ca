// The boxed menu with a highlight bar, and wn_attr.
#pragma once

#include <cstdint>

#include "screen/window.h"

struct MenuItem {
    int16_t value;  // result of choosing the line; 0: the line cannot be chosen
    uint16_t attr;  // attribute index of the line's first drawing
    const char* text;
    int8_t row;  // filled in by menu_select, as are the links
    MenuItem* next;
    MenuItem* prev;
};

// Shows the menu and returns the chosen line's value, or -1 after Esc (also at once
// when no line can be chosen or the box cannot be shown).
int16_t menu_select(MenuItem* items, int16_t count, uint8_t normal, uint8_t highlight);

// Sets the window's text and border attribute index.
void wn_attr(Window* wn, int attr);
