// The data-entry form: labels and typed fields in a box, edited one after the other
// with the line editor, each value stored back when its field is left.
#include "widgets/form.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/screen_size.h"
#include "screen/narrowing.h"
#include "screen/window_output.h"
#include "widgets/decimal_text.h"
#include "widgets/keyboard.h"
#include "widgets/line_editor.h"
#include "widgets/widget_box.h"

namespace {

// Forms are centred on the whole screen; a box is four larger than what it holds
// (the border and a blank row and column inside it).
constexpr int BOX_EXTRA = 4;
constexpr uint8_t BOX_ATTR = 4;
constexpr uint8_t FIELD_ATTR = 3;

using FieldText = std::array<char, FORM_TEXT_SIZE>;

const char* label_of(const FormElement& e) { return e.label != nullptr ? e.label : ""; }

// A field needs storage and a width the line editor takes; anything else is a label.
bool has_field(const FormElement& e) {
    return e.type != FIELD_NONE && e.value != nullptr && e.width >= 1 && e.width <= EDIT_MAX_WIDTH;
}

bool editable_type(int16_t type) {
    return type == FIELD_TEXT || type == FIELD_INT || type == FIELD_FLOAT || type == FIELD_DOUBLE || type == FIELD_LONG;
}

bool is_editable(const FormElement& e) { return has_field(e) && e.skip == 0 && editable_type(e.type); }

// --- conversions --------------------------------------------------------------

// The C locale, for numbers whose point is '.' whatever locale the process is in. The
// C library's own conversions under it: the C++ ones would bring the maths library and
// the stream and locale machinery into a program that needs neither.
locale_t c_numbers() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

void write_fixed(char* text, double value, int decimals) {
    // Room for any double in fixed notation with the most decimals a field can show.
    std::array<char, 420> digits{};
    const int precision = decimals < 0 ? 6 : std::min(decimals, static_cast<int>(EDIT_MAX_WIDTH));
    const locale_t before = uselocale(c_numbers());
    const int written = std::snprintf(digits.data(), digits.size(), "%.*f", precision, value);
    uselocale(before);
    const std::size_t full = written > 0 ? static_cast<std::size_t>(written) : 0;
    const std::size_t length = std::min<std::size_t>(full, FORM_TEXT_SIZE - 1);
    std::memcpy(text, digits.data(), length);
    text[length] = '\0';
}

// The text of a value, for the types that have one; false for the others.
bool value_text(char* text, const FormElement& e) {
    switch (e.type) {
    case FIELD_TEXT: {
        const std::size_t length = strnlen(static_cast<const char*>(e.value), e.width);
        std::memcpy(text, e.value, length);
        text[length] = '\0';
        return true;
    }
    case FIELD_INT:
    case FIELD_SHOWN:
        std::snprintf(text, FORM_TEXT_SIZE, "%d", *static_cast<const int16_t*>(e.value));
        return true;
    case FIELD_FLOAT:
        write_fixed(text, *static_cast<const float*>(e.value), e.decimals);
        return true;
    case FIELD_DOUBLE:
        write_fixed(text, *static_cast<const double*>(e.value), e.decimals);
        return true;
    case FIELD_LONG:
        std::snprintf(text, FORM_TEXT_SIZE, "%ld", static_cast<long>(*static_cast<const int32_t*>(e.value)));
        return true;
    default:
        return false;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_digits(const char* p) {
    while (is_digit(*p)) ++p;
    return p;
}

// Blanks and tabs, an optional sign, then digits.
uint32_t read_signed(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    const uint32_t value = decimal_digits(s);
    return negative ? 0u - value : value;
}

// Blanks and tabs, then the longest part that reads as a decimal number (sign,
// digits, point, fraction, exponent); 0 when nothing reads. The point is always '.',
// whatever the locale says, and so is the point the fields show.
double read_floating(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    const char* p = s;
    if (*p == '+' || *p == '-') ++p;
    const char* mantissa = p;
    p = skip_digits(p);
    bool any_digit = p != mantissa;
    if (*p == '.') {
        const char* fraction = p + 1;
        p = skip_digits(fraction);
        any_digit = any_digit || p != fraction;
    }
    if (!any_digit) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (is_digit(*exponent)) p = skip_digits(exponent);
    }
    // Too large a value reads as the largest of its sign.
    const std::string number(s, p);
    const double value = strtod_l(number.c_str(), nullptr, c_numbers());
    if (std::isinf(value)) return std::signbit(value) ? -DBL_MAX : DBL_MAX;
    return value;
}

void store_text(char* storage, const char* text, int width) {
    const std::size_t length = strnlen(text, width);
    std::memcpy(storage, text, length);
    std::memset(storage + length, 0, width - length);
    // The terminator goes behind the last character that is not a blank (nor the end
    // of the text); the first character always stays.
    int end = 1;
    for (int k = width - 1; k >= 1; --k) {
        if (storage[k] != ' ' && storage[k] != '\0') {
            end = k + 1;
            break;
        }
    }
    storage[end] = '\0';
}

// --- drawing and running ------------------------------------------------------

void draw_element(const FormElement& e, Window* box) {
    wn_locate(e.label_row, e.label_col, box);
    wn_puts(label_of(e), box);
    FieldText shown{};
    if (!has_field(e) || !value_text(shown.data(), e)) return;
    // A number fills its field with blanks on the right; a text is only cut to it.
    const std::size_t length = std::strlen(shown.data());
    if (e.type != FIELD_TEXT && length < static_cast<std::size_t>(e.width)) {
        std::memset(shown.data() + length, ' ', e.width - length);
    }
    shown[e.width] = '\0';  // never wider than the field
    wn_locate(e.field_row, e.field_col, box);
    wn_puts(shown.data(), box);
}

// The field shows the text as it was left, filled up with blanks to its width.
void show_edited(const FormElement& e, const char* text, Window* box) {
    wn_locate(e.field_row, e.field_col, box);
    wn_puts(text, box);
    wn_repc(' ', count_clamped(e.width - static_cast<int>(std::strlen(text))), box);
}

// Edits one field and stores it back when its text was changed, so that a value
// longer than its field survives being passed through. Returns the ending key.
int16_t edit_element(FormElement& e, Window* box, int top, int left) {
    FieldText text{};
    field_to_text(text.data(), &e);
    FieldText before = text;
    before[e.width] = '\0';
    trim_blanks(before.data());
    const int16_t key = edit_field(text.data(), count_clamped(top + e.field_row + 1),
                                   count_clamped(left + e.field_col + 1), e.width, 0, FIELD_ATTR);
    if (std::strcmp(text.data(), before.data()) != 0) text_to_field(&e, text.data());
    show_edited(e, text.data(), box);
    return key;
}

FormElement* first_of(FormElement* e) {
    while (e->prev != nullptr) e = e->prev;
    return e;
}

FormElement* last_of(FormElement* e) {
    while (e->next != nullptr) e = e->next;
    return e;
}

FormElement* step_forward(FormElement* e) { return e->next != nullptr ? e->next : first_of(e); }
FormElement* step_back(FormElement* e) { return e->prev != nullptr ? e->prev : last_of(e); }

// The next editable element in one direction, wrapping; `from` itself is one.
FormElement* next_editable(FormElement* from, FormElement* (*step)(FormElement*)) {
    FormElement* e = from;
    do {
        e = step(e);
    } while (!is_editable(*e));
    return e;
}

FormElement* first_editable(FormElement* elements) {
    FormElement* e = elements;
    while (e != nullptr && !is_editable(*e)) e = e->next;
    return e;
}

// The field to start on: `start` where it is an editable element of the form.
FormElement* start_of(FormElement* elements, const FormElement* start) {
    for (FormElement* e = elements; e != nullptr; e = e->next) {
        if (e == start && is_editable(*e)) return e;
    }
    return first_editable(elements);
}

}  // namespace

FormSize form_link(FormElement* elements, int16_t count) {
    int rows = 0;
    int columns = 0;
    for (int i = 0; i < count; ++i) {
        FormElement& e = elements[i];
        e.prev = i > 0 ? &elements[i - 1] : nullptr;
        e.next = i < count - 1 ? &elements[i + 1] : nullptr;
        if (e.type == FIELD_NONE) e.skip = 1;
        rows = std::max({rows, static_cast<int>(e.label_row), static_cast<int>(e.field_row)});
        const std::size_t label = strnlen(label_of(e), SCREEN_COLUMNS + 1);
        columns = std::max(columns, e.label_col + static_cast<int>(label));
        if (has_field(e)) columns = std::max(columns, e.field_col + e.width);
    }
    return {count_clamped(rows + BOX_EXTRA), count_clamped(columns + BOX_EXTRA)};
}

FormBox form_draw(FormElement* elements, int16_t height, int16_t width) {
    const int top = (SCREEN_ROWS - height) / 2;
    const int left = (SCREEN_COLUMNS - width) / 2;
    Window* box = widget_box_create(top, left, height, width, BOX_ATTR, &border_single);
    if (box != nullptr) {
        for (const FormElement* e = elements; e != nullptr; e = e->next) draw_element(*e, box);
    }
    return {box, static_cast<int16_t>(top), static_cast<int16_t>(left)};
}

int16_t form_run(Window* wn, FormElement* elements, int16_t top, int16_t left, const FormExtras& extras) {
    FormElement* current = start_of(elements, extras.start);
    if (wn == nullptr || current == nullptr) return 0;
    for (;;) {
        const int16_t key = edit_element(*current, wn, top, left);
        if (extras.beside_field != nullptr) extras.beside_field(*current, wn, extras.context);
        switch (key) {
        case KEY_ENTER:
        case KEY_LINE_FEED:
        case KEY_DOWN:
            current = next_editable(current, step_forward);
            break;
        case KEY_UP:
            current = next_editable(current, step_back);
            break;
        case KEY_F1:
            return 1;
        default:  // Esc, or a field that could not be shown
            return 0;
        }
    }
}

int16_t form_edit(int16_t count, FormElement* elements) { return form_edit_with(count, elements, {}); }

int16_t form_edit_with(int16_t count, FormElement* elements, const FormExtras& extras) {
    if (elements == nullptr || count <= 0) return 0;
    const FormSize size = form_link(elements, count);
    if (first_editable(elements) == nullptr) return 0;
    const FormBox box = form_draw(elements, size.height, size.width);
    if (box.window == nullptr) return 0;
    if (extras.beside_field != nullptr) {
        for (const FormElement* e = elements; e != nullptr; e = e->next) {
            if (has_field(*e)) extras.beside_field(*e, box.window, extras.context);
        }
    }
    const int16_t result = form_run(box.window, elements, box.top, box.left, extras);
    widget_box_close(box.window);
    return result;
}

void field_to_text(char* text, const FormElement* element) {
    // A shown-only field has no editing text: the buffer stays as it is.
    if (element->type != FIELD_SHOWN && has_field(*element)) value_text(text, *element);
}

void text_to_field(FormElement* element, const char* text) {
    if (!editable_type(element->type) || !has_field(*element)) return;
    void* value = element->value;
    switch (element->type) {
    case FIELD_TEXT:
        store_text(static_cast<char*>(value), text, element->width);
        break;
    case FIELD_INT:
        *static_cast<int16_t*>(value) = static_cast<int16_t>(read_signed(text) & 0xFFFF);
        break;
    case FIELD_FLOAT:
        *static_cast<float*>(value) =
            static_cast<float>(std::clamp(read_floating(text), -double{FLT_MAX}, double{FLT_MAX}));
        break;
    case FIELD_DOUBLE:
        *static_cast<double*>(value) = read_floating(text);
        break;
    case FIELD_LONG:
        *static_cast<int32_t*>(value) = read_decimal(text);
        break;
    }
}
