// The prompt dialog and the text-page stack on the virtual PC's screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "screen/video.h"
#include "screen/window.h"
#include "screen/window_life.h"
#include "tests/widgets/widget_test.h"
#include "widgets/keyboard.h"
#include "widgets/prompt.h"

namespace {

constexpr const char* FILE_NAME_PROMPT = " Name of AFS '.FLY' File: ";

void push(const std::vector<int>& keys) {
    for (const int key : keys) vpc_push_keys({key});
}

// Covers all 25 rows with text, so that a box which is not properly taken away leaves a difference
// that a blank screen could hide.
void draw_background() {
    for (int16_t row = 0; row < 25; ++row) {
        wn_puts_at(&wn_screen, row, 0,
                   "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.");
    }
}

// The screen with nothing but a prompt box of the usual width, `text_row` its middle row.
std::string screen_with_box(std::string_view text_row) {
    // clang-format off
    return screen_of({
        "", "", "", "", "", "", "", "", "",
        "               ┌────────────────────────────────────────────────┐",
        "               │                                                │",
        text_row,
        "               │                                                │",
        "               └────────────────────────────────────────────────┘",
    });
    // clang-format on
}

class PromptTest : public WidgetTest {};

TEST_F(PromptTest, FileNamePromptBoxAndField) {
    char answer[32] = {};
    push({'t', 'r', 'a', 'i', 'n', 'e', 'r', 13});
    std::vector<std::string> attrs;
    // Takes the place of the fixture's observer but still fills shots, which the checks below use.
    // The attributes are wanted from the first key only, so shots.empty() has to be tested before
    // the push_back.
    vpc_set_key_observer([this, &attrs] {
        if (shots.empty()) attrs = vpc_attr_rows({{0x00, '.'}, {0x30, 'b'}, {0x17, 'f'}});
        shots.push_back({vpc_screen_rows(), vpc_screen_text(), vpc_cursor()});
    });
    EXPECT_EQ(prompt_box(FILE_NAME_PROMPT, answer, 20), KEY_ENTER);
    EXPECT_STREQ(answer, "trainer");
    // Seven letters and Enter. shots[n] is the screen after n keys, so shots[7] is the one with
    // the whole word.
    ASSERT_EQ(shots.size(), 8u);
    EXPECT_SCREEN_EQ(shots[0].text,
                     screen_with_box("               │ Name of AFS '.FLY' File:                       │"));
    EXPECT_EQ(shots[0].cursor.row, 11);
    // The box is 50 wide: 26 for the prompt, 20 for the field, two borders and a blank on each
    // side of the field. It starts at column 15, so the field starts at 15 + 1 + 26 + 1 = 43, and
    // seven letters later the cursor is at 50.
    EXPECT_EQ(shots[0].cursor.col, 43);
    const std::string box_row = "..............." + std::string(50, 'b') + "...............";
    EXPECT_EQ(attrs[8], std::string(80, '.'));
    EXPECT_EQ(attrs[9], box_row);
    EXPECT_EQ(attrs[10], box_row);
    EXPECT_EQ(attrs[11], "...............bbbbbbbbbbbbbbbbbbbbbbbbbbbbffffffffffffffffffffbb...............");
    EXPECT_EQ(attrs[12], box_row);
    EXPECT_EQ(attrs[13], box_row);
    EXPECT_EQ(attrs[14], std::string(80, '.'));
    EXPECT_EQ(shots[7].rows[11], "               │ Name of AFS '.FLY' File:  trainer              │");
    EXPECT_EQ(shots[7].cursor.col, 50);
    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({})) << "the box is gone";
    // The rows on the screen are 0 to 24, so a cursor on row 25 or beyond is not seen.
    EXPECT_GE(vpc_cursor().row, 25) << "the cursor is hidden";
}

TEST_F(PromptTest, SaveQuestionGetsTheSameBox) {
    char answer[2] = "";
    push({'y', 13});
    // This prompt has 45 characters and the field one, so 45 + 1 + 4 gives 50 columns again. The
    // field is at column 62, and after the letter the cursor stands at 63, one short of the
    // border.
    EXPECT_EQ(prompt_box(" Do you wish to save changes to 'ABCD.FLY' ? ", answer, 1), KEY_ENTER);
    EXPECT_STREQ(answer, "y");
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_SCREEN_EQ(shots[1].text,
                     screen_with_box("               │ Do you wish to save changes to 'ABCD.FLY' ?  y │"));
    EXPECT_EQ(shots[1].cursor.row, 11);
    EXPECT_EQ(shots[1].cursor.col, 63) << "behind the full field, inside the box";
}

