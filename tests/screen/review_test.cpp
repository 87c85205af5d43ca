// Cases found in review: the screen starts before a batched writer holds the
// shadow flag, scrolled rows stay on their page, and overlapping copies keep
// their source.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "screen/video.h"
#include "screen/window_output.h"
#include "tests/support/screen_fixture.h"

namespace {

using Review = ScreenTest;

TEST_F(Review, RepeatAsTheFirstOperationStartsTheScreenFirst) {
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
        if (c.updates > 0 && vpc_shadow_updates().size() == c.updates) {
            EXPECT_EQ(vpc_shadow_updates()[0].offset, (2 * 80 + 10) * 2) << c.name;
            EXPECT_EQ(vpc_shadow_updates()[0].cells, c.cells) << c.name;
        }
        const std::string pad(10, ' ');
        EXPECT_EQ(vpc_screen_text(), screen_of({"", "", pad + c.column_10_rows[0], pad + c.column_10_rows[1],
                                                pad + c.column_10_rows[2]}))
            << c.name;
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

TEST_F(Review, ScrollOfAWindowTallerThanThePageStaysOnThePage) {
    for (const uint8_t mode : {3, 7}) {
        reset_machine({mode, mode != 7, true, false, false});
        vid_start();
        wn_repc('.', 2000, &wn_base);
        Window tall = wn_base;
        tall.bottom = 29;  // five rows beyond the screen
        wn_scroll(2, WN_SCROLL_DOWN, &tall);
        const std::string dots(80, '.');
        EXPECT_EQ(vpc_screen_text(),
                  screen_of({"", "", dots, dots, dots, dots, dots, dots, dots, dots, dots, dots, dots, dots, dots,
                             dots, dots, dots, dots, dots, dots, dots, dots, dots, dots}))
            << "mode " << int{mode};
        EXPECT_EQ(touched_beyond_visible_page(), 0u) << "mode " << int{mode};
    }
}

TEST_F(Review, OverlappingCharacterCopyInMemoryKeepsItsSource) {
    struct Case {
        const char* name;
        int from, to;  // cells of the buffer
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

}  // namespace
