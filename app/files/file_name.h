// File names: completing the name the user gave, matching it to the disk without
// regard to letter case, and showing it safely on standard output.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

// The file-name buffer: room for one character more than the longest path the system
// takes, so that a name cut to the buffer is still seen to be too long.
constexpr std::size_t FILE_NAME_BYTES = PATH_MAX + 1;
// The longest name the editor accepts.
constexpr std::size_t FILE_NAME_MAX = PATH_MAX - 1;

// Appends ".FLY" when `name` holds no '.', then upper-cases it. Returns false, leaving
// `name` as it was, when the result would be longer than FILE_NAME_MAX. `name` is a
// buffer of FILE_NAME_BYTES.
bool complete_file_name(char* name);

// How a name was found on disk.
enum class DiskMatch {
    found,    // the path names an existing entry
    absent,   // nothing of that name: the path is where a new file would go
    refused,  // several entries differ from it only in case, or a directory cannot be read
};

// Finds `name` on disk component by component, ignoring the case of the letters a to
// z: an entry spelled exactly as the name is taken first, else the one entry that
// differs only in case. `path` receives the name with each component spelled as on
// disk (an absent last component stays as given).
DiskMatch match_disk_name(std::string_view name, std::string& path);

// Whether an entry of that name exists (a symbolic link does, wherever it leads).
bool name_exists(const std::string& path);

// `name` with every byte below 32, and 127, shown as '?', and in a locale of an 8-bit
// charset every byte that is no character of it (the bytes 128 to 159 among them),
// so that it can never send a terminal a control sequence.
std::string shown_name(std::string_view name);
