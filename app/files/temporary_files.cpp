// Files made exclusively under names nobody can guess, and found again by their start.
#include "app/files/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "app/files/file_io.h"

namespace {

constexpr std::string_view NAME_LETTERS = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t RANDOM_LETTERS = 16;
constexpr int CREATE_TRIES = 16;

// The system's random bytes, fetched a pool at a time, so that a batch of saves asks
// the system once for many names; each byte is handed out once.
std::array<unsigned char, 64 * RANDOM_LETTERS> pool;
std::size_t pool_start = 0;
std::size_t pool_end = 0;

void empty_pool() { pool_start = pool_end = 0; }

void fill_pool() {
    // A child of a fork draws bytes of its own, not the same as its parent's.
    [[maybe_unused]] static const bool emptied_in_children = pthread_atfork(nullptr, nullptr, empty_pool) == 0;
    empty_pool();
    while (pool_end < pool.size()) {
        const ssize_t n = getrandom(pool.data() + pool_end, pool.size() - pool_end, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pool_end += static_cast<std::size_t>(n);
    }
}

// Random bytes; where the system's source fails, a mix of the clock and the process,
// which no other user can predict to the nanosecond either.
void fill_random(std::array<unsigned char, RANDOM_LETTERS>& bytes) {
    if (pool_end - pool_start < bytes.size()) fill_pool();
    const std::size_t got = std::min(bytes.size(), pool_end - pool_start);
    std::copy_n(pool.begin() + static_cast<std::ptrdiff_t>(pool_start), got, bytes.begin());
    pool_start += got;
    if (got == bytes.size()) return;
    uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (static_cast<uint64_t>(getpid()) << 32);
    for (unsigned char& b : bytes) {
        mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        b = static_cast<unsigned char>(b ^ (mix >> 56));
    }
}

// The names in each directory read while DirectoryReadings live, sorted.
std::map<std::string, std::vector<std::string>> readings;
int readings_depth = 0;

std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

std::vector<std::string> sorted_names_in(const std::string& directory) {
    std::vector<std::string> names = names_in(directory);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string random_name_part() {
    std::array<unsigned char, RANDOM_LETTERS> bytes{};
    fill_random(bytes);
    std::string part;
    for (const unsigned char b : bytes) part += NAME_LETTERS[b % NAME_LETTERS.size()];
    return part;
}

int create_exclusive(const std::string& start, mode_t mode, std::string& path) {
    for (int attempt = 0; attempt < CREATE_TRIES; ++attempt) {
        path = start + random_name_part();
        const int fd =
            retry([&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); });
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;  // errno: EEXIST
}

std::vector<std::string> entries_starting(const std::string& directory, std::string_view start, char separator) {
    const auto starts = [&](std::string_view name) {
        return name.starts_with(start) && (name.size() == start.size() || name[start.size()] == separator);
    };
    std::vector<std::string> found;
    if (readings_depth == 0) {
        for (const std::string& name : names_in(directory)) {
            if (starts(name)) found.push_back(directory + name);
        }
        return found;
    }
    auto at = readings.find(directory);
    if (at == readings.end()) at = readings.emplace(directory, sorted_names_in(directory)).first;
    const std::vector<std::string>& names = at->second;
    for (auto it = std::lower_bound(names.begin(), names.end(), start); it != names.end() && it->starts_with(start);
         ++it) {
        if (starts(*it)) found.push_back(directory + *it);
    }
    return found;
}

DirectoryReadings::DirectoryReadings() { ++readings_depth; }

DirectoryReadings::~DirectoryReadings() {
    if (--readings_depth == 0) readings.clear();
}

int directory_safe(const std::string& directory) {
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    const bool owned = st.st_uid == geteuid() || st.st_uid == 0;
    const bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return owned && (!others_write || (st.st_mode & S_ISVTX) != 0) ? 0 : EPERM;
}

std::vector<std::string> temporary_directories() {
    std::vector<std::string> places;
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] == '/') {
        std::string place(tmpdir);
        while (place.size() > 1 && place.back() == '/') place.pop_back();
        if (place != "/tmp") places.push_back(place);
    }
    places.emplace_back("/tmp");
    return places;
}
