// The data-entry form: labels and typed fields bound to the caller's storage.
#pragma once

#include <cstdint>

#include "screen/window.h"

// Field types.
constexpr int16_t FIELD_NONE = 0;    // label only
constexpr int16_t FIELD_TEXT = 1;    // char buffer of width + 1
constexpr int16_t FIELD_INT = 2;     // int16_t
constexpr int16_t FIELD_FLOAT = 3;   // float
constexpr int16_t FIELD_DOUBLE = 4;  // double
constexpr int16_t FIELD_SHOWN = 5;   // int16_t, shown and never edited
constexpr int16_t FIELD_LONG = 6;    // int32_t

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

// Shows the form, edits its fields and returns 0 after Esc, 1 after F1 (0 at once
// when no field can be edited or the box cannot be shown).
int16_t form_edit(int16_t count, FormElement* elements);

struct FormSize {
    int16_t height;
    int16_t width;
};
struct FormBox {
    Window* window;
    int16_t top;
    int16_t left;
};

// The steps of form_edit.
FormSize form_link(FormElement* elements, int16_t count);
FormBox form_draw(FormElement* elements, int16_t height, int16_t width);
int16_t form_run(Window* wn, FormElement* elements, int16_t top, int16_t left);
// Conversions between a field's storage and its editing text (128 bytes).
void field_to_text(char* text, const FormElement* element);
void text_to_field(FormElement* element, const char* text);
