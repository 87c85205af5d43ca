// The glyph tables, for the charset of the user's locale.
#include "platform/terminal_charset.h"

#include "platform/cp437.h"
#include "platform/locale_charset.h"

namespace {

GlyphBytes glyph_of(std::string_view text, bool alternate = false) {
    GlyphBytes glyph;
    for (const char c : text.substr(0, glyph.bytes.size())) glyph.bytes[glyph.size++] = c;
    glyph.alternate = alternate;
    return glyph;
}

// A byte a terminal of an 8-bit charset shows as a character: not C0, DEL or C1.
bool printable_byte(unsigned char byte) { return (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0; }

// What the terminal takes for VT100 line-drawing character `vt100` in its alternate
// set; 0 where it maps none, or maps it to a byte that is not 7-bit printable.
char alternate_of(std::string_view line_drawing, char vt100) {
    for (std::size_t i = 0; i + 1 < line_drawing.size(); i += 2) {
        if (line_drawing[i] != vt100) continue;
        const auto byte = static_cast<unsigned char>(line_drawing[i + 1]);
        return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '\0';
    }
    return '\0';
}

}  // namespace

// Made once: every terminal description starts from it.
GlyphTable glyphs_in_utf8() {
    static const GlyphTable table = [] {
        GlyphTable made;
        for (int byte = 0; byte < 256; ++byte) {
            std::string text;
            cp437_append_utf8(text, static_cast<uint8_t>(byte));
            made[static_cast<std::size_t>(byte)] = glyph_of(text);
        }
        return made;
    }();
    return table;
}

GlyphTable glyphs_in_charset(const std::function<std::string(char32_t)>& encode, std::string_view line_drawing) {
    GlyphTable table;
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<uint8_t>(value);
        GlyphBytes& glyph = table[byte];
        const char32_t character = cp437_glyph(byte);
        if (const char vt100 = cp437_line_drawing(byte); vt100 != '\0') {
            const char alternate = alternate_of(line_drawing, vt100);
            glyph = alternate != '\0' ? glyph_of(std::string_view(&alternate, 1), true)
                                      : glyph_of(std::string(1, cp437_nearest_ascii(byte)));
            continue;
        }
        if (character >= 0x20 && character < 0x7F) {
            glyph = glyph_of(std::string(1, static_cast<char>(character)));
            continue;
        }
        const std::string local = encode(character);
        const bool usable = local.size() == 1 && printable_byte(static_cast<unsigned char>(local[0]));
        glyph = glyph_of(usable ? local : std::string(1, cp437_nearest_ascii(byte)));
    }
    return table;
}

std::optional<TypedCharacters> typed_characters_for_locale() {
    const LocaleCharset charset = read_locale_charset();
    if (charset.utf8) return std::nullopt;
    return charset.high;
}

GlyphTable glyphs_for_locale(std::string_view line_drawing) {
    const LocaleCharset charset = read_locale_charset();
    if (charset.utf8) return glyphs_in_utf8();
    return glyphs_in_charset(
        [&](char32_t character) {
            const char byte = byte_in_charset(charset, character);
            return byte == '\0' ? std::string{} : std::string(1, byte);
        },
        line_drawing);
}
