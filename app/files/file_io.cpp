// System calls on files, repeated when a signal interrupts them.
#include "app/files/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

// Repeats each transfer, open and flush while a signal interrupts it. Failures come back as an
// error number, except from open_directory_of, which returns a descriptor or -1 with errno set.
// write_all passes its own offset to pwrite, so the descriptor's position is neither used nor
// moved, while read_all consumes from that position. flush_directory_of chains the path split, the
// directory's opening and its flush.
int write_all(int fd, std::string_view text, off_t offset) {
    while (!text.empty()) {
        const ssize_t written = retry([&] { return pwrite(fd, text.data(), text.size(), offset); });
        if (written < 0) return errno;
        // Nothing written of a non-empty rest would repeat for ever, so it ends as an error.
        if (written == 0) return EIO;
        text.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return 0;
}

int read_all(int fd, std::size_t limit, std::string& bytes, std::size_t size) {
    bytes.clear();
    std::array<char, 65536> chunk;
    for (;;) {
        const ssize_t got = retry([&] { return read(fd, chunk.data(), chunk.size()); });
        if (got < 0) return errno;
        if (got == 0) return 0;
        // Tested before the append, so `bytes` never outgrows `limit`: with a limit of 100000 and
        // 65536 bytes held, 34464 more fit and 34465 give EFBIG.
        if (bytes.size() + static_cast<std::size_t>(got) > limit) return EFBIG;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
        if (read_to_size(static_cast<std::size_t>(got), chunk.size(), bytes.size(), size)) return 0;
    }
}

int open_file(const char* path, int flags, OpenedFile& file) {
    file = {};
    file.path = path;
    file.fd = retry([&] { return open(path, flags | O_NOFOLLOW); });
    file.own_name = file.fd >= 0;
    // ELOOP: the name is a symbolic link (or a chain of them too long to follow).
    if (file.fd < 0 && errno == ELOOP) file.fd = retry([&] { return open(path, flags); });
    if (file.fd < 0) return errno;
    if (fstat(file.fd, &file.st) == 0) return 0;
    // Saved first, since close may change errno.
    const int err = errno;
    close(file.fd);
    file.fd = -1;
    return err;
}

int flush(int fd) {
    return error_of(retry([&] { return fsync(fd); }));
}

int flush_directory(int fd) {
    const int err = flush(fd);
    return err == EINVAL ? 0 : err;
}

std::string directory_part(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // The slash is kept, so directory and base joined give the path again: "a/b" splits into "a/"
    // and "b", "/b" into "/" and "b".
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string base_part(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

int open_directory_of(std::string_view path) {
    const std::string directory = directory_part(path);
    return retry([&] { return open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

int flush_directory_of(std::string_view path) {
    const int directory = open_directory_of(path);
    if (directory < 0) return errno;
    const int err = flush_directory(directory);
    close(directory);
    return err;
}
