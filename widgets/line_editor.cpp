// The one-line field editor: overtype only, Ins and Del open and close gaps, every
// other key but the six ending keys is refused with the bell.
#include "widgets/line_editor.h"

#include <array>
#include <cstring>

#include "platform/pc.h"
#include "screen/video.h"
#include "screen/window_life.h"
#include "screen/window_output.h"
#include "widgets/keyboard.h"
#include "widgets/widget_box.h"

namespace {

// The value being edited: exactly `width` characters, padded with blanks, and the
// cursor p from 0 to width (width = behind the last cell).
struct Field {
    Window* wn = nullptr;
    std::array<char, EDIT_MAX_WIDTH + 1> text{};
    int width = 0;
    int p = 0;
};

bool ends_editing(int16_t key) {
    return key == KEY_ENTER || key == KEY_LINE_FEED || key == KEY_ESC || key == KEY_DOWN || key == KEY_UP ||
           key == KEY_F1;
}

bool is_typed(int16_t key) { return key >= ' ' && key <= '~'; }

void put_cell(char c, Field& f) { wn_putc(static_cast<unsigned char>(c), f.wn); }

// Writes the cells from the cursor to the end of the field again.
void rewrite_from_cursor(Field& f) {
    for (int i = f.p; i < f.width; ++i) put_cell(f.text[i], f);
}

// The cells behind the one under the cursor (the cursor on a cell).
std::size_t cells_behind(const Field& f) { return static_cast<std::size_t>(f.width - f.p - 1); }

// Acts on one key that does not end the editing; false when the key is refused.
bool act_on_key(int16_t key, Field& f) {
    char* at = &f.text[f.p];
    switch (key) {
    case KEY_LEFT:
        if (f.p == 0) return false;
        --f.p;
        return true;
    case KEY_RIGHT:
        if (f.p == f.width) return false;
        ++f.p;
        return true;
    case KEY_BACKSPACE:
        if (f.p == 0) return false;
        --f.p;
        f.text[f.p] = ' ';
        wn_locate(0, static_cast<int16_t>(f.p), f.wn);
        put_cell(' ', f);
        return true;
    case KEY_DEL:
        if (f.p == f.width) return false;  // nothing under the cursor to remove
        std::memmove(at, at + 1, cells_behind(f));
        f.text[f.width - 1] = ' ';
        rewrite_from_cursor(f);
        return true;
    case KEY_INS:
        if (f.p == f.width) return false;  // no cell to open a gap in
        std::memmove(at + 1, at, cells_behind(f));
        *at = ' ';
        rewrite_from_cursor(f);
        return true;
    default:
        if (!is_typed(key) || f.p == f.width) return false;
        *at = static_cast<char>(key);
        put_cell(*at, f);
        ++f.p;
        return true;
    }
}

// The whole width goes back, then the filling blanks are cut again.
void store(char* text, const Field& f) {
    std::memcpy(text, f.text.data(), f.width);
    text[f.width] = '\0';
    trim_blanks(text);
}

}  // namespace

int16_t edit_field(char* text, int16_t row, int16_t col, int16_t width, int at_end, uint8_t attr) {
    if (text == nullptr || width < 1 || width > EDIT_MAX_WIDTH) return KEY_ESC;
    Field f;
    f.width = width;
    const std::size_t length = strnlen(text, f.width);  // a longer value is cut to the width
    std::memset(f.text.data(), ' ', f.width);
    std::memcpy(f.text.data(), text, length);
    f.wn = widget_box_create(row, col, 1, width, attr, &border_none);
    if (f.wn == nullptr) {
        store(text, f);  // as if Esc had been pressed at once
        return KEY_ESC;
    }
    wn_cursor(0, 0, f.wn);
    wn_puts(f.text.data(), f.wn);
    vid_restore_cursor();
    f.p = at_end != 0 ? static_cast<int>(length) : 0;
    int16_t key = 0;
    for (;;) {
        wn_cursor(0, static_cast<int16_t>(f.p), f.wn);
        key = kb_getkey();
        if (ends_editing(key)) break;
        if (!act_on_key(key, f)) beep();
    }
    store(text, f);
    vid_hide_cursor();
    wn_close(f.wn);
    return key;
}

void beep() { pc_write_output("\a"); }

char* trim_blanks(char* s) {
    std::size_t length = std::strlen(s);
    while (length > 0 && s[length - 1] == ' ') --length;
    s[length] = '\0';
    return s;
}
