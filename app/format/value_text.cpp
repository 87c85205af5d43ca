// Showing values bare, quoted, or as JSON strings, and reading text given in the
// locale's charset.
#include "app/format/value_text.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "app/format/text.h"
#include "platform/cp437.h"
#include "platform/locale_charset.h"

namespace {

constexpr int HIGH_BYTES = 128;           // bytes 128-255 are shown as their glyphs
constexpr char32_t REPLACEMENT = 0xFFFD;  // what a charset lacks, in UTF-8

// The glyphs of the bytes 128 to 255 in the locale's charset: UTF-8, or the one byte
// of an 8-bit charset; empty where it lacks the glyph.
using HighGlyphs = std::array<std::string, HIGH_BYTES>;

HighGlyphs glyphs_for(const LocaleCharset& charset) {
    HighGlyphs glyphs;
    for (int i = 0; i < HIGH_BYTES; ++i) {
        const auto byte = static_cast<uint8_t>(HIGH_BYTES + i);
        std::string& glyph = glyphs[static_cast<std::size_t>(i)];
        if (charset.utf8) {
            cp437_append_utf8(glyph, byte);
        } else if (const char local = byte_in_charset(charset, cp437_glyph(byte)); local != '\0') {
            glyph = std::string(1, local);
        }
    }
    return glyphs;
}

const std::string& listing_glyph(char c) {
    static const HighGlyphs glyphs = glyphs_for(locale_charset());
    return glyphs[static_cast<uint8_t>(c) - HIGH_BYTES];
}

bool is_high(char c) { return static_cast<uint8_t>(c) >= HIGH_BYTES; }

bool needs_quotes(std::string_view value, std::string_view separator) {
    if (value.empty() || value.front() == ' ' || value.back() == ' ' || value == MISSING_VALUE) return true;
    if (!separator.empty() && value.find(separator) != std::string_view::npos) return true;
    for (const char c : value) {
        if (is_control_byte(c) || c == '"' || c == '\\') return true;
        if (is_high(c) && listing_glyph(c).empty()) return true;
    }
    return false;
}

void append_glyphs(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (is_high(c)) {
            out += listing_glyph(c);
        } else {
            out += c;
        }
    }
}

enum class Escapes { c, json };

// `text` in double quotes: a quote, a backslash, a tab, a line feed and a CR as C and
// JSON write them, other control bytes in octal for C and as \u for JSON; bytes 128
// to 255 as their glyphs, for C in the listing's charset (in octal where it lacks
// them), for JSON in UTF-8.
void append_escaped(std::string& out, std::string_view text, Escapes escapes) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default: {
            const auto byte = static_cast<uint8_t>(c);
            const bool escaped =
                is_control_byte(c) || (escapes == Escapes::c && is_high(c) && listing_glyph(c).empty());
            if (escaped) {
                char escape[8];
                std::snprintf(escape, sizeof escape, escapes == Escapes::c ? "\\%03o" : "\\u%04x", byte);
                out += escape;
            } else if (is_high(c)) {
                if (escapes == Escapes::c) {
                    out += listing_glyph(c);
                } else {
                    cp437_append_utf8(out, byte);
                }
            } else {
                out += c;
            }
        }
        }
    }
    out += '"';
}

// The next character of `text` in the locale's charset, taken from it; false where
// the text is not in the charset there.
bool take_character(std::string_view& text, char32_t& character) {
    const auto first = static_cast<uint8_t>(text.front());
    if (first < HIGH_BYTES) {
        character = first;
        text.remove_prefix(1);
        return true;
    }
    const LocaleCharset& charset = locale_charset();
    if (charset.utf8) return take_utf8(text, character);
    character = charset.high[first - HIGH_BYTES];
    text.remove_prefix(1);
    return character != 0;
}

std::string named_character(char32_t character) {
    std::string name;
    const LocaleCharset& charset = locale_charset();
    if (charset.utf8) {
        name = "'";
        utf8_append(name, character);
        name += "' ";
    } else if (const char byte = byte_in_charset(charset, character); byte != '\0') {
        name = "'" + std::string(1, byte) + "' ";
    }
    char code[16];
    std::snprintf(code, sizeof code, "(U+%04X)", static_cast<unsigned>(character));
    return name + code;
}

}  // namespace

void append_value(std::string& out, std::string_view value, std::string_view separator) {
    if (needs_quotes(value, separator)) {
        append_quoted(out, value);
    } else {
        append_glyphs(out, value);
    }
}

void append_quoted(std::string& out, std::string_view value) { append_escaped(out, value, Escapes::c); }

void append_json_string(std::string& out, std::string_view text) { append_escaped(out, text, Escapes::json); }

bool value_from_text(std::string_view text, std::string& bytes, std::string& trouble) {
    bytes.clear();
    while (!text.empty()) {
        char32_t character = 0;
        if (!take_character(text, character)) {
            trouble = "not text in the charset of the locale";
            return false;
        }
        uint8_t byte = 0;
        if (character < HIGH_BYTES) {
            bytes += static_cast<char>(character);
        } else if (cp437_byte_of(character, byte)) {
            bytes += static_cast<char>(byte);
        } else {
            trouble = named_character(character) + " is not a character of code page 437";
            return false;
        }
    }
    return true;
}

std::string text_as_utf8(std::string_view text) {
    if (locale_charset().utf8) return std::string(text);
    std::string out;
    while (!text.empty()) {
        char32_t character = 0;
        if (!take_character(text, character)) character = REPLACEMENT;
        utf8_append(out, character);
    }
    return out;
}

bool take_utf8(std::string_view& text, char32_t& character) {
    const auto lead = static_cast<uint8_t>(text.front());
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead >= 0xF8 || text.size() < length) return false;
    character = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) return false;
        character = character << 6 | (next & 0x3F);
    }
    text.remove_prefix(length);
    return true;
}
