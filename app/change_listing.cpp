// The list of what a save changed.
#include "app/change_listing.h"

#include "app/listing.h"
#include "app/value_text.h"

namespace {

constexpr std::string_view ARROW = " -> ";
constexpr std::string_view CUT_MARK = "...";

// Past the end of an existing file, a line differs even when saved empty; in a new file only one
// with text does. A cut line differs even where the text kept of it equals the saved text.
bool differs(const LineRead* old, bool is_new, const std::string& saved) {
    if (old == nullptr) return !is_new || !saved.empty();
    return old->cut || old->text != saved;
}

void append_row(std::string& out, std::size_t line, const LineRead* old, const std::string& saved) {
    append_row_start(out, line);
    append_shown(out, old != nullptr ? LineValue{true, old->text} : LineValue{false, {}}, ARROW);
    if (old != nullptr && old->cut) out += CUT_MARK;
    out += ARROW;
    append_value(out, saved, ARROW);
    out += '\n';
}

}  // namespace

std::string change_listing(std::span<const LineRead> read, bool is_new, std::span<const std::string> saved) {
    std::string out;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        // With 2 lines read and 3 saved, index 2 has no old line and its row is numbered 3.
        const LineRead* old = i < read.size() ? &read[i] : nullptr;
        if (differs(old, is_new, saved[i])) append_row(out, i + 1, old, saved[i]);
    }
    return out;
}
