// The form engine driven by queued keys: its box, which field is edited after each
// key, what is stored back, and the conversions between fields and text.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "screen/video.h"
#include "screen/window.h"
#include "screen/window_life.h"
#include "screen/window_output.h"
#include "tests/widgets/widget_test.h"
#include "widgets/form.h"
#include "widgets/keyboard.h"

namespace {

// Each form test queues keys, runs the form engine on the virtual screen and then checks three
// things: the shots, the returned number and the caller's storage. A shot is taken as each key is
// read, before that key acts, so the first shows the form as opened and the last shows it just
// before the ending key. The table holds raw pointers into the storage, which must outlive the
// run. Loops over cases call restart() first, so that shots and screen begin afresh. The
// conversion tests at the end call field_to_text and text_to_field directly and need no screen.
void push(const std::vector<int>& keys) {
    for (const int key : keys) vpc_push_keys({key});
}

// The storage of the sample form, and its table: four editable fields (Name,
// Engines, Weight, Range), one field with `skip` set and one of type 5.
struct Aircraft {
    // The storage is much larger than the nine cells of its field, and the text looks like a
    // number, so a text field that went through a number conversion would show up as changed.
    char name[30] = "1.5";
    int16_t engines = 2;
    double weight = 1234.5;
    char locked[30] = "fixed";
    int16_t serial = 77;
    int32_t range = 1200;
};

// The elements point into `a`, so it has to stay alive and in place while the form is used. The
// numbers behind each label are its row and column, the type, the field's row and column, the
// storage, the width, the decimals and the skip flag. The two closing null pointers are the links
// to the neighbouring elements, which form_link fills in.
std::vector<FormElement> aircraft_form(Aircraft& a) {
    return {
        {"Aircraft", 0, 1, FIELD_NONE, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr},
        {"Name:", 1, 1, FIELD_TEXT, 1, 10, a.name, 9, 0, 0, nullptr, nullptr},
        {"Engines:", 2, 1, FIELD_INT, 2, 10, &a.engines, 5, 0, 0, nullptr, nullptr},
        {"Weight:", 3, 1, FIELD_DOUBLE, 3, 10, &a.weight, 9, 1, 0, nullptr, nullptr},
        {"Locked:", 4, 1, FIELD_TEXT, 4, 10, a.locked, 9, 0, 1, nullptr, nullptr},
        {"Serial:", 5, 1, FIELD_SHOWN, 5, 10, &a.serial, 5, 0, 0, nullptr, nullptr},
        {"Range:", 6, 1, FIELD_LONG, 6, 10, &a.range, 9, 0, 0, nullptr, nullptr},
    };
}

// The table is handed over in place and its links are written into it, so the vector must not grow
// or move while a form runs on it. The result is 0 after Esc and 1 after F1.
int16_t run_form(std::vector<FormElement>& form) { return form_edit(static_cast<int16_t>(form.size()), form.data()); }

// The box of the sample form: 10 rows by 23 columns at row 7, column 28; its fields
// start in screen column 39, on screen rows 9 (Name) to 14 (Range).
constexpr int FIELD_COLUMN = 39;
// A table row lands below the top border: Name has row 1, so 7 + 1 + 1 = 9. The column works the
// same way, 28 + 1 + 10 = 39. Screen rows 12 and 13 belong to Locked and Serial, where the cursor
// must not stop.
constexpr int NAME_ROW = 9;
constexpr int ENGINES_ROW = 10;
constexpr int WEIGHT_ROW = 11;
constexpr int RANGE_ROW = 14;

class FormTest : public WidgetTest {};

// The box size follows from the table: the last row 6 plus 4 gives 10 rows, and the widest field
// ends at 10 + 9 = 19, plus 4 gives 23 columns. Centring rounds down: (25 - 10) / 2 = 7 and (80 -
// 23) / 2 = 28.
TEST_F(FormTest, FormIsDrawnCentredAndTheFirstFieldEdited) {
    Aircraft a;
    std::vector<FormElement> form = aircraft_form(a);
    std::vector<std::string> attrs;
    // Attributes have to be read while the form waits for its key, as the box is gone once
    // form_edit returns. This observer also pushes the shot itself, because the checks below read
    // shots[0].
    vpc_set_key_observer([this, &attrs] {
        attrs = vpc_attr_rows({{0x00, '.'}, {0x17, 'b'}, {0x30, 'f'}});
        shots.push_back({vpc_screen_rows(), vpc_screen_text(), vpc_cursor()});
    });
    push({KEY_ESC});
    EXPECT_EQ(run_form(form), 0);
    ASSERT_EQ(shots.size(), 1u);
    // clang-format off
    EXPECT_SCREEN_EQ(shots[0].text, screen_of({
                                 "", "", "", "", "", "", "",
                                 "                            ┌─────────────────────┐",
                                 "                            │ Aircraft            │",
                                 "                            │ Name:    1.5        │",
                                 "                            │ Engines: 2          │",
                                 "                            │ Weight:  1234.5     │",
                                 "                            │ Locked:  fixed      │",
                                 "                            │ Serial:  77         │",
                                 "                            │ Range:   1200       │",
                                 "                            │                     │",
                                 "                            └─────────────────────┘",
                             }));
    // clang-format on
    EXPECT_EQ(shots[0].cursor.row, NAME_ROW);
    EXPECT_EQ(shots[0].cursor.col, FIELD_COLUMN);
    // 28 + 23 + 29 = 80 cells, a full screen row. Rows 6 and 17 are checked as well, being the
    // ones just outside the box, which covers rows 7 to 16.
    const std::string box_row = std::string(28, '.') + std::string(23, 'b') + std::string(29, '.');
    EXPECT_EQ(attrs[6], std::string(80, '.'));
    EXPECT_EQ(attrs[7], box_row);
    EXPECT_EQ(attrs[8], box_row);
    // The 11 box cells are the left border and the ten columns before the field, then come the
    // field's nine cells, two spare columns and the right border. Engines on row 10 stays in the
    // box's colour, since only the field being edited is highlighted.
    EXPECT_EQ(attrs[9],
              std::string(28, '.') + std::string(11, 'b') + std::string(9, 'f') + "bbb" + std::string(29, '.'));
    EXPECT_EQ(attrs[10], box_row);
    EXPECT_EQ(attrs[16], box_row);
    EXPECT_EQ(attrs[17], std::string(80, '.'));
    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({})) << "the box is gone";
    // The screen has rows 0 to 24, so a cursor on row 25 or below cannot be seen.
    EXPECT_GE(vpc_cursor().row, 25) << "the cursor is hidden";
}

