// Values of a parameter file shown as text: bare where that cannot be mistaken,
// else quoted with C escapes; bytes 128 to 255 as their code page 437 glyphs in
// UTF-8. And the same values as JSON strings.
#pragma once

#include <string>
#include <string_view>

// What a listing shows for a line that the file does not have.
constexpr std::string_view MISSING_VALUE = "(missing)";

// `value` bare, unless it is empty, begins or ends with a blank, holds a control
// byte, '"' or '\\', reads as MISSING_VALUE, or holds `separator` (when not empty):
// then in double quotes with C escapes. Appended to `out`.
void append_value(std::string& out, std::string_view value, std::string_view separator = {});
// Always in double quotes.
void append_quoted(std::string& out, std::string_view value);

// `text` as a JSON string, quotes included: control bytes as escapes, bytes 128 to
// 255 as their code page 437 glyphs.
void append_json_string(std::string& out, std::string_view text);