TEST_F(PromptTest, AnswerStartsEmptyAndKeepsWhatWasTypedWhateverTheEndingKey) {
    struct Case {
        std::vector<int> keys;
        int16_t key;
        const char* answer;
    };
    // The result is the ending key itself: a line feed comes back as KEY_LINE_FEED and not as
    // Enter, so a caller has to check for both. After Esc the answer still holds the typed text,
    // and only the key tells that the user backed out.
    const Case cases[] = {
        {{KEY_ESC}, KEY_ESC, ""},
        {{'a', 'b', KEY_ESC}, KEY_ESC, "ab"},
        {{'x', KEY_LINE_FEED}, KEY_LINE_FEED, "x"},
        {{'n', KEY_UP}, KEY_UP, "n"},
        {{KEY_F1}, KEY_F1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        restart();
        char answer[32] = "old answer, never shown";
        push(c.keys);
        EXPECT_EQ(prompt_box(FILE_NAME_PROMPT, answer, 20), c.key);
        EXPECT_STREQ(answer, c.answer);
        ASSERT_FALSE(shots.empty());
        // Recorded before any key is handled, so the blank field shows that the old answer was
        // cleared before the field was drawn.
        EXPECT_EQ(shots[0].rows[11], "               │ Name of AFS '.FLY' File:                       │");
    }
}

TEST_F(PromptTest, PromptTooLongForTheScreenIsCutSoThatTheBoxFits) {
    // 81 characters, a blank and eight times ten letters. The field keeps its 20 columns and the
    // prompt gives way: 80 - 20 - 4 leaves 56, the blank and 55 letters, so the text ends in
    // "abcde".
    const std::string prompt = " " + std::string("abcdefghij") + "abcdefghij" + "abcdefghij" + "abcdefghij" +
                               "abcdefghij" + "abcdefghij" + "abcdefghij" + "abcdefghij";
    char answer[32] = {};
    push({'Q', 13});
    EXPECT_EQ(prompt_box(prompt.c_str(), answer, 20), KEY_ENTER);
    EXPECT_STREQ(answer, "Q");
    ASSERT_EQ(shots.size(), 2u);
    // clang-format off
    EXPECT_SCREEN_EQ(shots[1].text, screen_of({
                                 "", "", "", "", "", "", "", "", "",
                                 "┌──────────────────────────────────────────────────────────────────────────────┐",
                                 "│                                                                              │",
                                 "│ abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcde Q                    │",
                                 "│                                                                              │",
                                 "└──────────────────────────────────────────────────────────────────────────────┘",
                             }));
    // clang-format on
}

TEST_F(PromptTest, AnswerWiderThanTheScreenOrOutsideOneTo99IsRefused) {
    char answer[128] = "old";
    push({'z', 13});
    // 77 + 4 is 81 columns, too wide even with no prompt at all. The answer has been emptied by
    // the time the box is refused, which is why "old" is copied in again below.
    EXPECT_EQ(prompt_box(" Q ", answer, 77), KEY_ESC);
    EXPECT_EQ(wn_error, WN_BAD_FIT);
    EXPECT_STREQ(answer, "");
    std::strcpy(answer, "old");
    // Widths outside 1 to 99 are refused before the buffer is touched, so "old" survives both
    // calls. KEY_ESC alone therefore does not mean that the answer is empty.
    EXPECT_EQ(prompt_box(" Q ", answer, 0), KEY_ESC);
    EXPECT_EQ(prompt_box(" Q ", answer, 100), KEY_ESC);
    EXPECT_STREQ(answer, "old");
    EXPECT_EQ(vpc_keys_waiting(), 2u);
    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({}));
}