TEST_F(FormTest, KeysGoFromFieldToFieldPassingOverSkipAndShownOnlyFields) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        // It has one entry per key, the ending key included, and starts with the field that is
        // open before any key has acted. Going up from Name gives Range, then Weight: Serial and
        // Locked lie between those two and are passed over.
        std::vector<int> rows;  // the row of the field edited as each key is read
        int16_t result;
    };
    // clang-format off
    const Case cases[] = {
        {"Enter goes forward and wraps", {13, 13, 13, 13, 27}, {NAME_ROW, ENGINES_ROW, WEIGHT_ROW, RANGE_ROW, NAME_ROW}, 0},
        {"Down and Line feed go forward too", {KEY_DOWN, KEY_LINE_FEED, 27}, {NAME_ROW, ENGINES_ROW, WEIGHT_ROW}, 0},
        {"Up goes backward and wraps", {KEY_UP, KEY_UP, KEY_UP, 27}, {NAME_ROW, RANGE_ROW, WEIGHT_ROW, ENGINES_ROW}, 0},
        {"F1 leaves with 1", {13, KEY_F1}, {NAME_ROW, ENGINES_ROW}, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        Aircraft a;
        std::vector<FormElement> form = aircraft_form(a);
        push(c.keys);
        EXPECT_EQ(run_form(form), c.result);
        std::vector<int> rows;
        for (const Shot& shot : shots) {
            rows.push_back(shot.cursor.row);
            EXPECT_EQ(shot.cursor.col, FIELD_COLUMN);
        }
        EXPECT_EQ(rows, c.rows);
        // An empty queue shows that the form read up to the ending key. The storage checks after
        // it show that walking through the fields does not alter their values.
        EXPECT_EQ(vpc_keys_waiting(), 0u);
        EXPECT_STREQ(a.name, "1.5") << "nothing was changed";
        EXPECT_EQ(a.engines, 2);
        EXPECT_EQ(a.weight, 1234.5);
        EXPECT_EQ(a.range, 1200);
    }
}

