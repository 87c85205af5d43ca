// Decimal digits read from text in 32-bit arithmetic that wraps, as the number fields
// and the command line read them.
#include "widgets/decimal_text.h"

int32_t read_decimal(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n') ++text;
    return static_cast<int32_t>(decimal_digits(text));
}

uint32_t decimal_digits(const char* text) {
    uint32_t value = 0;  // wraps modulo 2 to the power 32, as the digits ask
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<uint32_t>(*text - '0');
    return value;
}
