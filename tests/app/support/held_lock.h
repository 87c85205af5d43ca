// Test support: a child process that holds a lock on a file until the object goes,
// either Kestrova's own (file_lock) or another program's fcntl lock on a range.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <string>

struct LockRange {
    short type = F_WRLCK;  // F_RDLCK or F_WRLCK
    off_t start = 0;
    off_t length = 0;  // 0: to the end of any file
};

class HeldLock {
public:
    // Kestrova's own lock, as an editor of the file takes it.
    explicit HeldLock(const std::string& file);
    // Another program's lock.
    HeldLock(const std::string& file, const LockRange& range);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    pid_t pid = -1;
    bool locked = false;  // the child has it

private:
    void start(const std::string& file, const LockRange* range);
    int release_[2] = {-1, -1};
};
