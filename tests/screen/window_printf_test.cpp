/*
 * Prints through wn_printf into windows of the screen library and compares the text rows of the
 * virtual PC with rows written by hand. The fixture resets the machine before each TEST_F, so a
 * test starts with an empty screen and with allocations that succeed until it makes one fail. The
 * fatal report ends the process and is therefore checked in the child of a death test, where an
 * exit hook turns a wrong screen into a status the parent rejects.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <string>

#include "screen/video.h"
#include "screen/window_life.h"
#include "screen/window_output.h"
#include "screen/window_printf.h"
#include "tests/support/screen_fixture.h"

namespace {

using FormattedOutput = ScreenTest;

TEST_F(FormattedOutput, FormatsAtTheCursorAndCutsWhatDoesNotFit) {
    Window* wn = wn_create(2, 2, 4, 20, 7, &border_single);
    ASSERT_NE(wn, nullptr);
    // The two stars take 6 as the width and 4 as the precision, so the string becomes "abcd  ";
    // 2.5 in five columns is " 2.50".
    EXPECT_EQ(wn_printf(wn, "%-*.*s|%5.2f\n", 6, 4, "abcdefgh", 2.5), 1);
    EXPECT_EQ(wn_error, WN_OK);
    EXPECT_EQ(vpc_screen_rows()[3], "  │abcd  | 2.50      │");
    EXPECT_EQ(wn_printf(wn, "%s", "one two three four five six"), 1);  // more than the box holds
    EXPECT_EQ(vpc_screen_rows()[4], "  │one two three four│");
    EXPECT_EQ(vpc_screen_rows()[5], "  └──────────────────┘");
    wn_close(wn);
}

TEST_F(FormattedOutput, TrailingNewlineOnTheLastRowScrollsAtTheNextCall) {
    Window* wn = wn_create(2, 2, 4, 12, 7, &border_single);
    ASSERT_NE(wn, nullptr);
    wn_printf(wn, "first\nsecond\n");
    EXPECT_EQ(wn->row, 2);  // below the two-row text area
    wn_printf(wn, "third");
    EXPECT_EQ(vpc_screen_rows()[3], "  │second    │");
    EXPECT_EQ(vpc_screen_rows()[4], "  │third     │");
    wn_close(wn);
}

TEST_F(FormattedOutput, TextLongerThanTheBufferIsCut) {
    // Before the screen starts the buffer holds 132 characters, afterwards 254.
    const std::string long_text(300, 'x');
    Window before_start;
    wn_define(&before_start, 0, 0, 25, 80, &border_none);
    before_start.left_margin = before_start.right_margin = 0;
    wn_printf(&before_start, "%s", long_text.c_str());
    EXPECT_EQ(vpc_screen_rows()[0], std::string(80, 'x'));
    // 132 characters fill one row of 80 and leave 52.
    EXPECT_EQ(vpc_screen_rows()[1], std::string(52, 'x'));
    wn_locate(0, 0, &before_start);
    wn_printf(&before_start, "%s", long_text.c_str());
    // 254 characters are three rows of 80 and 14 more.
    EXPECT_EQ(vpc_screen_rows()[3], std::string(14, 'x'));
}

TEST_F(FormattedOutput, NoBufferNoOutput) {
    Window* wn = wn_create(2, 2, 4, 12, 7, &border_single);
    ASSERT_NE(wn, nullptr);
    const std::string before = screen_bytes();
    // Armed after wn_create has made its window, so that the allocation to fail is one wn_printf
    // asks for.
    wn_fail_allocation(1);
    EXPECT_EQ(wn_printf(wn, "%d", 42), 0);
    EXPECT_EQ(wn_error, WN_NO_MEMORY);
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
    wn_close(wn);
}

// Runs inside the child of the death test: checks the screen the report left and
// turns a wrong one into another exit status.
void expect_report_screen(int status) {
    const auto rows = vpc_screen_rows();
    bool right = status == 1 && vpc_cursor().row == 24 && vpc_cursor().col == 0;
    // The labelled rows have moved up by one: row 0 shows "row 1" and row 22 "row 23". The message
    // stands on row 23, the cursor below it.
    for (int r = 0; r <= 22; ++r) right = right && rows[r] == "row " + std::to_string(r + 1);
    right = right && rows[23] == "The window element wn.location must be 0" && rows[24].empty();
    right = right && vpc_attr_at(23, 0) == 0x07 && vpc_attr_at(23, 79) == 0x07;
    // Ends the child at once with 42, which ExitedWithCode(1) does not accept.
    if (!right) _exit(42);
}

TEST(FatalReportDeathTest, BadLocationEndsTheProgramWithItsReport) {
    EXPECT_EXIT(
        {
            reset_machine({3, true, true, false, true});  // standard error reaches the test
            vid_start();
            Window background;
            wn_setup(&background, 0, 24, 0, 79, 0, 0, &border_none);
            for (int r = 0; r < 25; ++r) {
                wn_puts_at(&background, static_cast<int16_t>(r), 0, ("row " + std::to_string(r)).c_str());
            }
            vpc_set_exit_hook(expect_report_screen);
            Window wn;
            wn_define(&wn, 5, 5, 3, 10, &border_none);
            wn.location = 1;
            wn_putc('x', &wn);
        },
        ::testing::ExitedWithCode(1), "The window element wn.location must be 0");
}

}  // namespace
