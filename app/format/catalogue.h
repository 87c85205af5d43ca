// The parameter catalogue: what the editor's screens say about each of the 58 lines
// of a parameter file (label, screen, field width, help text), derived at compile
// time from the screen tables, and the stable names by which a command line refers to
// a line.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The longest run of help rows that one parameter has on its screen.
constexpr std::size_t HELP_ROWS_MAX = 10;
// The room for a label beside its field on the screen, and so for a slug.
constexpr std::size_t LABEL_MAX = 48;

struct Parameter {
    int line;                                               // 1 to 58
    int screen;                                             // 1 to 9, as the main menu numbers the screens
    int width;                                              // of its field on the screen
    std::string_view label;                                 // as the screen shows it, without padding and colon
    std::array<std::string_view, HELP_ROWS_MAX> help_rows;  // as the screen shows them, unindented
    std::size_t help_count;
    std::array<char, LABEL_MAX> slug_chars;
    std::size_t slug_length;

    // The label lower-cased, each run of other characters than letters and digits
    // one '-', none at either end: "thrust-constant".
    constexpr std::string_view slug() const { return {slug_chars.data(), slug_length}; }
    // The help text under the label. Labels listed together above one help text (the
    // landing limits, the dummy variables) share it.
    constexpr std::span<const std::string_view> help() const { return {help_rows.data(), help_count}; }
};

// The 58 parameters in the order the editor shows them: screen by screen, each in the
// order its form walks the fields.
std::span<const Parameter> catalogue();

// The parameter of a line of the file, 1 to 58 (a line outside them gives the nearest).
const Parameter& parameter_of_line(int line);

// The name of screen 1 to 9 as the main menu shows it: "G Force, Thrust, etc.".
std::string_view screen_name(int screen);

// The width of the longest label, to which listings pad the labels.
std::size_t longest_label();

// Whether the label, slug or help text of `p` holds every one of `words` (letter case
// aside), as --describe and the editor's search find parameters.
bool holds_every_word(const Parameter& p, std::span<const std::string_view> words);

// --- names on the command line ---------------------------------------------------

enum class NameMatch {
    found,      // `parameter` is set
    ambiguous,  // a prefix of several slugs: `candidates` lists them
    no_line,    // a number, but not one of 1 to 58
    unknown,    // no slug that it names: `nearest` suggests those it is close to
};

struct NameLookup {
    NameMatch match;
    const Parameter* parameter;                // when found
    std::vector<const Parameter*> candidates;  // when ambiguous, in catalogue order
    // When unknown: the slugs nearest to it, in catalogue order, none where none is
    // near: those that a part of, beginning one of their words, is fewest slips away
    // from (a character changed, missing, extra, or two swapped; a '-' missing or
    // extra half a slip), at most one for every four characters of the name, a part
    // that begins the slug itself before one that begins a later word.
    std::vector<const Parameter*> nearest;
};

// Finds the parameter that `name` names: a line number 1 to 58 (decimal digits), or a
// slug (letter case aside). With `prefixes`, as for the modes that only read, a
// prefix of exactly one slug names it too; an exact slug always wins over a longer
// one it begins.
NameLookup find_parameter(std::string_view name, bool prefixes);

// The reason a lookup failed, for a message behind "kestrova: NAME: ": "ambiguous
// name: thrust-constant, thrust-loss-due-to-velocity", "unknown name (did you mean
// thrust-constant or thrust-loss-due-to-velocity?)" or "no such line (a file has
// lines 1 to 58)".
std::string name_failure(const NameLookup& lookup);
