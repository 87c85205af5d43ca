// Reading NAME=VALUE and CHANGES texts, and shown values back to their bytes.
#include "app/modes/changes_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "app/format/listing.h"
#include "app/format/text.h"
#include "app/format/value_text.h"
#include "platform/cp437.h"

namespace {

// Turns a CHANGES text into ChangeLine records, and single shown values back into the file's
// bytes. read_changes cuts the text into lines; read_line passes over blank lines, comments and
// headers and sends the others to the row or the assignment reader, which both end in the value
// readers. The take_ functions work by consuming: each cuts what it read off the front of the view
// and appends the bytes, so the rest of the view shows where reading stands. A failure goes up as
// false with a message, to which read_changes adds the line number. Characters are read as UTF-8
// whatever the locale, so other text must be converted first.
constexpr int HIGH_BYTES = 128;  // bytes 128-255 are shown as their glyphs

// One character of a shown value: a byte below 128, or a glyph's UTF-8.
bool take_character(std::string_view& text, std::string& bytes) {
    // The cast matters where char is signed: a byte of 128 or more would be negative and pass as
    // below 128. `text` must not be empty.
    if (static_cast<uint8_t>(text.front()) < HIGH_BYTES) {
        bytes += text.front();
        text.remove_prefix(1);
        return true;
    }
    char32_t code = 0;
    uint8_t byte = 0;
    // An é arrives as the two bytes C3 A9, is decoded to U+00E9 and becomes byte 130. A valid
    // character without a code page 437 byte has already been cut from `text` when this fails, so
    // a caller cannot retry from there.
    if (!take_utf8(text, code) || !cp437_byte_of(code, byte)) return false;
    bytes += static_cast<char>(byte);
    return true;
}

int digit_value(char c, int base) {
    // What is no digit at all gets `base` itself, so the one comparison below refuses it together
    // with digits too large: '9' in base 8 gives -1, 'f' in base 16 gives 15.
    const int value = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : base;
    return value < base ? value : -1;
}

// Up to `most` digits of `base` as one byte; false when there is none.
bool take_number(std::string_view& text, int base, std::size_t most, std::string& bytes) {
    int value = 0;
    std::size_t taken = 0;
    // The limit decides where an escape ends: \1234 takes 123, which is 1*64 + 2*8 + 3 = 83 or
    // 'S', and leaves the 4 as an ordinary character.
    for (; taken < most && taken < text.size() && digit_value(text[taken], base) >= 0; ++taken) {
        value = value * base + digit_value(text[taken], base);
    }
    // Three octal digits can exceed a byte: \377 is 255 and passes, \400 is 256 and is refused.
    if (taken == 0 || value > 255) return false;
    text.remove_prefix(taken);
    bytes += static_cast<char>(value);
    return true;
}

// The size must match the entries: with one removed and 11 kept, a pair of NULs would remain and a
// backslash before a NUL would be accepted.
constexpr std::array<std::pair<char, char>, 11> SIMPLE_ESCAPES{{
    {'"', '"'},
    {'\\', '\\'},
    {'\'', '\''},
    {'?', '?'},
    {'a', '\a'},
    {'b', '\b'},
    {'f', '\f'},
    {'n', '\n'},
    {'r', '\r'},
    {'t', '\t'},
    {'v', '\v'},
}};

// The escape behind a backslash.
bool take_escape(std::string_view& text, std::string& bytes) {
    // The text ended right behind the backslash.
    if (text.empty()) return false;
    const char c = text.front();
    for (const auto& [letter, byte] : SIMPLE_ESCAPES) {
        if (c != letter) continue;
        bytes += byte;
        text.remove_prefix(1);
        return true;
    }
    if (c == 'x') {
        // The x only announces the number and is dropped first; a bare \x then fails for want of a
        // digit. Unlike in C, a third hex digit is not taken: \x41B is 'A' and 'B'.
        text.remove_prefix(1);
        return take_number(text, 16, 2, bytes);
    }
    // Nothing is dropped here, as the character is itself the first octal digit. An unknown escape
    // such as \q has none and is refused.
    return take_number(text, 8, 3, bytes);
}

// A quoted value at the start of `text`, which then holds what follows its closing
// quote.
bool take_quoted(std::string_view& text, std::string& bytes) {
    // Drops the opening quote, which the caller must have seen.
    text.remove_prefix(1);
    // Only an unescaped quote ends the value: that of \" is consumed by take_escape and does not
    // come before this test.
    while (!text.empty() && text.front() != '"') {
        if (text.front() == '\\') {
            text.remove_prefix(1);
            if (!take_escape(text, bytes)) return false;
        } else if (!take_character(text, bytes)) {
            return false;
        }
    }
    if (text.empty()) return false;
    text.remove_prefix(1);
    return true;
}

// A backslash has no meaning in a bare value and stays a byte of its own. Empty text is a valid,
// empty value.
bool bare_from_shown(std::string_view text, std::string& bytes) {
    while (!text.empty()) {
        if (!take_character(text, bytes)) return false;
    }
    return true;
}

// --- rows ----------------------------------------------------------------------------

bool is_row(std::string_view text) {
    const std::size_t digits = leading_digits(text);
    // The blank behind the digits tells a row from an assignment to a line number: `12 Label : 2
    // -> 3` is a row, `12=3` is not.
    return digits > 0 && digits < text.size() && text[digits] == ' ';
}

// A bare value, or the mark of a missing line.
bool bare_or_missing(std::string_view text, std::string& bytes, bool& present) {
    // Only the bare mark means a missing line; a value that really has this text is shown in
    // quotes and does not come here. For a missing line `bytes` is left as it was.
    present = text != MISSING_VALUE;
    return !present || bare_from_shown(text, bytes);
}

// OLD -> NEW of a row.
bool read_values(std::string_view text, ChangeLine& change, std::string& message) {
    std::string_view rest = text;
    bool old_read = false;
    if (rest.starts_with('"')) {
        // A quoted old value is read up to its closing quote before the arrow is looked for, so an
        // arrow inside the quotes does not split it.
        old_read = take_quoted(rest, change.old_value) && rest.starts_with(CHANGE_ARROW);
    } else {
        // A bare old value ends at the first arrow: `1 -> 2 -> 3` reads as old 1 and new `2 -> 3`.
        const std::size_t arrow = rest.find(CHANGE_ARROW);
        if (arrow == std::string_view::npos) {
            message = "no ' -> ' between the old and the new value";
            return false;
        }
        old_read = bare_or_missing(rest.substr(0, arrow), change.old_value, change.old_present);
        rest = rest.substr(arrow);
    }
    if (!old_read) {
        message = "the old value is not a value as --diff shows one";
        return false;
    }
    // Both branches above leave `rest` beginning with the arrow once the old value was read, so
    // cutting its length is within bounds.
    rest.remove_prefix(CHANGE_ARROW.size());
    // value_from_shown also refuses text behind the closing quote, which take_quoted alone would
    // let through.
    const bool new_read = rest.starts_with('"') ? value_from_shown(rest, change.value)
                                                : bare_or_missing(rest, change.value, change.value_present);
    if (!new_read) {
        message = "the new value is not a value as --diff shows one";
        return false;
    }
    change.has_old = true;
    return true;
}

bool read_row(std::string_view text, ChangeLine& change, std::string& message) {
    // is_row has found a blank behind the digits, so this search succeeds.
    const std::size_t number_end = text.find(' ');
    change.name = std::string(text.substr(0, number_end));
    const std::size_t label_end = text.find(ROW_LABEL_END, number_end);
    if (label_end == std::string_view::npos) {
        message = "no ' : ' behind the label";
        return false;
    }
    // In `12 Label : 2 -> 3` the name is 12, the label is cut to `Label`, and `2 -> 3` goes on to
    // read_values.
    change.label = std::string(without_blanks(text.substr(number_end, label_end - number_end)));
    return read_values(text.substr(label_end + ROW_LABEL_END.size()), change, message);
}

bool read_assignment(std::string_view text, ChangeLine& change, std::string& message) {
    std::string_view name;
    std::string_view value;
    if (!split_assignment(text, name, value)) {
        message = "neither 'n Label : OLD -> NEW' nor NAME=VALUE";
        return false;
    }
    change.name = std::string(name);
    if (!value_from_shown(value, change.value)) {
        message = "the value is not a value as --diff shows one";
        return false;
    }
    return true;
}

// One line of a CHANGES text; false when it is malformed. `change.source_line` is set.
bool read_line(std::string_view line, ChangeLine& change, bool& is_change, std::string& message) {
    // Blanks are cut only in front; one at the end of a line stays and counts as part of a bare
    // value.
    const std::string_view text = without_leading_blanks(line);
    is_change = !text.empty() && text.front() != '#' && text.front() != '[';
    // True without a change: the line is passed over, not malformed.
    if (!is_change) return true;
    return is_row(text) ? read_row(text, change, message) : read_assignment(text, change, message);
}

}  // namespace

