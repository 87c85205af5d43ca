// The list of what a save changed.
#include "app/editor/change_listing.h"

#include "app/format/listing.h"

namespace {

bool differs(const LineRead* old, bool is_new, const std::string& saved) {
    if (old == nullptr) return !is_new || !saved.empty();
    return old->cut || old->text != saved;
}

}  // namespace

std::string change_listing(std::span<const LineRead> read, bool is_new, std::span<const std::string> saved) {
    std::string out;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const LineRead* old = i < read.size() ? &read[i] : nullptr;
        if (!differs(old, is_new, saved[i])) continue;
        const LineValue old_value = old != nullptr ? LineValue{true, old->text} : LineValue{false, {}};
        append_change_row(out, i + 1, old_value, LineValue{true, saved[i]}, old != nullptr && old->cut);
    }
    return out;
}
