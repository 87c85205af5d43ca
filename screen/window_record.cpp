// The window record: defaults, coordinates, the error code and the allocator.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/screen_size.h"
#include "screen/narrowing.h"
#include "screen/window.h"

// Holds the state that the window library shares (border styles, screen size, error code) and the
// basic work on a window record: filling it with defaults, moving its edges between outer and
// inner coordinates, and allocating it. Text buffers come from a second allocator, which stores
// each buffer's size in a header before it and reports through wn_error. Both allocators ask the
// same countdown first, so a test can make a chosen allocation fail.
BorderStyle border_none{0, 0, 0, 0, 0, 0, 0};
BorderStyle border_reverse{2, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
BorderStyle border_shade{1, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2};
BorderStyle border_double{1, 0xCD, 0xBA, 0xC9, 0xBB, 0xBC, 0xC8};
BorderStyle border_single{1, 0xC4, 0xB3, 0xDA, 0xBF, 0xD9, 0xC0};

int16_t vid_rows = SCREEN_ROWS;
int16_t vid_columns = SCREEN_COLUMNS;
int16_t wn_error = WN_OK;

namespace {

// Counts down to the allocation that the test seam makes fail; 0 = none.
int allocations_before_failure = 0;

// Armed with 2, the first call leaves 1 and is allowed, the second reaches 0 and is refused, and
// later calls find 0 and are allowed again: one failure for each arming.
bool allocation_allowed() {
    if (allocations_before_failure == 0) return true;
    return --allocations_before_failure != 0;
}

// Every buffer carries its size in front of it, so that copies into it can be bounded.
constexpr std::size_t HEADER_BYTES = alignof(std::max_align_t);

// Valid only for a pointer that wn_alloc returned; before other memory there is no header to step
// back to.
unsigned char* header_of(const void* buffer) {
    return const_cast<unsigned char*>(static_cast<const unsigned char*>(buffer)) - HEADER_BYTES;
}

}  // namespace

void wn_setup(Window* wn, int16_t top, int16_t bottom, int16_t left, int16_t right, int16_t left_margin,
              int16_t right_margin, const BorderStyle* border) {
    *wn = Window{};
    wn->top = std::max<int16_t>(top, 0);
    wn->bottom = std::min<int16_t>(bottom, vid_rows - 1);
    wn->left = std::max<int16_t>(left, 0);
    wn->right = std::min<int16_t>(right, vid_columns - 1);
    wn->attr = 1;
    wn->flags = WN_WRAP;
    wn->scroll_lines = 1;
    wn->left_margin = left_margin;
    wn->right_margin = right_margin;
    wn->border = border;
    wn->border_attr = 1;
}

void wn_define(Window* wn, int16_t row, int16_t col, int16_t height, int16_t width, const BorderStyle* border) {
    // Edges are inclusive, hence the - 1: row 5 with height 3 ends at row 7.
    wn_setup(wn, row, int16_wrapped(row + height - 1), col, int16_wrapped(col + width - 1), 1, 1, border);
}

void wn_locate(int16_t row, int16_t col, Window* wn) {
    wn->row = row;
    wn->col = col;
}

bool wn_has_border(const Window* wn) { return wn->border != nullptr && wn->border->horizontal != 0; }

int wn_set_coords(int mode, Window* wn) {
    if (mode != WN_OUTER && mode != WN_INNER) return -1;
    // Without this check a repeated call would move the edges a second time.
    if (mode == wn->inner) return 1;
    // Outward is +1, inward -1: the same steps undo each other.
    const int step = mode == WN_OUTER ? 1 : -1;
    // With a border and a left margin of 1, going inward moves left from 10 to 12 and going
    // outward brings it back to 10. That holds only while the margins and the border stay the same
    // between the two calls.
    const int edge = wn_has_border(wn) ? step : 0;
    wn->left = int16_wrapped(wn->left - step * wn->left_margin - edge);
    wn->right = int16_wrapped(wn->right + step * wn->right_margin + edge);
    wn->top = int16_wrapped(wn->top - edge);
    wn->bottom = int16_wrapped(wn->bottom + edge);
    wn->inner = static_cast<uint8_t>(mode);
    return 1;
}

void* wn_alloc(std::size_t size) {
    wn_error = WN_OK;
    unsigned char* raw = nullptr;
    // The size check keeps HEADER_BYTES + size from wrapping round to a small block. The countdown
    // is asked first, so an oversized request uses up a count too.
    if (allocation_allowed() && size <= SIZE_MAX - HEADER_BYTES) {
        raw = static_cast<unsigned char*>(std::malloc(HEADER_BYTES + size));
    }
    if (raw == nullptr) {
        wn_error = WN_NO_MEMORY;
        return nullptr;
    }
    std::memcpy(raw, &size, sizeof size);
    // The header is as long as the strictest alignment, so the buffer is as well aligned as
    // malloc's own block.
    return raw + HEADER_BYTES;
}

int wn_free(void* buffer) {
    wn_error = WN_OK;
    if (buffer != nullptr) std::free(header_of(buffer));
    return 1;
}

std::size_t wn_alloc_size(const void* buffer) {
    if (buffer == nullptr) return 0;
    std::size_t size = 0;
    std::memcpy(&size, header_of(buffer), sizeof size);
    return size;
}

Window* wn_new_record() {
    // A record has no size header and sets no wn_error, so it goes back through wn_delete_record
    // and not wn_free.
    if (!allocation_allowed()) return nullptr;
    return static_cast<Window*>(std::calloc(1, sizeof(Window)));
}

void wn_delete_record(Window* wn) { std::free(wn); }

void wn_fail_allocation(int n) { allocations_before_failure = std::max(n, 0); }
