// Any bytes as a NAME on the command line: the lookup never fails to answer, what it
// finds is a real parameter that the name names, and a failure has its reason.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/format/catalogue.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "name: %s\n", what);
    std::abort();
}

bool names_it(std::string_view name, const Parameter& p, bool prefixes) {
    std::string lower(name);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == p.slug()) return true;
    if (prefixes && p.slug().starts_with(lower)) return true;
    return !lower.empty() && lower.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    for (const bool prefixes : {false, true}) {
        const NameLookup lookup = find_parameter(name, prefixes);
        if (lookup.match == NameMatch::found) {
            require(lookup.parameter != nullptr && lookup.parameter->line >= 1 && lookup.parameter->line <= 58,
                    "found no parameter");
            require(names_it(name, *lookup.parameter, prefixes), "found a parameter the name does not name");
            continue;
        }
        require(!name_failure(lookup).empty(), "a failure without a reason");
        if (lookup.match == NameMatch::ambiguous) require(lookup.candidates.size() > 1, "ambiguous with one candidate");
        for (const Parameter* p : lookup.candidates) require(names_it(name, *p, true), "a candidate it does not name");
    }
    return 0;
}
