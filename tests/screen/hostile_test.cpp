// Whatever a caller passes, the library stays inside display memory's first page
// and its own buffers, and every cell it changes is reported to a multitasker.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "screen/video.h"
#include "screen/window_life.h"
#include "screen/window_output.h"
#include "tests/support/screen_fixture.h"

namespace {

// Puts calls with extreme positions, counts, sizes and pages through two checks, each call on a
// freshly reset machine. The first runs without a multitasker and looks for bytes set outside the
// first page; the second runs with one and compares its buffer with the visible page. A last test
// covers windows that have no cells at all. This text, at 3000 characters, is longer than the 2000
// cells of an 80 by 25 page.
const std::string long_text(3000, 'h');

// A call takes nothing and returns nothing: the tests judge it only by the memory it leaves
// behind.
struct Hostile {
    const char* name;
    std::function<void()> run;
};

// clang-format off
const Hostile hostile_calls[] = {
    {"far negative cursor", [] { wn_locate(-30000, -30000, &wn_base); wn_putc('x', &wn_base); }},
    {"far positive cursor", [] { wn_locate(32767, 32767, &wn_base); wn_fillcells('x', 5, &wn_base); }},
    {"repeat from the last cell", [] { wn_locate(24, 79, &wn_base); wn_repc('x', 32767, &wn_base); }},
    {"fill past the page", [] { wn_locate(24, 70, &wn_base); wn_fillcells('x', 32767, &wn_base); }},
    {"vertical repeat past the page", [] { wn_locate(20, 79, &wn_base); wn_vrepc('x', 32767, &wn_base); }},
    {"window larger than the screen", [] {
         // 306 rows by 210 columns, with the whole screen somewhere in the middle, so cells fall
         // off all four sides.
         Window wn = raw_window(-5, 300, -9, 200);
         wn_clear(&wn);
         wn_puts(long_text.c_str(), &wn);
         wn_scroll(3, WN_SCROLL_DOWN, &wn);
         wn_scroll(3, WN_SCROLL_UP, &wn);
     }},
    {"window on a page that does not exist", [] {
         Window wn = raw_window(0, 24, 0, 79);
         // With 4096-byte pages, 16 fill the segment, so a 16-bit offset for page 200 would wrap
         // onto page 8.
         wn.page = 200;
         wn_clear(&wn);
         wn_puts("text", &wn);
     }},
    {"line piece with too much room", [] { wn_putline(long_text.c_str(), 1000, &wn_base); }},
    {"box off every edge", [] { wn_box(&wn_base, -5, -5, 200, 200); }},
    {"update span reversed and off the screen", [] { wn_update_span(100, -100, 100, -100, &wn_base); }},
    {"huge copy", [] {
         uint8_t cell[2] = {'x', 7};
         // The start is 3000 bytes into the page, at cell 1500, so only 500 of the 32767 cells
         // asked for fit on it.
         vid_copy_cells(VID_MEMORY_TO_DISPLAY | VID_FILL, 32767, vid_memory_cells(cell, 2),
                        vid_display_cells({vid.display.segment, static_cast<uint16_t>(vid.display.offset + 3000)}));
     }},
    {"copy from a buffer smaller than the count", [] {
         uint8_t cells[4] = {'a', 7, 'b', 7};
         // The source holds two cells in its 4 bytes; the size passed with it, not the count of
         // 5000, has to bound the reading.
         vid_copy_cells(VID_MEMORY_TO_DISPLAY, 5000, vid_memory_cells(cells, 4), vid_display_cells(vid.display));
     }},
    {"area copy with a small buffer", [] {
         Window wn = raw_window(0, 19, 0, 59);
         // The window's 20 by 60 cells take 2400 bytes, against 10 here, and the copy is tried in
         // both directions.
         uint8_t* small = static_cast<uint8_t*>(wn_alloc(10));
         wn_copy_area(small, &wn, WN_SCREEN_TO_BUFFER);
         wn_copy_area(small, &wn, WN_BUFFER_TO_SCREEN);
         wn_free(small);
     }},
    {"hostile window sizes", [] {
         // Whatever wn_create returns goes straight to wn_close, a null for a refused window
         // included.
         wn_close(wn_create(-100, -100, 32767, 32767, 7, &border_double));
         wn_close(wn_create(10, 10, -5, -5, 7, &border_double));
         wn_close(wn_create(32000, 32000, 10, 10, 7, &border_single));
     }},
    {"border on a one-cell window", [] {
         // All four corners and sides of the border fall on the same cell.
         Window wn = raw_window(3, 3, 3, 3);
         wn_draw_border(&wn, &border_single);
     }},
    {"huge scroll", [] {
         Window wn = raw_window(2, 10, 5, 40);
         // The window has 9 rows, far fewer than the scroll count; the text afterwards shows that
         // it can still be written to.
         wn_scroll(32767, WN_SCROLL_DOWN, &wn);
         wn_puts("after", &wn);
     }},
};
// clang-format on

TEST(Hostile, CallsStayInsideTheFirstPage) {
    for (const Hostile& h : hostile_calls) {
        reset_machine({3, true, true, false, false});
        vid_start();
        h.run();
        EXPECT_EQ(display_bytes_set(true), 0u) << h.name;
    }
}

TEST(Hostile, EveryChangeIsReported) {
    for (const Hostile& h : hostile_calls) {
        // The fourth value offers the multitasker's buffer, which was off in the test above.
        reset_machine({3, true, true, true, false});
        vid_start();
        h.run();
        // 4000 bytes are the 80 by 25 cells at two bytes each. A cell changed without a report
        // would differ between the two pages.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(vpc_written_page()), 4000),
                  std::string(reinterpret_cast<const char*>(vpc_visible_page()), 4000))
            << h.name;
    }
}

TEST(Hostile, WindowsWithoutCellsWriteNothing) {
    reset_machine();
    vid_start();
    const std::string before = screen_bytes();
    // The first window has no columns (8 to 7), the second no rows (5 to 4), and the third runs
    // backwards both ways.
    for (Window wn : {raw_window(5, 10, 8, 7), raw_window(5, 4, 0, 79), raw_window(5, 2, 9, 3)}) {
        // wn_puts still returns a pointer that is not null, while the calls that return a number
        // give 0.
        EXPECT_NE(wn_puts("text", &wn), nullptr);
        EXPECT_EQ(wn_repc('x', 3, &wn), 0);
        EXPECT_EQ(wn_vrepc('x', 3, &wn), 0);
        EXPECT_EQ(wn_outc('x', &wn), 0);
        wn_clear(&wn);
        wn_scroll(1, WN_SCROLL_UP, &wn);
        EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
    }
}

}  // namespace
