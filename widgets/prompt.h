// The prompt dialog and the stack of text pages.
#pragma once

#include <cstdint>

// Asks `prompt` in a box across the middle of the screen and edits the answer behind
// it. `answer` holds at least width + 1 bytes and always starts empty. Returns the
// key that ended the editing (27 when the box cannot be shown).
int16_t prompt_box(const char* prompt, char* answer, int16_t width);

// The deepest the page stack goes.
constexpr int TEXT_PAGE_MAX = 5;

// Shows `count` lines in a centred box (attribute index 8 when style is non-zero, 0
// otherwise) and keeps it until text_page_close. Returns 1.
int text_page_show(int style, int count, const char* const lines[]);
// Closes the newest page. Returns 1.
int text_page_close();
