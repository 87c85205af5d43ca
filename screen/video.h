// The display: adapter detection, the screen state, the attribute tables, cell
// addresses and copies (snow-free and reported to a multitasker), the cursor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc.h"
#include "platform/screen_size.h"
#include "screen/window.h"

// The library-wide screen state that vid_init fills.
struct VideoState {
    bool initialised = false;
    uint8_t mode = 0;
    uint16_t page_size = 4096;
    FarAddress display{PC_COLOUR_SEGMENT, 0};
    uint16_t display_segment_copy = PC_COLOUR_SEGMENT;
    uint8_t snow = 0;
    uint16_t ega_active = 0;
    uint8_t shadow = 1;  // before vid_init: look for a shadow buffer
    uint8_t screen_attr = 0;
    int16_t saved_row = 0;
    int16_t saved_col = 0;
    uint16_t printf_size = 133;
};
extern VideoState vid;

// Attribute bytes: the active table (32 entries, looked up by windows without a
// palette) and the window palette (22 entries, every window wn_create makes).
constexpr int VID_ATTRIBUTE_COUNT = 32;
constexpr int VID_PALETTE_COUNT = 22;
extern uint8_t vid_attributes[VID_ATTRIBUTE_COUNT];
extern uint8_t vid_palette[VID_PALETTE_COUNT];
// The tables they are loaded from: pairs of (monochrome, colour) bytes per index.
extern const uint8_t vid_attribute_pairs[VID_ATTRIBUTE_COUNT * 2];
extern const uint8_t vid_palette_pairs[VID_PALETTE_COUNT * 2];
// What an index outside its table yields.
constexpr uint8_t VID_FALLBACK_ATTRIBUTE = 0x07;

// The two full-screen windows without border: the application's and the library's.
extern Window wn_screen;
extern Window wn_base;

// The scratch row: 80 cells staged before they are copied to the display. Its first
// cell is the single source cell of fills.
constexpr int VID_SCRATCH_CELLS = SCREEN_COLUMNS;
extern uint8_t vid_scratch[VID_SCRATCH_CELLS * 2];

// Holds the shadow flag off while it lives and puts it back as it goes out of scope,
// so that a writer of many blocks reports one span at its end instead of each block.
// It starts the screen first: before that the flag only asks vid_init to look for a
// shadow buffer.
class ShadowFlagGuard {
public:
    ShadowFlagGuard();
    ~ShadowFlagGuard() { vid.shadow = was_; }
    ShadowFlagGuard(const ShadowFlagGuard&) = delete;
    ShadowFlagGuard& operator=(const ShadowFlagGuard&) = delete;
    // True when the flag was on: the writer reports what it changed.
    bool reporting() const { return was_ != 0; }

private:
    uint8_t was_ = 0;
};

// Runs vid_init once; returns 1.
int vid_start();
// Detects the display and sets up all screen state.
void vid_init();
uint8_t vid_get_mode();
void vid_probe_ega();
// Asks for a shadow buffer and adopts it; returns the new shadow flag.
int vid_query_shadow();
// destination[i] := pairs[column + stride * i] for i below count; returns 1.
int vid_load_attributes(int column, int count, int stride, const uint8_t* pairs, uint8_t* destination);
// Sets the formatted-output buffer size and fills the window palette.
void vid_set_palette();

// The hardware cursor of a page.
void vid_get_cursor(int16_t& row, int16_t& col, uint8_t page);
// Puts the hardware cursor at the window's cursor.
void wn_sync_cursor(Window* wn);
// Sets the window's cursor and puts the hardware cursor there.
void wn_cursor(int16_t row, int16_t col, Window* wn);
// Saves the hardware cursor of page 0 and parks it below the last row; puts it back.
void vid_hide_cursor();
void vid_restore_cursor();

// Where the cell under the window's cursor lies, always inside the window's page.
FarAddress wn_cell_address(Window* wn);
// The window's text attribute index as an attribute byte.
uint8_t wn_cell_attr(const Window* wn);

// One side of a cell copy: display memory at a far address, or `bytes` bytes of the
// program's own memory at `memory`.
struct CellAddress {
    FarAddress far{};
    uint8_t* memory = nullptr;
    std::size_t bytes = 0;
};
inline CellAddress vid_display_cells(FarAddress at) { return {at, nullptr, 0}; }
inline CellAddress vid_memory_cells(uint8_t* memory, std::size_t bytes) { return {{}, memory, bytes}; }

// Copy kinds (low byte of the mode) and variants (high byte).
constexpr uint16_t VID_DISPLAY_TO_MEMORY = 0;
constexpr uint16_t VID_MEMORY_TO_DISPLAY = 1;
constexpr uint16_t VID_DISPLAY_TO_DISPLAY = 2;
constexpr uint16_t VID_MEMORY_TO_MEMORY = 3;
constexpr uint16_t VID_COPY_CELLS = 0x000;
constexpr uint16_t VID_COPY_CHARS = 0x100;  // characters under the first source attribute
constexpr uint16_t VID_FILL = 0x200;        // every destination cell := source cell 0

// Moves, writes or fills `count` cells; waits for the retrace on a snowy adapter and
// reports display writes to a multitasker. Runs are cut at the end of the display
// page and of either buffer. Returns 1.
int vid_copy_cells(uint16_t mode, int16_t count, CellAddress source, CellAddress destination);

// Test seam: puts every piece of screen state back as it was before vid_init, so
// that the next operation detects the display again.
void vid_reset();
