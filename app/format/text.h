// Text helpers of the editor: finding a text in another, upper-casing, comparing a
// fixed number of bytes, lower-casing, cutting blanks, counting digits, knowing a
// control byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The position of the first occurrence of `needle` in `haystack` at or after `start`,
// or -1 when there is none (or `start` lies outside `haystack`). An empty needle is
// found at `start`.
int16_t text_find(const char* needle, const char* haystack, int16_t start);

// Turns the letters a to z of `text` into A to Z in place; every other byte stays.
// Returns `text`.
char* text_upper(char* text);

// Compares exactly `n` bytes of `a` and `b` (terminators included, not stopping at
// them). Returns 0 when they are equal, else a[i] - b[i] of the first unequal pair,
// both taken as signed 8-bit values.
int text_ncompare(const char* a, const char* b, std::size_t n);

// A to Z as a to z; every other byte stays.
constexpr char lower_letter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// `text` with lower_letter applied to each byte.
std::string lowered(std::string_view text);

// `text` without the blanks (spaces) at its start, at its end, or at both.
std::string_view without_leading_blanks(std::string_view text);
std::string_view without_trailing_blanks(std::string_view text);
std::string_view without_blanks(std::string_view text);

// How many decimal digits `text` begins with.
std::size_t leading_digits(std::string_view text);

// Whether `c` is a control byte (below 32, or 127), which a terminal could take as
// part of a command.
constexpr bool is_control_byte(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }
