// The prompt dialog and the stack of text pages.
#include "widgets/prompt.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/screen_size.h"
#include "screen/video.h"
#include "screen/window_life.h"
#include "screen/window_output.h"
#include "widgets/keyboard.h"
#include "widgets/line_editor.h"
#include "widgets/widget_box.h"

namespace {

// The prompt box: three inner rows with the question on the middle one; four columns
// besides prompt and field (two borders, a blank between them, one behind the field,
// where the cursor stands when the field is full).
constexpr int PROMPT_TOP = 9;
constexpr int PROMPT_HEIGHT = 5;
constexpr int PROMPT_EXTRA_COLUMNS = 4;
constexpr int PROMPT_ROW = PROMPT_TOP + 2;
constexpr uint8_t PROMPT_ATTR = 7;
constexpr uint8_t ANSWER_ATTR = 9;

// A page: a blank row above and below its lines, a blank column on each side.
constexpr int PAGE_EXTRA = 4;
constexpr int PAGE_LONGEST_LINE = SCREEN_COLUMNS - PAGE_EXTRA;
constexpr int PAGE_MOST_LINES = SCREEN_ROWS - PAGE_EXTRA;
constexpr uint8_t PAGE_ATTR = 0;
constexpr uint8_t PAGE_STYLED_ATTR = 8;

// The open pages, newest last; a slot is null when its page could not be shown.
std::array<Window*, TEXT_PAGE_MAX> text_pages{};
int text_page_count = 0;

// A line of a page as it is shown: cut to the longest line a page can hold.
using PageLine = std::array<char, PAGE_LONGEST_LINE + 1>;

std::size_t shown_length(const char* line) { return line == nullptr ? 0 : strnlen(line, PAGE_LONGEST_LINE); }

PageLine page_line(const char* line) {
    PageLine shown{};
    if (line != nullptr) std::memcpy(shown.data(), line, shown_length(line));
    return shown;
}

Window* open_page(int style, int count, const char* const lines[]) {
    std::size_t longest = 0;
    for (int i = 0; i < count; ++i) longest = std::max(longest, shown_length(lines[i]));
    const int height = count + PAGE_EXTRA;
    const int width = static_cast<int>(longest) + PAGE_EXTRA;
    // Pages are centred on the rows of the frame's box, like menus.
    Window* page = widget_box_create((SCREEN_ROWS - 1 - height) / 2, (SCREEN_COLUMNS - width) / 2, height, width,
                                     style != 0 ? PAGE_STYLED_ATTR : PAGE_ATTR, &border_single);
    if (page == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        wn_locate(static_cast<int16_t>(i + 1), 1, page);
        wn_puts(page_line(lines[i]).data(), page);
    }
    return page;
}

}  // namespace

int16_t prompt_box(const char* prompt, char* answer, int16_t width) {
    if (answer == nullptr || width < 1 || width > EDIT_MAX_WIDTH) return KEY_ESC;
    std::memset(answer, 0, width);
    // A prompt too long for the screen is cut at its end so that the box fits.
    const int room = std::max(SCREEN_COLUMNS - PROMPT_EXTRA_COLUMNS - width, 0);
    std::array<char, SCREEN_COLUMNS + 1> shown{};
    const int n = prompt == nullptr ? 0 : static_cast<int>(strnlen(prompt, room));
    if (n > 0) std::memcpy(shown.data(), prompt, n);
    const int left = (SCREEN_COLUMNS - PROMPT_EXTRA_COLUMNS - n - width) / 2;
    Window* box = widget_box_create(PROMPT_TOP, left, PROMPT_HEIGHT, n + width + PROMPT_EXTRA_COLUMNS, PROMPT_ATTR,
                                    &border_single);
    if (box == nullptr) return KEY_ESC;
    wn_puts("\n", box);
    wn_puts(shown.data(), box);
    const int16_t key = edit_field(answer, PROMPT_ROW, static_cast<int16_t>(left + n + 2), width, 0, ANSWER_ATTR);
    widget_box_close(box);
    return key;
}

int text_page_show(int style, int count, const char* const lines[]) {
    if (text_page_count == TEXT_PAGE_MAX) return 1;
    Window* page = nullptr;
    if (count <= PAGE_MOST_LINES) {
        page = open_page(style, lines == nullptr ? 0 : std::max(count, 0), lines);
    } else {
        wn_error = WN_BAD_FIT;
    }
    vid_hide_cursor();
    text_pages[text_page_count++] = page;
    return 1;
}

int text_page_close() {
    if (text_page_count == 0) return 1;
    --text_page_count;
    wn_close(text_pages[text_page_count]);
    text_pages[text_page_count] = nullptr;
    return 1;
}
