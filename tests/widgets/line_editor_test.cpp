// The line editor driven by queued keys: the field's cells and cursor before the
// ending key, what is stored, the bells, and the screen around the field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/video.h"
#include "screen/window.h"
#include "screen/window_life.h"
#include "tests/widgets/widget_test.h"
#include "widgets/keyboard.h"
#include "widgets/line_editor.h"

namespace {

// The tests hand edit_field a buffer and a queue of keys, then check the key it returns, the text
// left in the buffer and the screen. As in the form tests, a shot is taken when a key is read and
// before it acts, so the last one shows the field after all keys but the ending one. The field
// lies over the screen while it is edited and what was under it comes back at the end. The tests
// share one place and attribute for the field, and restart() separates the cases within a loop.
constexpr int16_t FIELD_ROW = 5;
constexpr int16_t FIELD_COL = 10;
constexpr uint8_t FIELD_ATTR = 9;  // 17h in the colour palette

// A list for a field that opens must end with a key that ends the editing. Otherwise the wait for
// a further key would end the whole test program, as the keyboard tests show for the end of input.
void push(const std::vector<int>& keys) {
    for (const int key : keys) vpc_push_keys({key});
}

class LineEditorTest : public WidgetTest {};

struct EditCase {
    const char* name;
    const char* value;
    int16_t width;
    // With 0 the cursor starts on the first cell, with 1 behind the value's last character.
    int at_end;
    std::vector<int> keys;  // the last one ends the editing
    const char* shown;      // the field before the ending key, trailing blanks cut
    // It can equal the width, as the cursor may stand one cell behind a full field. There typing,
    // Right, Del and Ins beep, while Left and Backspace still work.
    int cursor;             // the cursor's cell then, from the field's first
    const char* stored;
    int beeps;
};

constexpr int L = KEY_LEFT;
constexpr int R = KEY_RIGHT;
constexpr int BS = KEY_BACKSPACE;

// Backspace steps left and blanks that cell without closing the gap: on the z of xyz it leaves "x
// z". Del does pull the rest to the left, and Ins pushes it to the right, where the last character
// of a full field drops out. In the case with two beeps, d and Right find the cursor behind the
// third cell; Left then returns to the c, which e replaces.
TEST_F(LineEditorTest, KeysActOnTheField) {
    // clang-format off
    const EditCase cases[] = {
        {"Enter at once keeps the value", "12", 9, 0, {13}, "12", 0, "12", 0},
        {"typing overwrites", "xyz", 5, 0, {'a', 'b', 13}, "abz", 2, "abz", 0},
        {"a blank typed inside stays", "abc", 5, 0, {R, ' ', 13}, "a c", 2, "a c", 0},
        {"typing into the last cell moves behind the field, then beeps", "xyz", 3, 0,
         {'a', 'b', 'c', 'd', R, L, 'e', 13}, "abe", 3, "abe", 2},
        {"Right reaches behind the last cell and no further", "xyz", 3, 0, {R, R, R, R, 13}, "xyz", 3, "xyz", 1},
        {"Backspace behind the last character", "xyz", 5, 1, {BS, 13}, "xy", 2, "xy", 0},
        {"Backspace on the last character", "xyz", 5, 0, {R, R, BS, 13}, "x z", 1, "x z", 0},
        {"Backspace behind a full field", "abcde", 5, 0, {R, R, R, R, R, BS, 13}, "abcd", 4, "abcd", 0},
        {"Backspace and Left on the first cell beep", "xyz", 5, 0, {BS, L, 13}, "xyz", 0, "xyz", 2},
        {"Del on the first cell", "xyz", 5, 0, {KEY_DEL, 13}, "yz", 0, "yz", 0},
        {"Ins on the first cell", "xyz", 5, 0, {KEY_INS, 13}, " xyz", 0, " xyz", 0},
        {"Ins in a full field drops its last character", "abcde", 5, 0, {R, KEY_INS, 13}, "a bcd", 1, "a bcd", 0},
        {"Del inside a full field", "abcde", 5, 0, {R, R, KEY_DEL, 13}, "abde", 2, "abde", 0},
        {"Del on the last cell", "abcde", 5, 0, {R, R, R, R, KEY_DEL, 13}, "abcd", 4, "abcd", 0},
        {"Ins on the last cell", "abcde", 5, 0, {R, R, R, R, KEY_INS, 13}, "abcd", 4, "abcd", 0},
        {"Del behind the last cell beeps", "abcde", 5, 0, {R, R, R, R, R, KEY_DEL, 13}, "abcde", 5, "abcde", 1},
        {"Ins behind the last cell beeps", "abcde", 5, 0, {R, R, R, R, R, KEY_INS, 13}, "abcde", 5, "abcde", 1},
        {"leading and inner blanks stay, trailing ones go", "  a b   ", 9, 0, {13}, "  a b", 0, "  a b", 0},
        {"a field left blank stores the empty text", "abc", 5, 0, {KEY_DEL, KEY_DEL, KEY_DEL, 13}, "", 0, "", 0},
        {"a longer value is cut to the width", "abcdefgh", 5, 0, {13}, "abcde", 0, "abcde", 0},
        {"the cursor may start behind the value", "ab", 5, 1, {'c', 13}, "abc", 3, "abc", 0},
        {"Tab, Home, End, PgUp, PgDn, F2, 127 to 255 and Ctrl+Break beep", "xyz", 5, 0,
         {9, KEY_HOME, KEY_END, KEY_PGUP, KEY_PGDN, -60, 127, 128, 255, -1, 13}, "xyz", 0, "xyz", 10},
        {"F2 to F12 beep: F1 is the only function key that ends the editing", "xyz", 5, 0,
         {KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12, 13}, "xyz", 0,
         "xyz", 11},
        {"Esc still stores the edited text", "xyz", 5, 0, {'q', 27}, "qyz", 1, "qyz", 0},
    };
    // clang-format on
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        char text[128] = {};
        std::strcpy(text, c.value);
        push(c.keys);
        EXPECT_EQ(edit_field(text, FIELD_ROW, FIELD_COL, c.width, c.at_end, FIELD_ATTR), c.keys.back());
        EXPECT_STREQ(text, c.stored);
        EXPECT_EQ(beeps(), c.beeps);
        // Keys that just beep are read like the others, so they have a shot too, and the last shot
        // belongs to the ending key.
        ASSERT_EQ(shots.size(), c.keys.size());
        const std::string shown = c.shown;
        // The row texts come without trailing blanks, so an empty field leaves an empty row and
        // not the ten blanks before it.
        EXPECT_EQ(shots.back().rows[FIELD_ROW], shown.empty() ? "" : std::string(FIELD_COL, ' ') + shown);
        EXPECT_EQ(shots.back().cursor.row, FIELD_ROW);
        EXPECT_EQ(shots.back().cursor.col, FIELD_COL + c.cursor);
    }
}