// What a caller draws beside the fields: called for each field once the box is drawn,
// then for each field as it is left, after its value is stored.
struct Beside {
    std::vector<std::string> calls;  // the field's label and what its storage held
};
// The value is read as a string only for text fields, because the storage of other types holds no
// characters. Column 20 is the last one inside the sample box, one blank behind the fields, which
// end in column 18. The star therefore overwrites neither a field nor the border.
void note_beside(const FormElement& field, Window* box, void* context) {
    auto& beside = *static_cast<Beside*>(context);
    const std::string label(field.label);
    beside.calls.push_back(label + (field.type == FIELD_TEXT ? static_cast<const char*>(field.value) : ""));
    wn_locate(field.field_row, 20, box);
    wn_putc('*', box);
}

TEST_F(FormTest, ExtrasStartOnAGivenFieldAndDrawBesideEachFieldAsItIsLeft) {
    Aircraft a;
    std::vector<FormElement> form = aircraft_form(a);
    Beside beside;
    FormExtras extras;
    // This is a pointer to an element of the vector itself, so the start is matched by address and
    // a copy of the element would not do.
    extras.start = &form[2];  // Engines
    extras.beside_field = note_beside;
    extras.context = &beside;
    // Up leaves Engines for Name, and J typed over the first character turns 1.5 into J.5. The
    // last call must already hold J.5, which proves that the value is stored before the callback
    // runs.
    push({KEY_UP, 'J', KEY_ESC});
    EXPECT_EQ(form_edit_with(static_cast<int16_t>(form.size()), form.data(), extras), 0);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].cursor.row, ENGINES_ROW);
    EXPECT_EQ(shots[1].cursor.row, NAME_ROW);
    // Every field, the skipped and shown-only ones too, then Engines and Name as left.
    EXPECT_EQ(beside.calls, (std::vector<std::string>{"Name:1.5", "Engines:", "Weight:", "Locked:fixed",
                                                      "Serial:", "Range:", "Engines:", "Name:J.5"}));
    // The star is there in the first shot, so the callbacks for the whole table have run before
    // the first key is read.
    EXPECT_TRUE(shots[0].rows[NAME_ROW].ends_with("Name:    1.5       *│")) << shots[0].rows[NAME_ROW];
    // A start that is no editable field of the form is the first editable one.
    for (FormElement* start : {&form[4], static_cast<FormElement*>(nullptr)}) {
        restart();
        extras.start = start;
        beside.calls.clear();
        push({KEY_ESC});
        EXPECT_EQ(form_edit_with(static_cast<int16_t>(form.size()), form.data(), extras), 0);
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(shots[0].cursor.row, NAME_ROW);
    }
}

TEST_F(FormTest, EscAndF1StoreTheChangedField) {
    for (const int16_t key : {KEY_ESC, KEY_F1}) {
        SCOPED_TRACE(key);
        restart();
        Aircraft a;
        std::vector<FormElement> form = aircraft_form(a);
        // Down opens Engines, Del removes its 2 and 5 takes the place. The ending key comes while
        // the field is still open, so the change would be lost if leaving the form did not store
        // it.
        push({KEY_DOWN, KEY_DEL, '5', key});
        EXPECT_EQ(run_form(form), key == KEY_ESC ? 0 : 1);
        EXPECT_EQ(a.engines, 5);
    }
}

