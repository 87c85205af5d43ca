// Arbitrary bytes as a CHANGES text for --apply and as a NAME=VALUE argument of --set:
// the reading never fails on them but with a line number inside the text, gives its
// changes in the order of their lines, every NAME it gives back holds no '=', and
// every value read, shown again as the listings show it, reads back
// as the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/format/value_text.h"
#include "app/modes/changes_reader.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "changes: %s\n", what);
    std::abort();
}

void check_shown_again(const std::string& value) {
    std::string shown;
    append_value(shown, value, " -> ");
    std::string back;
    require(value_from_shown(shown, back) && back == value, "a value shown again reads as other bytes");
}

int lines_of(std::string_view text) {
    int lines = 0;
    for (std::size_t at = 0; at < text.size(); ++lines) {
        const std::size_t end = text.find('\n', at);
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
    return lines;
}

void check_changes(std::string_view text) {
    std::vector<ChangeLine> changes;
    ChangesError error;
    const bool read = read_changes(text, changes, error);
    const int lines = lines_of(text);
    if (!read) {
        require(error.source_line >= 1 && error.source_line <= lines, "a malformed line outside the text");
        require(!error.message.empty(), "a malformed line without a reason");
    }
    int last = 0;
    for (const ChangeLine& change : changes) {
        require(change.source_line > last && change.source_line <= lines, "changes out of the text's order");
        require(!change.name.empty(), "a change without a name");
        require(change.has_old || change.name.find('=') == std::string::npos, "a NAME that holds '='");
        check_shown_again(change.old_value);
        check_shown_again(change.value);
        last = change.source_line;
    }
}

void check_assignment(std::string_view text) {
    std::string_view name;
    std::string_view value;
    if (!split_assignment(text, name, value)) return;
    require(!name.empty() && name.find('=') == std::string_view::npos, "a NAME that holds '='");
    require(name.size() + 1 + value.size() == text.size(), "an assignment that lost bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_changes(text);
    check_assignment(text);
    return 0;
}