// The X typed first makes a store visible: each of the six keys must save Xb, not just hand itself
// back to the caller.
TEST_F(LineEditorTest, EveryEndingKeyStoresTheTextAndIsReturned) {
    for (const int key : {KEY_ENTER, KEY_LINE_FEED, KEY_ESC, KEY_DOWN, KEY_UP, KEY_F1}) {
        SCOPED_TRACE(key);
        restart();
        char text[8] = "ab";
        push({'X', key});
        EXPECT_EQ(edit_field(text, FIELD_ROW, FIELD_COL, 4, 0, FIELD_ATTR), key);
        EXPECT_STREQ(text, "Xb");
        EXPECT_EQ(vpc_keys_waiting(), 0u);
    }
}

TEST_F(LineEditorTest, FieldIsShownInItsAttributeWithTheCursorOnlyWhileEditing) {
    char text[16] = "12";
    push({'3', 13});
    edit_field(text, FIELD_ROW, FIELD_COL, 9, 0, FIELD_ATTR);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_SCREEN_EQ(shots[0].text, screen_of({"", "", "", "", "", "          12"}));
    EXPECT_EQ(shots[0].cursor.row, FIELD_ROW);
    EXPECT_EQ(shots[0].cursor.col, FIELD_COL);
    EXPECT_SCREEN_EQ(shots[1].text, screen_of({"", "", "", "", "", "          32"}));
    EXPECT_EQ(shots[1].cursor.col, FIELD_COL + 1);
    // These attributes are read after edit_field has returned, so no cell may still have the
    // field's 0x17. The test after this one looks at them during the editing.
    const std::vector<std::string> attrs = vpc_attr_rows({{0x00, '.'}, {0x17, '#'}});
    const std::string blank(80, '.');
    for (int row = 0; row < 25; ++row) EXPECT_EQ(attrs[row], blank) << "row " << row << ": the field is gone";
    EXPECT_GE(vpc_cursor().row, 25) << "the cursor is hidden again";
    EXPECT_STREQ(text, "32");
}

TEST_F(LineEditorTest, AttributesWhileEditing) {
    char text[16] = "ab";
    std::vector<std::string> attrs;
    // The rows are copied as the key is read, the moment when the field is on the screen;
    // afterwards its attribute is gone.
    vpc_set_key_observer([&attrs] { attrs = vpc_attr_rows({{0x00, '.'}, {0x17, '#'}}); });
    push({13});
    edit_field(text, FIELD_ROW, FIELD_COL, 9, 0, FIELD_ATTR);
    ASSERT_EQ(attrs.size(), 25u);
    EXPECT_EQ(attrs[FIELD_ROW - 1], std::string(80, '.'));
    // All nine cells from column 10 on have the field's attribute, though the value fills just two
    // of them.
    EXPECT_EQ(attrs[FIELD_ROW], "..........#########.............................................................");
    EXPECT_EQ(attrs[FIELD_ROW + 1], std::string(80, '.'));
}

