// The save plan: what a save does to each line and to the file as a whole, and the
// same in words.
#include "app/format/save_plan.h"

#include <algorithm>

#include "app/format/catalogue.h"
#include "app/format/listing.h"
#include "app/format/text.h"
#include "app/format/value_text.h"

namespace {

constexpr auto LINES = static_cast<std::size_t>(PARAM_LINES);
constexpr std::string_view LINE_END = "\r\n";
constexpr std::string_view CUT_MARK = "...";

// --- the plan ---------------------------------------------------------------------------

// A line the edit left as it started: what the save does to it.
LineFate fate_of_kept(const ReadLine& read, std::string_view saved) {
    // The text of a cut line is only its first LINE_KEPT bytes, so a match with it would prove
    // nothing about the whole line; hence the test of cut() here and below.
    if (!read.cut() && saved == read.text) return LineFate::kept;
    // Tested before the losses, since a line longer than 29 characters may lose nothing but
    // blanks: "950" and 40 blanks is saved as "950" and counts as trimmed, not as cut.
    if (!read.cut() && saved == without_trailing_blanks(read.text)) return LineFate::trailing_blanks;
    if (read.text.find('\0') != std::string::npos) return LineFate::cut_at_nul;
    return LineFate::cut_long;
}

// A file whose line ends are CR alone reads as fewer lines than it has: it holds at
// least as many lone CRs as lines, and fewer than 58 lines.
bool line_ends_were_carriage_returns(const FileAsRead& file) {
    // For "a\rb\rc\r" the reader finds one line and three lone CRs, and 3 >= 1 holds. The first
    // test keeps out an empty file, where 0 >= 0 would hold too.
    return file.lone_carriage_returns > 0 && file.lone_carriage_returns >= file.line_count && file.line_count < LINES;
}

void plan_file_as_whole(const FileAsRead& file, SavePlan& plan) {
    plan.line_count = file.line_count;
    const auto& lines = file.lines;
    const std::size_t kept = std::min(lines.size(), LINES);
    plan.lf_ends = std::any_of(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(kept),
                               [](const ReadLine& l) { return l.end == LineEnd::lf; });
    // The test of kept guards the index for a file without lines. Looking at the last kept line is
    // enough, as no earlier one can lack its end.
    plan.end_added = kept > 0 && lines[kept - 1].end == LineEnd::none;
    // At most one of this and text_behind_end is set, so a byte 26 gives a single note: a mere
    // normalising when nothing follows it, a loss when something does.
    plan.end_byte_dropped = file.end_of_text && !file.text_behind_end;
    plan.text_behind_end = file.end_of_text && file.text_behind_end;
    plan.carriage_returns = line_ends_were_carriage_returns(file);
}

// --- the plan in words ------------------------------------------------------------------

std::string shown(const LineValue& value, bool cut = false) {
    std::string out;
    append_shown(out, value, CHANGE_ARROW);
    if (cut) out += CUT_MARK;
    return out;
}

std::string label_of(std::size_t line) { return std::string(parameter_of_line(static_cast<int>(line)).label); }

std::string read_as_text(std::size_t count) {
    return "line ends were CR alone: the file read as " +
           (count == 1 ? std::string("one line") : std::to_string(count) + " lines");
}

// The lines that the file lacks and the save writes empty, because no edit gives them
// a value: "lines 42-58", "line 40, lines 42-58"; empty where there are none.
std::string written_empty_text(const SavePlan& plan) {
    std::string text;
    for (std::size_t first = 0; first < LINES; ++first) {
        if (plan.lines[first].fate != LineFate::written_empty) continue;
        std::size_t last = first;
        while (last + 1 < LINES && plan.lines[last + 1].fate == LineFate::written_empty) ++last;
        text += (text.empty() ? "" : ", ") + lines_text(first + 1, last + 1);
        // The loop's own increment then steps past the run just written.
        first = last;
    }
    return text;
}

std::string dropped_text(const SavePlan& plan) { return lines_text(LINES + 1, plan.line_count) + " dropped"; }

}  // namespace

// Decides the fate of the line at `index`, counted from 0. An edit that really changes the line
// comes first, then what saving does to a line that was read, then a line the file lacks. The
// result points into file.lines, so `file` must stay alive and unchanged as long as the plan is
// used.
PlannedLine plan_line(const FileAsRead& file, std::size_t index, const LineEdit& edit, EditedIn edited_in) {
    PlannedLine planned;
    planned.present = index < file.lines.size();
    planned.read = planned.present ? &file.lines[index] : nullptr;
    planned.saved = saved_value(edit.value);
    // An edit that ends at the very text that was read is no change, and the line goes on to be
    // judged as a kept one. A cut line cannot pass, as only its beginning is known.
    const bool as_read = planned.present && !planned.read->cut() && planned.saved == planned.read->text;
    if (edit.edited && !as_read) {
        planned.fate = LineFate::edited;
        const auto width = static_cast<std::size_t>(parameter_of_line(static_cast<int>(index + 1)).width);
        // A field shows just its width of the value. With a width of 10 and a starting value of 14
        // characters, the last 4 were out of sight and are recorded as lost. Edits made elsewhere
        // have no such limit and leave lost_tail empty.
        if (edited_in == EditedIn::fields && edit.started_from.size() > width) {
            planned.lost_tail = std::string(edit.started_from.substr(width));
        }
    } else if (planned.present) {
        planned.fate = fate_of_kept(*planned.read, planned.saved);
    } else {
        // In a new file an unedited line replaces nothing, so it counts as kept and gets no note.
        planned.fate = file.exists ? LineFate::written_empty : LineFate::kept;
    }
    return planned;
}

