// Text into windows: the cursor rules, cell runs, line pieces with word wrap,
// repeats, scrolling and clearing.
#include "screen/window_output.h"

#include <algorithm>

#include "screen/narrowing.h"
#include "screen/video.h"

namespace {

int width_of(const Window* wn) { return wn->right - wn->left + 1; }
int height_of(const Window* wn) { return wn->bottom - wn->top + 1; }

// The cursor's fields count rows and columns up to INT16_MAX: a window with more
// across or down has cells no cursor can name, and writes nothing, like one with none.
bool addressable(const Window* wn) {
    const int width = width_of(wn);
    const int height = height_of(wn);
    return width > 0 && height > 0 && width <= INT16_MAX && height <= INT16_MAX;
}

// Blank, tab, newline, vertical tab, form feed, carriage return; never 128 to 255.
bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

CellAddress scratch_cells() { return vid_memory_cells(vid_scratch, sizeof vid_scratch); }

void stage_cell(int c, const Window* wn) {
    vid_scratch[0] = static_cast<uint8_t>(c);
    vid_scratch[1] = wn_cell_attr(wn);
}

FarAddress cell_at(Window* wn, int row, int col) {
    wn_locate(int16_clamped(row), int16_clamped(col), wn);
    return wn_cell_address(wn);
}

FarAddress lower_cell(FarAddress a, FarAddress b) { return a.offset <= b.offset ? a : b; }
FarAddress higher_cell(FarAddress a, FarAddress b) { return a.offset >= b.offset ? a : b; }

// True when the cell lies before the start of its page.
bool before_page(const Window* wn, int row, int col) {
    return (int64_t{wn->top} + row) * vid_columns + wn->left + col < 0;
}

// Cells from `at` to the end of the display page it lies in.
int cells_to_page_end(FarAddress at) {
    const int into_page = (at.offset - vid.display.offset) % vid.page_size;
    return (vid.page_size - into_page) / 2;
}

void report_whole(Window* wn) {
    wn_update_span(0, int16_clamped(height_of(wn) - 1), 0, int16_clamped(width_of(wn) - 1), wn);
}

// What one piece of a string comes to: how many characters to write, whether the
// cursor then goes to the next row, whether the string is done and where it goes on.
struct Piece {
    int length = 0;
    bool line_break = false;
    bool finished = false;
    bool write = true;  // false: the word is retried on a fresh row, nothing written
    const char* next = nullptr;
};

const char* skip_blanks(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

// A row filled by `room` characters with more to come: where does the line end?
Piece full_row(const char* s, int room, const Window* wn) {
    Piece piece{room, true, false, true, s + room};
    const char after = s[room];
    if (after == '\0') {
        piece.finished = true;
    } else if ((wn->flags & WN_WRAP) == 0) {
        piece.next = s + room;
    } else if (is_white(after)) {
        piece.next = after == '\n' ? s + room + 1 : skip_blanks(s + room + 1);
    } else {
        int k = room - 1;
        while (k >= 0 && s[k] != ' ') --k;
        if (k >= 0) {
            piece.length = k + 1;
            piece.next = s + k + 1;
        } else if (wn->col > 0) {
            piece = Piece{0, true, false, false, s};
        }
    }
    return piece;
}

Piece scan_piece(const char* s, int room, const Window* wn) {
    if (room <= 0) return Piece{0, true, false, false, s};
    for (int i = 0; i < room; ++i) {
        if (s[i] == '\0') return Piece{i, false, true, true, s + i};
        if (s[i] == '\n') return Piece{i, true, s[i + 1] == '\0', true, s + i + 1};
    }
    return full_row(s, room, wn);
}

void write_piece(const char* s, int length, Window* wn) {
    const FarAddress at = wn_cell_address(wn);
    vid_scratch[1] = wn_cell_attr(wn);
    for (int i = 0; i < length; ++i) vid_scratch[i * 2] = static_cast<uint8_t>(s[i]);
    vid_copy_cells(VID_MEMORY_TO_DISPLAY | VID_COPY_CHARS, int16_clamped(length), scratch_cells(),
                   vid_display_cells(at));
}

void blank_rest_of_line(int length, int room, Window* wn) {
    const int16_t col = wn->col;
    wn->col = int16_clamped(col + length);
    wn_fillcells(' ', int16_clamped(room - length), wn);
    wn->col = col;
}

// The last cell of a run of `count` cells that starts at cell `start` of a
// `size`-cell line of a window, as (line, cell).
struct RunEnd {
    int line;
    int cell;
};
RunEnd run_end(int start_line, int start_cell, int count, int size) {
    const int last = start_line * size + start_cell + count - 1;
    return {last / size, last % size};
}

}  // namespace

int wn_fixcursor(Window* wn) {
    const int width = width_of(wn);
    const int height = std::max(height_of(wn), 0);
    int row = wn->row;
    int col = wn->col;
    if (width > 0) {
        row += col / width;
        col %= width;
    }
    row = std::max(row, 0);
    col = std::max(col, 0);
    if (!addressable(wn) || wn->top + row > wn->bottom) {
        wn->row = int16_clamped(height);
        wn->col = 0;
        return 0;
    }
    wn->row = int16_clamped(row);
    wn->col = int16_clamped(col);
    return 1;
}

int wn_fillcells(int c, int16_t count, Window* wn) {
    if (count == 0) return 1;
    if (count < 0) return -1;
    const FarAddress at = wn_cell_address(wn);
    stage_cell(c, wn);
    vid_copy_cells(VID_MEMORY_TO_DISPLAY | VID_FILL, count, scratch_cells(), vid_display_cells(at));
    return 1;
}

void wn_update_span(int16_t r1, int16_t r2, int16_t c1, int16_t c2, Window* wn) {
    const int16_t row = wn->row;
    const int16_t col = wn->col;
    FarAddress first = cell_at(wn, r1, c1);
    FarAddress last = cell_at(wn, r2, c2);
    bool held = before_page(wn, r1, c1);
    if (r2 > r1) {
        // In a window wider than the screen a row begins before the one above it ends.
        first = lower_cell(first, cell_at(wn, r1 + 1, 0));
        last = higher_cell(last, cell_at(wn, r2 - 1, width_of(wn) - 1));
        held = held || before_page(wn, r1 + 1, 0);
    }
    wn_locate(row, col, wn);
    // A cell before the page is held on its first cell, and a run that began there went
    // on over cells the span does not reach: all of the page from there is reported.
    const int cells = held ? cells_to_page_end(first) : (last.offset - first.offset) / 2 + 1;
    if (cells > 0) pc_shadow_update(first, static_cast<uint16_t>(cells));
}

int wn_repc(int c, int16_t count, Window* wn) {
    if (count < 1) return 1;
    if (!wn_fixcursor(wn)) return 0;
    const ShadowFlagGuard shadow;
    const int width = width_of(wn);
    const int start_row = wn->row;
    const int start_col = wn->col;
    int result = 1;
    for (int remaining = count; remaining > 0;) {
        const int piece = std::min(remaining, width - wn->col);
        wn_fillcells(c, int16_clamped(piece), wn);
        wn->col = int16_clamped(wn->col + piece);
        if (!wn_fixcursor(wn)) {
            result = 0;
            break;
        }
        remaining -= piece;
    }
    if (shadow.reporting()) {
        const RunEnd end =
            result == 1 ? run_end(start_row, start_col, count, width) : RunEnd{height_of(wn) - 1, width - 1};
        wn_update_span(int16_clamped(start_row), int16_clamped(end.line), int16_clamped(start_col),
                       int16_clamped(end.cell), wn);
    }
    return result;
}

int wn_vrepc(int c, int16_t count, Window* wn) {
    if (count < 1) return 1;
    if (!wn_fixcursor(wn)) return 0;
    const ShadowFlagGuard shadow;
    const int height = height_of(wn);
    const int start_row = wn->row;
    const int start_col = wn->col;
    int result = 1;
    for (int i = 0; i < count; ++i) {
        wn_fillcells(c, 1, wn);
        ++wn->row;
        if (wn->top + wn->row > wn->bottom) {
            if (wn->left + wn->col < wn->right) {
                ++wn->col;
                wn->row = 0;
            } else {
                wn->row = int16_clamped(height);
                wn->col = 0;
                result = 0;
                break;
            }
        }
    }
    if (shadow.reporting()) {
        // A run that goes on in the next column covers every row of the columns it
        // touches; report them all.
        const RunEnd end =
            result == 1 ? run_end(start_col, start_row, count, height) : RunEnd{width_of(wn) - 1, height - 1};
        const bool one_column = end.line == start_col;
        wn_update_span(int16_clamped(one_column ? start_row : 0), int16_clamped(one_column ? end.cell : height - 1),
                       int16_clamped(start_col), int16_clamped(end.line), wn);
    }
    return result;
}

int wn_putc(int c, Window* wn) { return wn_repc(c, 1, wn); }

int wn_outc(int c, Window* wn) {
    if ((wn->flags & WN_FIXED_CURSOR) == 0) return wn_repc(c, 1, wn);
    if (!wn_fixcursor(wn)) return 0;
    wn_fillcells(c, 1, wn);
    return 1;
}

void wn_putn(Window* wn, const char* s, int16_t n) {
    for (int i = 0; i < n && s[i] != '\0'; ++i) wn_outc(static_cast<unsigned char>(s[i]), wn);
}

const char* wn_putline(const char* s, int16_t room, Window* wn) {
    // Never more than the row has left, nor than the scratch row holds.
    const int fit = std::min({static_cast<int>(room), width_of(wn) - wn->col, VID_SCRATCH_CELLS});
    const Piece piece = scan_piece(s, fit, wn);
    if (piece.write) {
        if (piece.length > 0) write_piece(s, piece.length, wn);
        if ((wn->flags & WN_KEEP_LINE) == 0) blank_rest_of_line(piece.length, fit, wn);
    }
    if (wn->flags & WN_FIXED_CURSOR) {
        if (wn->flags & WN_TRACK_CURSOR) wn_sync_cursor(wn);
        return nullptr;
    }
    wn->col = int16_clamped(wn->col + piece.length);
    if (piece.line_break) {
        wn->row = int16_clamped(wn->row + 1);
        wn->col = 0;
    }
    if (wn->flags & WN_TRACK_CURSOR) wn_sync_cursor(wn);
    return piece.finished ? nullptr : piece.next;
}

const char* wn_puts(const char* s, Window* wn) {
    vid_start();
    int pending = 0;
    if (!wn_fixcursor(wn) && wn->scroll_lines > 0) pending = wn->scroll_lines;
    const char* position = s;
    for (;;) {
        if (pending > 0) {
            --pending;
            wn_scroll(1, WN_SCROLL_UP, wn);
        }
        if (!wn_fixcursor(wn)) return position;
        position = wn_putline(position, int16_clamped(width_of(wn) - wn->col), wn);
        if (position == nullptr) return nullptr;
    }
}

void wn_clear(Window* wn) {
    const ShadowFlagGuard shadow;
    const int height = addressable(wn) ? height_of(wn) : 0;
    wn_locate(0, 0, wn);
    for (int i = 0; i < height; ++i) {
        wn_fillcells(' ', int16_clamped(width_of(wn)), wn);
        ++wn->row;
    }
    if (shadow.reporting() && height > 0 && width_of(wn) > 0) report_whole(wn);
    wn->row = 0;
}

namespace {

// A row's first cell, taken like any cell so that a row beyond the page is held on it.
FarAddress row_start(Window* wn, int row) {
    wn_locate(int16_clamped(row), 0, wn);
    return wn_cell_address(wn);
}

void copy_row(Window* wn, int from, int to) {
    const FarAddress source = row_start(wn, from);
    const FarAddress destination = row_start(wn, to);
    vid_copy_cells(VID_DISPLAY_TO_DISPLAY, int16_clamped(width_of(wn)), vid_display_cells(source),
                   vid_display_cells(destination));
}

void blank_row(Window* wn, int row) {
    wn->row = int16_clamped(row);
    wn->col = 0;
    wn_fillcells(' ', int16_clamped(width_of(wn)), wn);
}

void scroll_lines(int n, int16_t direction, Window* wn) {
    const int height = height_of(wn);
    if (direction == WN_SCROLL_UP) {
        for (int i = std::min(height - n, n); i <= height - 1; ++i) {
            if (i >= n) copy_row(wn, i, i - n);
            if (i >= height - n) blank_row(wn, i);
        }
    } else {
        for (int i = std::max(height - 1 - n, n - 1); i >= 0; --i) {
            if (i + n <= height - 1) copy_row(wn, i, i + n);
            if (i <= n - 1) blank_row(wn, i);
        }
    }
}

}  // namespace

int wn_scroll(int16_t n, int16_t direction, Window* wn) {
    if (n < 0 || (direction != WN_SCROLL_UP && direction != WN_SCROLL_DOWN)) return -1;
    const int16_t row = wn->row;
    const int16_t col = wn->col;
    vid_start();
    const int height = height_of(wn);
    if (!addressable(wn)) return 1;
    if (n == 0 || n > height - 1) {
        wn_clear(wn);
        if (n > 0 && direction == WN_SCROLL_DOWN) wn_locate(int16_clamped(height), 0, wn);
        return 1;
    }
    const ShadowFlagGuard shadow;
    scroll_lines(n, direction, wn);
    wn->row = int16_clamped(direction == WN_SCROLL_UP ? row - n : row + n);
    wn->col = 0;
    wn_fixcursor(wn);
    if (shadow.reporting()) report_whole(wn);
    wn->col = col;
    return 1;
}

void vid_clear() {
    vid_start();
    const uint8_t attr = wn_base.attr;
    wn_base.attr = vid.screen_attr;
    wn_clear(&wn_base);
    wn_base.attr = attr;
}

void vid_clear_default() {
    vid.screen_attr = 0;
    vid_clear();
}
