// Code page 437, the PC's character set: the glyph of every byte as Unicode.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point that shows byte `byte` as the PC shows it (0 is a blank,
// 1 a smiling face, 205 the double line, ...). Never a control character.
char32_t cp437_glyph(uint8_t byte);

// The same glyph as UTF-8, appended to `out`.
void cp437_append_utf8(std::string& out, uint8_t byte);

// Any code point as UTF-8, appended to `out`.
void utf8_append(std::string& out, char32_t c);

// The byte 128 to 255 whose glyph is `glyph`, for text turned back into the page;
// false where none has it.
bool cp437_byte_of(char32_t glyph, uint8_t& byte);

// For a line or block glyph (bytes 176 to 223), the VT100 line-drawing character that
// draws it the nearest ('q' a horizontal line, 'l' an upper left corner, 'a' a shade,
// '0' a block; double lines as single ones); 0 for every other byte.
char cp437_line_drawing(uint8_t byte);

// The printable ASCII character nearest the glyph ('-', '|', '+' and '#' for lines and
// blocks, a letter without its accent, '?' where none is obvious).
char cp437_nearest_ascii(uint8_t byte);
