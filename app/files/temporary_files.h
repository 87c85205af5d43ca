// The files a save makes for a while (its temporary file, a backup's, the recovery
// copy): names with a part nobody can guess, made exclusively so that no existing
// name or link is ever used, in directories that nobody else can change, and found
// again by their fixed start once a stopped run left them.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// A part for a name that nobody can guess: 16 letters and digits from the system's
// random source.
std::string random_name_part();

// Creates the file `start` + a random part, exclusively and never through a link,
// for writing, with `mode`; another random part is tried where the name exists.
// Returns the descriptor (its name in `path`), or -1 with errno.
int create_exclusive(const std::string& start, mode_t mode, std::string& path);

// The paths of the entries of `directory` ("" for the working directory, else ending
// in '/') whose names are `start` alone or `start` followed by `separator` and more.
std::vector<std::string> entries_starting(const std::string& directory, std::string_view start, char separator);

// While one of these lives, entries_starting reads each directory once and answers
// from that reading, each answer a search in its sorted names: a batch of files in one
// directory then costs one reading of it, not one per file. What the batch itself
// makes and removes meanwhile is not seen, and need not be: what is looked for is
// what stopped runs left, and the backups that were there before the batch.
class DirectoryReadings {
public:
    DirectoryReadings();
    ~DirectoryReadings();
    DirectoryReadings(const DirectoryReadings&) = delete;
    DirectoryReadings& operator=(const DirectoryReadings&) = delete;
};

// 0 where `directory` may hold a file of this process's that nobody else can remove
// or replace: it is owned by this user or root, and writable by nobody else unless
// it is sticky. Else the error number (EPERM where it is open to others).
int directory_safe(const std::string& directory);

// The directories for temporary files, preferred first: $TMPDIR (where it is set to
// an absolute path), then /tmp.
std::vector<std::string> temporary_directories();
