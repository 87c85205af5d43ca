// The life of a window: create, open, border, save, restore, erase, close; and
// the application's drawing helpers.
#include "screen/window_life.h"

#include <algorithm>
#include <cstring>

#include "screen/narrowing.h"
#include "screen/video.h"
#include "screen/window_output.h"

namespace {

// An inverted rectangle (`right` below `left`) counts as 0 cells, so the byte counts built from
// this and height_of never start from a negative number.
int width_of(const Window* wn) { return std::max(wn->right - wn->left + 1, 0); }
int height_of(const Window* wn) { return std::max(wn->bottom - wn->top + 1, 0); }

// Moves one row of cells starting at the window's cursor, which the caller must already have
// placed. `at` is the row's byte offset in the buffer, and the memory side is described with just
// the bytes left after it.
void copy_row(uint8_t* buffer, std::size_t capacity, std::size_t at, int cells, Window* wn, int direction) {
    const FarAddress screen = wn_cell_address(wn);
    const CellAddress memory = vid_memory_cells(buffer + at, capacity - at);
    if (direction == WN_SCREEN_TO_BUFFER) {
        vid_copy_cells(VID_DISPLAY_TO_MEMORY, int16_wrapped(cells), vid_display_cells(screen), memory);
    } else {
        vid_copy_cells(VID_MEMORY_TO_DISPLAY, int16_wrapped(cells), memory, vid_display_cells(screen));
    }
}

}  // namespace

Window* wn_create(int16_t row, int16_t col, int16_t height, int16_t width, uint8_t attr, const BorderStyle* border) {
    Window* wn = wn_new_record();
    if (wn == nullptr) {
        wn_error = WN_NO_MEMORY;  // callers learn why there is no window
        return nullptr;
    }
    wn_define(wn, row, col, height, width, border);
    // Without its saved screen a window would leave a blank hole when it closes.
    if (wn_save(wn) != 0) {
        wn_delete_record(wn);
        return nullptr;
    }
    wn->palette = vid_palette;
    wn->border_attr = attr;
    wn->attr = attr;
    // wn_define set both margins to 1. At 0 they take nothing from the width that wn_open checks,
    // which leaves the border as the one thing that needs room.
    wn->left_margin = 0;
    wn->right_margin = 0;
    wn->flags |= WN_KEEP_LINE;
    if (wn_open(wn) == 1) return wn;
    const WnErrorGuard error;  // the code says why the window could not open
    // wn_open fails before it draws, so the saved image is freed without being copied back.
    // wn_free resets wn_error, and the guard puts the code back on return.
    wn_free(wn->save);
    wn_delete_record(wn);
    return nullptr;
}

int wn_open(Window* wn) {
    // Must come before the clipping below, because vid_rows and vid_columns hold 25 x 80 until the
    // screen has started.
    vid_start();
    if (wn->inner) wn_set_coords(WN_OUTER, wn);
    if (wn->right < 0 || wn->bottom < 0 || wn->left < 0 || wn->top < 0) {
        wn_error = WN_BAD_FIT;
        return 0;
    }
    // Just the far edges are clipped. A window wholly off the screen ends up inverted and fails
    // the next check: left 85, right 90 on 80 columns gives 79 - 85 = -6.
    wn->right = std::min<int16_t>(wn->right, vid_columns - 1);
    wn->bottom = std::min<int16_t>(wn->bottom, vid_rows - 1);
    const int need = wn_has_border(wn) ? 2 : 0;
    // The differences are one less than the size, so with margins of 0 a bordered window needs at
    // least 3 x 3 cells, a border around one text cell, and a borderless one 1 x 1.
    if (wn->right - wn->left - wn->left_margin - wn->right_margin < need || wn->bottom - wn->top < need) {
        wn_error = WN_BAD_FIT;
        return 0;
    }
    if (wn->save_on_open == 1) {
        // wn_save stores its buffer in `save`, which may already hold the image taken by
        // wn_create. That pointer is set aside and put back, and the new image goes to
        // `open_save`.
        uint8_t* kept = wn->save;
        if (wn_save(wn) != 0) return 0;
        wn->open_save = wn->save;
        wn->save = kept;
    }
    wn_clear(wn);
    wn_draw_border(wn, wn->border);
    wn_set_coords(WN_INNER, wn);
    return 1;
}

