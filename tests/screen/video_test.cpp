/*
 * Checks the text-screen layer on an emulated PC: what vid_start detects, how attributes and cell
 * addresses are worked out, and what copies and window output do to display memory, the shadow
 * buffer and the hardware cursor. A test picks a machine with reset_machine or takes the
 * fixture's, lets vid_start fill shared globals such as vid, vid_columns and wn_base, and reads
 * the outcome back through the vpc_ functions. Loops that expect exact counts clear the counters
 * before the operation they measure. Some tests delay or leave out vid_start, because window
 * definitions and output must also work before it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "screen/video.h"
#include "screen/window_life.h"
#include "screen/window_output.h"
#include "tests/support/screen_fixture.h"

namespace {

using Video = ScreenTest;

// Runs vid_start on one machine per row and compares the globals it fills. The segment follows
// from the machine: B000h for mode 7, B800h for the other modes, and 9000h as soon as a shadow
// buffer is offered, whatever the mode.
TEST_F(Video, DetectionFollowsTheModeAndTheAdapter) {
    struct Case {
        const char* name;
        VirtualPcConfig config;
        uint16_t segment;
        int columns;
        // A page is 25 rows of two-byte cells rounded up to a power of two: 80 columns need 4000
        // bytes and get 4096, 40 columns need 2000 and get 2048.
        uint16_t page_size;
        // Expected to be 1 for a colour adapter without an active EGA, and 0 in mode 7. A shadow
        // buffer also gives 0, even over a snowy adapter, because writes then go to ordinary
        // memory.
        uint8_t snow;
        uint8_t shadow;
        uint8_t active_1;   // active table index 1: 07h monochrome, 17h colour
        uint8_t palette_1;  // window palette index 1: 70h monochrome, 30h colour
    };
    // The two tables are chosen separately. Graphics mode 5 gets the colour active table (17h) but
    // the monochrome palette (70h), while the black-and-white modes 0 and 2 get monochrome values
    // in both although they stay at segment B800h.
    const Case cases[] = {
        {"mono 7", {7, false, false, false, false}, 0xB000, 80, 4096, 0, 0, 0x07, 0x70},
        {"colour 3, EGA inactive", {3, true, false, false, false}, 0xB800, 80, 4096, 1, 0, 0x17, 0x30},
        {"colour 3, no EGA", {3, false, false, false, false}, 0xB800, 80, 4096, 1, 0, 0x17, 0x30},
        {"colour 3, EGA active", {3, true, true, false, false}, 0xB800, 80, 4096, 0, 0, 0x17, 0x30},
        {"40 colour 1", {1, false, false, false, false}, 0xB800, 40, 2048, 1, 0, 0x17, 0x30},
        {"40 b/w 0", {0, true, true, false, false}, 0xB800, 40, 2048, 0, 0, 0x07, 0x70},
        {"80 b/w 2", {2, false, false, false, false}, 0xB800, 80, 4096, 1, 0, 0x07, 0x70},
        {"graphics 5", {5, true, true, false, false}, 0xB800, 80, 4096, 0, 0, 0x17, 0x70},
        {"shadow, snowy adapter", {3, true, false, true, false}, 0x9000, 80, 4096, 0, 1, 0x17, 0x30},
        {"shadow under mono", {7, false, false, true, false}, 0x9000, 80, 4096, 0, 1, 0x07, 0x70},
    };
    for (const Case& c : cases) {
        reset_machine(c.config);
        vid_start();
        EXPECT_EQ(vid.display.segment, c.segment) << c.name;
        EXPECT_EQ(vid.display.offset, 0) << c.name;
        EXPECT_EQ(vid_columns, c.columns) << c.name;
        EXPECT_EQ(vid_rows, 25) << c.name;
        EXPECT_EQ(vid.page_size, c.page_size) << c.name;
        EXPECT_EQ(vid.snow, c.snow) << c.name;
        EXPECT_EQ(vid.shadow, c.shadow) << c.name;
        EXPECT_EQ(vid_attributes[1], c.active_1) << c.name;
        EXPECT_EQ(vid_palette[1], c.palette_1) << c.name;
        EXPECT_EQ(vid.printf_size, 255) << c.name;
        // Window edges are inclusive, so the right edge is column 79 or 39 and the bottom edge is
        // row 24 of 25.
        EXPECT_EQ(wn_base.right, c.columns - 1) << c.name;
        EXPECT_EQ(wn_screen.bottom, 24) << c.name;
    }
}

// Pins the contents of both tables for a colour and a monochrome machine. Windows store an index
// and not an attribute byte, so changing one entry recolours whatever uses that index.
TEST_F(Video, AttributeTablesHoldTheirColumns) {
    reset_machine({3, true, true, false, false});
    vid_start();
    // The high four bits are the background and the low four the foreground: 17h is light grey on
    // blue, and 71h is the same pair reversed.
    const uint8_t colour_active[] = {0x07, 0x17, 0x71, 0x1F, 0x84, 0x71, 0x04, 0x1F, 0x13, 0x30,
                                     0x71, 0x11, 0x10, 0x71, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    const uint8_t colour_palette[] = {0x07, 0x30, 0x46, 0x30, 0x17, 0x30, 0x30, 0x30, 0x17, 0x17};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(vid_attributes[i], colour_active[i]) << "index " << i;
    // Indexes 20 to 31 lie inside the table but hold 0. They therefore give 00h and not the light
    // grey used for an index outside the table.
    for (int i = 20; i < 32; ++i) EXPECT_EQ(vid_attributes[i], 0) << "index " << i;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(vid_palette[i], colour_palette[i]) << "index " << i;

    reset_machine({7, false, false, false, false});
    vid_start();
    const uint8_t mono_active[] = {0x07, 0x07, 0x70, 0x0F, 0x8F, 0x0F, 0x70, 0x0F, 0x0F, 0x70,
                                   0x70, 0x00, 0x70, 0x70, 0x07, 0x07, 0x70, 0x70, 0x07, 0x07};
    const uint8_t mono_palette[] = {0x07, 0x70, 0x70, 0x70, 0x07, 0x07, 0x07, 0x07, 0x70, 0x70};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(vid_attributes[i], mono_active[i]) << "index " << i;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(vid_palette[i], mono_palette[i]) << "index " << i;
}

// wn_cell_attr looks in the window's palette if it has one and otherwise in the active table, and
// the two have different limits.
TEST_F(Video, AttributeIndexOutsideItsTableGivesLightGrey) {
    vid_start();
    Window with_palette{};
    with_palette.palette = vid_palette;
    Window without{};
    // Each limit is tested from both sides. With a palette, 21 still reads an entry (00h) and 22
    // falls back to 07h; without one, the same happens at 31 and 32. Indexes 80h and FFh would
    // turn negative if the byte were read as signed, and so would slip past a check of the upper
    // limit alone.
    struct Case {
        Window* wn;
        uint8_t index;
        uint8_t expected;
    };
    // clang-format off
    const Case cases[] = {
        {&with_palette, 9, 0x17},  {&with_palette, 21, 0x00}, {&with_palette, 22, 0x07},
        {&with_palette, 0xFF, 0x07}, {&without, 31, 0x00},      {&without, 32, 0x07},
        {&without, 0x80, 0x07},    {&without, 2, 0x71},
    };
    // clang-format on
    for (const Case& c : cases) {
        c.wn->attr = c.index;
        EXPECT_EQ(wn_cell_attr(c.wn), c.expected) << "index " << int{c.index};
    }
}

// Checks page * page_size + (row * columns + col) * 2, where the part inside the page is held
// between 0 and page_size - 2. Row 25 is below the visible rows but not yet past the page: 25 *
// 160 = 4000 is used as it is, while row 26 gives 4160 and is pulled back to 4094.
TEST_F(Video, CellAddressStaysInsideThePage) {
    struct Case {
        uint8_t mode;
        uint8_t page;
        int row, col;
        uint16_t offset;
    };
    // clang-format off
    const Case cases[] = {
        {3, 0, 0, 0, 0},
        {3, 0, 1, 2, 164},
        {3, 0, 30, 0, 4094},       // past the end: the last cell of the 4096-byte page
        {3, 0, -5, 0, 0},          // before the start: the first cell
        {3, 1, 0, 0, 4096},
        {3, 1, 24, 79, 4096 + 3998},
        {3, 1, 25, 0, 4096 + 4000},
        {3, 1, 26, 0, 4096 + 4094},
        {7, 1, 1, 0, 160},         // monochrome has one page only
        {1, 1, 1, 0, 2048 + 80},
    };
    // clang-format on
    for (const Case& c : cases) {
        reset_machine({c.mode, true, true, false, false});
        vid_start();
        // The copy is made after vid_start so that it has the full-screen edges of the current
        // mode. Setting the page in a copy leaves the shared wn_base alone.
        Window wn = wn_base;
        wn.page = c.page;
        wn_locate(static_cast<int16_t>(c.row), static_cast<int16_t>(c.col), &wn);
        EXPECT_EQ(wn_cell_address(&wn).offset, c.offset) << "mode " << int{c.mode} << " row " << c.row;
    }
}

// Uses three cells with different attributes, so that the modes can be told apart: a cell copy
// brings 3Eh to the third cell, a character copy gives the whole run the first cell's 1Eh, and a
// fill repeats the first cell entirely. Offsets 0, 160 and 320 are the starts of rows 0, 1 and 2.
TEST_F(Video, CopiesMoveFillAndCopyCharacters) {
    vid_start();
    uint8_t cells[] = {'a', 0x1E, 'b', 0x2E, 'c', 0x3E};
    const FarAddress screen{0xB800, 0};
    vid_copy_cells(VID_MEMORY_TO_DISPLAY | VID_COPY_CELLS, 3, vid_memory_cells(cells, sizeof cells),
                   vid_display_cells(screen));
    vid_copy_cells(VID_MEMORY_TO_DISPLAY | VID_COPY_CHARS, 3, vid_memory_cells(cells, sizeof cells),
                   vid_display_cells({0xB800, 160}));
    vid_copy_cells(VID_MEMORY_TO_DISPLAY | VID_FILL, 3, vid_memory_cells(cells, sizeof cells),
                   vid_display_cells({0xB800, 320}));
    EXPECT_SCREEN_EQ(screen_of({"abc", "abc", "aaa"}), vpc_screen_text());
    EXPECT_EQ(vpc_attr_at(0, 2), 0x3E);
    EXPECT_EQ(vpc_attr_at(1, 2), 0x1E);
    EXPECT_EQ(vpc_attr_at(2, 2), 0x1E);

    // An overlapping move to the right keeps what it moves.
    vid_copy_cells(VID_DISPLAY_TO_DISPLAY, 3, vid_display_cells(screen), vid_display_cells({0xB800, 2}));
    // Cells 0 to 2 moved to cells 1 to 3. Copying from the front would read cells it had already
    // overwritten and give "aaaa".
    EXPECT_EQ(vpc_screen_rows()[0], "aabc");

    // Reads from offset 2, where the move put "abc". The third cell is bytes 4 and 5, so 3Eh there
    // shows that attributes travelled with their characters in both copies.
    uint8_t saved[6] = {};
    vid_copy_cells(VID_DISPLAY_TO_MEMORY, 3, vid_display_cells({0xB800, 2}), vid_memory_cells(saved, sizeof saved));
    EXPECT_EQ(saved[0], 'a');
    EXPECT_EQ(saved[4], 'c');
    EXPECT_EQ(saved[5], 0x3E);
}

// A run that would go past the end of the display page stops on its last cell: the
// next page, which another program may show, is never written.
TEST_F(Video, RunsStopExactlyAtTheEndOfThePage) {
    // page_cells counts the cells of the whole page, including the spare ones after the last
    // visible row: 4096 / 2 = 2048 for 80 columns and 2048 / 2 = 1024 for 40.
    struct Case {
        uint8_t mode;
        int page_cells;
    };
    for (const Case c : {Case{3, 2048}, Case{1, 1024}, Case{7, 2048}}) {
        for (const int left_on_page : {1, 3}) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(left_on_page) + " cells left");
            reset_machine({c.mode, true, true, false, false});
            vid_start();
            // With three cells left in mode 3 the run starts at (2048 - 3) * 2 = 4090. It asks for
            // five cells and may write three, the last at offset 4094.
            const auto first = static_cast<uint16_t>((c.page_cells - left_on_page) * 2);
            uint8_t cell[] = {'x', 0x07};
            vid_copy_cells(VID_MEMORY_TO_DISPLAY | VID_FILL, static_cast<int16_t>(left_on_page + 2),
                           vid_memory_cells(cell, sizeof cell), vid_display_cells({vid.display.segment, first}));
            // Looks four cells beyond the page, so that the two surplus cells of the run would be
            // found and counted if they were written.
            const uint8_t* display = pc_memory({vid.display.segment, 0}, (c.page_cells + 4) * 2);
            ASSERT_NE(display, nullptr);
            int written = 0;
            for (int i = 0; i < c.page_cells + 4; ++i) written += display[i * 2] == 'x';
            EXPECT_EQ(written, left_on_page);
            EXPECT_EQ(display[(c.page_cells - 1) * 2], 'x') << "the page's last cell";
            EXPECT_EQ(display[c.page_cells * 2], 0) << "the next page's first cell";
        }
    }
}

// A character copy inside one buffer, where source and destination share two of their three cells.
// The direction of the copy has to depend on which address is higher, or it would read its own
// output.
TEST_F(Video, OverlappingCharacterCopyInMemoryKeepsItsSource) {
    struct Case {
        const char* name;
        int from, to;          // cells of the buffer
        const char* expected;  // character and attribute digit of each cell
    };
    const Case cases[] = {
        // To a higher address the cells go from the last back, so each reads its
        // own source; the attribute is source cell 0's.
        {"up by one", 0, 1, "a1a1b1c1"},
        {"down by one", 1, 0, "b2c2d2d4"},
    };
    for (const Case& c : cases) {
        uint8_t cells[8] = {'a', 1, 'b', 2, 'c', 3, 'd', 4};
        // In the downward case b, c and d land in cells 0 to 2 and take attribute 2 from b, the
        // first source cell. Cell 3 is outside the destination and stays d4.
        vid_copy_cells(VID_MEMORY_TO_MEMORY | VID_COPY_CHARS, 3, vid_memory_cells(cells + c.from * 2, 6),
                       vid_memory_cells(cells + c.to * 2, 6));
        std::string shown;
        for (int i = 0; i < 4; ++i) {
            shown += static_cast<char>(cells[i * 2]);
            shown += static_cast<char>('0' + cells[i * 2 + 1]);
        }
        EXPECT_EQ(shown, c.expected) << c.name;
    }
}

// Zero and negative counts must be dropped before anything is written or reported. The machine has
// a shadow buffer, so a report without a write would be noticed too.
TEST_F(Video, CopyOfNothingChangesNothing) {
    reset_machine({3, true, true, true, false});
    vid_start();
    vpc_clear_counters();
    uint8_t cell[] = {'x', 0x07};
    // -32768 is the awkward one: it has no positive counterpart in 16 bits, and read as unsigned
    // it would be a run of 32768 cells.
    for (const int16_t count : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
        vid_copy_cells(VID_MEMORY_TO_DISPLAY | VID_FILL, count, vid_memory_cells(cell, 2),
                       vid_display_cells(vid.display));
    }
    EXPECT_EQ(vpc_shadow_updates().size(), 0u);
    EXPECT_EQ(pc_memory(vid.display, 2)[0], 0);
}

// Counts accesses per cell: one for a write to the display, one for a read from it, and so two for
// a move within it, which makes 8 for four cells. A copy between two memory buffers does not touch
// the adapter and costs none.
TEST_F(Video, SnowyAdapterTimesEveryDisplayAccess) {
    reset_machine({3, true, false, false, false});
    vid_start();
    ASSERT_EQ(vid.snow, 1);
    uint8_t cells[8] = {'w', 0x07, 'x', 0x07, 'y', 0x07, 'z', 0x07};
    struct Case {
        uint16_t mode;
        CellAddress source, destination;
        std::size_t accesses;
    };
    // The order matters: the third and fourth copies read row 0, which the first one wrote.
    const Case cases[] = {
        {VID_MEMORY_TO_DISPLAY | VID_COPY_CELLS, vid_memory_cells(cells, 8), vid_display_cells({0xB800, 0}), 4},
        {VID_MEMORY_TO_DISPLAY | VID_FILL, vid_memory_cells(cells, 8), vid_display_cells({0xB800, 160}), 4},
        {VID_DISPLAY_TO_DISPLAY, vid_display_cells({0xB800, 0}), vid_display_cells({0xB800, 320}), 8},
        {VID_DISPLAY_TO_MEMORY, vid_display_cells({0xB800, 0}), vid_memory_cells(cells, 8), 4},
        {VID_MEMORY_TO_MEMORY, vid_memory_cells(cells, 8), vid_memory_cells(cells, 8), 0},
    };
    for (const Case& c : cases) {
        vpc_clear_counters();
        vid_copy_cells(c.mode, 4, c.source, c.destination);
        EXPECT_EQ(vpc_retrace_accesses(), c.accesses) << "mode " << c.mode;
    }
    EXPECT_SCREEN_EQ(screen_of({"wxyz", "wwww", "wxyz"}), vpc_screen_text());
}

// Sends a mixture of output, scrolling, vertical repeats, window saves and restores, and a clear
// through a snowy adapter. vid_start is not called here, so the library has to detect the adapter
// by itself before its first write.
TEST_F(Video, SnowyAdapterNeverWritesOutsideTheRetrace) {
    reset_machine({3, true, false, false, false});
    wn_base.attr = 0;
    wn_puts("Background text that the windows cover and give back.", &wn_base);
    Window* outer = wn_create(2, 5, 8, 30, 7, &border_double);
    ASSERT_NE(outer, nullptr);
    wn_puts("one two three four five six seven eight nine ten eleven twelve", outer);
    wn_scroll(2, WN_SCROLL_DOWN, outer);
    wn_vrepc('v', 9, outer);
    Window* inner = wn_create(4, 10, 3, 10, 8, &border_single);
    ASSERT_NE(inner, nullptr);
    wn_close(inner);
    wn_close(outer);
    vid_clear();
    // Gives the next check its meaning: zero untimed bytes would also be the result if nothing had
    // been written or no snow detected.
    EXPECT_GT(vpc_retrace_accesses(), 0u);
    EXPECT_EQ(vpc_untimed_display_bytes(), 0u);
}

// Takes many kinds of output through the shadow buffer, then compares the page the library wrote
// with the page that is visible. A change that was written but not reported would make the two
// differ.
TEST_F(Video, ShadowBufferGetsEveryChangeReported) {
    reset_machine({3, true, true, true, false});
    vid_start();
    ASSERT_EQ(vid.shadow, 1);
    wn_base.attr = 1;
    wn_puts("Under a multitasker the library writes to the shadow buffer and reports every change.", &wn_base);
    Window* wn = wn_create(3, 4, 10, 40, 7, &border_single);
    ASSERT_NE(wn, nullptr);
    wn_puts("text that wraps over several rows of the window and scrolls it", wn);
    wn_locate(1, 30, wn);
    wn_repc('r', 20, wn);  // wraps to the next row
    wn_locate(6, 5, wn);
    wn_vrepc('v', 6, wn);  // wraps to the next column
    wn_scroll(3, WN_SCROLL_DOWN, wn);
    wn_scroll(1, WN_SCROLL_UP, wn);
    Window* top = wn_create(6, 30, 5, 20, 8, &border_double);
    ASSERT_NE(top, nullptr);
    wn_close(top);
    // 4000 bytes are the 80 * 25 visible cells with their attributes. The length is given
    // explicitly because a zero byte among them would otherwise end the string. The comparison is
    // made once with a window open and again after it is closed, so that the restore is covered as
    // well.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vpc_written_page()), 4000),
              std::string(reinterpret_cast<const char*>(vpc_visible_page()), 4000));
    wn_close(wn);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vpc_written_page()), 4000),
              std::string(reinterpret_cast<const char*>(vpc_visible_page()), 4000));
}

// Checks the one report made for a repeat. It is a single range in address order, so it includes
// the untouched cells between two rows of the window.
TEST_F(Video, ShadowReportCoversExactlyTheRun) {
    reset_machine({3, true, true, true, false});
    Window wn;
    wn_define(&wn, 2, 10, 3, 4, &border_none);
    wn.left_margin = wn.right_margin = 0;
    vid_start();
    struct Case {
        int row, col, count;
        bool vertical;
        uint16_t first_offset, cells;
    };
    // Window rows 2 to 4, columns 10 to 13: screen cell (r, c) is at (r * 80 + c) * 2.
    const Case cases[] = {
        {0, 1, 2, false, (2 * 80 + 11) * 2, 2},
        {0, 3, 2, false, (2 * 80 + 13) * 2, 78},  // wraps: from (2,13) to (3,10)
        {2, 3, 5, false, (4 * 80 + 13) * 2, 1},   // runs off the window's last cell
        {1, 0, 2, true, (3 * 80 + 10) * 2, 81},
        {2, 0, 2, true, (2 * 80 + 10) * 2, 162},  // wraps to the top of column 1
    };
    for (const Case& c : cases) {
        vpc_clear_counters();
        wn_locate(static_cast<int16_t>(c.row), static_cast<int16_t>(c.col), &wn);
        if (c.vertical) {
            wn_vrepc('#', static_cast<int16_t>(c.count), &wn);
        } else {
            wn_repc('#', static_cast<int16_t>(c.count), &wn);
        }
        // Stops the test if there is no report, since the next lines read element 0.
        ASSERT_EQ(vpc_shadow_updates().size(), 1u);
        EXPECT_EQ(vpc_shadow_updates()[0].offset, c.first_offset) << c.row << "," << c.col;
        EXPECT_EQ(vpc_shadow_updates()[0].cells, c.cells) << c.row << "," << c.col;
    }
}

// The repeat is the first call that writes after reset_machine. It has to start the screen before
// it works out its destination, because only the start tells whether output goes to the shadow
// buffer and must be reported.
TEST_F(Video, RepeatAsTheFirstOperationStartsTheScreenFirst) {
    struct Case {
        const char* name;
        bool shadow_offered;
        std::function<void(Window*)> write;
        const char* column_10_rows[3];  // screen rows 2 to 4
        uint8_t shadow_flag;
        std::size_t updates;
        uint16_t cells;  // of the one update, from screen cell (2, 10)
    };
    const Case cases[] = {
        {"across, multitasker", true, [](Window* wn) { wn_repc('x', 3, wn); }, {"xxx", "", ""}, 1, 1, 3},
        // Down column 0 of a 3-row window: (2,10) to (4,10) in address order.
        {"down, multitasker", true, [](Window* wn) { wn_vrepc('x', 3, wn); }, {"x", "x", "x"}, 1, 1, 161},
        {"across, no multitasker", false, [](Window* wn) { wn_repc('x', 3, wn); }, {"xxx", "", ""}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        reset_machine({3, true, true, c.shadow_offered, false});
        Window wn;
        wn_define(&wn, 2, 10, 3, 20, &border_none);
        c.write(&wn);
        EXPECT_EQ(vpc_shadow_in_use(), c.shadow_offered) << c.name;
        EXPECT_EQ(vid.shadow, c.shadow_flag) << c.name;
        EXPECT_EQ(vpc_shadow_updates().size(), c.updates) << c.name;
        // Element 0 is read only if the expected report exists. A wrong number of reports has
        // already failed above, and the remaining cases still run.
        if (c.updates > 0 && vpc_shadow_updates().size() == c.updates) {
            EXPECT_EQ(vpc_shadow_updates()[0].offset, (2 * 80 + 10) * 2) << c.name;
            EXPECT_EQ(vpc_shadow_updates()[0].cells, c.cells) << c.name;
        }
        const std::string pad(10, ' ');
        EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({"", "", pad + c.column_10_rows[0], pad + c.column_10_rows[1],
                                                       pad + c.column_10_rows[2]}))
            << c.name;
    }
}

// Hiding parks the cursor at row 25, just below the last visible row 24, and restoring puts it
// back where it was. There is one saved position and not a stack, so a second hide replaces the
// real position with the parked one.
TEST_F(Video, HardwareCursorHidesAndComesBack) {
    vid_start();
    pc_set_cursor(0, 7, 12);
    vid_hide_cursor();
    EXPECT_EQ(vpc_cursor().row, 25);
    EXPECT_EQ(vpc_cursor().col, 0);
    vid_restore_cursor();
    EXPECT_EQ(vpc_cursor().row, 7);
    EXPECT_EQ(vpc_cursor().col, 12);

    vid_hide_cursor();
    vid_hide_cursor();  // saves the parked position
    vid_restore_cursor();
    EXPECT_EQ(vpc_cursor().row, 25);
    EXPECT_EQ(wn_base.row, 0);  // wn_base's own cursor is left alone
}

// Mode 7 has a single page, so the cursor must move on page 0 even if the window names page 3,
// whose own cursor stays at row 0.
TEST_F(Video, MonochromeCursorIgnoresThePage) {
    reset_machine({7, false, false, false, false});
    vid_start();
    Window wn = wn_base;
    wn.page = 3;
    wn_cursor(4, 9, &wn);
    EXPECT_EQ(vpc_cursor(0).row, 4);
    EXPECT_EQ(vpc_cursor(0).col, 9);
    EXPECT_EQ(vpc_cursor(3).row, 0);
}

// Before vid_start the column count is not known, so wn_define clips to 80 by 25 even though this
// machine has 40 columns. Defining the record again after the start clips the same width of 100 to
// column 39.
TEST_F(Video, RecordsMadeBeforeStartAreClippedToEightyColumns) {
    reset_machine({1, true, true, false, false});
    Window wn;
    wn_define(&wn, 0, 0, 30, 100, &border_none);
    EXPECT_EQ(wn.right, 79);
    EXPECT_EQ(wn.bottom, 24);
    EXPECT_FALSE(vid.initialised);
    EXPECT_EQ(vid.printf_size, 133);
    vid_start();
    EXPECT_EQ(vid_columns, 40);
    wn_define(&wn, 0, 0, 30, 100, &border_none);
    EXPECT_EQ(wn.right, 39);
}

}  // namespace
