// Planning the writing of one file: the new text and the notes on what it changes.
#include "app/modes/write_plan.h"

#include <algorithm>

#include "app/format/catalogue.h"
#include "app/format/listing.h"
#include "app/format/param_table.h"
#include "app/format/text.h"
#include "app/format/value_text.h"

namespace {

constexpr auto LINES = static_cast<std::size_t>(PARAM_LINES);

std::string shown(const LineValue& value) {
    std::string out;
    append_shown(out, value, CHANGE_ARROW);
    return out;
}

std::string label_of(std::size_t line) { return std::string(parameter_of_line(static_cast<int>(line)).label); }

std::string lines_text(std::size_t first, std::size_t last) {
    return first == last ? "line " + std::to_string(first)
                         : "lines " + std::to_string(first) + "-" + std::to_string(last);
}

// --- the file as a whole -----------------------------------------------------------

void note_line_count(const FileRecord& record, std::vector<PlanNote>& notes) {
    const std::size_t count = record.lines.size();
    const std::string lines = std::to_string(count) + (count == 1 ? " line: " : " lines: ");
    if (count < LINES) notes.push_back({NoteKind::beyond, 0, lines + lines_text(count + 1, LINES) + " written empty"});
    if (count > LINES) notes.push_back({NoteKind::beyond, 0, lines + lines_text(LINES + 1, count) + " dropped"});
}

void note_line_ends(const FileRecord& record, std::vector<PlanNote>& notes) {
    const std::size_t kept = std::min(record.lines.size(), LINES);
    const auto first = record.lines.begin();
    const bool lf = std::any_of(first, first + static_cast<std::ptrdiff_t>(kept),
                                [](const RecordLine& l) { return l.end == LineEnd::lf; });
    if (lf) notes.push_back({NoteKind::normalising, 0, "line ends LF -> CR LF"});
    if (kept > 0 && record.lines[kept - 1].end == LineEnd::none) {
        notes.push_back({NoteKind::normalising, 0, "line end added after line " + std::to_string(kept)});
    }
}

void note_end_of_text(const FileRecord& record, std::vector<PlanNote>& notes) {
    if (!has_end_of_text(record)) return;
    if (after_end_of_text(record).empty()) {
        notes.push_back({NoteKind::normalising, 0, "byte 26 at the end dropped"});
    } else {
        notes.push_back({NoteKind::beyond, 0, "text behind its byte 26 dropped"});
    }
}

// --- line by line ------------------------------------------------------------------

// A line that no change touches: what the save does to it.
void note_kept_line(std::size_t line, std::string_view value, std::vector<PlanNote>& notes) {
    const std::string saved = saved_value(value);
    if (saved == value) return;
    const std::string label = label_of(line);
    if (saved == without_trailing_blanks(value)) {
        notes.push_back({NoteKind::normalising, line, label + ": trailing blanks cut"});
    } else if (value.find('\0') != std::string_view::npos) {
        notes.push_back({NoteKind::beyond, line, label + ": cut at its NUL byte to " + shown({true, saved})});
    } else {
        notes.push_back({NoteKind::beyond, line,
                         label + ": " + std::to_string(value.size()) + " characters cut to " +
                             std::to_string(PARAM_VALUE_MAX) + ": " + shown({true, saved})});
    }
}

bool holds_old(const Assignment& a, const LineValue& now) {
    return a.old_present == now.present && (!now.present || now.text == a.old_value);
}

// A line that a change sets. False where it is left as it is.
bool note_assigned_line(const Assignment& a, const LineValue& now, bool force, std::vector<PlanNote>& notes) {
    const std::string saved = saved_value(a.value);
    const std::string label = label_of(static_cast<std::size_t>(a.line));
    const auto line = static_cast<std::size_t>(a.line);
    std::string forced;
    if (a.has_old && !holds_old(a, now)) {
        if (now.present && now.text == saved) return true;  // already done
        const std::string expected = shown({a.old_present, a.old_value});
        if (!force) {
            notes.push_back(
                {NoteKind::conflict, line, label + " is " + shown(now) + ", " + a.origin + " expects " + expected});
            return false;
        }
        forced = " (forced: " + a.origin + " expects " + expected + ")";
    }
    if (!now.present || now.text != saved) {
        notes.push_back({NoteKind::change, line,
                         label + ": " + shown(now) + std::string(CHANGE_ARROW) + shown({true, saved}) + forced});
    }
    return true;
}

const Assignment* assignment_of(std::span<const Assignment> assignments, std::size_t line) {
    for (const Assignment& a : assignments) {
        if (static_cast<std::size_t>(a.line) == line) return &a;
    }
    return nullptr;
}

}  // namespace

std::string saved_value(std::string_view value) {
    value = value.substr(0, std::min(value.find('\0'), value.size()));
    return std::string(without_trailing_blanks(value.substr(0, PARAM_VALUE_MAX)));
}

FilePlan plan_file(const FileRecord& record, std::span<const Assignment> assignments, bool force) {
    FilePlan plan;
    note_line_count(record, plan.notes);
    note_line_ends(record, plan.notes);
    note_end_of_text(record, plan.notes);
    for (std::size_t line = 1; line <= LINES; ++line) {
        const LineValue now = line_value(record, line);
        const Assignment* a = assignment_of(assignments, line);
        const bool assigned = a != nullptr && note_assigned_line(*a, now, force, plan.notes);
        if (!assigned && now.present) note_kept_line(line, now.text, plan.notes);
        plan.text += assigned ? saved_value(a->value) : now.present ? saved_value(now.text) : std::string();
        plan.text += "\r\n";
    }
    return plan;
}
