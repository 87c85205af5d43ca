// The screen frame and the about page on the virtual PC, compared with the screen
// written out by hand.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/editor/frame.h"
#include "platform/virtual_pc.h"
#include "screen/window.h"
#include "tests/support/expected_screens.h"
#include "tests/support/screen_fixture.h"
#include "widgets/keyboard.h"

namespace {

// Fixes the clock at 5 March 1988, 9:05, because the status window shows date and time and the
// expected screens contain them. Tests that reset the machine set the clock again before opening
// the frame.
class FrameTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        vpc_set_clock(local_clock(1988, 3, 5, 9, 5));
    }
};

// The 24 rows of the box with neither window in it, the expected screen when the titles could not
// be copied. The last screen row lies below the box.
const std::string box_alone = screen_of({
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
});

TEST_F(FrameTest, DrawsBoxCentredTitlesClockAndCredit) {
    frame_open("Advanced Flight Simulator", "Kestrova");

    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of(expected::frame));
    // Their text is never broken at blanks.
    ASSERT_NE(frame_title_window, nullptr);
    // Both windows are global pointers that stay null when a window could not be made, so they are
    // checked before their flags are read.
    ASSERT_NE(frame_status_window, nullptr);
    EXPECT_EQ(frame_title_window->flags & WN_WRAP, 0);
    EXPECT_EQ(frame_status_window->flags & WN_WRAP, 0);
    // The two windows stand out in their own attribute; box and blank rows do not.
    const std::vector<std::string> attrs = vpc_attr_rows({{0x07, '.'}, {0x30, 'T'}});
    // 76 cells in the windows' attribute, columns 2 to 77; the border and one blank column on
    // either side keep the plain one.
    const std::string window_row = "..TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT..";
    const std::string plain_row = "................................................................................";
    EXPECT_EQ(attrs[0], plain_row);
    // Rows 1 to 3 belong to the title window, 21 and 22 to the status window. The rows checked
    // next are their neighbours, where a window one row too tall would show.
    for (int row : {1, 2, 3, 21, 22}) EXPECT_EQ(attrs[row], window_row) << "row " << row;
    for (int row : {4, 20, 23, 24}) EXPECT_EQ(attrs[row], plain_row) << "row " << row;
}

// The first titles differ in length from the second: "Other Title" has 11 characters and
// "Kestrova" 8, so remains of the first frame would stick out on both sides.
TEST_F(FrameTest, OpenedAgainReplacesTheEarlierFrame) {
    frame_open("Some Other Simulator", "Other Title");
    ASSERT_NE(frame_title_window, nullptr);

    frame_open("Advanced Flight Simulator", "Kestrova");

    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of(expected::frame));
}

struct AlignedText {
    const char* what;
    int alignment;
    std::string text;
    // The complete screen row, with border and margins, so that a shift by one column shows.
    const char* row_1;
};

// The window is 76 columns wide. Centred, "Kestrova" leaves 68 blanks, 34 on each side;
// "Kestrova!" leaves 67, with 33 on the left and 34 on the right. Text that is too long starts at
// the left edge whatever its alignment and loses its end.
TEST_F(FrameTest, TextIsPlacedByItsAlignmentAndCutAtTheWindowsEdge) {
    // Exactly 76 characters, the width of the window; one more must already be cut.
    const std::string full = "1234567890123456789012345678901234567890123456789012345678901234567890123456";
    const AlignedText cases[] = {
        {"even length centred", ALIGN_CENTRE, "Kestrova",
         "║                                   Kestrova                                   ║"},
        {"odd length centred, extra blank right", ALIGN_CENTRE, "Kestrova!",
         "║                                  Kestrova!                                   ║"},
        {"left", ALIGN_LEFT, "Kestrova",
         "║ Kestrova                                                                     ║"},
        {"right, last character in the last column", ALIGN_RIGHT, "Kestrova",
         "║                                                                     Kestrova ║"},
        {"unknown alignment at the left", 7, "Kestrova",
         "║ Kestrova                                                                     ║"},
        {"exactly the width, centred", ALIGN_CENTRE, full,
         "║ 1234567890123456789012345678901234567890123456789012345678901234567890123456 ║"},
        {"one too long, right", ALIGN_RIGHT, full + "X",
         "║ 1234567890123456789012345678901234567890123456789012345678901234567890123456 ║"},
        {"far too long, centred", ALIGN_CENTRE, full + full,
         "║ 1234567890123456789012345678901234567890123456789012345678901234567890123456 ║"},
    };
    for (const AlignedText& c : cases) {
        SCOPED_TRACE(c.what);
        reset_machine();
        vpc_set_clock(local_clock(1988, 3, 5, 9, 5));
        frame_open("", "");

        frame_text(frame_title_window, 0, c.alignment, c.text.c_str());

        const std::vector<std::string> rows = vpc_screen_rows();
        EXPECT_EQ(rows[1], c.row_1);
        // The next line of the same window: text that ran on instead of being cut would appear
        // here.
        EXPECT_EQ(rows[2], "║                                                                              ║");
    }
}

