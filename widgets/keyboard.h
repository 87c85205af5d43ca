// Keyboard input: one signed key code per key press.
#pragma once

#include <cstdint>

#include "platform/key_codes.h"  // the key codes, offered with the keyboard

// Waits for the next key press, removes it and returns its code. While it waits it
// polls and calls kb_idle_hook on every poll; without a hook it just blocks.
int16_t kb_getkey();
// The code of the waiting key, left in the buffer; 0 when none waits.
int16_t kb_peek();
// Runs while kb_getkey waits; null (the default) for none.
extern void (*kb_idle_hook)();
