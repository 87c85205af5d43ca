// The boxed menu: a highlight bar that moves over a ring of the lines that can be
// chosen, and wn_attr.
#include "widgets/menu.h"

#include <algorithm>
#include <cstring>

#include "platform/screen_size.h"
#include "screen/window_life.h"
#include "screen/window_output.h"
#include "widgets/keyboard.h"
#include "widgets/line_editor.h"
#include "widgets/widget_box.h"

namespace {

// Menus are centred on the rows of the frame's box, all but the screen's last.
constexpr int CENTRE_ROWS = SCREEN_ROWS - 1;
// Longer texts cannot fit a box on the screen; counting stops there.
constexpr std::size_t LONGEST_COUNTED = SCREEN_COLUMNS;

// No key code is 0: no key besides the menu's own ends it.
constexpr int16_t NO_KEY = 0;

const char* text_of(const MenuItem& item) { return item.text != nullptr ? item.text : ""; }

// Numbers the lines and links those with a value into a ring in table order.
// Returns the first of them, or null when no line can be chosen.
MenuItem* link_menu(MenuItem* items, int count) {
    MenuItem* first = nullptr;
    MenuItem* last = nullptr;
    for (int i = 0; i < count; ++i) {
        MenuItem& item = items[i];
        item.row = static_cast<int8_t>(i);
        item.next = nullptr;
        item.prev = nullptr;
        if (item.value == 0) continue;
        if (first == nullptr) first = &item;
        if (last != nullptr) {
            last->next = &item;
            item.prev = last;
        }
        last = &item;
    }
    if (first != nullptr) {
        last->next = first;
        first->prev = last;
    }
    return first;
}

int longest_text(const MenuItem* items, int count) {
    std::size_t longest = 0;
    for (int i = 0; i < count; ++i) longest = std::max(longest, strnlen(text_of(items[i]), LONGEST_COUNTED + 1));
    return static_cast<int>(longest);
}

void draw_line(const MenuItem& item, Window* box) {
    wn_locate(item.row, 0, box);
    wn_puts(text_of(item), box);
}

}  // namespace

int16_t menu_select(MenuItem* items, int16_t count, uint8_t normal, uint8_t highlight) {
    return menu_select_or_key(items, count, normal, highlight, NO_KEY);
}

int16_t menu_select_or_key(MenuItem* items, int16_t count, uint8_t normal, uint8_t highlight, int16_t key) {
    if (items == nullptr || count <= 0) return -1;
    MenuItem* current = link_menu(items, count);
    if (current == nullptr) return -1;
    const int longest = longest_text(items, count);
    Window* box = widget_box_create((CENTRE_ROWS - count) / 2, (SCREEN_COLUMNS - longest) / 2, count + 2, longest + 2,
                                    normal, &border_single);
    if (box == nullptr) return -1;
    for (int i = 0; i < count; ++i) {
        wn_attr(box, items[i].attr & 0xFF);
        draw_line(items[i], box);
    }
    int16_t result = 0;
    for (bool chosen = false; !chosen;) {
        wn_attr(box, highlight);
        draw_line(*current, box);
        wn_attr(box, normal);
        const int16_t pressed = kb_getkey();
        switch (pressed) {
        case KEY_DOWN:
            draw_line(*current, box);
            current = current->next;
            break;
        case KEY_UP:
            draw_line(*current, box);
            current = current->prev;
            break;
        case KEY_ENTER:
        case KEY_LINE_FEED:
            result = current->value;
            chosen = true;
            break;
        case KEY_ESC:
            result = -1;
            chosen = true;
            break;
        default:
            if (pressed == key && key != NO_KEY) {
                result = 0;
                chosen = true;
            } else {
                beep();
            }
        }
    }
    wn_close(box);
    return result;
}

void wn_attr(Window* wn, int attr) {
    wn->attr = static_cast<uint8_t>(attr);
    wn->border_attr = static_cast<uint8_t>(attr);
}
