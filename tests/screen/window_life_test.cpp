/*
 * Follows windows from creation to closing on a screen filled with dots, and checks that the
 * covered cells come back. Two ways of working are exercised: wn_create with wn_close, which save
 * and restore the screen, and wn_define with wn_open and wn_erase on the caller's own record,
 * which save only on request. Most tests take a picture of the screen with screen_bytes, change it
 * and compare, so attributes count as well as characters. Since a window saves what it covers at
 * that moment, the order of closing decides what the screen shows.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/video.h"
#include "screen/window_life.h"
#include "screen/window_output.h"
#include "tests/support/screen_fixture.h"

namespace {

// Starts the screen and fills it with 2000 dots, 80 * 25, so that a blank drawn by a window
// differs from a cell it left alone.
class Lifecycle : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        vid_start();
        wn_repc('.', 2000, &wn_base);
    }

    // Returns the first width glyphs of some screen rows, one line for each. Rows come as UTF-8,
    // in which a frame character takes three bytes, so cutting by bytes could split one.
    static std::string rows(int first, int last, int width = 14) {
        std::string text;
        for (int r = first; r <= last; ++r) {
            const std::string row = vpc_screen_rows()[r];
            int glyphs = 0;
            std::size_t end = 0;
            while (end < row.size() && glyphs < width) {
                // Takes the first byte of a glyph. The following bytes of the form 10xxxxxx belong
                // to the same glyph and are skipped without being counted.
                ++end;
                while (end < row.size() && (static_cast<unsigned char>(row[end]) & 0xC0) == 0x80) ++end;
                ++glyphs;
            }
            text += row.substr(0, end) + "\n";
        }
        return text;
    }
};

// Opens and closes the same 4 by 6 window in five styles. The reverse style and no border look
// alike here: both show blanks right to the edge.
TEST_F(Lifecycle, EachBorderStyleDrawsAndGivesTheScreenBack) {
    struct Case {
        const BorderStyle* style;
        const char* expected;
    };
    const Case cases[] = {
        {&border_single, "..┌────┐......\n..│    │......\n..│    │......\n..└────┘......\n"},
        {&border_double, "..╔════╗......\n..║    ║......\n..║    ║......\n..╚════╝......\n"},
        {&border_shade, "..▓▓▓▓▓▓......\n..▓    ▓......\n..▓    ▓......\n..▓▓▓▓▓▓......\n"},
        {&border_reverse, "..      ......\n..      ......\n..      ......\n..      ......\n"},
        {&border_none, "..      ......\n..      ......\n..      ......\n..      ......\n"},
    };
    const std::string before = screen_bytes();
    for (const Case& c : cases) {
        Window* wn = wn_create(1, 2, 4, 6, 7, c.style);
        ASSERT_NE(wn, nullptr);
        EXPECT_EQ(wn_error, WN_OK);
        EXPECT_EQ(rows(1, 4), c.expected);
        EXPECT_EQ(rows(0, 0), "..............\n");
        // Attribute index 7 is looked up in the window palette, where the colour table has 30h.
        // Columns 2 and 7 are the frame, so it uses the same attribute as the text area; column 8
        // is already outside.
        for (int col = 2; col <= 7; ++col) EXPECT_EQ(vpc_attr_at(2, col), 0x30) << "column " << col;
        EXPECT_EQ(vpc_attr_at(2, 8), 0x07);
        wn_close(wn);
        EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
    }
}

// Three overlapping windows are closed in the reverse of their opening order, which brings back
// each earlier picture. The pictures are taken after the text is written, so the text of the
// windows below must return too.
TEST_F(Lifecycle, WindowsClosedNewestFirstRestoreEveryStage) {
    const std::string bare = screen_bytes();
    Window* a = wn_create(2, 5, 10, 30, 7, &border_single);
    ASSERT_NE(a, nullptr);
    wn_puts("the first window holds some text that wraps", a);
    const std::string with_a = screen_bytes();
    Window* b = wn_create(5, 10, 8, 20, 8, &border_double);
    ASSERT_NE(b, nullptr);
    wn_puts("second", b);
    const std::string with_b = screen_bytes();
    Window* c = wn_create(6, 0, 3, 80, 1, &border_shade);
    ASSERT_NE(c, nullptr);
    wn_close(c);
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), with_b);
    wn_close(b);
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), with_a);
    wn_close(a);
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), bare);
}

TEST_F(Lifecycle, ClosingAnOlderWindowFirstPutsItsScreenOverTheNewer) {
    Window* older = wn_create(1, 1, 3, 6, 7, &border_single);
    Window* newer = wn_create(2, 4, 3, 6, 7, &border_double);
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(rows(1, 4, 11), ".┌────┐....\n.│  ╔════╗.\n.└──║    ║.\n....╚════╝.\n");
    wn_close(older);
    // The older window's saved dots go back over rows 1 to 3, columns 1 to 6. They wipe out the
    // part of the newer window lying there, and only its columns 7 to 9 and its bottom row remain.
    EXPECT_EQ(rows(1, 4, 11), "...........\n.......══╗.\n.......  ║.\n....╚════╝.\n");
    wn_close(newer);
}

// A window is first clipped to the screen and must then still have a text cell. The 10 by 20
// window at (20,70) keeps rows 20 to 24 and columns 70 to 79, and its frame leaves text rows 21 to
// 23. A framed window two rows high has no row left and is refused.
TEST_F(Lifecycle, GeometryDecidesWhetherAWindowOpens) {
    struct Case {
        int row, col, height, width;
        const BorderStyle* style;
        int error;                                     // 0: opens
        int top = 0, bottom = 0, left = 0, right = 0;  // its text area
    };
    const Case cases[] = {
        {9, 20, 5, 30, &border_single, 0, 10, 12, 21, 48},
        {1, 2, 3, 76, &border_none, 0, 1, 3, 2, 77},
        {0, 0, 3, 3, &border_single, 0, 1, 1, 1, 1},
        {0, 0, 1, 1, &border_none, 0, 0, 0, 0, 0},
        {20, 70, 10, 20, &border_single, 0, 21, 23, 71, 78},  // clipped at the edges
        {0, 0, 2, 10, &border_single, WN_BAD_FIT},
        {0, 0, 10, 2, &border_single, WN_BAD_FIT},
        {0, 85, 3, 10, &border_single, WN_BAD_FIT},
        {30, 0, 3, 10, &border_none, WN_BAD_FIT},
        {0, 0, 0, 10, &border_none, WN_BAD_FIT},
    };
    for (const Case& c : cases) {
        // Builds a fresh screen of dots for each case.
        SetUp();
        const std::string before = screen_bytes();
        Window* wn = wn_create(static_cast<int16_t>(c.row), static_cast<int16_t>(c.col), static_cast<int16_t>(c.height),
                               static_cast<int16_t>(c.width), 7, c.style);
        const std::string where = std::to_string(c.row) + "," + std::to_string(c.col) + " " + std::to_string(c.height) +
                                  "x" + std::to_string(c.width);
        EXPECT_EQ(wn_error, c.error) << where;
        // A refused window must leave no trace: a null pointer, the reason in wn_error and an
        // unchanged screen.
        if (c.error != 0) {
            EXPECT_EQ(wn, nullptr) << where;
            EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before) << where;
            continue;
        }
        ASSERT_NE(wn, nullptr) << where;
        // With inner set to 1, the four edges describe the text area and no longer the outer
        // frame.
        EXPECT_EQ(wn->inner, 1);
        EXPECT_EQ(wn->top, c.top) << where;
        EXPECT_EQ(wn->bottom, c.bottom) << where;
        EXPECT_EQ(wn->left, c.left) << where;
        EXPECT_EQ(wn->right, c.right) << where;
        EXPECT_EQ(wn->flags, WN_WRAP | WN_KEEP_LINE);
        EXPECT_EQ(wn->palette, vid_palette);
        wn_close(wn);
        EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before) << where;
    }
}

// wn_box takes the width before the height, the other way round from wn_create: 5, 3 is five
// columns by three rows. It draws only the frame and leaves the dots inside.
TEST_F(Lifecycle, BoxDrawsADoubleLineRectangle) {
    EXPECT_EQ(wn_box(&wn_screen, 1, 1, 2, 2), 1);
    EXPECT_EQ(wn_box(&wn_screen, 1, 4, 5, 3), 1);
    EXPECT_EQ(rows(0, 4, 10), "..........\n.╔╗.╔═══╗.\n.╚╝.║...║.\n....╚═══╝.\n..........\n");

    vid_clear();
    wn_box(&wn_screen, 0, 0, 80, 24);
    const auto all = vpc_screen_rows();
    std::string top = "╔", bottom = "╚";
    for (int i = 0; i < 78; ++i) {
        top += "═";
        bottom += "═";
    }
    EXPECT_EQ(all[0], top + "╗");
    EXPECT_EQ(all[23], bottom + "╝");
    for (int r = 1; r <= 22; ++r) EXPECT_EQ(all[r], "║" + std::string(78, ' ') + "║") << "row " << r;
    // The box is 24 rows high and ends on row 23, so row 24 stays clear. A blank row is returned
    // as an empty string, without its spaces.
    EXPECT_EQ(all[24], "");
}

// The frame and a margin on each side take four of the ten columns, so the ten-letter word is cut
// after six. Nothing was saved on opening, so erasing leaves blanks with attribute 07h where the
// dots had been.
TEST_F(Lifecycle, DefinedWindowKeepsMarginsAndLeavesABlankWhenClosed) {
    Window wn;
    wn_define(&wn, 2, 2, 5, 10, &border_single);
    ASSERT_EQ(wn_open(&wn), 1);
    wn_puts("abcdefghij", &wn);
    EXPECT_EQ(rows(1, 7),
              "..............\n..┌────────┐..\n..│ abcdef │..\n..│ ghij   │..\n"
              "..│        │..\n..└────────┘..\n..............\n");
    EXPECT_EQ(vpc_attr_at(3, 4), 0x17);  // no palette: the active table
    wn_erase(&wn);
    EXPECT_EQ(wn.row, 0) << "the cursor goes to the first cell";
    EXPECT_EQ(wn.col, 0);
    EXPECT_EQ(wn_restore(&wn), -1);  // nothing was saved
    EXPECT_EQ(rows(2, 6), "..          ..\n..          ..\n..          ..\n..          ..\n..          ..\n");
    EXPECT_EQ(vpc_attr_at(4, 4), 0x07);
}

TEST_F(Lifecycle, SaveOnOpenPutsTheScreenBackWhenErased) {
    const std::string before = screen_bytes();
    Window wn;
    wn_define(&wn, 3, 3, 4, 8, &border_double);
    // Has to be set between wn_define and wn_open, because the open is what makes the save. The
    // saved cells go to open_save, apart from save, and the first erase uses them up.
    wn.save_on_open = 1;
    ASSERT_EQ(wn_open(&wn), 1);
    EXPECT_NE(wn.open_save, nullptr);
    EXPECT_EQ(wn.save, nullptr);
    wn_puts("xyz", &wn);
    EXPECT_EQ(wn_erase(&wn), 0);
    EXPECT_EQ(wn.row, 0) << "the cursor goes to the first cell";
    EXPECT_EQ(wn.col, 0);
    EXPECT_EQ(wn.open_save, nullptr);
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
    EXPECT_EQ(wn_erase(&wn), -1);  // no open-time save any more
}

TEST_F(Lifecycle, TitleStandsOnTheTopEdgeShortOfTheCorner) {
    Window wn;
    wn_define(&wn, 1, 1, 3, 8, &border_single);
    wn.left_margin = wn.right_margin = 0;
    wn.title = "Ttl";
    ASSERT_EQ(wn_open(&wn), 1);
    wn.flags = 0;
    // The frame is eight columns wide and leaves six between its corners, so the title is cut
    // after F. Redrawing the border of an open window must also leave inner at 1, or the edges
    // would be taken for the outer frame.
    wn.title = "ABCDEFGHIJ";
    wn_draw_border(&wn, wn.border);
    EXPECT_EQ(rows(1, 3, 10), ".┌ABCDEF┐.\n.│      │.\n.└──────┘.\n");
    EXPECT_EQ(wn.inner, 1);
}

// wn_copy_area returns the number of bytes copied, and 0 for a null buffer or an unknown
// direction. It copies the text area, here one cell of 2 bytes, while wn_save_size counts the
// whole framed window: 3 * 3 * 2 = 18.
TEST_F(Lifecycle, CopiesRefuseWhatTheyCannotDo) {
    Window* wn = wn_create(2, 2, 3, 3, 7, &border_single);
    ASSERT_NE(wn, nullptr);
    uint8_t* buffer = static_cast<uint8_t*>(wn_alloc(64));
    EXPECT_EQ(wn_copy_area(nullptr, wn, WN_SCREEN_TO_BUFFER), 0u);
    EXPECT_EQ(wn_copy_area(buffer, wn, 2), 0u);
    EXPECT_EQ(wn_copy_area(buffer, wn, WN_SCREEN_TO_BUFFER), 2u);  // the one-cell text area
    EXPECT_EQ(wn_save_size(wn), 18u);
    wn_free(buffer);
    wn_close(wn);
    wn_close(nullptr);
}

}  // namespace
