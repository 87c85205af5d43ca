/*
 * Checks the window record on its own: how wn_define fills and clips it, how wn_set_coords turns
 * its rectangle from outer to inner coordinates and back, and what the allocator leaves in
 * wn_error. The tests compare whole rectangles through rect_of, so a mismatch prints all four
 * edges at once. The fixture resets the machine before each test, which also clears an allocation
 * failure that an earlier test had set up.
 */
#include <gtest/gtest.h>

#include "screen/window.h"
#include "tests/support/screen_fixture.h"

namespace {

struct Rect {
    int top, bottom, left, right;
};

Rect rect_of(const Window& wn) { return {wn.top, wn.bottom, wn.left, wn.right}; }

bool operator==(const Rect& a, const Rect& b) {
    return a.top == b.top && a.bottom == b.bottom && a.left == b.left && a.right == b.right;
}

void PrintTo(const Rect& r, std::ostream* os) {
    *os << "rows " << r.top << "-" << r.bottom << ", columns " << r.left << "-" << r.right;
}

using WindowRecord = ScreenTest;

TEST_F(WindowRecord, DefineFillsTheDefaultsAndClipsToTheScreen) {
    struct Case {
        int16_t row, col, height, width;
        Rect outer;
    };
    // Edges are inclusive: 5 rows from row 9 end at 9 + 5 - 1 = 13. What lies off the screen is
    // cut, not shifted: 5 rows from -3 cover -3 to 1, so 0 to 1 remain.
    const Case cases[] = {
        {9, 20, 5, 30, {9, 13, 20, 49}},
        {-3, -7, 5, 10, {0, 1, 0, 2}},
        {20, 70, 10, 20, {20, 24, 70, 79}},
    };
    for (const Case& c : cases) {
        Window wn;
        wn_define(&wn, c.row, c.col, c.height, c.width, &border_single);
        EXPECT_EQ(rect_of(wn), c.outer) << "define at " << c.row << "," << c.col;
        EXPECT_EQ(wn.left_margin, 1);
        EXPECT_EQ(wn.right_margin, 1);
        EXPECT_EQ(wn.flags, WN_WRAP);
        EXPECT_EQ(wn.attr, 1);
        EXPECT_EQ(wn.border_attr, 1);
        EXPECT_EQ(wn.scroll_lines, 1);
        EXPECT_EQ(wn.inner, 0);
        EXPECT_EQ(wn.save, nullptr);
        EXPECT_EQ(wn.palette, nullptr);
    }
}

TEST_F(WindowRecord, CoordinatesConvertBetweenOuterAndInner) {
    Window wn;
    wn_define(&wn, 9, 20, 5, 30, &border_single);
    EXPECT_EQ(wn_set_coords(WN_INNER, &wn), 1);
    // The border takes one cell on each side and the margins one more column: 20 + 1 + 1 = 22, 49
    // - 1 - 1 = 47.
    EXPECT_EQ(rect_of(wn), (Rect{10, 12, 22, 47}));
    EXPECT_EQ(wn_set_coords(WN_INNER, &wn), 1);  // already inner: unchanged
    EXPECT_EQ(rect_of(wn), (Rect{10, 12, 22, 47}));
    EXPECT_EQ(wn_set_coords(WN_OUTER, &wn), 1);
    EXPECT_EQ(rect_of(wn), (Rect{9, 13, 20, 49}));

    wn.left_margin = wn.right_margin = 0;
    wn_set_coords(WN_INNER, &wn);
    EXPECT_EQ(rect_of(wn), (Rect{10, 12, 21, 48}));

    Window plain;
    wn_setup(&plain, 1, 3, 2, 77, 0, 0, &border_none);
    wn_set_coords(WN_INNER, &plain);
    EXPECT_EQ(rect_of(plain), (Rect{1, 3, 2, 77}));
}

TEST_F(WindowRecord, BadCoordinateModeChangesNothing) {
    Window wn;
    wn_define(&wn, 9, 20, 5, 30, &border_single);
    for (int mode : {-1, 2, 7}) {
        EXPECT_EQ(wn_set_coords(mode, &wn), -1);
        EXPECT_EQ(rect_of(wn), (Rect{9, 13, 20, 49}));
        EXPECT_EQ(wn.inner, 0);
    }
}

TEST_F(WindowRecord, AllocatorRecordsTheOutcome) {
    // A stale value, so that the check below proves that success writes wn_error too.
    wn_error = 5;
    void* buffer = wn_alloc(100);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(wn_error, WN_OK);
    EXPECT_EQ(wn_alloc_size(buffer), 100u);

    wn_fail_allocation(1);
    EXPECT_EQ(wn_alloc(10), nullptr);
    EXPECT_EQ(wn_error, WN_NO_MEMORY);
    void* after = wn_alloc(10);  // only the n-th allocation fails
    EXPECT_NE(after, nullptr);

    wn_error = 5;
    EXPECT_EQ(wn_free(nullptr), 1);
    EXPECT_EQ(wn_error, WN_OK);
    wn_free(buffer);
    wn_free(after);
}

}  // namespace
