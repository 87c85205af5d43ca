// System calls on files as the save, the backup and the readers need them: repeated
// when a signal interrupts them, whole transfers, flushes, and the parts of a path.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

// Repeats a system call that a signal interrupted.
template <typename Call>
auto retry(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

// 0, or the error number of a system call that returned -1.
inline int error_of(long result) { return result < 0 ? errno : 0; }

// Writes all of `text` to `fd` from `offset` on. Returns 0 or the error number.
int write_all(int fd, std::string_view text, off_t offset);

// Reads everything `fd` gives from where it stands, up to `limit` bytes. Returns 0,
// EFBIG when there is more, or the error number of the failed read.
int read_all(int fd, std::size_t limit, std::string& bytes);

int flush(int fd);
// As flush, but a file system that cannot flush a directory is no failure.
int flush_directory(int fd);
// Flushes the directory that holds `path`, so that a name made or removed in it lasts.
int flush_directory_of(std::string_view path);

// The directory part of a path ("" for none, else ending in '/') and its last
// component.
std::string directory_part(std::string_view path);
std::string base_part(std::string_view path);
// The directory that holds `path`, opened for reading; -1 with errno on failure.
int open_directory_of(std::string_view path);