TEST_F(FormTest, EditedFieldShowsItsTextAsTypedUntilTheFormIsDrawnAgain) {
    Aircraft a;
    std::vector<FormElement> form = aircraft_form(a);
    // The zeros and the 7 are typed over the old 2, so the field's text becomes 007 while the
    // number stored is 7. The second Enter moves on to Weight, and the sixth shot, taken as Esc is
    // read, shows what was left behind in Engines.
    push({13, '0', '0', '7', 13, KEY_ESC});
    run_form(form);
    EXPECT_EQ(a.engines, 7);
    ASSERT_EQ(shots.size(), 6u);
    EXPECT_EQ(shots[5].rows[ENGINES_ROW], "                            │ Engines: 007        │");
    restart();
    // The second run builds its texts from the storage again, where only the number 7 is left, so
    // the leading zeros are gone.
    push({KEY_ESC});
    run_form(form);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].rows[ENGINES_ROW], "                            │ Engines: 7          │");
}

// Both values are longer than their fields, so storing a text that was not changed would cut them.
// The engine has to tell an edited field from one that was merely visited.
TEST_F(FormTest, FieldIsStoredBackOnlyWhenItsTextWasChanged) {
    char slot[30] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123";  // 29 characters in a field of 9
    int32_t number = 123456789;                       // 9 digits in a field of 5
    std::vector<FormElement> form = {
        {"Slot:", 0, 1, FIELD_TEXT, 0, 8, slot, 9, 0, 0, nullptr, nullptr},
        {"Count:", 1, 1, FIELD_LONG, 1, 8, &number, 5, 0, 0, nullptr, nullptr},
    };
    char original[30];
    std::memcpy(original, slot, sizeof slot);
    // With two fields the keys visit Slot, Count, Slot, Count and Slot, so each field is left at
    // least twice, by Enter, Up or Esc, without an edit.
    push({13, 13, 13, KEY_UP, KEY_ESC});
    run_form(form);
    EXPECT_EQ(std::memcmp(slot, original, sizeof slot), 0) << "passed through byte for byte";
    EXPECT_EQ(number, 123456789);
    ASSERT_FALSE(shots.empty());
    // This refers into shots[0] and is not to be used after restart(). The rows are found through
    // the cursor, which stands in Slot, so the box's place need not be known; the blank searched
    // for behind each text shows where it was cut.
    const std::vector<std::string>& rows = shots[0].rows;
    EXPECT_NE(rows[shots[0].cursor.row].find("ABCDEFGHI "), std::string::npos) << "shown cut to the field";
    EXPECT_NE(rows[shots[0].cursor.row + 1].find("12345 "), std::string::npos) << "shown cut to the field";

    restart();
    // The z replaces A in the nine characters shown, and the rest of the slot is lost. In Count
    // the text is 12345; Right steps to the 2 and 9 replaces it, giving 19345, so the digits 6 to
    // 9 are dropped from the number.
    push({'z', 13, KEY_RIGHT, '9', KEY_ESC});
    run_form(form);
    EXPECT_STREQ(slot, "zBCDEFGHI") << "once edited, the cut text is stored";
    EXPECT_EQ(number, 19345) << "a number is cut to its field and stored";
}

TEST_F(FormTest, BoxSizeAndPlaceComeFromTheTable) {
    int16_t value = 0;
    std::vector<FormElement> form = {
        {"first", 0, 0, FIELD_NONE, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr},
        {"", 0, 0, FIELD_INT, 3, 51, &value, 9, 0, 0, nullptr, nullptr},  // ends at column 60
        {"last", 21, 2, FIELD_NONE, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr},
    };
    // form_link comes first: it sets the links and skip flags in the table and works out the size
    // that form_draw needs. The height is the last row 21 + 4 = 25, and the width is the furthest
    // column 51 + 9 = 60, plus 4 = 64. This box just fills the screen's height.
    const FormSize size = form_link(form.data(), static_cast<int16_t>(form.size()));
    EXPECT_EQ(size.height, 25);
    EXPECT_EQ(size.width, 64);
    const FormBox box = form_draw(form.data(), size.height, size.width);
    ASSERT_NE(box.window, nullptr);
    // (25 - 25) / 2 = 0 and (80 - 64) / 2 = 8. The far corner is then at row 24 and column 8 + 64
    // - 1 = 71. The codes 0xDA and 0xD9 are the upper left and lower right corners in code page
    // 437.
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.left, 8);
    EXPECT_EQ(vpc_char_at(0, 8), 0xDA);
    EXPECT_EQ(vpc_char_at(24, 71), 0xD9);
    EXPECT_EQ(vpc_screen_rows()[22], "        │  last                                                        │");
    // The window is closed here by the caller of form_draw. The links and flags checked next live
    // in the table, not in the window, so they can still be read.
    wn_close(box.window);
    EXPECT_EQ(form[0].skip, 1) << "label-only elements are skipped";
    EXPECT_EQ(form[2].skip, 1);
    EXPECT_EQ(form[0].prev, nullptr);
    EXPECT_EQ(form[0].next, &form[1]);
    EXPECT_EQ(form[1].prev, &form[0]);
    EXPECT_EQ(form[2].next, nullptr);
}

