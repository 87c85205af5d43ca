// Values of a parameter file shown as text: bare where that cannot be mistaken,
// else quoted with C escapes; bytes 128 to 255 as their code page 437 glyphs in the
// charset of the user's locale (UTF-8, or an 8-bit charset by the screen's rules,
// escaped where the charset lacks the glyph, so that no listing loses a byte). The
// same values as JSON strings, always in UTF-8. And text given in the locale's
// charset turned back into the file's bytes.
#pragma once

#include <string>
#include <string_view>

// What a listing shows for a line that the file does not have.
constexpr std::string_view MISSING_VALUE = "(missing)";

// `value` bare, unless it is empty, begins or ends with a blank, holds a control
// byte, '"' or '\\', a byte whose glyph the locale's charset lacks, reads as
// MISSING_VALUE, or holds `separator` (when not empty): then in double quotes with C
// escapes. Appended to `out`.
void append_value(std::string& out, std::string_view value, std::string_view separator = {});
// Always in double quotes.
void append_quoted(std::string& out, std::string_view value);

// `text` as a JSON string, quotes included: control bytes as escapes, bytes 128 to
// 255 as their code page 437 glyphs in UTF-8.
void append_json_string(std::string& out, std::string_view text);

// `text` in the locale's charset (a value given on the command line) as the file's
// bytes: below 128 as they are, each other character as the byte 128-255 whose code
// page 437 glyph it is. False where a character has no such byte, or the text is not
// in the charset; `trouble` then says which: "'€' (U+20AC) is not a character of code
// page 437".
bool value_from_text(std::string_view text, std::string& bytes, std::string& trouble);

// `text` in the locale's charset as UTF-8, what the charset lacks as U+FFFD: the
// reading of a CHANGES text, whose values show the file's bytes as glyphs.
std::string text_as_utf8(std::string_view text);

// The first UTF-8 character of `text` (its first byte is 128 or more), which is then
// taken from `text`; false for a sequence that is not one.
bool take_utf8(std::string_view& text, char32_t& character);
