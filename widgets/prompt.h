// The prompt dialog and the stack of text pages.
#pragma once

#include <cstdint>

// Asks `prompt` in a box across the middle of the screen and edits the answer right
// behind it. `answer` holds at least width + 1 bytes (width 1 to 99) and always
// starts empty; on return it holds the edited answer without trailing blanks. A
// prompt that would make the box wider than the screen is cut at its end. Returns the
// key that ended the editing: 13, 10, 27, -80, -72 or -59 (27 when the box cannot
// be shown, with wn_error saying why).
int16_t prompt_box(const char* prompt, char* answer, int16_t width);

// The deepest the page stack goes.
constexpr int TEXT_PAGE_MAX = 5;

// Shows `count` lines in a centred box (attribute index 8 when style is non-zero, 0
// otherwise), hides the hardware cursor and keeps the page until text_page_close.
// Lines longer than 76 characters are cut; a page of more than 21 lines does not fit
// and is not shown (wn_error 11), nor one whose box cannot be created, but it still
// takes its place on the stack. A sixth page is refused: nothing is shown or pushed.
// Returns 1.
int text_page_show(int style, int count, const char* const lines[]);
// Closes the newest page, putting back what it covered. Returns 1, also when no page
// is open.
int text_page_close();