void wn_draw_border(Window* wn, const BorderStyle* border) {
    if (border == nullptr || border->horizontal == 0) return;
    const int16_t row = wn->row;
    const int16_t col = wn->col;
    const int inner = wn->inner;
    const uint8_t attr = wn->attr;
    wn_locate(0, 0, wn);
    wn_set_coords(WN_OUTER, wn);
    const int width = width_of(wn);
    const int height = height_of(wn);
    wn->attr = wn->border_attr;
    // The cursor left by each run starts the next. For 10 x 5 cells, the top line ends at column
    // 9, the right side goes down to row 4 and the corner closes it. The left side then restarts
    // at (1, 0) and runs into the bottom line.
    wn_repc(border->top_left, 1, wn);
    wn_repc(border->horizontal, int16_wrapped(width - 2), wn);
    wn_vrepc(border->top_right, 1, wn);
    wn_vrepc(border->vertical, int16_wrapped(height - 2), wn);
    wn_repc(border->bottom_right, 1, wn);
    wn_locate(1, 0, wn);
    wn_vrepc(border->vertical, int16_wrapped(height - 2), wn);
    wn_repc(border->bottom_left, 1, wn);
    wn_repc(border->horizontal, int16_wrapped(width - 2), wn);
    if (wn->title != nullptr) {
        wn_locate(0, 1, wn);
        // The room is the title's own length, at most the cells between the corners, so wn_putline
        // has no reason to blank the border line after a short title.
        const int room = std::min<int>(static_cast<int>(std::strlen(wn->title)), width - 2);
        wn_putline(wn->title, int16_wrapped(room), wn);
    }
    wn->attr = attr;
    wn_locate(row, col, wn);
    wn_set_coords(inner, wn);
}

std::size_t wn_save_size(const Window* wn) {
    // Works on a copy, so the caller's record keeps its coordinate mode. A cell takes 2 bytes: 25
    // x 80 cells need 4000.
    Window outer = *wn;
    wn_set_coords(WN_OUTER, &outer);
    return static_cast<std::size_t>(width_of(&outer)) * height_of(&outer) * 2;
}

int wn_save(Window* wn) {
    const int inner = wn->inner;
    wn_set_coords(WN_OUTER, wn);
    uint8_t* buffer = static_cast<uint8_t*>(wn_alloc(wn_save_size(wn)));
    if (buffer == nullptr) {
        wn_set_coords(inner, wn);
        return -1;
    }
    // Assigned after the allocation has succeeded, so on failure `save` keeps its earlier value.
    // The record holds the buffer until wn_restore frees it.
    wn->save = buffer;
    wn_copy_area(buffer, wn, WN_SCREEN_TO_BUFFER);
    wn_set_coords(inner, wn);
    return 0;
}

// Uses the rectangle in whichever coordinates are in force; wn_save and wn_restore switch to outer
// ones first so that the border is included.
std::size_t wn_copy_area(uint8_t* buffer, Window* wn, int direction) {
    if (buffer == nullptr || (direction != WN_SCREEN_TO_BUFFER && direction != WN_BUFFER_TO_SCREEN)) return 0;
    const ShadowFlagGuard shadow;
    const int16_t row = wn->row;
    const int16_t col = wn->col;
    const int width = width_of(wn);
    const int height = height_of(wn);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 2;
    // A buffer smaller than the rectangle (the record changed since it was saved)
    // takes only the rows it has room for.
    const std::size_t capacity = wn_alloc_size(buffer);
    // A 10 x 5 image holds 100 bytes; if the window is now 8 rows high, 100 / 20 gives 5 rows. The
    // test for 0 avoids dividing by zero when the width is 0.
    const int rows = row_bytes == 0 ? height : std::min<int>(height, static_cast<int>(capacity / row_bytes));
    for (int i = 0; i < rows; ++i) {
        wn_locate(int16_wrapped(i), 0, wn);
        copy_row(buffer, capacity, i * row_bytes, width, wn, direction);
    }
    // One report covers the whole block after the loop. Saving changes no screen cell and reports
    // nothing.
    if (direction == WN_BUFFER_TO_SCREEN && shadow.reporting() && rows > 0 && width > 0) {
        wn_update_span(0, int16_wrapped(rows - 1), 0, int16_wrapped(width - 1), wn);
    }
    wn_locate(row, col, wn);
    return static_cast<std::size_t>(rows) * row_bytes;
}

