// What --set and --apply make of one parameter file: the text that the save would
// write once the values asked for are put in, and every way in which that text
// differs from the file's bytes, each in words: the changes asked for, what every
// save does (trailing blanks cut, CR LF ends), what it would lose beyond that, and
// the conflicts of changes that expect another old value.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "app/format/file_record.h"

// One value to write into a file.
struct Assignment {
    int line = 0;             // 1 to 58
    std::string value;        // as given: at most 29 characters, no control byte
    bool has_old = false;     // only where the file holds the old value
    bool old_present = true;  // false: the old value is a line the file does not have
    std::string old_value;
    std::string origin;  // who expects the old value, for a conflict: "my-tuning"
};

enum class NoteKind {
    change,       // a value asked for: "Thrust constant: 1450 -> 950"
    normalising,  // what every save does: "line ends LF -> CR LF"
    beyond,       // what the save would change beyond what was asked: refused unless forced
    conflict,     // the file does not hold the old value: nothing is written unless forced
};

struct PlanNote {
    NoteKind kind;
    std::size_t line;  // 0 for the file as a whole
    std::string text;
    bool operator==(const PlanNote&) const = default;
};

struct FilePlan {
    std::string text;             // the file's new bytes: 58 lines, each ending CR LF
    std::vector<PlanNote> notes;  // those about the whole file first, then by line
};

// Puts `assignments` (one for a line at most) into the file `record` as the editor
// reads and saves it. A conflict is noted and leaves its line as it is, unless
// `force`: then the new value is written anyway. A change that the file already
// holds is no conflict and needs nothing.
FilePlan plan_file(const FileRecord& record, std::span<const Assignment> assignments, bool force);

// The text of one line as the save writes it: up to a NUL, its first 29 characters,
// trailing blanks cut.
std::string saved_value(std::string_view value);
