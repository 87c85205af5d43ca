// Arbitrary parameter file bytes read into the table: every slot ends with a NUL
// inside its 30 bytes and never holds a line end or the end-of-text byte. The bytes
// go to a real file in a private directory, because the reading starts from a name.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/editor/param_file.h"

namespace {

std::string directory;
std::string file_path;

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "parameter file: %s\n", what);
    std::abort();
}

void remove_directory() {
    unlink(file_path.c_str());
    rmdir(directory.c_str());
}

void make_directory() {
    const char* base = std::getenv("TMPDIR");
    std::string name = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kestrova-fuzz-XXXXXX";
    require(mkdtemp(name.data()) != nullptr, "no private directory could be made");
    directory = name;
    file_path = directory + "/FUZZ.FLY";
    std::atexit(remove_directory);
}

void write_file(const uint8_t* data, std::size_t size) {
    const int fd = open(file_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0, "the file could not be written");
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        require(written > 0, "the file could not be written");
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    close(fd);
}

void check_slots() {
    for (const char* slot : param_table) {
        const void* end = std::memchr(slot, '\0', PARAM_SLOT_BYTES);
        require(end != nullptr, "a slot has no terminator");
        const std::size_t length = static_cast<const char*>(end) - slot;
        require(std::memchr(slot, '\n', length) == nullptr, "a slot holds a line feed");
        require(std::memchr(slot, 26, length) == nullptr, "a slot holds the end-of-text byte");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (directory.empty()) make_directory();
    write_file(data, size);
    // What an earlier file left must not stand in for a terminator.
    std::memset(param_table, 0xFF, sizeof param_table);
    ParamFile file;
    require(param_open(file_path.c_str(), file), "an existing file could not be opened");
    check_slots();
    param_close(file);
    return 0;
}
