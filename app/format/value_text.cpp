// Showing values bare, quoted, or as JSON strings.
#include "app/format/value_text.h"

#include <cstdint>
#include <cstdio>

#include "app/format/text.h"
#include "platform/cp437.h"

namespace {

bool needs_quotes(std::string_view value, std::string_view separator) {
    if (value.empty() || value.front() == ' ' || value.back() == ' ' || value == MISSING_VALUE) return true;
    if (!separator.empty() && value.find(separator) != std::string_view::npos) return true;
    for (const char c : value) {
        if (is_control_byte(c) || c == '"' || c == '\\') return true;
    }
    return false;
}

void append_glyphs(std::string& out, std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 128) {
            out += c;
        } else {
            cp437_append_utf8(out, byte);
        }
    }
}

// `text` in double quotes: a quote, a backslash, a tab, a line feed and a CR as C and
// JSON write them, other control bytes in `control_format` (octal for C, \u for
// JSON), bytes 128 to 255 as their glyphs.
void append_escaped(std::string& out, std::string_view text, const char* control_format) {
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
        default:
            if (is_control_byte(c)) {
                char escape[8];
                std::snprintf(escape, sizeof escape, control_format, static_cast<unsigned char>(c));
                out += escape;
            } else {
                append_glyphs(out, {&c, 1});
            }
        }
    }
    out += '"';
}

}  // namespace

void append_value(std::string& out, std::string_view value, std::string_view separator) {
    if (needs_quotes(value, separator)) {
        append_quoted(out, value);
    } else {
        append_glyphs(out, value);
    }
}

void append_quoted(std::string& out, std::string_view value) { append_escaped(out, value, "\\%03o"); }

void append_json_string(std::string& out, std::string_view text) { append_escaped(out, text, "\\u%04x"); }