// Four ways to be no usable field: an unknown type, a width of 0, a width of 100, and no storage.
// The first three share `hidden`, so showing or storing any of them would be noticed through one
// buffer.
TEST_F(FormTest, OddElementsShowOnlyTheirLabelAndAreNeverEdited) {
    char text[30] = "edit me";
    char hidden[30] = "HIDDEN";
    std::vector<FormElement> form = {
        {"Unknown:", 0, 1, 9, 0, 10, hidden, 6, 0, 0, nullptr, nullptr},
        {"Narrow:", 1, 1, FIELD_TEXT, 1, 10, hidden, 0, 0, 0, nullptr, nullptr},
        {"Vast:", 2, 1, FIELD_TEXT, 2, 10, hidden, 100, 0, 0, nullptr, nullptr},
        {"Empty:", 3, 1, FIELD_TEXT, 3, 10, nullptr, 6, 0, 0, nullptr, nullptr},
        {"Text:", 4, 1, FIELD_TEXT, 4, 10, text, 7, 0, 0, nullptr, nullptr},
    };
    // With one editable field, both forward and backward come round to that same field, so all
    // three shots must have the cursor in the same row.
    push({13, KEY_UP, KEY_ESC});
    EXPECT_EQ(run_form(form), 0);
    ASSERT_EQ(shots.size(), 3u);
    for (const Shot& shot : shots) EXPECT_EQ(shot.cursor.row, shots[0].cursor.row) << "only Text is edited";
    EXPECT_EQ(shots[0].text.find("HIDDEN"), std::string::npos);
    EXPECT_NE(shots[0].text.find("Unknown:"), std::string::npos);
    EXPECT_NE(shots[0].text.find("edit me"), std::string::npos);
    EXPECT_STREQ(hidden, "HIDDEN");
}

// A number field lying over part of an earlier label: its blanks up to the field's
// width cover the label's letters there, as a number field is always that wide.
TEST_F(FormTest, NumberFieldsAreFilledWithBlanksToTheirWidth) {
    int16_t engines = 7;
    double weight = 1.5;
    int32_t range = 12;
    char name[4] = "x";
    struct Case {
        int16_t type;
        void* value;
        int16_t decimals;
        const char* row;
    };
    // The field starts in column 2 and is 5 wide, so it covers C to G of the label: AB and HIJ
    // remain around the number and its blanks.
    const Case cases[] = {
        {FIELD_INT, &engines, 0, "                                 │AB7    HIJ  │"},
        {FIELD_DOUBLE, &weight, 1, "                                 │AB1.5  HIJ  │"},
        {FIELD_LONG, &range, 0, "                                 │AB12   HIJ  │"},
    };
    for (const Case& c : cases) {
        restart();
        // The number has its skip flag set, so it is drawn but not opened for editing, which would
        // draw over it. The text field below is there because a form without an editable field
        // returns before any key is read and would give no shot.
        std::vector<FormElement> form = {
            {"ABCDEFGHIJ", 0, 0, FIELD_NONE, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr},
            {"", 0, 0, c.type, 0, 2, c.value, 5, c.decimals, 1, nullptr, nullptr},
            {"", 1, 0, FIELD_TEXT, 1, 0, name, 3, 0, 0, nullptr, nullptr},
        };
        vpc_push_keys({KEY_ESC});
        EXPECT_EQ(form_edit(static_cast<int16_t>(form.size()), form.data()), 0);
        ASSERT_EQ(shots.size(), 1u);
        // clang-format off
        EXPECT_SCREEN_EQ(shots[0].text, screen_of({
                                     "", "", "", "", "", "", "", "", "", "",
                                     "                                 ┌────────────┐",
                                     c.row,
                                     "                                 │x           │",
                                     "                                 │            │",
                                     "                                 └────────────┘",
                                 }))
            // clang-format on
            << "type " << c.type;
    }
}

