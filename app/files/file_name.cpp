// File names: completion, case matching against the disk, safe display.
#include "app/files/file_name.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/format/text.h"
#include "platform/locale_charset.h"

namespace {

// Completes a name in its buffer, finds its spelling on disk and makes it printable.
// match_disk_name builds the path from left to right: name_exists tries the exact spelling first,
// and only when that fails does case_matches scan the directory found so far. Each component is
// therefore looked up under parents already spelled as on disk.
constexpr std::string_view DEFAULT_EXTENSION = ".FLY";

// Leaves bytes outside a to z alone, whatever the locale, so accented letters must match byte for
// byte.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

bool same_but_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// The entries of `directory` that differ from `component` only in case; false when
// the directory exists but cannot be read.
bool case_matches(const std::string& directory, std::string_view component, std::vector<std::string>& matches) {
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    // A missing directory simply holds no match; another error, such as EACCES, could hide one and
    // is reported as false.
    if (dir == nullptr) return errno == ENOENT || errno == ENOTDIR;
    while (const dirent* entry = readdir(dir)) {
        if (same_but_case(entry->d_name, component)) matches.emplace_back(entry->d_name);
    }
    closedir(dir);
    return true;
}

// Empty components come from a leading, doubled or trailing slash; like the dots, they are copied
// without a search.
bool is_step(std::string_view component) { return component.empty() || component == "." || component == ".."; }

}  // namespace

bool complete_file_name(char* name) {
    std::size_t length = std::strlen(name);
    const bool add_extension = text_find(".", name, 0) < 0;
    if (add_extension) length += DEFAULT_EXTENSION.size();
    // Checked before the buffer is touched; a result of FILE_NAME_MAX characters and its
    // terminator still fit FILE_NAME_BYTES.
    if (length > FILE_NAME_MAX) return false;
    if (add_extension) std::strcat(name, DEFAULT_EXTENSION.data());
    text_upper(name);
    return true;
}

DiskMatch match_disk_name(std::string_view name, std::string& path) {
    path.clear();
    std::size_t start = 0;
    // `<=` gives "a/" its empty last component, so the trailing slash survives.
    while (start <= name.size()) {
        const std::size_t slash = name.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? name.size() : slash;
        const std::string_view component = name.substr(start, end - start);
        const std::string directory = path;
        std::string candidate = path + std::string(component);
        if (!is_step(component) && !name_exists(candidate)) {
            std::vector<std::string> matches;
            if (!case_matches(directory, component, matches) || matches.size() > 1) return DiskMatch::refused;
            // With "dir/a.fly" on disk, "DIR/A.FLY" becomes "dir", then "dir/a.fly". Without a
            // match the given spelling stays.
            if (matches.size() == 1) candidate = directory + matches.front();
        }
        path = std::move(candidate);
        if (slash == std::string_view::npos) break;
        path += '/';
        start = slash + 1;
    }
    return name_exists(path) ? DiskMatch::found : DiskMatch::absent;
}

bool name_exists(const std::string& path) {
    struct stat st {};
    // Any lstat failure counts as absent, not just ENOENT.
    return lstat(path.c_str(), &st) == 0;
}

std::string shown_name(std::string_view name) {
    const LocaleCharset& charset = locale_charset();
    std::string shown(name);
    for (char& c : shown) {
        const auto byte = static_cast<uint8_t>(c);
        // In an 8-bit charset a byte of 128 or more is shown only where it is a
        // character there, never a C1 control.
        const bool unknown = !charset.utf8 && byte >= 0x80 && byte_in_charset(charset, charset.high[byte - 0x80]) != c;
        // One '?' replaces one byte, so the length stays the same.
        if (is_control_byte(c) || unknown) c = '?';
    }
    return shown;
}
