// What --set and --apply make of one parameter file: the text that the save would
// write once the values asked for are put in, and every way in which that text
// differs from the file's bytes, each in words: the changes asked for, what every
// save does (trailing blanks cut, CR LF ends), what it would lose beyond that, and
// the conflicts of changes that expect another old value.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/format/file_record.h"
#include "app/format/save_plan.h"

// One value to write into a file.
struct Assignment {
    int line = 0;             // 1 to 58
    std::string value;        // as given: at most 29 characters, no control byte
    bool has_old = false;     // only where the file holds the old value
    bool old_present = true;  // false: the old value is a line the file does not have
    std::string old_value;
    std::string origin;  // who expects the old value, for a conflict: "my-tuning"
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
