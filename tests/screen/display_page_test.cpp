// Windows beyond the display page: a page number past the end of the display
// segment writes into no page that exists (its cell offsets must not wrap around onto
// the first pages), and cells of a window that lie before the page, held on its first
// cell, are reported to a multitasker like any others, as are runs in a window wider
// than the screen; a window with more rows or columns than the cursor can count
// writes nothing; a scroll of a window taller than the page stays on the page.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "screen/video.h"
#include "screen/window_output.h"
#include "tests/support/screen_fixture.h"

namespace {

struct PageCase {
    uint8_t mode;
    uint8_t page;  // one that the segment's 16-bit offsets would wrap onto a real page
};

TEST(DisplayPage, PagesBeyondTheSegmentWriteNothing) {
    const PageCase cases[] = {
        {3, 16},   // 80 columns: 16 pages of 4096 bytes fill the segment, 16 is page 0 again
        {3, 17},   // ... and 17 page 1
        {3, 194},  // ... and 194 page 2
        {1, 33},   // 40 columns: 32 pages of 2048 bytes, 33 is page 1 again
    };
    for (const PageCase& c : cases) {
        reset_machine({c.mode, true, true, false, false});
        vid_start();
        Window wn = raw_window(0, 24, 0, vid_columns - 1);
        wn.page = c.page;
        wn_puts("text", &wn);
        wn_repc('x', 3, &wn);
        wn_clear(&wn);
        EXPECT_EQ(display_bytes_set(false), 0u) << "mode " << int{c.mode} << ", page " << int{c.page};
    }
}

// Bytes of the multitasker's buffer that are no longer zero.
std::size_t page_bytes_written() {
    const uint8_t* written = vpc_written_page();
    std::size_t count = 0;
    for (std::size_t i = 0; i < 4000; ++i) count += written[i] != 0;
    return count;
}

// Bytes of the multitasker's buffer that the visible page does not show.
std::size_t unreported_bytes() {
    const uint8_t* written = vpc_written_page();
    const uint8_t* visible = vpc_visible_page();
    std::size_t count = 0;
    for (std::size_t i = 0; i < 4000; ++i) count += written[i] != visible[i];
    return count;
}

struct Call {
    const char* name;
    std::function<void(Window&)> run;
};

struct SpanCase {
    Window wn;
    Call call;
};

TEST(DisplayPage, RunsAreReportedWhereverTheyLie) {
    const Window before_the_page = raw_window(-9, -6, -100, -51);  // every cell lies before the page
    const Window wider_than_the_screen = raw_window(0, 5, 0, 99);  // row 1 starts at the screen's column 20
    // clang-format off
    const SpanCase cases[] = {
        {before_the_page, {"clear before the page", [](Window& wn) { wn_clear(&wn); }}},
        {before_the_page, {"repeat before the page", [](Window& wn) { wn_repc('x', 10, &wn); }}},
        {before_the_page, {"scroll before the page", [](Window& wn) { wn_scroll(1, WN_SCROLL_UP, &wn); }}},
        {wider_than_the_screen, {"repeat into the next row of a wide window", [](Window& wn) {
             wn_locate(0, 90, &wn);  // the next row begins before this one ends
             wn_repc('x', 20, &wn);
         }}},
    };
    // clang-format on
    for (const SpanCase& c : cases) {
        reset_machine({3, true, true, true, false});
        vid_start();
        Window wn = c.wn;
        c.call.run(wn);
        EXPECT_GT(page_bytes_written(), 0u) << c.call.name;
        EXPECT_EQ(unreported_bytes(), 0u) << c.call.name;
    }
}

TEST(DisplayPage, WindowsTooLargeForTheCursorWriteNothing) {
    // clang-format off
    const Call calls[] = {
        {"repeat in 65536 columns", [](Window& wn) {
             wn = raw_window(0, 0, -32768, 32767);
             wn_locate(0, 32767, &wn);
             wn_repc('x', 2, &wn);
         }},
        {"vertical repeat in 65373 columns", [](Window& wn) {
             wn = raw_window(2, 2, -32768, 32604);
             wn_locate(0, 32767, &wn);
             wn_vrepc('x', 2, &wn);
         }},
        {"clear of 33068 rows", [](Window& wn) {
             wn = raw_window(-300, 32767, 0, 79);
             wn_clear(&wn);
         }},
        {"scroll of 33068 rows", [](Window& wn) {
             wn = raw_window(-300, 32767, 0, 79);
             wn_scroll(1, WN_SCROLL_DOWN, &wn);
         }},
    };
    // clang-format on
    for (const Call& call : calls) {
        reset_machine({3, true, true, true, false});
        vid_start();
        Window wn{};
        call.run(wn);
        EXPECT_EQ(page_bytes_written(), 0u) << call.name;
        EXPECT_EQ(unreported_bytes(), 0u) << call.name;
    }
}

// Bytes of display memory (B000h to BFFFh) outside the visible page that are not 0.
std::size_t touched_beyond_visible_page() {
    const uint8_t* display = pc_memory({PC_MONO_SEGMENT, 0}, 0x10000);
    const std::size_t visible = vpc_visible_page() - display;
    std::size_t touched = 0;
    for (std::size_t i = 0; i < 0x10000; ++i) touched += (i < visible || i >= visible + 4096) && display[i] != 0;
    return touched;
}

TEST(DisplayPage, ScrollOfAWindowTallerThanThePageStaysOnThePage) {
    for (const uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
        reset_machine({mode, mode != 7, true, false, false});
        vid_start();
        wn_repc('.', 2000, &wn_base);
        Window tall = wn_base;
        tall.bottom = 29;  // five rows beyond the screen
        wn_scroll(2, WN_SCROLL_DOWN, &tall);
        const std::string dots(80, '.');
        EXPECT_SCREEN_EQ(vpc_screen_text(),
                         screen_of({"",   "",   dots, dots, dots, dots, dots, dots, dots, dots, dots, dots, dots,
                                    dots, dots, dots, dots, dots, dots, dots, dots, dots, dots, dots, dots}))
            << "mode " << int{mode};
        EXPECT_EQ(touched_beyond_visible_page(), 0u) << "mode " << int{mode};
    }
}

}  // namespace
