// The charset the terminal is sent: how each byte of display memory goes out, in
// UTF-8 where the locale's charset is UTF-8, otherwise in the locale's own charset,
// with lines and blocks in the terminal's alternate character set where it has one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The bytes that show one glyph, and whether they go out in the alternate character set.
struct GlyphBytes {
    std::array<char, 3> bytes{};
    uint8_t size = 0;
    bool alternate = false;
    std::string_view text() const { return {bytes.data(), size}; }
};

using GlyphTable = std::array<GlyphBytes, 256>;

// Every glyph of code page 437 in UTF-8.
GlyphTable glyphs_in_utf8();

// The glyphs for a terminal of another charset: `encode` gives a character's one byte
// in that charset (empty where it lacks it); `line_drawing` maps the VT100
// line-drawing characters to what the terminal takes for them in its alternate set
// (terminfo acsc: pairs of characters), empty where it has no usable one. Lines and
// blocks go through the alternate set where it maps them, every other glyph in the
// charset where it has the character, else as its nearest ASCII. No byte of 0x80 to
// 0x9F or below 0x20 is ever sent.
GlyphTable glyphs_in_charset(const std::function<std::string(char32_t)>& encode, std::string_view line_drawing);

// The characters that the bytes 128 to 255 stand for when a terminal of the user's
// locale sends them (0 where a byte stands for none); empty in a UTF-8 locale, whose
// characters come as UTF-8.
using TypedCharacters = std::array<char32_t, 128>;
std::optional<TypedCharacters> typed_characters_for_locale();

// The glyphs for the charset of the user's locale (LC_ALL, LC_CTYPE, LANG), read
// without changing the program's own locale.
GlyphTable glyphs_for_locale(std::string_view line_drawing);
