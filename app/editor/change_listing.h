// What a save changed, as `--changes` lists it after the editor's result line: each
// line whose saved text differs from the file as it was read, as a row of --diff
// (so that the list can be given to --apply).
#pragma once

#include <cstddef>
#include <span>
#include <string>

// One line of the file as the opening read it, its line end left out.
struct LineRead {
    std::string text;  // its first LINE_KEPT bytes
    bool cut = false;  // it was longer
};
constexpr std::size_t LINE_KEPT = 1024;

// The rows, in the order of the lines, for the 58 `saved` values against `read` (the
// lines the file had, fewer where it ended early). For a file that did not exist
// (`is_new`), the lines that were given a value.
std::string change_listing(std::span<const LineRead> read, bool is_new, std::span<const std::string> saved);
