// System calls on files as the save, the backup and the readers need them: repeated
// when a signal interrupts them, whole transfers, flushes, and the parts of a path.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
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

// What a reader is told of the size of a file it does not know (a pipe, a terminal).
constexpr std::size_t SIZE_UNKNOWN = SIZE_MAX;

// Whether a read that gave `got` of the `asked` bytes, and so brought the bytes read
// to `total`, has reached the end of a file that fstat said holds `size` bytes: a
// short read that ends where the file ends needs no further read to find nothing.
// A file that grew or shrank meanwhile is read on to its end.
constexpr bool read_to_size(std::size_t got, std::size_t asked, std::size_t total, std::size_t size) {
    return got < asked && total == size;
}

// Reads everything `fd` gives from where it stands, up to `limit` bytes; `size` is
// what fstat said the file holds, or SIZE_UNKNOWN. Returns 0, EFBIG when there is
// more, or the error number of the failed read.
int read_all(int fd, std::size_t limit, std::string& bytes, std::size_t size);

// A file as its opening found it: the name it was opened by, its descriptor and
// status, and whether that name is the file's own (no symbolic link was followed to
// it), so that it needs no resolving.
struct OpenedFile {
    const char* path = nullptr;
    int fd = -1;
    struct stat st {};
    bool own_name = false;
};

// Opens `path` with `flags` (O_RDWR, O_CLOEXEC and the like), not following a
// symbolic link where its last component is none, following it as open does where it
// is one, and takes the status of what it opened. 0, or the error number (nothing is
// left open then).
int open_file(const char* path, int flags, OpenedFile& file);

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
