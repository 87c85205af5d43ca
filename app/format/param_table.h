// The shape of a parameter file: 58 lines, each kept as at most 29 characters, and the
// table of slots that holds them while the editor runs.
#pragma once

#include <cstddef>

// The parameter table: slot i holds line i + 1 of the file, at most 29 characters and
// a terminator. The parameter screens' fields point straight into it.
constexpr int PARAM_LINES = 58;
constexpr int PARAM_SLOT_BYTES = 30;
// The most characters a line keeps.
constexpr std::size_t PARAM_VALUE_MAX = PARAM_SLOT_BYTES - 1;
extern char param_table[PARAM_LINES][PARAM_SLOT_BYTES];