TEST_F(PromptTest, BoxOrFieldThatCannotBeShownActsAsEsc) {
    struct Failure {
        const char* name;
        int allocation;
        std::size_t keys_left;
    };
    // The allocations come in this order: box, its saved screen, field, its saved screen. In the
    // last two cases the box is already up when the field fails, and it has to be removed again
    // for the screen to match. In all four both keys stay queued.
    const Failure failures[] = {
        {"no memory for the box", 1, 2},
        {"no memory for the box's saved screen", 2, 2},
        {"no memory for the answer field", 3, 2},
        {"no memory for the field's saved screen", 4, 2},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        restart();
        draw_background();
        const std::string before = screen_bytes();
        char answer[32] = "old";
        push({'z', 13});
        wn_fail_allocation(f.allocation);
        EXPECT_EQ(prompt_box(FILE_NAME_PROMPT, answer, 20), KEY_ESC);
        EXPECT_EQ(wn_error, WN_NO_MEMORY);
        EXPECT_STREQ(answer, "");
        EXPECT_EQ(vpc_keys_waiting(), f.keys_left);
        EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
    }
}

// --- text pages -----------------------------------------------------------------

class TextPageTest : public WidgetTest {
protected:
    void TearDown() override {
        // Closes as many pages as the stack can hold, so it ends empty whatever a test left open.
        // Closing with no page open changes nothing on the screen, so the surplus calls do no
        // harm.
        for (int i = 0; i < TEXT_PAGE_MAX; ++i) text_page_close();
    }
};

TEST_F(TextPageTest, PageIsCentredWithABlankRowAndColumnAroundItsLines) {
    const char* const lines[] = {"First line", "Second", "Third line here"};
    // The first argument selects the colours: 1 gives attribute 17h here, while the pages shown
    // with 0 in the next test have 07h.
    EXPECT_EQ(text_page_show(1, 3, lines), 1);
    // clang-format off
    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({
                                     "", "", "", "", "", "", "", "",
                                     "                              ┌─────────────────┐",
                                     "                              │                 │",
                                     "                              │ First line      │",
                                     "                              │ Second          │",
                                     "                              │ Third line here │",
                                     "                              │                 │",
                                     "                              └─────────────────┘",
                                 }));
    // clang-format on
    const std::vector<std::string> attrs = vpc_attr_rows({{0x00, '.'}, {0x17, '#'}});
    EXPECT_EQ(attrs[7], std::string(80, '.'));
    for (int row = 8; row <= 14; ++row) {
        EXPECT_EQ(attrs[row], std::string(30, '.') + std::string(19, '#') + std::string(31, '.')) << row;
    }
    EXPECT_EQ(attrs[15], std::string(80, '.'));
    EXPECT_GE(vpc_cursor().row, 25) << "the cursor is hidden";
    EXPECT_EQ(text_page_close(), 1);
    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({}));
}