// A shown-only field and a skipped one leave nothing to edit. The form must then return 0 as Esc
// does, leave the queued Enter for the next reader and leave no box behind.
TEST_F(FormTest, FormWithoutEditableFieldReturnsAtOnce) {
    int16_t serial = 5;
    char text[8] = "skip";
    std::vector<FormElement> form = {
        {"Title", 0, 1, FIELD_NONE, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr},
        {"Serial:", 1, 1, FIELD_SHOWN, 1, 10, &serial, 5, 0, 0, nullptr, nullptr},
        {"Fixed:", 2, 1, FIELD_TEXT, 2, 10, text, 5, 0, 1, nullptr, nullptr},
    };
    push({13});
    EXPECT_EQ(run_form(form), 0);
    EXPECT_EQ(vpc_keys_waiting(), 1u);
    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({}));
}

TEST_F(FormTest, BoxOrFieldThatCannotBeShownActsAsEsc) {
    struct Failure {
        const char* name;
        // The number of the allocation that is to fail, counted from 1; 0 lets them all succeed.
        // The box takes the first two and the field the next two, a window record and then the
        // saved screen each time.
        int allocation;
        // Row 6 is already the last row of the sample table, so it leaves the box as it is. Row 22
        // makes it 22 + 4 = 26 rows high, one more than the screen has.
        int16_t last_row;  // of the table, which sizes the box
        int16_t error;
    };
    const Failure failures[] = {
        {"no memory for the box", 1, 6, WN_NO_MEMORY},
        {"no memory for the box's saved screen", 2, 6, WN_NO_MEMORY},
        {"no memory for the field", 3, 6, WN_NO_MEMORY},
        {"no memory for the field's saved screen", 4, 6, WN_NO_MEMORY},
        {"a table too tall for the screen", 0, 22, WN_BAD_FIT},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        restart();
        // The screen is filled first, so that a box or field which is not fully taken back shows
        // up as a difference from `before`.
        for (int16_t row = 0; row < 25; ++row) wn_puts_at(&wn_screen, row, 0, "under the form, under the form");
        const std::string before = screen_bytes();
        Aircraft a;
        std::vector<FormElement> form = aircraft_form(a);
        // The element is added before the form runs, as growing the vector may move the elements
        // that the links will point to.
        form.push_back({"end", f.last_row, 1, FIELD_NONE, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr});
        push({'Z', 13});
        wn_fail_allocation(f.allocation);
        EXPECT_EQ(run_form(form), 0);
        EXPECT_EQ(wn_error, f.error);
        // Both keys must still wait: had Z been read, it could have changed the name, and the
        // caller would lose keys meant for what follows.
        EXPECT_EQ(vpc_keys_waiting(), 2u);
        EXPECT_STREQ(a.name, "1.5");
        EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
    }
}

// --- conversions ------------------------------------------------------------------

FormElement field_of(int16_t type, void* value, int16_t width, int16_t decimals = 0) {
    // The label and the positions are left blank because the conversion tests never draw the
    // element.
    return {"", 0, 0, type, 0, 0, value, width, decimals, 0, nullptr, nullptr};
}

std::string text_of(const FormElement& e) {
    // The buffer starts with a marker, so a type for which field_to_text writes nothing can be
    // told from one that yields an empty text.
    char text[FORM_TEXT_SIZE] = "unchanged";
    field_to_text(text, &e);
    return text;
}