// The order matters: the blanks are trimmed last because the cut to 29 characters can leave a new
// one at the end. With 28 characters, a blank and more text, the cut ends at the blank and the
// trim then gives 28 characters.
std::string saved_value(std::string_view value) {
    value = value.substr(0, std::min(value.find('\0'), value.size()));
    return std::string(without_trailing_blanks(value.substr(0, PARAM_VALUE_MAX)));
}

// Edit i belongs to line i + 1. The text to write and the fates that the notes describe come from
// the same saved values, so the two cannot drift apart.
SavePlan plan_save(const FileAsRead& file, std::span<const LineEdit, PARAM_LINES> edits, EditedIn edited_in) {
    SavePlan plan;
    plan.is_new = !file.exists;
    for (std::size_t i = 0; i < LINES; ++i) {
        plan.lines[i] = plan_line(file, i, edits[i], edited_in);
        plan.text += plan.lines[i].saved;
        // Every line gets this end, the last one too, whatever end was read; file_notes reports
        // where that changes the file.
        plan.text += LINE_END;
    }
    plan_file_as_whole(file, plan);
    return plan;
}

bool line_differs(const SavePlan& plan, const PlannedLine& line) {
    // In an existing file a missing line differs even when saved empty, because the save adds the
    // line. In a new file only a line with a value counts.
    if (!line.present) return !plan.is_new || !line.saved.empty();
    // A cut line is longer than LINE_KEPT and a saved value has at most 29 characters, so they
    // differ without a comparison.
    return line.read->cut() || line.read->text != line.saved;
}

std::vector<PlanNote> file_notes(const SavePlan& plan) {
    std::vector<PlanNote> notes;
    if (plan.is_new) return notes;
    const std::size_t count = plan.line_count;
    if (plan.carriage_returns) notes.push_back({NoteKind::beyond, 0, read_as_text(count)});
    const std::string lines = std::to_string(count) + (count == 1 ? " line: " : " lines: ");
    if (const std::string empty = written_empty_text(plan); !empty.empty()) {
        notes.push_back({NoteKind::beyond, 0, lines + empty + " written empty"});
    }
    if (count > LINES) notes.push_back({NoteKind::beyond, 0, lines + dropped_text(plan)});
    if (plan.lf_ends) notes.push_back({NoteKind::normalising, 0, "line ends LF -> CR LF"});
    if (plan.end_added) {
        notes.push_back(
            {NoteKind::normalising, 0, "line end added after line " + std::to_string(std::min(count, LINES))});
    }
    if (plan.end_byte_dropped) notes.push_back({NoteKind::normalising, 0, "byte 26 at the end dropped"});
    if (plan.text_behind_end) notes.push_back({NoteKind::beyond, 0, "text behind its byte 26 dropped"});
    return notes;
}

// Takes a line number from 1 to 58. Only an edited line can give two notes, the change itself and
// the tail its field did not show.
std::vector<PlanNote> line_notes(const SavePlan& plan, std::size_t line) {
    const PlannedLine& planned = plan.lines[line - 1];
    // Made only for a line that is given words: most lines are kept as read.
    const auto label = [line] { return label_of(line); };
    const LineValue saved{true, planned.saved};
    std::vector<PlanNote> notes;
    switch (planned.fate) {
    case LineFate::edited: {
        const LineValue old = planned.present ? LineValue{true, planned.read->text} : LineValue{false, {}};
        const bool cut = planned.present && planned.read->cut();
        notes.push_back(
            {NoteKind::change, line, label() + ": " + shown(old, cut) + std::string(CHANGE_ARROW) + shown(saved)});
        if (!planned.lost_tail.empty()) {
            notes.push_back(
                {NoteKind::beyond, line,
                 label() + ": the edit dropped what its field did not show: " + shown({true, planned.lost_tail})});
        }
        break;
    }
    case LineFate::trailing_blanks:
        notes.push_back({NoteKind::normalising, line, label() + ": trailing blanks cut"});
        break;
    case LineFate::cut_at_nul:
        notes.push_back({NoteKind::beyond, line, label() + ": cut at its NUL byte to " + shown(saved)});
        break;
    case LineFate::cut_long:
        // Uses the length of the whole line in the file, not of the text kept in memory, which
        // stops at LINE_KEPT.
        notes.push_back({NoteKind::beyond, line,
                         label() + ": " + std::to_string(planned.read->length) + " characters cut to " +
                             std::to_string(PARAM_VALUE_MAX) + ": " + shown(saved)});
        break;
    case LineFate::kept:
    case LineFate::written_empty:  // a note about the whole file says it
        break;
    }
    return notes;
}

// Reports the losses among file_notes without their "N lines:" opening. Lines written empty are
// left out, since the file had nothing there to lose.
std::vector<std::string> file_losses(const SavePlan& plan) {
    std::vector<std::string> losses;
    if (plan.is_new) return losses;
    if (plan.carriage_returns) losses.push_back(read_as_text(plan.line_count));
    if (plan.line_count > LINES) losses.push_back(dropped_text(plan));
    if (plan.text_behind_end) losses.push_back("the text behind its byte 26 dropped");
    return losses;
}

std::string lines_text(std::size_t first, std::size_t last) {
    return first == last ? "line " + std::to_string(first)
                         : "lines " + std::to_string(first) + "-" + std::to_string(last);
}
