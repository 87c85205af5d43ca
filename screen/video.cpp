// The display: detection, screen state, attribute tables, cell addresses, copies
// and the hardware cursor.
#include "screen/video.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/screen_size.h"
#include "screen/window_printf.h"

// Derives screen size, display address, snow handling and attribute tables from the video mode and
// adapter, then moves character cells and the cursor by them. vid_init fills the shared state in
// vid once; the cursor hiding, cell address and shadow guard code trigger it through vid_start,
// while vid_copy_cells uses vid as it finds it. A copy first turns both ends into bounded runs,
// then moves them as a block or, on a snowy adapter, cell by cell in the retrace. When a shadow
// buffer has been adopted, vid.display points to it and display writes are reported after the
// copy.
VideoState vid;
uint8_t vid_attributes[VID_ATTRIBUTE_COUNT];
uint8_t vid_palette[VID_PALETTE_COUNT];
Window wn_screen;
Window wn_base;
uint8_t vid_scratch[VID_SCRATCH_CELLS * 2];

// (monochrome, colour) for each index of the active attribute table.
// clang-format off
const uint8_t vid_attribute_pairs[VID_ATTRIBUTE_COUNT * 2] = {
    0x07, 0x07, 0x07, 0x17, 0x70, 0x71, 0x0F, 0x1F, 0x8F, 0x84, 0x0F, 0x71, 0x70, 0x04, 0x0F, 0x1F,
    0x0F, 0x13, 0x70, 0x30, 0x70, 0x71, 0x00, 0x11, 0x70, 0x10, 0x70, 0x71, 0x07, 0x12, 0x07, 0x13,
    0x70, 0x14, 0x70, 0x15, 0x07, 0x16, 0x07, 0x17,
};
// clang-format on

// (monochrome, colour) for each index of the window palette.
const uint8_t vid_palette_pairs[VID_PALETTE_COUNT * 2] = {
    0x07, 0x07, 0x70, 0x30, 0x70, 0x46, 0x70, 0x30, 0x07, 0x17,
    0x07, 0x30, 0x07, 0x30, 0x07, 0x30, 0x70, 0x17, 0x70, 0x17,
};

