// Widget behaviour found in review: cases that pin down what a widget draws where
// the earlier tests did not look.
#include <gtest/gtest.h>

#include <vector>

#include "tests/widgets/widget_test.h"
#include "widgets/form.h"
#include "widgets/keyboard.h"

namespace {

class ReviewFormTest : public WidgetTest {};

// A number field lying over part of an earlier label: its blanks up to the field's
// width cover the label's letters there, as a number field is always that wide.
TEST_F(ReviewFormTest, NumberFieldsAreFilledWithBlanksToTheirWidth) {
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
    const Case cases[] = {
        {FIELD_INT, &engines, 0, "                                 │AB7    HIJ  │"},
        {FIELD_DOUBLE, &weight, 1, "                                 │AB1.5  HIJ  │"},
        {FIELD_LONG, &range, 0, "                                 │AB12   HIJ  │"},
    };
    for (const Case& c : cases) {
        restart();
        std::vector<FormElement> form = {
            {"ABCDEFGHIJ", 0, 0, FIELD_NONE, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr},
            {"", 0, 0, c.type, 0, 2, c.value, 5, c.decimals, 1, nullptr, nullptr},
            {"", 1, 0, FIELD_TEXT, 1, 0, name, 3, 0, 0, nullptr, nullptr},
        };
        vpc_push_keys({KEY_ESC});
        EXPECT_EQ(form_edit(static_cast<int16_t>(form.size()), form.data()), 0);
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(shots[0].text, screen_of({
                                     "", "", "", "", "", "", "", "", "", "",
                                     "                                 ┌────────────┐",
                                     c.row,
                                     "                                 │x           │",
                                     "                                 │            │",
                                     "                                 └────────────┘",
                                 }))
            << "type " << c.type;
    }
}

}  // namespace
