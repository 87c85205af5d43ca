// The list of what a save changed.
#include "app/editor/change_listing.h"

#include "app/format/listing.h"

std::string change_listing(const SavePlan& plan) {
    std::string out;
    for (std::size_t i = 0; i < plan.lines.size(); ++i) {
        const PlannedLine& line = plan.lines[i];
        if (!line_differs(plan, line)) continue;
        // The read pointer is followed only where the line is present, here and in the cut test
        // below; the false flag keeps an absent line apart from an empty one.
        const LineValue old_value = line.present ? LineValue{true, line.read->text} : LineValue{false, {}};
        append_change_row(out, i + 1, old_value, LineValue{true, line.saved}, line.present && line.read->cut());
    }
    for (const std::string& loss : file_losses(plan)) out += "# " + loss + "\n";
    return out;
}
