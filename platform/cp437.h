// Code page 437, the PC's character set: the glyph of every byte as Unicode.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point that shows byte `byte` as the PC shows it (0 is a blank,
// 1 a smiling face, 205 the double line, ...). Never a control character.
char32_t cp437_glyph(uint8_t byte);

// The same glyph as UTF-8, appended to `out`.
void cp437_append_utf8(std::string& out, uint8_t byte);