TEST(FormConversions, FieldsToText) {
    char name[30] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123";
    char short_name[30] = "1.5";
    int16_t small = -123;
    float f = 1.5f;
    float tenth = 0.1f;
    double d = 3.14159;
    double negative = -2.5;
    int32_t big = 123456789;
    int16_t serial = 77;
    EXPECT_EQ(text_of(field_of(FIELD_TEXT, name, 9)), "ABCDEFGHI");
    EXPECT_EQ(text_of(field_of(FIELD_TEXT, short_name, 9)), "1.5");
    // Text fields are cut to their width here, but numbers are not: -123 keeps its four characters
    // in a field of 2.
    EXPECT_EQ(text_of(field_of(FIELD_INT, &small, 2)), "-123") << "the editing text is not cut";
    EXPECT_EQ(text_of(field_of(FIELD_FLOAT, &f, 9, 2)), "1.50");
    EXPECT_EQ(text_of(field_of(FIELD_FLOAT, &tenth, 9, 3)), "0.100");
    EXPECT_EQ(text_of(field_of(FIELD_DOUBLE, &d, 9, 3)), "3.142");
    // -2.5 lies exactly between two whole numbers and rounds to the even one, which gives -2 and
    // not -3.
    EXPECT_EQ(text_of(field_of(FIELD_DOUBLE, &negative, 9, 0)), "-2");
    EXPECT_EQ(text_of(field_of(FIELD_LONG, &big, 9)), "123456789");
    EXPECT_EQ(text_of(field_of(FIELD_SHOWN, &serial, 5)), "unchanged");
    EXPECT_EQ(text_of(field_of(FIELD_NONE, &serial, 5)), "unchanged");
}

// 1e300 has 301 digits before its point: its text is cut to the editing text, and
// nothing is written behind the FORM_TEXT_SIZE bytes of it.
TEST(FormConversions, AValueLongerThanTheEditingTextIsCutToIt) {
    double huge = 1e300;
    // Two char arrays have no padding between them, so `behind` begins right after the text. Its
    // 512 bytes can hold the whole uncut number, so an overrun would land in the marks and not in
    // other memory.
    struct Guarded {
        char text[FORM_TEXT_SIZE];
        char behind[512];
    } guarded;
    std::memset(&guarded, '#', sizeof guarded);
    const FormElement e = field_of(FIELD_DOUBLE, &huge, 9, 2);
    field_to_text(guarded.text, &e);
    char full[400];
    // The full text has 301 digits, a point and 2 decimals, 304 characters in all, which fits in
    // 400 bytes. One byte of FORM_TEXT_SIZE goes to the terminator, hence the - 1 below.
    std::snprintf(full, sizeof full, "%.2f", huge);
    EXPECT_EQ(std::string(guarded.text), std::string(full, FORM_TEXT_SIZE - 1));
    EXPECT_EQ(std::string(guarded.behind, sizeof guarded.behind), std::string(sizeof guarded.behind, '#'));
}

// A text is cut to the field's width and its trailing blanks are dropped, while leading and inner
// blanks stay. The eleven letters are stored as nine and a terminator, ten bytes, so storage from
// byte 10 on must keep its marks.
TEST(FormConversions, TextIntoTextFields) {
    struct Case {
        const char* text;
        const char* stored;
    };
    const Case cases[] = {
        {"abc", "abc"}, {"abcdefghijk", "abcdefghi"}, {"  a b", "  a b"}, {"a  ", "a"}, {"", ""},
    };
    for (const Case& c : cases) {
        char storage[30];
        std::memset(storage, '#', sizeof storage);
        FormElement e = field_of(FIELD_TEXT, storage, 9);
        text_to_field(&e, c.text);
        EXPECT_STREQ(storage, c.stored) << '"' << c.text << '"';
        EXPECT_EQ(std::string(storage + 10, 20), std::string(20, '#')) << "nothing past the field's width";
    }
}

