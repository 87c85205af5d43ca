// The data-entry form: labels and typed fields bound to the caller's storage.
#pragma once

#include <cstdint>

#include "screen/window.h"

// Field types.
constexpr int16_t FIELD_NONE = 0;    // label only
constexpr int16_t FIELD_TEXT = 1;    // char buffer of width + 1
constexpr int16_t FIELD_INT = 2;     // int16_t
constexpr int16_t FIELD_FLOAT = 3;   // float, shown with `decimals` digits after the point
constexpr int16_t FIELD_DOUBLE = 4;  // double, likewise
constexpr int16_t FIELD_SHOWN = 5;   // int16_t, shown and never edited
constexpr int16_t FIELD_LONG = 6;    // int32_t, read back as digits without a sign

// One label and optionally one field, at rows and columns inside the box's border.
// A field needs `value` and a `width` of 1 to 99; without them the element is shown
// as a label only. Types other than those above are shown as their label only.
struct FormElement {
    const char* label;
    int16_t label_row;
    int16_t label_col;
    int16_t type;
    int16_t field_row;
    int16_t field_col;
    void* value;
    int16_t width;
    int16_t decimals;
    uint16_t skip;  // non-zero: the cursor never stops here
    FormElement* next;
    FormElement* prev;
};

// Shows the form in a box centred on the screen and edits its fields one after the
// other: Enter, Line feed and Down go to the next editable field, Up to the previous
// one, both wrapping. A field is stored back when it is left, only if its text was
// changed. Returns 0 after Esc, 1 after F1; 0 at once, showing nothing, when no field
// can be edited or the box cannot be shown (too large, or no memory: wn_error says
// which).
int16_t form_edit(int16_t count, FormElement* elements);

// What a caller may add to a form's run: the field to start on, and what to draw
// beside each field, called for every field once the box is drawn and again for a
// field each time it is left (after its value is stored).
struct FormExtras {
    const FormElement* start = nullptr;  // an editable field of the form; else the first one
    void (*beside_field)(const FormElement& field, Window* box, void* context) = nullptr;
    void* context = nullptr;
};
// form_edit with `extras`.
int16_t form_edit_with(int16_t count, FormElement* elements, const FormExtras& extras);

struct FormSize {
    int16_t height;
    int16_t width;
};
struct FormBox {
    Window* window;  // null when the box could not be shown
    int16_t top;
    int16_t left;
};

// The steps of form_edit: links the elements (label-only ones get `skip`) and
// measures the box; opens it and draws every label and field; runs the edit loop and
// returns 0 or 1.
FormSize form_link(FormElement* elements, int16_t count);
FormBox form_draw(FormElement* elements, int16_t height, int16_t width);
int16_t form_run(Window* wn, FormElement* elements, int16_t top, int16_t left, const FormExtras& extras = {});

// The size of an editing text.
constexpr int FORM_TEXT_SIZE = 128;
// The editing text of a field (`text` holds FORM_TEXT_SIZE bytes; left as it is for
// type 5 and unknown types), and the text stored back into the field's storage (a
// text field gets at most `width` characters, trailing blanks cut; numbers are read
// as far as they read, 0 when nothing does).
void field_to_text(char* text, const FormElement* element);
void text_to_field(FormElement* element, const char* text);