bool split_assignment(std::string_view text, std::string_view& name, std::string_view& value) {
    // The first '=' splits, so a value may hold more of them: `A=B=C` gives A and `B=C`. An empty
    // value is accepted. Both results are views into `text` and last only as long as it does.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    name = text.substr(0, equals);
    value = text.substr(equals + 1);
    return true;
}

bool value_from_shown(std::string_view shown, std::string& bytes) {
    // The readers below only append, so old content has to go first. After a failure `bytes` may
    // hold the part read so far.
    bytes.clear();
    if (!shown.starts_with('"')) return bare_from_shown(shown, bytes);
    return take_quoted(shown, bytes) && shown.empty();
}

bool read_changes(std::string_view text, std::vector<ChangeLine>& changes, ChangesError& error) {
    int number = 0;
    while (!text.empty()) {
        // Lines passed over count too, so that the number in an error is the one an editor shows.
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its LF. Without this case npos + 1 would wrap to 0, and the whole
        // text would be read again without end.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Made anew for each line, so that no old value or flag carries over from the line before.
        ChangeLine change;
        change.source_line = number;
        bool is_change = false;
        if (!read_line(line, change, is_change, error.message)) {
            error.source_line = number;
            return false;
        }
        // Appended to what `changes` already holds; it is not cleared here.
        if (is_change) changes.push_back(std::move(change));
    }
    return true;
}