namespace {

constexpr int MONOCHROME = 0;
constexpr int COLOUR = 1;
constexpr int PAIR_STRIDE = 2;
constexpr const char* BAD_LOCATION = "The window element wn.location must be 0";

int active_table_column(uint8_t mode) { return mode == 0 || mode == 2 || mode == 7 ? MONOCHROME : COLOUR; }
// Differs from the active table for modes outside 0 to 3 and 7: mode 4 takes the colour column
// there but the monochrome column here.
int palette_column(uint8_t mode) { return mode == 1 || mode == 3 ? COLOUR : MONOCHROME; }

// Mode 7 has a single page, so the window's page is ignored, just as wn_cell_address does.
uint8_t cursor_page(const Window* wn) { return vid.mode == 7 ? 0 : wn->page; }

// Clamped, not cut to a byte: row 256 would wrap to 0 and show a cursor that belongs off the
// screen; here it becomes 255.
uint8_t cursor_byte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// A run of cells in memory: where it starts and how many cells may be touched there.
struct CellRun {
    uint8_t* bytes = nullptr;
    int cells = 0;
};

// Display memory from `at` to the end of the display page it lies in.
CellRun display_run(FarAddress at) {
    const uint32_t base = pc_linear(vid.display);
    const uint32_t start = pc_linear(at);
    // The subtraction below is unsigned and would turn an address before the display into a huge
    // page number.
    if (start < base) return {};
    // Rounds up to the next page boundary. With 4096-byte pages, an address 5000 bytes in gives a
    // page end at 8192, leaving 3192 bytes or 1596 cells.
    const uint32_t page_end = base + ((start - base) / vid.page_size + 1) * vid.page_size;
    const int cells = static_cast<int>((page_end - start) / 2);
    uint8_t* bytes = pc_memory(at, static_cast<std::size_t>(cells) * 2);
    // An empty run makes vid_copy_cells do nothing, so an address without memory behind it is
    // skipped quietly.
    return bytes != nullptr ? CellRun{bytes, cells} : CellRun{};
}

// The limit depends on the kind of address: the buffer's size for program memory (an odd last byte
// is dropped), the end of the page for the display, and exactly count cells for other far memory.
CellRun resolve(const CellAddress& address, bool on_display, int count) {
    if (address.memory != nullptr) return {address.memory, static_cast<int>(address.bytes / 2)};
    if (on_display) return display_run(address.far);
    uint8_t* bytes = pc_memory(address.far, static_cast<std::size_t>(count) * 2);
    return bytes != nullptr ? CellRun{bytes, count} : CellRun{};
}

uint16_t cell_word(const uint8_t* cell) { return static_cast<uint16_t>(cell[0] | (cell[1] << 8)); }

// The word that destination cell i receives under the copy variant.
uint16_t source_word(uint16_t variant, const uint8_t* source, int i) {
    if (variant == VID_FILL) return cell_word(source);
    // The source is still laid out in two-byte cells; the attribute bytes after the first are
    // skipped.
    if (variant == VID_COPY_CHARS) return static_cast<uint16_t>(source[i * 2] | (source[1] << 8));
    return cell_word(source + i * 2);
}

// An overlapping move to a higher address runs from the last cell back, so that
// no cell is overwritten before it is read.
bool runs_backwards(const uint8_t* source, const uint8_t* destination) {
    // std::greater orders pointers into unrelated buffers consistently, which a bare > does not
    // promise.
    return std::greater<const uint8_t*>{}(destination, source);
}

void copy_block(uint16_t variant, int count, const uint8_t* source, uint8_t* destination) {
    if (variant == VID_COPY_CELLS) {
        // memmove copes with overlap in either direction by itself; only the loop below needs the
        // direction test.
        std::memmove(destination, source, static_cast<std::size_t>(count) * 2);
        return;
    }
    const bool backwards = runs_backwards(source, destination);
    for (int step = 0; step < count; ++step) {
        const int i = backwards ? count - 1 - step : step;
        const uint16_t word = source_word(variant, source, i);
        destination[i * 2] = static_cast<uint8_t>(word & 0xFF);
        destination[i * 2 + 1] = static_cast<uint8_t>(word >> 8);
    }
}

// Cell by cell, each display access inside a retrace.
void copy_in_retrace(uint16_t kind, uint16_t variant, int count, uint8_t* source, uint8_t* destination) {
    const bool backwards = runs_backwards(source, destination);
    for (int step = 0; step < count; ++step) {
        const int i = backwards ? count - 1 - step : step;
        uint16_t word = 0;
        if (kind == VID_MEMORY_TO_DISPLAY) {
            word = source_word(variant, source, i);
        } else {
            // The variant plays no part here, since vid_copy_cells forces a plain copy whenever
            // the source is the display.
            word = pc_retrace(RetraceAccess::read, source + i * 2, 0);
        }
        uint8_t* cell = destination + i * 2;
        // The program's own memory causes no snow, so it is written directly without waiting.
        if (kind == VID_DISPLAY_TO_MEMORY) {
            cell[0] = static_cast<uint8_t>(word & 0xFF);
            cell[1] = static_cast<uint8_t>(word >> 8);
        } else {
            pc_retrace(RetraceAccess::write, cell, word);
        }
    }
}

void define_full_screen(Window* wn) {
    // The window's edges are inclusive, 0 to 24 for 25 rows, so vid_rows and vid_columns must be
    // set before this is called.
    wn_setup(wn, 0, static_cast<int16_t>(vid_rows - 1), 0, static_cast<int16_t>(vid_columns - 1), 0, 0, &border_none);
    wn->attr = 0;
}

// Puts the hardware cursor at (row, col) through wn_base, whose cursor stays as it was.
void place_hardware_cursor(int16_t row, int16_t col) {
    const int16_t kept_row = wn_base.row;
    const int16_t kept_col = wn_base.col;
    wn_cursor(row, col, &wn_base);
    wn_base.row = kept_row;
    wn_base.col = kept_col;
}

}  // namespace

// Guards can nest: an inner one finds the flag already 0, reports nothing and puts 0 back, so only
// the outermost writer reports.
ShadowFlagGuard::ShadowFlagGuard() {
    vid_start();
    was_ = vid.shadow;
    vid.shadow = 0;
}

int vid_start() {
    if (!vid.initialised) vid_init();
    return 1;
}

