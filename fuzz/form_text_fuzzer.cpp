// A form field's text conversions with any field type, width, decimals, stored value
// and text: nothing is read or written outside the field's storage (exactly its size
// on the heap, a text field's width + 1 bytes, so that AddressSanitizer sees a byte
// too many) or the editing text; the editing text always ends inside its buffer; a
// text field keeps its terminator; text and whole-number fields give back what they
// show.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "widgets/form.h"
#include "widgets/line_editor.h"

namespace {

constexpr std::array<int16_t, 7> KNOWN_TYPES = {FIELD_NONE,   FIELD_TEXT,  FIELD_INT, FIELD_FLOAT,
                                                FIELD_DOUBLE, FIELD_SHOWN, FIELD_LONG};

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "form text: %s\n", what);
    std::abort();
}

// The bytes a field of this type and width points to; a type without storage gets
// none at all, so that any access to it is seen.
std::size_t storage_bytes(int16_t type, int16_t width) {
    switch (type) {
    case FIELD_TEXT:
        return width >= 0 ? static_cast<std::size_t>(width) + 1 : 0;
    case FIELD_INT:
    case FIELD_SHOWN:
        return sizeof(int16_t);
    case FIELD_FLOAT:
        return sizeof(float);
    case FIELD_DOUBLE:
        return sizeof(double);
    case FIELD_LONG:
        return sizeof(int32_t);
    default:
        return 0;
    }
}

bool is_field(int16_t width) { return width >= 1 && width <= EDIT_MAX_WIDTH; }

// A heap copy of `bytes` with its terminator and nothing behind it.
std::unique_ptr<char[]> exact_string(const std::string& bytes) {
    auto copy = std::make_unique<char[]>(bytes.size() + 1);
    std::memcpy(copy.get(), bytes.data(), bytes.size() + 1);
    return copy;
}

void check_editing_text(const char* text) {
    require(std::memchr(text, '\0', FORM_TEXT_SIZE) != nullptr, "the editing text has no terminator");
}

void check_text_field(const FormElement& e, std::size_t bytes) {
    if (e.type != FIELD_TEXT || !is_field(e.width)) return;
    require(std::memchr(e.value, '\0', bytes) != nullptr, "a text field has no terminator");
}

// Storing what the field shows changes nothing, for the types whose text is exact.
void check_round_trip(FormElement& e, std::size_t bytes, char* text) {
    if (!is_field(e.width) || (e.type != FIELD_TEXT && e.type != FIELD_INT)) return;
    const std::vector<char> before(static_cast<const char*>(e.value), static_cast<const char*>(e.value) + bytes);
    field_to_text(text, &e);
    check_editing_text(text);
    text_to_field(&e, text);
    const bool same = e.type == FIELD_TEXT ? std::strcmp(before.data(), static_cast<const char*>(e.value)) == 0
                                           : std::memcmp(before.data(), e.value, bytes) == 0;
    require(same, "storing the shown text changed the value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int16_t type = in.ConsumeBool() ? in.PickValueInArray(KNOWN_TYPES) : in.ConsumeIntegral<int16_t>();
    const int16_t width =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<int16_t>(1, EDIT_MAX_WIDTH) : in.ConsumeIntegral<int16_t>();
    const int16_t decimals = in.ConsumeIntegral<int16_t>();
    const std::size_t bytes = storage_bytes(type, width);
    const auto storage = std::make_unique<uint8_t[]>(bytes);
    const std::vector<uint8_t> value = in.ConsumeBytes<uint8_t>(bytes);
    if (!value.empty()) std::memcpy(storage.get(), value.data(), value.size());
    const auto typed = exact_string(in.ConsumeRemainingBytesAsString());

    FormElement e{};
    e.label = "";
    e.type = type;
    e.value = storage.get();
    e.width = width;
    e.decimals = decimals;

    const auto text = std::make_unique<char[]>(FORM_TEXT_SIZE);
    std::memset(text.get(), 'x', FORM_TEXT_SIZE - 1);  // a type without text leaves this
    field_to_text(text.get(), &e);
    check_editing_text(text.get());
    text_to_field(&e, typed.get());
    check_text_field(e, bytes);
    check_round_trip(e, bytes, text.get());
    return 0;
}
