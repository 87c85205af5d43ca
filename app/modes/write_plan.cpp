// Planning the writing of one file: the values asked for, checked against the old
// values that changes expect, put into the save plan.
#include "app/modes/write_plan.h"

#include <array>

#include "app/format/catalogue.h"
#include "app/format/listing.h"
#include "app/format/param_table.h"

namespace {

constexpr auto LINES = static_cast<std::size_t>(PARAM_LINES);

std::string shown(const LineValue& value) {
    std::string out;
    append_shown(out, value, CHANGE_ARROW);
    return out;
}

bool holds_old(const Assignment& a, const LineValue& now) {
    return a.old_present == now.present && (!now.present || now.text == a.old_value);
}

const Assignment* assignment_of(std::span<const Assignment> assignments, std::size_t line) {
    for (const Assignment& a : assignments) {
        if (static_cast<std::size_t>(a.line) == line) return &a;
    }
    return nullptr;
}

// What a change makes of its line: the edit, a conflict that leaves the line as it
// is, or an edit that a conflict was forced for.
struct LineAsked {
    LineEdit edit;
    std::string conflict;  // the note, where the line is left as it is
    std::string forced;    // behind the change's note
};

LineAsked line_asked(const Assignment* a, const LineValue& now, bool force) {
    LineAsked asked;
    asked.edit.value = now.present ? now.text : std::string_view{};
    if (a == nullptr) return asked;
    const bool already = now.present && now.text == saved_value(a->value);
    if (a->has_old && !holds_old(*a, now) && !already) {
        const std::string expected = shown({a->old_present, a->old_value});
        if (!force) {
            asked.conflict = std::string(parameter_of_line(a->line).label) + " is " + shown(now) + ", " + a->origin +
                             " expects " + expected;
            return asked;
        }
        asked.forced = " (forced: " + a->origin + " expects " + expected + ")";
    }
    asked.edit = {a->value, true, {}};
    return asked;
}

}  // namespace

FilePlan plan_file(const FileRecord& record, std::span<const Assignment> assignments, bool force) {
    const FileAsRead read = file_as_read(record.bytes);
    std::array<LineAsked, LINES> asked;
    std::array<LineEdit, LINES> edits;
    for (std::size_t line = 1; line <= LINES; ++line) {
        asked[line - 1] = line_asked(assignment_of(assignments, line), line_value(record, line), force);
        edits[line - 1] = asked[line - 1].edit;
    }
    const SavePlan plan = plan_save(read, edits, EditedIn::script);
    FilePlan out{plan.text, file_notes(plan)};
    for (std::size_t line = 1; line <= LINES; ++line) {
        const LineAsked& a = asked[line - 1];
        if (!a.conflict.empty()) out.notes.push_back({NoteKind::conflict, line, a.conflict});
        for (PlanNote& note : line_notes(plan, line)) {
            if (note.kind == NoteKind::change) note.text += a.forced;
            out.notes.push_back(std::move(note));
        }
    }
    return out;
}