int wn_restore(Window* wn) {
    if (wn->save == nullptr) return -1;
    const int inner = wn->inner;
    wn_set_coords(WN_OUTER, wn);
    wn_copy_area(wn->save, wn, WN_BUFFER_TO_SCREEN);
    wn_set_coords(inner, wn);
    wn_free(wn->save);
    // Cleared so that a second call returns -1 instead of using the freed buffer.
    wn->save = nullptr;
    return 0;
}

int wn_erase(Window* wn) {
    wn_set_coords(WN_OUTER, wn);
    if (wn->save_on_open == 1) {
        uint8_t* kept = wn->save;
        // Lends the open-time image to wn_restore, which works on `save` and frees it, then puts
        // the wn_create image back. `open_save` is cleared because its buffer is gone.
        wn->save = wn->open_save;
        const int result = wn_restore(wn);
        wn->save = kept;
        wn->open_save = nullptr;
        wn_locate(0, 0, wn);
        return result;
    }
    const uint8_t attr = wn->attr;
    wn->attr = vid.screen_attr;
    wn_clear(wn);
    wn->attr = attr;
    return 0;
}

void wn_close(Window* wn) {
    if (wn == nullptr) return;
    wn_set_coords(WN_OUTER, wn);
    // The order matters when both images exist: the open-time one is newer and is undone first,
    // then wn_restore brings back what lay there before. With no `save` left, wn_restore does
    // nothing.
    wn_erase(wn);
    wn_restore(wn);
    wn_delete_record(wn);
}

// Takes width before height, the reverse of wn_create. At row 2, column 3, width 10 and height 4,
// the corners fall on rows 2 and 5 and columns 3 and 12, and the loops fill columns 4 to 11 and
// rows 3 and 4. The cursor is not put back.
int wn_box(Window* wn, int16_t row, int16_t col, int16_t width, int16_t height) {
    const BorderStyle& lines = border_double;
    const int bottom = row + height - 1;
    const int right = col + width - 1;
    wn_putc_at(wn, row, col, lines.top_left);
    wn_putc_at(wn, row, int16_wrapped(right), lines.top_right);
    wn_putc_at(wn, int16_wrapped(bottom), col, lines.bottom_left);
    wn_putc_at(wn, int16_wrapped(bottom), int16_wrapped(right), lines.bottom_right);
    for (int i = 1; i <= width - 2; ++i) {
        wn_putc_at(wn, row, int16_wrapped(col + i), lines.horizontal);
        wn_putc_at(wn, int16_wrapped(bottom), int16_wrapped(col + i), lines.horizontal);
    }
    for (int i = 1; i <= height - 2; ++i) {
        wn_putc_at(wn, int16_wrapped(row + i), col, lines.vertical);
        wn_putc_at(wn, int16_wrapped(row + i), int16_wrapped(right), lines.vertical);
    }
    return 1;
}

// A column past the right edge carries into the following rows: column 12 in a 10-cell window
// lands on column 2 of the next row. Below the window nothing is written.
void wn_putc_at(Window* wn, int16_t row, int16_t col, int c) {
    wn_locate(row, col, wn);
    wn_putc(c, wn);
}

// Unlike wn_putc_at, a row below the window first scrolls it when `scroll_lines` is above 0.
void wn_puts_at(Window* wn, int16_t row, int16_t col, const char* s) {
    wn_locate(row, col, wn);
    wn_puts(s, wn);
}
