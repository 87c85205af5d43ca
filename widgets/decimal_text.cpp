#include "widgets/decimal_text.h"

int32_t read_decimal(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n') ++text;
    uint32_t value = 0;  // wraps modulo 2 to the power 32, as the digits ask
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<uint32_t>(*text - '0');
    return static_cast<int32_t>(value);
}