TEST_F(LineEditorTest, TheScreenUnderTheFieldComesBack) {
    for (int16_t row = 0; row < 25; ++row) {
        wn_puts_at(&wn_screen, row, 0, "The quick brown fox jumps over the lazy dog, all the way to the edge.");
    }
    const std::string before = screen_bytes();
    char text[16] = "abc";
    // Ins and Del shift the cells to and fro and q changes one, so the field has been redrawn in
    // several ways before the screen under it must return.
    push({KEY_INS, KEY_DEL, 'q', 13});
    edit_field(text, FIELD_ROW, FIELD_COL, 9, 0, FIELD_ATTR);
    EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
}

TEST_F(LineEditorTest, NothingIsWrittenPastTheCallersBuffer) {
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    // Four bytes copy the terminator as well, so the value ends before the marks that fill the
    // rest of the buffer.
    std::memcpy(buffer, "abc", 4);
    push({R, R, R, 'd', 'e', 'f', 13});  // fills the field to its last cell and beyond
    edit_field(buffer, FIELD_ROW, FIELD_COL, 5, 0, FIELD_ATTR);
    // A field of 5 needs 6 bytes with its terminator. The explicit length makes the comparison
    // include that zero byte, and the six marks behind it must be untouched; the f found no cell
    // and was dropped.
    EXPECT_EQ(std::string(buffer, 6), std::string("abcde\0", 6));
    EXPECT_EQ(std::string(buffer + 6, 6), "######");
}

TEST_F(LineEditorTest, WidthOutsideOneTo99IsRefused) {
    // The widths 0 and 100 are the nearest ones outside the allowed range. A refused width returns
    // Esc before anything is drawn, read or stored.
    for (const int16_t width : {int16_t{0}, int16_t{-1}, int16_t{100}}) {
        SCOPED_TRACE(width);
        restart();
        char text[8] = "abc";
        push({'z', 13});
        EXPECT_EQ(edit_field(text, FIELD_ROW, FIELD_COL, width, 0, FIELD_ATTR), KEY_ESC);
        EXPECT_STREQ(text, "abc");
        EXPECT_EQ(vpc_keys_waiting(), 2u);
        EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({}));
    }
}

TEST_F(LineEditorTest, FieldThatCannotBeShownActsAsEscAtOnce) {
    struct Failure {
        const char* name;
        // As with the form, allocations count from 1: the window record comes first and the saved
        // screen second.
        int allocation;  // 0: none fails
        int16_t col;
        int16_t error;
    };
    const Failure failures[] = {
        {"no memory for the window record", 1, FIELD_COL, WN_NO_MEMORY},
        {"no memory for the saved screen", 2, FIELD_COL, WN_NO_MEMORY},
        {"a field that reaches past the right edge", 0, 76, WN_BAD_FIT},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        restart();
        wn_puts_at(&wn_screen, FIELD_ROW, 0, "background");
        const std::string before = screen_bytes();
        char text[8] = "abcdef";
        push({'z', 13});
        wn_fail_allocation(f.allocation);
        EXPECT_EQ(edit_field(text, FIELD_ROW, f.col, 5, 0, FIELD_ATTR), KEY_ESC);
        EXPECT_EQ(wn_error, f.error);
        // This differs from a refused width, which leaves the text alone: here the width is valid,
        // so the value still goes through the cut to five characters although no key was read.
        EXPECT_STREQ(text, "abcde") << "stored as Esc stores it, cut to the width";
        EXPECT_EQ(vpc_keys_waiting(), 2u) << "no key is read";
        EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
    }
}

// The text is shortened in place and the same pointer comes back, so a call can be used inside an
// expression. Only the blank character counts, so a tab at the end stays, and a text of blanks
// alone becomes empty.
TEST(TrimBlanks, CutsTrailingBlanksOnly) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {{"ab  ", "ab"}, {"  ab", "  ab"}, {"a b ", "a b"}, {"   ", ""}, {"", ""}, {"ab\t", "ab\t"}};
    for (const Case& c : cases) {
        char text[8];
        std::strcpy(text, c.text);
        EXPECT_EQ(trim_blanks(text), text);
        EXPECT_STREQ(text, c.trimmed) << '"' << c.text << '"';
    }
}

TEST_F(LineEditorTest, BeepIsTheBellOnStandardOutput) {
    beep();
    beep();
    EXPECT_EQ(vpc_output(), "\a\a");
}

}  // namespace
