// The conversions from int arithmetic to the 16-bit rows, columns and counts that the
// window records and calls take, one for each way of treating a value that does not fit.
#pragma once

#include <algorithm>
#include <cstdint>

// The low 16 bits, as 16-bit arithmetic keeps them: for values that fit (sums of
// coordinates that were clipped to the screen), where a wrap is what the record did.
constexpr int16_t int16_wrapped(int value) { return static_cast<int16_t>(value); }

// The nearest 16-bit value: a cursor or run computed past the end of the range stays
// at its end instead of turning round to the other side.
constexpr int16_t int16_clamped(int value) {
    return static_cast<int16_t>(std::clamp(value, int{INT16_MIN}, int{INT16_MAX}));
}

// A size or count: below 0 is none, above the range is its largest.
constexpr int16_t count_clamped(int value) { return static_cast<int16_t>(std::clamp(value, 0, int{INT16_MAX})); }
