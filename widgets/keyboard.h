// Keyboard input: one signed key code per key press.
#pragma once

#include <cstdint>

// Key codes: the character code of an ordinary key, minus the scan code of a key
// without a character. Never 0.
constexpr int16_t KEY_BACKSPACE = 8;
constexpr int16_t KEY_TAB = 9;
constexpr int16_t KEY_LINE_FEED = 10;
constexpr int16_t KEY_ENTER = 13;
constexpr int16_t KEY_ESC = 27;
constexpr int16_t KEY_F1 = -59;
constexpr int16_t KEY_F10 = -68;
constexpr int16_t KEY_HOME = -71;
constexpr int16_t KEY_UP = -72;
constexpr int16_t KEY_PGUP = -73;
constexpr int16_t KEY_LEFT = -75;
constexpr int16_t KEY_RIGHT = -77;
constexpr int16_t KEY_END = -79;
constexpr int16_t KEY_DOWN = -80;
constexpr int16_t KEY_PGDN = -81;
constexpr int16_t KEY_INS = -82;
constexpr int16_t KEY_DEL = -83;

// Waits for the next key press, removes it and returns its code. While it waits it
// polls and calls kb_idle_hook on every poll; without a hook it just blocks.
int16_t kb_getkey();
// The code of the waiting key, left in the buffer; 0 when none waits.
int16_t kb_peek();
// Runs while kb_getkey waits; null (the default) for none.
extern void (*kb_idle_hook)();
