// Reading the changes that the writing modes make: NAME=VALUE, and a CHANGES text as
// --diff writes it (rows `n Label : OLD -> NEW` under `[n] Screen` headers, `#` lines
// about the whole file) or as NAME=VALUE lines. Only the text is read here; what a
// NAME or a line number stands for is the catalogue's to say.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits `NAME=VALUE` at its first '='. False when there is no '=' or nothing before it.
bool split_assignment(std::string_view text, std::string_view& name, std::string_view& value);

// A value as the read modes show it, back to its bytes: bare (bytes below 128 as
// they are, a code page 437 glyph in UTF-8 as its byte 128-255), or in double quotes
// with C escapes (\" \\ \' \? \a \b \f \n \r \t \v, \xHH of one or two hex digits,
// \ooo of one to three octal ones). False for a text that no value is shown as.
bool value_from_shown(std::string_view shown, std::string& bytes);

// One change read from a CHANGES text.
struct ChangeLine {
    int source_line = 0;      // its line in the CHANGES text, from 1
    std::string name;         // NAME=VALUE: the NAME; a row: its line number
    std::string label;        // a row's label, padding cut; empty for NAME=VALUE
    bool has_old = false;     // a row: the change holds only where the file has `old_value`
    bool old_present = true;  // false: the row's old value is a line the file lacks
    std::string old_value;
    bool value_present = true;
    std::string value;
};

struct ChangesError {
    int source_line = 0;
    std::string message;
};

// Reads every line of `text`; a bare value that reads as what a listing shows for a
// missing line stands for none (empty text, `*_present` false): blank lines, lines beginning with '#' and `[...`
// headers are passed over (leading blanks aside), a CR before a line's LF is not part
// of it. False at the first line that is neither a row nor NAME=VALUE, with its line
// number and what is wrong; `changes` then holds the lines before it.
bool read_changes(std::string_view text, std::vector<ChangeLine>& changes, ChangesError& error);