// A null window is a normal state after a failed allocation, so writing to it must do nothing. A
// null text is ignored in the same way, even with a good window.
TEST_F(FrameTest, NoWindowOrNoTextWritesNothing) {
    frame_open("Advanced Flight Simulator", "Kestrova");
    const std::string before = screen_bytes();

    frame_text(nullptr, 0, ALIGN_CENTRE, "Kestrova");
    frame_text(frame_title_window, 2, ALIGN_LEFT, nullptr);

    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
}

struct MissingPiece {
    const char* what;
    int failing_allocation;  // counted from the start of frame_open
    bool title_window;
    bool status_window;
    const char* row_1;
    const char* row_22;
};

// The failing numbers follow the order in which frame_open allocates: two title copies, then a
// block and a saved screen for each window. An allocation added or moved there shifts them, here
// and in the next test. Without either copy no window is made; a failure in one window leaves the
// other working.
TEST_F(FrameTest, GoesOnWithoutWhatCouldNotBeMade) {
    const char* blank = "║                                                                              ║";
    const char* title = "║                          Advanced Flight Simulator                           ║";
    const char* status = "║ Mar 05, 1988  9:05am             (C) 2026 The Kestrova Project - version 1.0 ║";
    const MissingPiece cases[] = {
        {"simulator name copy", 1, false, false, blank, blank},
        {"program title copy", 2, false, false, blank, blank},
        {"title window", 3, false, true, blank, status},
        {"title window's saved screen", 4, false, true, blank, status},
        {"status window", 5, true, false, title, blank},
        {"status window's saved screen", 6, true, false, title, blank},
    };
    for (const MissingPiece& c : cases) {
        SCOPED_TRACE(c.what);
        reset_machine();
        vpc_set_clock(local_clock(1988, 3, 5, 9, 5));
        // Has to stand directly before frame_open, since the count starts here. Only that one
        // allocation fails: in case 3 the status window is still made afterwards.
        wn_fail_allocation(c.failing_allocation);

        frame_open("Advanced Flight Simulator", "Kestrova");
        // Redrawing must cope with a null window too, and must not bring back a row whose window
        // is missing.
        frame_redraw();

        EXPECT_EQ(frame_title_window != nullptr, c.title_window);
        EXPECT_EQ(frame_status_window != nullptr, c.status_window);
        const std::vector<std::string> rows = vpc_screen_rows();
        // The box needs none of these allocations, so its top and bottom are there in all the
        // cases.
        EXPECT_EQ(rows[0], "╔══════════════════════════════════════════════════════════════════════════════╗");
        EXPECT_EQ(rows[1], c.row_1);
        EXPECT_EQ(rows[22], c.row_22);
        EXPECT_EQ(rows[23], "╚══════════════════════════════════════════════════════════════════════════════╝");
    }
}

TEST_F(FrameTest, WithoutTitleCopiesTheBoxStandsAlone) {
    // The second allocation is the copy of the program title; the first copy succeeds, but one
    // title alone is not enough for the windows.
    wn_fail_allocation(2);

    frame_open("Advanced Flight Simulator", "Kestrova");

    EXPECT_SCREEN_EQ(vpc_screen_text(), box_alone);
    // The frame goes on without its windows, but the error stays readable for the caller.
    EXPECT_EQ(wn_error, WN_NO_MEMORY);
    EXPECT_EQ(frame_title_window, nullptr);
    EXPECT_EQ(frame_status_window, nullptr);
}

// A letter, Enter, an arrow and a function key stand for any key. The page must take exactly one
// key and then put back what it covered.
TEST_F(FrameTest, AboutPageStaysUntilAnyKeyAndLeavesTheFrameAsItWas) {
    // int{} gives the values one common type, which the loop needs to deduce the type of the list.
    for (int key : {int{'x'}, int{KEY_ENTER}, int{KEY_LEFT}, int{KEY_F10}}) {
        SCOPED_TRACE(key);
        reset_machine();
        vpc_set_clock(local_clock(1988, 3, 5, 9, 5));
        frame_open("Advanced Flight Simulator", "Kestrova");
        // Taken before the page opens, to be compared byte for byte once it has closed.
        const std::string frame_bytes = screen_bytes();
        std::vector<std::string> shown;
        std::vector<std::string> shown_attrs;
        // The page is visible only while about_screen waits, so it has to be captured from the
        // observer; after the call it is already gone.
        vpc_set_key_observer([&] {
            shown.push_back(vpc_screen_text());
            shown_attrs.push_back(vpc_attr_rows({{0x07, '.'}, {0x30, 'T'}})[1]);
        });
        vpc_push_keys({key});

        about_screen();

        // One captured screen means one key was asked for. The other checks read the first entry,
        // so the test stops here if there is none.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_SCREEN_EQ(shown[0], screen_of(expected::about_page));
        // Row 1 with the page on top: the title window still shows in 9 columns at each end, and
        // the 58 columns between them, 11 to 68, have the page's plain attribute.
        EXPECT_EQ(shown_attrs[0], "..TTTTTTTTT..........................................................TTTTTTTTT..");
        // The key that closes the page is used up and does not reach whatever reads keys next.
        EXPECT_EQ(vpc_keys_waiting(), 0u);
        EXPECT_SCREEN_BYTES_EQ(screen_bytes(), frame_bytes);
    }
}

}  // namespace