// Reads each text into an integer field of `type` over storage that held 99 and
// expects the value given beside it.
template <typename Integer>
void expect_stored_integers(int16_t type, std::initializer_list<std::pair<const char*, Integer>> cases) {
    for (const auto& [text, stored] : cases) {
        // No case expects 99, so a conversion that stores nothing fails even where the expected
        // value is 0.
        Integer value = 99;
        FormElement e = field_of(type, &value, 9);
        text_to_field(&e, text);
        EXPECT_EQ(value, stored) << '"' << text << '"';
    }
}

// Leading white space and one sign are accepted, and reading stops at the first character that is
// no digit. Too large a number is not clamped but keeps its low 16 bits: 70000 - 65536 = 4464, and
// 4294967297 is 2^32 + 1, which leaves 1.
TEST(FormConversions, TextIntoIntegerFields) {
    // clang-format off
    expect_stored_integers<int16_t>(FIELD_INT, {
        {"-45x", -45}, {" +12", 12}, {"\t7", 7}, {"70000", 4464}, {"-70000", -4464},
        {"abc", 0},    {"", 0},      {"- 5", 0}, {"32767", 32767}, {"4294967297", 1},
    });
    // clang-format on
}

// Unlike the int fields, long fields take no sign, so -5 and +5 both read as 0. Large numbers keep
// their low 32 bits: 4294967296 is 2^32 and gives 0, while 4294967295 has all bits set and gives
// -1.
TEST(FormConversions, TextIntoLongFields) {
    // clang-format off
    expect_stored_integers<int32_t>(FIELD_LONG, {
        {"  42abc", 42}, {"-5", 0}, {"+5", 0}, {"4294967296", 0}, {"4294967295", -1}, {"\n\t 9", 9}, {"", 0},
    });
    // clang-format on
}

// The longest leading part that forms a decimal number counts: an exponent without digits is
// dropped, so 1e is 1, and the comma in 3,5 ends the number at 3. Words such as inf and
// hexadecimal forms are not understood; 0x10 ends after its 0.
TEST(FormConversions, TextIntoFloatingFields) {
    struct Case {
        const char* text;
        double stored;
    };
    // clang-format off
    const Case cases[] = {
        {"2.25", 2.25}, {"1e3", 1000.0}, {".5", 0.5},   {" -.5e-1", -0.05}, {"1e", 1.0},  {"1.5e+", 1.5},
        {"x", 0.0},     {".", 0.0},      {"inf", 0.0},  {"0x10", 0.0},      {"3,5", 3.0}, {"\t-2.5e2xyz", -250.0},
    };
    // clang-format on
    for (const Case& c : cases) {
        double d = 99.0;
        float f = 99.0f;
        FormElement as_double = field_of(FIELD_DOUBLE, &d, 9, 2);
        FormElement as_float = field_of(FIELD_FLOAT, &f, 9, 2);
        text_to_field(&as_double, c.text);
        text_to_field(&as_float, c.text);
        EXPECT_DOUBLE_EQ(d, c.stored) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(f, static_cast<float>(c.stored)) << '"' << c.text << '"';
    }
    double d = 0;
    float f = 0;
    FormElement as_double = field_of(FIELD_DOUBLE, &d, 9, 2);
    FormElement as_float = field_of(FIELD_FLOAT, &f, 9, 2);
    // -1e400 is beyond a double, whereas 1e40 fits a double but not a float, whose largest value
    // is about 3.4e38. Both must be clamped to a finite value instead of becoming infinite.
    text_to_field(&as_double, "-1e400");
    text_to_field(&as_float, "1e40");
    EXPECT_EQ(d, -DBL_MAX) << "too large reads as the largest of its sign";
    EXPECT_EQ(f, FLT_MAX);
}

TEST(FormConversions, ShownOnlyAndUnknownTypesStoreNothing) {
    int16_t serial = 77;
    for (const int16_t type : {FIELD_SHOWN, FIELD_NONE, int16_t{9}}) {
        FormElement e = field_of(type, &serial, 5);
        // The text is a valid number that differs from 77, so a store by any of these types would
        // be seen.
        text_to_field(&e, "12");
        EXPECT_EQ(serial, 77) << type;
    }
}

}  // namespace
