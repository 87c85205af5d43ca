// What a save will do: the 58 values as they are to be written against the file as it
// was read, line by line (written as read, or changed old -> new, and why), and what
// the save does to the file as a whole beyond the edits. The one source of the editor's
// review, its marks and --changes, and of the writing modes' notes and dry runs.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/format/line_reader.h"
#include "app/format/param_table.h"

// --- the plan ---------------------------------------------------------------------------

// The value each line is given: `value` as the edit left it (a slot, or a value a script
// gives), `edited` where the edit made it, or left it, other than `started_from`.
struct LineEdit {
    std::string_view value;
    bool edited = false;
    std::string_view started_from;  // what the editor loaded into the slot
};

// Whether the edits were typed into the screens' fields, which show only the first
// characters of a value wider than they are, or given whole by a script.
enum class EditedIn { fields, script };

// What the save does to one line.
enum class LineFate {
    kept,             // written as read
    edited,           // the edit's own change
    trailing_blanks,  // written without its trailing blanks, as every save does
    cut_long,         // longer than PARAM_VALUE_MAX: cut there
    cut_at_nul,       // a NUL byte inside: cut there
    written_empty,    // the file ended before it
};

struct PlannedLine {
    bool present = false;            // the file as read has the line
    const ReadLine* read = nullptr;  // it, in the FileAsRead that the plan was made for
    std::string saved;               // its text as the save writes it
    LineFate fate = LineFate::kept;
    // An edit in a field narrower than the value it started from: the part that the
    // field did not show, which the edit dropped.
    std::string lost_tail;
};

struct SavePlan {
    bool is_new = false;
    std::array<PlannedLine, PARAM_LINES> lines;
    std::string text;  // the file's new bytes: 58 lines, each ending CR LF
    // What the save does to the file as a whole.
    std::size_t line_count = 0;     // of the file as read
    bool lf_ends = false;           // line ends LF alone made CR LF
    bool end_added = false;         // the last line read had no line end
    bool end_byte_dropped = false;  // a byte 26 at the very end
    bool text_behind_end = false;   // a byte 26 and the text behind it dropped
    bool carriage_returns = false;  // the file's line ends were CR alone, so it read as fewer lines
};

// The plan for the file as read and the values given for its 58 lines.
SavePlan plan_save(const FileAsRead& file, std::span<const LineEdit, PARAM_LINES> edits, EditedIn edited_in);
// The plan's lines point into the file as read, which must outlive it.
SavePlan plan_save(const FileAsRead&& file, std::span<const LineEdit, PARAM_LINES> edits, EditedIn edited_in) = delete;

// The plan of line `index` + 1 alone, as plan_save makes it.
PlannedLine plan_line(const FileAsRead& file, std::size_t index, const LineEdit& edit, EditedIn edited_in);
PlannedLine plan_line(const FileAsRead&& file, std::size_t index, const LineEdit& edit, EditedIn edited_in) = delete;

// The text of one line as the save writes it: up to a NUL, its first 29 characters,
// trailing blanks cut.
std::string saved_value(std::string_view value);

// Whether the saved text of a line differs from the line as read (for a new file: a
// line that is given a value).
bool line_differs(const SavePlan& plan, const PlannedLine& line);
// Whether the save changes the line beyond the edits and beyond what every save does.
constexpr bool beyond_edits(LineFate fate) {
    return fate == LineFate::cut_long || fate == LineFate::cut_at_nul || fate == LineFate::written_empty;
}

// --- the plan in words ------------------------------------------------------------------

enum class NoteKind {
    change,       // a value asked for: "Thrust constant: 1450 -> 950"
    normalising,  // what every save does: "line ends LF -> CR LF"
    beyond,       // what the save would change beyond what was asked
    conflict,     // the file does not hold the old value a change expects
};

struct PlanNote {
    NoteKind kind;
    std::size_t line;  // 0 for the file as a whole
    std::string text;
    bool operator==(const PlanNote&) const = default;
};

// The notes about the file as a whole, and those about line `line` (1 to 58).
std::vector<PlanNote> file_notes(const SavePlan& plan);
std::vector<PlanNote> line_notes(const SavePlan& plan, std::size_t line);

// What the save loses of the file as a whole that is no single value's change: "lines
// 59-60 dropped", "line ends were CR alone: the file read as one line".
std::vector<std::string> file_losses(const SavePlan& plan);

// "line 7", "lines 59-60".
std::string lines_text(std::size_t first, std::size_t last);
