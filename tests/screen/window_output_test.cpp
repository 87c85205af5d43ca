/*
 * Checks text output into windows: wrapping, newlines, scrolling, repeats, clears and the cursor's
 * position afterwards. The tests use small borderless windows on a screen of dots and compare
 * whole rows, so a blank too many or too few shows up. The cursor is kept relative to the window,
 * and a row equal to the window's height means that it is below the last row. Much of the
 * behaviour rests on that state: a write that fills the window leaves the cursor below, and the
 * next one scrolls first. wn_puts returns null when it is finished, or a pointer to the text it
 * did not write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/video.h"
#include "screen/window_output.h"
#include "tests/support/screen_fixture.h"

namespace {

// A screen of dots, so that every blank the output writes can be seen.
class Output : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        vid_start();
        wn_repc('.', 2000, &wn_base);
    }

    // A borderless window without margins at screen (row, col).
    Window window(int row, int col, int height, int width, uint16_t flags = WN_WRAP) {
        Window wn;
        // wn_setup takes inclusive edges in the order top, bottom, left, right, so a window of 2
        // rows at row 2 has its bottom at 2 + 2 - 1 = 3.
        wn_setup(&wn, static_cast<int16_t>(row), static_cast<int16_t>(row + height - 1), static_cast<int16_t>(col),
                 static_cast<int16_t>(col + width - 1), 0, 0, &border_none);
        wn.flags = flags;
        return wn;
    }

    static std::string rows(int first, int last) {
        std::string text;
        const auto all = vpc_screen_rows();
        for (int r = first; r <= last; ++r) text += all[r] + "\n";
        return text;
    }
};

// A row as written by hand, with the dots of the background up to 80 columns.
std::string dotted(std::string shown) {
    // Counts glyphs and not bytes, by leaving out the UTF-8 continuation bytes.
    int glyphs = 0;
    for (const char c : shown) glyphs += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // The text must not be longer than 80 glyphs: a negative count would become a huge string
    // length.
    return shown + std::string(80 - glyphs, '.') + "\n";
}

// "aaaa bbbb" needs nine columns and the window has seven, so the row ends after the first blank
// and its rest is cleared. The second row goes the same way, and the cursor is then below the
// window. The call stops there without scrolling and returns the text from offset 10.
TEST_F(Output, WordWrapBreaksAtBlanksAndBlanksTheRest) {
    Window wn = window(2, 3, 2, 7);
    const char* text = "aaaa bbbb cccc dddd";
    const char* rest = wn_puts(text, &wn);
    EXPECT_EQ(rest, text + 10);  // "cccc dddd"
    EXPECT_EQ(rows(1, 4), dotted("") + dotted("...aaaa   ") + dotted("...bbbb   ") + dotted(""));
    EXPECT_EQ(wn.row, 2);
    EXPECT_EQ(wn.col, 0);
}

// Without wrap a word is split wherever the row ends: two rows of seven take 14 characters.
TEST_F(Output, WithoutWrapRowsAreFilledToTheEdge) {
    Window wn = window(2, 3, 2, 7, 0);
    const char* text = "aaaa bbbb cccc dddd";
    EXPECT_EQ(wn_puts(text, &wn), text + 14);  // " dddd"
    EXPECT_EQ(rows(2, 3), dotted("...aaaa bb") + dotted("...bb cccc"));
}

// Ten characters exactly fill two rows of five. The scroll is put off until there is more to
// write, so the last line of a full window does not disappear early.
TEST_F(Output, TextThatFillsTheWindowScrollsOnlyAtTheNextWrite) {
    Window wn = window(2, 3, 2, 5);
    EXPECT_EQ(wn_puts("abcdefghij", &wn), nullptr);
    EXPECT_EQ(wn.row, 2);  // below
    EXPECT_EQ(rows(2, 3), dotted("...abcde") + dotted("...fghij"));
    EXPECT_EQ(wn_puts("xy", &wn), nullptr);
    EXPECT_EQ(rows(2, 3), dotted("...fghij") + dotted("...xy   "));
}

// The cursor is already below, so "one" needs a scroll. Its newline takes the cursor below again,
// and "two" would need a second scroll, so the call returns the text from offset 4.
TEST_F(Output, BelowTheWindowOneScrollPerCall) {
    Window wn = window(2, 3, 2, 5);
    wn_puts("abcdefghij", &wn);
    const char* text = "one\ntwo\n";
    EXPECT_EQ(wn_puts(text, &wn), text + 4);
    EXPECT_EQ(rows(2, 3), dotted("...fghij") + dotted("...one  "));
}

TEST_F(Output, NewlineAfterAFullRow) {
    // With wrap the newline goes with the full row; without, it breaks once more.
    Window wrapped = window(2, 3, 3, 4);
    // Four letters fill the row and move the cursor on. The wrapped window swallows the newline
    // that follows, and "ef" comes next; the unwrapped one obeys it and leaves an empty row in
    // between.
    EXPECT_EQ(wn_puts("abcd\nef", &wrapped), nullptr);
    Window unwrapped = window(2, 10, 3, 4, 0);
    EXPECT_EQ(wn_puts("abcd\nef", &unwrapped), nullptr);
    EXPECT_EQ(rows(2, 4), dotted("...abcd...abcd") + dotted("...ef  ...    ") + dotted("..........ef  "));

    Window one_row = window(6, 0, 1, 4);
    const char* text = "wxyz\n";
    EXPECT_EQ(wn_puts(text, &one_row), text + 5);  // the terminating NUL, not null
    EXPECT_EQ(one_row.row, 1);
}

// What does not fit in the two rows of four is left over: "ab cdefgh" shows "ab " and "cdef", and
// "gh" remains unwritten.
TEST_F(Output, LongWordsAndBlanksAtTheWrapPoint) {
    struct Case {
        const char* text;
        int start_col;
        const char* row2;  // window at columns 3 to 6
        const char* row3;
    };
    const Case cases[] = {
        {"abcdefgh", 0, "...abcd", "...efgh"},         // cut at the edge
        {"ab cdefgh", 0, "...ab  ", "...cdef"},        // the row ends with the blank that fits
        {"abcd   efg", 0, "...abcd", "...efg "},       // blanks after a full row are dropped
        {"abcd\t  efg", 0, "...abcd", "...efg "},      // so is a tab with its blanks
        {"abcd\xCDxy", 0, "...abcd", "...\u2550xy "},  // 205 is no blank: part of the word
    };
    for (const Case& c : cases) {
        SetUp();
        Window wn = window(2, 3, 2, 4);
        wn.col = static_cast<int16_t>(c.start_col);
        wn_puts(c.text, &wn);
        EXPECT_EQ(rows(2, 3), dotted(c.row2) + dotted(c.row3)) << c.text;
    }
}

// Two cells are left in the row, too few for the word, and nothing has been written there yet. So
// the whole word moves down, although it is also too long for an empty row.
TEST_F(Output, WordStartingLateGoesToTheNextRowUnblanked) {
    Window wn = window(2, 3, 3, 4);
    wn.col = 2;
    wn_puts("abcdefgh", &wn);
    // The first row keeps its dots; the word starts afresh and is cut there.
    EXPECT_EQ(rows(2, 4), dotted("") + dotted("...abcd") + dotted("...efgh"));
}

// Tab, carriage return and bell are drawn as their code page 437 glyphs. The newline breaks a row
// in wn_puts, but wn_putc draws it like the others.
TEST_F(Output, ControlCodesAreCharacters) {
    Window wn = window(2, 3, 1, 10);
    wn_puts("a\tb\rc\a", &wn);
    wn_putc('\n', &wn);
    EXPECT_EQ(rows(2, 2), dotted("...a\u25CBb\u266Ac\u2022\u25D9   "));
}

// Even an empty string clears from the cursor to the end of the row, here columns 5 to 8 of the
// screen, and does not move the cursor. WN_KEEP_LINE turns that clearing off.
TEST_F(Output, EmptyStringBlanksTheRestOfTheLineUnlessKept) {
    Window wn = window(2, 3, 2, 6);
    wn.col = 2;
    EXPECT_EQ(wn_puts("", &wn), nullptr);
    EXPECT_EQ(wn.col, 2);
    Window kept = window(3, 3, 1, 6, WN_WRAP | WN_KEEP_LINE);
    kept.col = 2;
    wn_puts("", &kept);
    EXPECT_EQ(rows(2, 3).substr(0, 10), ".....    .");
    EXPECT_EQ(vpc_screen_rows()[3].substr(0, 10), "..........");
}

// With a fixed cursor the call writes one row's worth and stops. It returns null although "three"
// was not written, so the result does not tell the caller about lost text.
TEST_F(Output, FixedCursorWritesOnePieceInPlace) {
    Window wn = window(2, 3, 2, 8, WN_WRAP | WN_FIXED_CURSOR);
    EXPECT_EQ(wn_puts("one two three", &wn), nullptr);
    EXPECT_EQ(wn.row, 0);
    EXPECT_EQ(wn.col, 0);
    EXPECT_EQ(rows(2, 3), dotted("...one two ") + dotted(""));
    wn_puts("xy", &wn);
    EXPECT_EQ(rows(2, 3), dotted("...xy      ") + dotted(""));
}

TEST_F(Output, ScrollLinesLimitsTheScrollsOfOneCall) {
    Window none = window(2, 3, 2, 4);
    wn_puts("abcdefgh", &none);
    // With no scrolls allowed and the cursor below the window, nothing can be written, and the
    // whole text comes back.
    none.scroll_lines = 0;
    const char* text = "more";
    EXPECT_EQ(wn_puts(text, &none), text);

    Window wn = window(10, 3, 3, 5);
    wn_puts("r1\nr2\nr3\n", &wn);
    ASSERT_EQ(wn.row, 3);
    wn.scroll_lines = 2;
    const char* lines = "L1\nL2\nL3";
    // L1 and L2 each use up one of the two scrolls. L3 would need a third, so the call returns the
    // text from offset 6.
    EXPECT_EQ(wn_puts(lines, &wn), lines + 6);
    EXPECT_EQ(rows(10, 12).substr(0, 8), "...r3   ");
    EXPECT_EQ(vpc_screen_rows()[11].substr(0, 8), "...L1   ");
    EXPECT_EQ(vpc_screen_rows()[12].substr(0, 8), "...L2   ");
}

// wn_fixcursor brings a cursor into the window or puts it just below, and returns 1 or 0
// accordingly. A column past the edge carries into later rows: column 6 of a window 4 wide becomes
// row 1, column 2. Negative values become 0, and a position past the end becomes row 3, column 0.
TEST_F(Output, FixCursorNormalises) {
    struct Case {
        int row, col;
        int result, new_row, new_col;
    };
    // clang-format off
    const Case cases[] = {
        {0, 6, 1, 1, 2}, {1, -2, 1, 1, 0}, {0, -5, 1, 0, 0}, {2, 3, 1, 2, 3},
        {3, 0, 0, 3, 0}, {7, 2, 0, 3, 0}, {2, 4, 0, 3, 0}, {-4, 1, 1, 0, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        Window wn = window(5, 5, 3, 4);
        wn_locate(static_cast<int16_t>(c.row), static_cast<int16_t>(c.col), &wn);
        EXPECT_EQ(wn_fixcursor(&wn), c.result) << c.row << "," << c.col;
        EXPECT_EQ(wn.row, c.new_row) << c.row << "," << c.col;
        EXPECT_EQ(wn.col, c.new_col) << c.row << "," << c.col;
    }
}

// Repeats stop at the end of the window and return 0 if the cursor ends up below it. Across, two
// of the eight characters fit. Down, three fill the first column and the fourth starts the next,
// which leaves the cursor at row 1, column 1.
TEST_F(Output, RepeatsAcrossAndDown) {
    Window across = window(2, 3, 2, 4);
    wn_locate(1, 2, &across);
    EXPECT_EQ(wn_repc('r', 8, &across), 0);
    EXPECT_EQ(across.row, 2);
    EXPECT_EQ(wn_repc('r', 0, &across), 1);  // nothing to do, even below

    Window down = window(2, 10, 3, 2);
    EXPECT_EQ(wn_vrepc('v', 4, &down), 1);
    EXPECT_EQ(down.row, 1);
    EXPECT_EQ(down.col, 1);

    Window column = window(2, 14, 3, 1);
    EXPECT_EQ(wn_vrepc('c', 5, &column), 0);
    EXPECT_EQ(column.row, 3);

    std::string shown;
    for (int r = 2; r <= 5; ++r) shown += vpc_screen_rows()[r].substr(0, 16) + "\n";
    EXPECT_SCREEN_EQ(shown,
                     "..........vv..c.\n"
                     ".....rr...v...c.\n"
                     "..........v...c.\n"
                     "................\n");
}

// The cursor moves with its line and is held at row 0 when scrolling up. A count of zero, or one
// at least as large as the height, blanks the whole window and sends the cursor to column 0.
TEST_F(Output, ScrollMovesLinesBothWays) {
    struct Case {
        int16_t n, direction;
        const char* expected;  // rows 2 to 4, columns 3 to 7
        int row, col;
    };
    const Case cases[] = {
        {1, WN_SCROLL_UP, "two  |three|     ", 0, 2},
        {1, WN_SCROLL_DOWN, "     |one  |two  ", 2, 2},
        {2, WN_SCROLL_UP, "three|     |     ", 0, 2},
        {2, WN_SCROLL_DOWN, "     |     |one  ", 3, 2},  // pushed below, old column kept
        {3, WN_SCROLL_DOWN, "     |     |     ", 3, 0},
        {5, WN_SCROLL_UP, "     |     |     ", 0, 0},
        {0, WN_SCROLL_UP, "     |     |     ", 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Window wn = window(2, 3, 3, 5);
        wn_puts("one\ntwo\nthree", &wn);
        wn_locate(1, 2, &wn);
        EXPECT_EQ(wn_scroll(c.n, c.direction, &wn), 1);
        std::string shown;
        for (int r = 2; r <= 4; ++r) shown += (r > 2 ? "|" : "") + vpc_screen_rows()[r].substr(3, 5);
        EXPECT_EQ(shown, c.expected) << c.n << " " << c.direction;
        EXPECT_EQ(wn.row, c.row) << c.n << " " << c.direction;
        EXPECT_EQ(wn.col, c.col) << c.n << " " << c.direction;
        // The rows just above and below the window must keep their dots.
        EXPECT_EQ(vpc_screen_rows()[1].substr(0, 9), ".........");
        EXPECT_EQ(vpc_screen_rows()[5].substr(0, 9), ".........");
    }
}

// The cursor's row is counted in 16 bits: a scroll that pushes it past 32767 leaves
// it below the window, not turned round onto a row inside it.
TEST_F(Output, ACursorPushedPastTheCountableRowsStaysBelow) {
    Window tall = raw_window(0, 32766, 0, 79);  // 32767 rows, the most a cursor can count
    wn_locate(30000, 5, &tall);
    // 30000 + 5000 = 35000 does not fit in 16 signed bits and would wrap to -30536, which would
    // then be corrected to row 0. Holding it at 32767, the height of this window, still means
    // below.
    EXPECT_EQ(wn_scroll(5000, WN_SCROLL_DOWN, &tall), 1);
    EXPECT_EQ(tall.row, 32767) << "below the window";
    EXPECT_EQ(tall.col, 5);
    const std::string before = screen_bytes();
    EXPECT_EQ(wn_putc('x', &tall), 0) << "nothing is written below the window";
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
}

// A refused scroll returns -1 and changes neither the screen nor the cursor. A negative count is
// an error and not a scroll in the other direction.
TEST_F(Output, ScrollRefusesABadDirectionOrCount) {
    Window wn = window(2, 3, 3, 5);
    wn_puts("one\ntwo\nthree", &wn);
    wn_locate(1, 2, &wn);
    const std::string before = screen_bytes();
    for (auto [n, direction] : {std::pair<int16_t, int16_t>{1, 5}, {1, 8}, {-1, WN_SCROLL_UP}, {-3, WN_SCROLL_DOWN}}) {
        EXPECT_EQ(wn_scroll(n, direction, &wn), -1);
        EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
        EXPECT_EQ(wn.row, 1);
        EXPECT_EQ(wn.col, 2);
    }
}

// wn_clear uses the window's index, where 3 gives 1Fh, and stops at the window's edge. vid_clear
// uses vid.screen_attr, where 2 gives 71h, and covers the screen to its last cell without changing
// wn_base.attr. vid_clear_default also sets the screen index back to 0.
TEST_F(Output, ClearsUseTheirAttributes) {
    Window wn = window(2, 3, 2, 4);
    wn.attr = 3;
    wn_locate(1, 1, &wn);
    wn_clear(&wn);
    EXPECT_EQ(wn.row, 0);
    EXPECT_EQ(wn.col, 0);
    EXPECT_EQ(vpc_screen_rows()[2].substr(0, 8), "...    .");
    EXPECT_EQ(vpc_attr_at(3, 6), 0x1F);
    EXPECT_EQ(vpc_attr_at(3, 7), 0x07);

    vid.screen_attr = 2;
    vid_clear();
    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({}));
    EXPECT_EQ(vpc_attr_at(24, 79), 0x71);
    EXPECT_EQ(wn_base.attr, 0);
    vid_clear_default();
    EXPECT_EQ(vpc_attr_at(0, 0), 0x07);
    EXPECT_EQ(vid.screen_attr, 0);
}

TEST_F(Output, OutcAndPutnHonourTheFixedCursor) {
    Window wn = window(2, 3, 1, 6, WN_WRAP | WN_FIXED_CURSOR);
    // The cursor does not move between characters, so a, b and c are written to the same cell and
    // c remains.
    wn_putn(&wn, "abc", 3);
    EXPECT_EQ(vpc_screen_rows()[2].substr(0, 10), "...c......");
    EXPECT_EQ(wn.col, 0);
    Window moving = window(3, 3, 1, 6);
    wn_putn(&moving, "abcdefgh", 4);
    // wn_putn stops at the count or at a NUL, whichever comes first: 4 letters of the first
    // string, then "xy" although 9 were allowed.
    wn_putn(&moving, "xy\0z", 9);
    EXPECT_EQ(vpc_screen_rows()[3].substr(0, 10), "...abcdxy.");
    EXPECT_EQ(wn_outc('!', &moving), 0);  // the row is full: cursor below
}

}  // namespace
