// Test support for the file tests: a private directory, whole-file reads and writes,
// the names in a directory, and a child process run as an unprivileged user.
#pragma once

#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// A fresh directory (mode 0755) under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The directory itself, or `name` inside it.
    std::string path(std::string_view name = {}) const;

private:
    std::string root_;
};

void write_file(const std::string& path, std::string_view bytes);
// A parameter file of 58 lines, each ending CR LF: the given ones, then empty ones.
std::string file_of(std::initializer_list<std::string_view> first_lines);
std::string read_file(const std::string& path);
// The names in `directory`, sorted, without "." and "..".
std::vector<std::string> entries(const std::string& directory);
ino_t inode_of(const std::string& path);
// Sets or clears the append-only flag of a directory; false where the file system
// refuses it.
bool set_append_only(const std::string& directory, bool on);

// The user a child runs as: nobody when the tests run as root, else the tests' own.
uid_t unprivileged_uid();
gid_t unprivileged_gid();
// True when the tests can make files of other owners (they run as root).
bool tests_run_as_root();

// Runs `body` in a child process as the unprivileged user and returns its exit status
// (128 + the signal when a signal ended it).
int run_unprivileged(const std::function<int()>& body);
// Runs `body` in a child process and returns its exit status the same way.
int run_in_child(const std::function<int()>& body);
