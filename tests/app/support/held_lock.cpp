// Test support: a child process holding a lock.
#include "tests/app/support/held_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "app/files/file_save.h"

// Forks a child that opens the file, takes the lock and keeps it until this object is destroyed.
// It has to be another process, since fcntl locks never conflict within one. The child answers 'y'
// or 'n' through one pipe, and the constructor waits for that, so `locked` is settled when it
// returns; the other pipe tells the child to go.
HeldLock::HeldLock(const std::string& file) { start(file, nullptr); }

HeldLock::HeldLock(const std::string& file, const LockRange& range) { start(file, &range); }

void HeldLock::start(const std::string& file, const LockRange* range) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) std::abort();
    pid = fork();
    if (pid == 0) {
        close(release_[1]);  // so that the end of the test ends the wait too
        // fcntl wants a descriptor open for reading for F_RDLCK and one open for writing for
        // F_WRLCK.
        const bool reading = range != nullptr && range->type == F_RDLCK;
        const int fd = open(file.c_str(), reading ? O_RDONLY : O_RDWR);
        bool ok = false;
        if (range == nullptr) {
            ok = file_lock(fd, !reading).error == 0;
        } else {
            struct flock lock {};
            lock.l_type = range->type;
            lock.l_whence = SEEK_SET;
            lock.l_start = range->start;
            lock.l_len = range->length;
            ok = fcntl(fd, F_SETLK, &lock) == 0;
        }
        const char answer = ok ? 'y' : 'n';
        [[maybe_unused]] const ssize_t w = write(ready[1], &answer, 1);
        char go;
        [[maybe_unused]] const ssize_t r = read(release_[0], &go, 1);
        // Ending the process drops the lock; _exit skips the exit handlers and buffers copied from
        // the test.
        _exit(0);
    }
    char answer = 'n';
    [[maybe_unused]] const ssize_t r = read(ready[0], &answer, 1);
    locked = answer == 'y';
    close(ready[0]);
    close(ready[1]);
}

HeldLock::~HeldLock() {
    // Must come before waitpid, as the child ends only once its read returns.
    [[maybe_unused]] const ssize_t w = write(release_[1], "x", 1);
    close(release_[1]);
    close(release_[0]);
    waitpid(pid, nullptr, 0);
}
