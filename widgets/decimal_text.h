// Reading decimal digits from text, shared by the form's number fields and the
// editor's command line.
#pragma once

#include <cstdint>

// The run of decimal digits after leading blanks, tabs and line feeds, modulo 2 to
// the power 32 (no sign: a text that begins with '-' or '+' gives 0).
int32_t read_decimal(const char* text);

// The value of the run of decimal digits that `text` begins with, modulo 2 to the
// power 32; 0 when it begins with none.
uint32_t decimal_digits(const char* text);