void vid_init() {
    // Set before the rest, so that a helper called below that goes through vid_start returns at
    // once and does not begin the set-up again.
    vid.initialised = true;
    vid.mode = vid_get_mode();
    // Has to run before the choice of vid.snow, which depends on ega_active.
    vid_probe_ega();
    vid_load_attributes(active_table_column(vid.mode), VID_ATTRIBUTE_COUNT, PAIR_STRIDE, vid_attribute_pairs,
                        vid_attributes);
    vid_rows = SCREEN_ROWS;
    vid.display.offset = 0;
    if (vid.mode == 7) {
        vid.display.segment = PC_MONO_SEGMENT;
        vid.snow = 0;
        vid_columns = SCREEN_COLUMNS;
        vid.page_size = 4096;
    } else {
        vid.display.segment = PC_COLOUR_SEGMENT;
        vid.snow = vid.ega_active ? 0 : 1;
        // Read as a signed byte, a mode with the top bit set is negative and counts as 40 columns.
        // A 40-column page needs 40 * 25 * 2 = 2000 bytes, which fits in 2048.
        const bool wide = static_cast<int8_t>(vid.mode) > 1;
        vid_columns = wide ? SCREEN_COLUMNS : 40;
        vid.page_size = wide ? 4096 : 2048;
    }
    vid.display_segment_copy = vid.display.segment;
    define_full_screen(&wn_screen);
    define_full_screen(&wn_base);
    vid.screen_attr = 0;
    border_reverse.attr = 2;
    border_shade.attr = 1;
    border_double.attr = 1;
    border_single.attr = 1;
    // Up to here the flag is a request to look for a buffer; the query replaces it with the
    // answer.
    if (vid.shadow) vid_query_shadow();
    vid_set_palette();
}

uint8_t vid_get_mode() { return pc_video_mode(); }

void vid_probe_ega() {
    // Cleared first, so a missing EGA and one that is not the active display give the same result.
    vid.ega_active = 0;
    if (!pc_ega_info()) return;
    // Copies a whole two-byte cell although only the first byte is tested; the first scratch cell
    // is overwritten.
    vid_copy_cells(VID_MEMORY_TO_MEMORY, 1, {PC_EGA_INFO_BYTE, nullptr, 0}, vid_memory_cells(vid_scratch, 2));
    if ((vid_scratch[0] & 0x08) == 0) vid.ega_active = 1;
}

int vid_query_shadow() {
    const uint16_t segment = vid.display_segment_copy == PC_MONO_SEGMENT ? PC_MONO_SEGMENT : PC_COLOUR_SEGMENT;
    const FarAddress answer = pc_shadow_query({segment, 0});
    // Getting back the same address that is already in use means that no multitasker took the
    // request.
    if (answer.segment != vid.display.segment || answer.offset != vid.display.offset) {
        vid.display = answer;
        vid.display_segment_copy = answer.segment;
        // The shadow buffer is ordinary memory, so writes to it need no retrace wait.
        vid.snow = 0;
        vid.shadow = 1;
    } else {
        vid.shadow = 0;
    }
    return vid.shadow;
}

int vid_load_attributes(int column, int count, int stride, const uint8_t* pairs, uint8_t* destination) {
    // With column 1 and stride 2, index 3 reads pairs[7], the colour byte of the fourth pair.
    for (int i = 0; i < count; ++i) destination[i] = pairs[column + stride * i];
    return 1;
}

void vid_set_palette() {
    vid.printf_size = 255;
    vid_load_attributes(palette_column(vid.mode), VID_PALETTE_COUNT, PAIR_STRIDE, vid_palette_pairs, vid_palette);
}

void vid_get_cursor(int16_t& row, int16_t& col, uint8_t page) {
    uint8_t r = 0;
    uint8_t c = 0;
    pc_read_cursor(page, r, c);
    row = r;
    col = c;
}

void wn_sync_cursor(Window* wn) {
    // The window's cursor is relative to its top left corner: top 5 and row 3 give screen row 8.
    pc_set_cursor(cursor_page(wn), cursor_byte(wn->top + wn->row), cursor_byte(wn->left + wn->col));
}

void wn_cursor(int16_t row, int16_t col, Window* wn) {
    // The window keeps the values as given; only what goes to the hardware is clamped.
    wn->row = row;
    wn->col = col;
    wn_sync_cursor(wn);
}

