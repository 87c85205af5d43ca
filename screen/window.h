// The window record, its border styles and output flags, the screen size that
// records are clipped to, and the library's error code with its allocator.
#pragma once

#include <cstddef>
#include <cstdint>

// One border: its attribute index, the edge characters and the four corners. A
// `horizontal` of 0 means the style draws no border.
struct BorderStyle {
    uint8_t attr;
    uint8_t horizontal;
    uint8_t vertical;
    uint8_t top_left;
    uint8_t top_right;
    uint8_t bottom_right;
    uint8_t bottom_left;
};

// The library's five styles; their `attr` bytes are set when the screen starts.
extern BorderStyle border_none;
extern BorderStyle border_reverse;
extern BorderStyle border_shade;
extern BorderStyle border_double;
extern BorderStyle border_single;

// Output flags of a window.
constexpr uint16_t WN_WRAP = 1;          // break lines at blanks
constexpr uint16_t WN_KEEP_LINE = 2;     // do not blank the rest of a line after text
constexpr uint16_t WN_FIXED_CURSOR = 4;  // writing does not move the cursor
constexpr uint16_t WN_TRACK_CURSOR = 8;  // the hardware cursor follows the window cursor

// Coordinate modes of wn_set_coords.
constexpr int WN_OUTER = 0;
constexpr int WN_INNER = 1;

struct Window {
    int16_t top;
    int16_t bottom;
    int16_t left;
    int16_t right;
    int16_t row;  // cursor, from `top`
    int16_t col;  // cursor, from `left`
    uint8_t attr;
    uint8_t page;
    uint16_t flags;
    uint16_t location;  // 0: the cells lie on the display (the only place supported)
    int16_t scroll_lines;
    int16_t left_margin;
    int16_t right_margin;
    const BorderStyle* border;
    uint8_t inner;  // 1: the rectangle holds the text area, 0: the whole window
    uint8_t* save;
    const char* title;
    const uint8_t* palette;
    uint8_t* open_save;
    uint8_t border_attr;
    uint8_t save_on_open;
};

// The screen size records are clipped to: 25 x 80 until the screen starts.
extern int16_t vid_rows;
extern int16_t vid_columns;

// The library's error code.
constexpr int16_t WN_OK = 0;
constexpr int16_t WN_NO_MEMORY = 1;
constexpr int16_t WN_BAD_FIT = 11;
extern int16_t wn_error;

// Puts wn_error back, as it goes out of scope, to what it was when it was made: for
// the clean-up after a failure (freeing, closing), which would otherwise reset the
// code that says why the failure happened.
class WnErrorGuard {
public:
    WnErrorGuard() = default;
    ~WnErrorGuard() { wn_error = kept_; }
    WnErrorGuard(const WnErrorGuard&) = delete;
    WnErrorGuard& operator=(const WnErrorGuard&) = delete;

private:
    int16_t kept_ = wn_error;
};

// Fills a record with the defaults in outer coordinates, clipping the rectangle to
// the screen size. Draws nothing.
void wn_setup(Window* wn, int16_t top, int16_t bottom, int16_t left, int16_t right, int16_t left_margin,
              int16_t right_margin, const BorderStyle* border);

// wn_setup of a rectangle given by its corner and size, with margins of 1.
void wn_define(Window* wn, int16_t row, int16_t col, int16_t height, int16_t width, const BorderStyle* border);

// Sets the cursor fields; output normalises them before it writes.
void wn_locate(int16_t row, int16_t col, Window* wn);

// Converts the rectangle to WN_OUTER or WN_INNER coordinates. Returns 1, or -1
// (changing nothing) for any other mode.
int wn_set_coords(int mode, Window* wn);

// True when the window has a border that draws.
bool wn_has_border(const Window* wn);

// Takes a buffer of `size` bytes: wn_error becomes 0, or 1 and the result null when
// there is no memory. wn_free gives one back (null is allowed), sets wn_error to 0
// and returns 1. wn_alloc_size tells how many bytes a buffer from wn_alloc holds.
void* wn_alloc(std::size_t size);
int wn_free(void* buffer);
std::size_t wn_alloc_size(const void* buffer);

// A zeroed record taken straight from memory (wn_error untouched), or null; and its
// release. Window records made by the library come from here.
Window* wn_new_record();
void wn_delete_record(Window* wn);

// Test seam: the n-th allocation from now on (wn_alloc or a record; 1 = the next)
// fails as if memory had run out. 0 lets every allocation succeed.
void wn_fail_allocation(int n);