TEST_F(TextPageTest, BoxPlaceAndSizeFromTheLines) {
    struct Case {
        const char* name;
        int count;
        int longest;
        int top, left, height, width;
    };
    // Height and width are the line count and the longest line plus 4, for two borders and two
    // blanks: 21 lines give 25 rows and 76 characters give 80 columns, the largest that fit. The
    // left column is half of what remains, (80 - 58) / 2 = 11 for the about page.
    const Case cases[] = {
        {"the about page", 18, 54, 1, 11, 22, 58},
        {"17 lines", 17, 10, 1, 33, 21, 14},
        {"21 lines fill the screen's height", 21, 10, 0, 33, 25, 14},
        {"no lines", 0, 0, 10, 38, 4, 4},
        {"a line of 76 characters fills its width", 1, 76, 9, 0, 5, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        const std::string longest(c.longest, 'L');
        std::vector<const char*> lines(c.count, "short");
        // With several lines the long one stands in the middle, so a width taken from the first or
        // the last line would be wrong.
        if (c.count > 0) lines[c.count / 2] = longest.c_str();
        text_page_show(0, c.count, lines.data());
        const int bottom = c.top + c.height - 1;
        const int right = c.left + c.width - 1;
        // The four corners fix both place and size. For the about page the bottom row is 1 + 22 -
        // 1 = 22 and the right column 11 + 58 - 1 = 68.
        EXPECT_EQ(vpc_char_at(c.top, c.left), 0xDA);
        EXPECT_EQ(vpc_char_at(c.top, right), 0xBF);
        EXPECT_EQ(vpc_char_at(bottom, c.left), 0xC0);
        EXPECT_EQ(vpc_char_at(bottom, right), 0xD9);
        EXPECT_EQ(vpc_attr_at(c.top, c.left), 0x07);
        if (c.count > 0) {
            // Compared with lines[0] and not with 's', because in the one-line case the long line
            // has taken that place.
            EXPECT_EQ(vpc_char_at(c.top + 2, c.left + 2), lines[0][0]) << "the first line's place";
        }
        if (c.top > 0) {
            EXPECT_EQ(vpc_char_at(c.top - 1, c.left), 0) << "nothing above the box";
        }
        if (c.left > 0) {
            EXPECT_EQ(vpc_char_at(c.top, c.left - 1), 0) << "nothing left of the box";
        }
        text_page_close();
    }
}

TEST_F(TextPageTest, LongLinesAreCutToTheScreen) {
    // 100 characters, of which 80 - 4 = 76 fit: the '<' and 75 of the '=', while the closing '>'
    // is lost.
    const std::string line = "<" + std::string(98, '=') + ">";
    const char* const lines[] = {line.c_str()};
    text_page_show(0, 1, lines);
    EXPECT_EQ(vpc_screen_rows()[11],
              "│ <=========================================================================== │");
    EXPECT_EQ(vpc_screen_rows()[13],
              "└──────────────────────────────────────────────────────────────────────────────┘");
}

TEST_F(TextPageTest, PagesCloseNewestFirstAndTheStackHoldsFive) {
    draw_background();
    const std::string original = screen_bytes();
    const char* const wide[] = {"A wide page over the middle of the screen", "", "with three lines"};
    const char* const small[] = {"small"};
    text_page_show(0, 3, wide);
    const std::string with_wide = screen_bytes();
    text_page_show(1, 1, small);
    EXPECT_NE(screen_bytes(), with_wide);
    text_page_close();
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), with_wide);
    text_page_close();
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), original);

    for (int i = 0; i < TEXT_PAGE_MAX; ++i) text_page_show(i % 2, 1, small);
    const std::string five_pages = screen_bytes();
    const char* const sixth[] = {"a sixth page is never shown"};
    // The result is 1 as for a page that is shown, so it does not tell the caller of the refusal.
    // The sixth page takes no place either: five closes are enough to bring the first screen back.
    EXPECT_EQ(text_page_show(0, 1, sixth), 1);
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), five_pages);
    for (int i = 0; i < TEXT_PAGE_MAX; ++i) EXPECT_EQ(text_page_close(), 1);
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), original);
    EXPECT_EQ(text_page_close(), 1) << "no page open";
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), original);
}

TEST_F(TextPageTest, PageThatCannotBeShownStillTakesItsPlace) {
    draw_background();
    const std::string original = screen_bytes();
    const char* const lines[] = {"page"};
    // Only one allocation fails, so the same lines can be shown further down. This page and the
    // next one, which needs 22 + 4 = 26 rows, draw nothing but each take a place on the stack.
    wn_fail_allocation(1);
    text_page_show(0, 1, lines);
    EXPECT_EQ(wn_error, WN_NO_MEMORY);
    const std::vector<const char*> too_many(22, "line");
    text_page_show(0, 22, too_many.data());
    EXPECT_EQ(wn_error, WN_BAD_FIT);
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), original);
    text_page_show(0, 1, lines);
    EXPECT_NE(screen_bytes(), original);
    text_page_close();
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), original);
    // These closes match shows that drew nothing and must leave the screen alone. Because a failed
    // page keeps its place, a caller can pair each show with a close without removing an older
    // page by mistake.
    text_page_close();  // the page of 22 lines
    text_page_close();  // the page without memory
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), original);
    // All three slots are free again: five pages fit.
    const char* const numbered[][1] = {{"page 1"}, {"page 2"}, {"page 3"}, {"page 4"}, {"page 5"}};
    // If a place were still taken, the fifth page would be refused and its text would be missing
    // from the screen.
    for (const auto& page : numbered) text_page_show(0, 1, page);
    EXPECT_NE(vpc_screen_text().find("page 5"), std::string::npos);
}

}  // namespace