void vid_hide_cursor() {
    vid_start();
    // Hide and restore belong in pairs: a second hide would save the parked position, and the
    // restore would then leave the cursor hidden.
    vid_get_cursor(vid.saved_row, vid.saved_col, 0);
    place_hardware_cursor(vid_rows, 0);
}

void vid_restore_cursor() {
    vid_start();
    place_hardware_cursor(vid.saved_row, vid.saved_col);
}

FarAddress wn_cell_address(Window* wn) {
    vid_start();
    if (wn->location != 0) wn_fatal(BAD_LOCATION, "");
    // A page past the end of the display segment is held on its last one: its offsets
    // would otherwise wrap around onto the first pages.
    const int64_t last_page = std::max<int64_t>((0x10000 - int64_t{vid.display.offset}) / vid.page_size - 1, 0);
    // With offset 0 and 4096-byte pages the last page is 65536 / 4096 - 1 = 15, so a window on
    // page 20 is placed at 61440.
    const int64_t page_base = vid.mode == 7 ? 0 : std::min<int64_t>(wn->page, last_page) * vid.page_size;
    // Top 2, left 10, row 3 and column 5 on 80 columns give (5 * 80 + 15) * 2 = 830 bytes into the
    // page.
    int64_t offset = page_base + ((int64_t{wn->top} + wn->row) * vid_columns + wn->left + wn->col) * 2;
    // A cell off either end of the page is replaced by the page's first or last cell.
    offset = std::clamp<int64_t>(offset, page_base, page_base + vid.page_size - 2);
    return {vid.display.segment, static_cast<uint16_t>(vid.display.offset + offset)};
}

uint8_t wn_cell_attr(const Window* wn) {
    // As a signed byte, 0x80 and above turn negative and so get the fallback attribute.
    const int index = static_cast<int8_t>(wn->attr);
    const uint8_t* table = wn->palette != nullptr ? wn->palette : vid_attributes;
    const int size = wn->palette != nullptr ? VID_PALETTE_COUNT : VID_ATTRIBUTE_COUNT;
    return index >= 0 && index < size ? table[index] : VID_FALLBACK_ATTRIBUTE;
}

int vid_copy_cells(uint16_t mode, int16_t count, CellAddress source, CellAddress destination) {
    if (count <= 0) return 1;
    const uint16_t kind = mode & 0xFF;
    const bool from_display = kind == VID_DISPLAY_TO_MEMORY || kind == VID_DISPLAY_TO_DISPLAY;
    const bool to_display = kind == VID_MEMORY_TO_DISPLAY || kind == VID_DISPLAY_TO_DISPLAY;
    // Mode 0x201 splits into kind 1, memory to display, and variant 0x200, a fill. A copy from the
    // display drops its variant.
    const uint16_t variant = from_display ? VID_COPY_CELLS : static_cast<uint16_t>(mode & 0xFF00);
    const CellRun from = resolve(source, from_display, count);
    const CellRun to = resolve(destination, to_display, count);
    int cells = std::min<int>(count, to.cells);
    // A fill reads only the first source cell, so the source length does not limit it: one cell
    // can fill 80, while a plain copy from it would move just one.
    if (variant != VID_FILL) cells = std::min(cells, from.cells);
    // The source needs its own test because a fill skips the cut above and would otherwise read
    // from an empty run.
    if (from.cells < 1 || cells <= 0) return 1;
    if (vid.snow && kind != VID_MEMORY_TO_MEMORY) {
        copy_in_retrace(kind, variant, cells, from.bytes, to.bytes);
    } else {
        copy_block(variant, cells, from.bytes, to.bytes);
    }
    // Reported after the cells are in place, because the multitasker copies from the buffer during
    // the call, and with the cut count, not the requested one.
    if (vid.shadow && to_display) pc_shadow_update(destination.far, static_cast<uint16_t>(cells));
    return 1;
}

void vid_reset() {
    // This also sets the shadow flag back to 1, so the next vid_init looks for a buffer again.
    vid = VideoState{};
    vid_rows = SCREEN_ROWS;
    vid_columns = SCREEN_COLUMNS;
    wn_screen = Window{};
    wn_base = Window{};
    std::memset(vid_attributes, 0, sizeof vid_attributes);
    std::memset(vid_palette, 0, sizeof vid_palette);
    std::memset(vid_scratch, 0, sizeof vid_scratch);
}
