// The command line: a general option parser and the number readers it uses.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <variant>

#include "widgets/decimal_text.h"

// Where an option stores its value, by the type character of its pair in the option
// spec: 'c' a char, '#' '%' 'd' an int16_t, 'l' an int32_t, 'f' a double, 's' a
// character buffer (filled up to its size less one, then terminated). A target whose
// kind does not suit its type character is left alone.
using OptionTarget = std::variant<char*, int16_t*, int32_t*, double*, std::span<char>>;

// Walks the arguments behind list[0]: every argument that begins with '-' is
// examined letter by letter against the spec (pairs of a type character and an
// option letter, one target per pair in the same order) and then removed, as is the
// argument an 's' option takes. `count` and `list` are updated in place; the plain
// arguments stay in their order.
void parse_options(std::string_view spec, int& count, char** list, std::initializer_list<OptionTarget> targets);

// Removes list[index] (0 <= index < count): the entries behind it move down one
// place and the count drops by one. An index outside the list changes nothing.
void remove_arg(int& count, char** list, int index);

// A number with a base prefix: "0x" or "0X" hexadecimal, a leading 0 octal, else
// decimal (read_decimal). No digit of the base gives 0.
int32_t read_number(const char* text);
