/* A library the tests preload into the program: each libc call named in
 * KESTROVA_TEST_EINTR (names between commas, or "all") fails with EINTR every other
 * time, the first time included, as if a signal had interrupted it, so that every
 * place that makes the call must repeat it to go on. Each failure appends the call's
 * name as a line to the file named by KESTROVA_TEST_EINTR_LOG, so that a test can see
 * that the failures really happened.
 *
 * KESTROVA_TEST_FAIL="NAME:ERRNO:N:KIND" injects one fault instead: the N-th call of
 * NAME (from 1) fails with the error number ERRNO (KIND "once"), or every call from
 * the N-th on does ("good"), or the N-th call moves only half of its bytes ("short",
 * for read, write, pread and pwrite). Each injected fault logs "NAME!". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

struct call {
    const char* name;
    int interrupted; /* the last call failed: this one goes through */
    int count;       /* calls so far, for KESTROVA_TEST_FAIL */
};

/* Whether the call is chosen; read again each time, as the environment is fixed. */
static int chosen(const char* name) {
    const char* list = getenv("KESTROVA_TEST_EINTR");
    if (list == NULL) return 0;
    if (strcmp(list, "all") == 0) return 1;
    const size_t length = strlen(name);
    for (const char* at = list; *at != '\0';) {
        const char* end = strchr(at, ',');
        const size_t word = end == NULL ? strlen(at) : (size_t)(end - at);
        if (word == length && strncmp(at, name, length) == 0) return 1;
        if (end == NULL) break;
        at = end + 1;
    }
    return 0;
}

/* Straight system calls: the log must not go through the calls wrapped here. */
static void log_failure(const char* name) {
    const char* log = getenv("KESTROVA_TEST_EINTR_LOG");
    if (log == NULL) return;
    const long fd = syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    syscall(SYS_write, fd, name, strlen(name));
    syscall(SYS_write, fd, "\n", 1);
    syscall(SYS_close, fd);
}

enum fault { NO_FAULT, FAILS, SHORT };

/* The fault KESTROVA_TEST_FAIL injects into this call, errno set where it fails. */
static enum fault injected(struct call* c) {
    const char* spec = getenv("KESTROVA_TEST_FAIL");
    if (spec == NULL) return NO_FAULT;
    const size_t length = strlen(c->name);
    if (strncmp(spec, c->name, length) != 0 || spec[length] != ':') return NO_FAULT;
    const int number = ++c->count;
    char kind[8] = "";
    int error = 0, from = 0;
    if (sscanf(spec + length + 1, "%d:%d:%7s", &error, &from, kind) != 3) return NO_FAULT;
    const int hit = strcmp(kind, "good") == 0 ? number >= from : number == from;
    if (!hit) return NO_FAULT;
    char logged[64];
    snprintf(logged, sizeof logged, "%s!", c->name);
    log_failure(logged);
    if (strcmp(kind, "short") == 0) return SHORT;
    errno = error;
    return FAILS;
}

/* True when this call is to fail with EINTR (errno set). */
static int interrupted_now(struct call* c) {
    if (!chosen(c->name)) return 0;
    c->interrupted = !c->interrupted;
    if (!c->interrupted) return 0;
    log_failure(c->name);
    errno = EINTR;
    return 1;
}

/* True when this call is to fail with an injected error or EINTR (errno set). */
static int interrupts(struct call* c) { return injected(c) == FAILS || interrupted_now(c); }

/* The libc function behind this library's, in `real` (a function pointer). */
#define NEXT(real, name)                       \
    do {                                       \
        void* found = dlsym(RTLD_NEXT, name);  \
        memcpy(&(real), &found, sizeof(real)); \
    } while (0)

/* The mode argument of an open that creates a file. */
#define MODE_OF(flags, mode)                                              \
    do {                                                                  \
        if (((flags)&O_CREAT) != 0 || ((flags)&O_TMPFILE) == O_TMPFILE) { \
            va_list ap;                                                   \
            va_start(ap, flags);                                          \
            mode = va_arg(ap, mode_t);                                    \
            va_end(ap);                                                   \
        }                                                                 \
    } while (0)

/* A wrapper with a fixed argument list: fails or passes the arguments on. */
#define WRAP(type, name, params, args)        \
    type name params {                        \
        static struct call c = {#name, 0, 0}; \
        if (interrupts(&c)) return -1;        \
        type(*real) params;                   \
        NEXT(real, #name);                    \
        return real args;                     \
    }

int open(const char* path, int flags, ...) {
    static struct call c = {"open", 0, 0};
    mode_t mode = 0;
    MODE_OF(flags, mode);
    if (interrupts(&c)) return -1;
    int (*real)(const char*, int, ...);
    NEXT(real, "open");
    return real(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    static struct call c = {"openat", 0, 0};
    mode_t mode = 0;
    MODE_OF(flags, mode);
    if (interrupts(&c)) return -1;
    int (*real)(int, const char*, int, ...);
    NEXT(real, "openat");
    return real(directory, path, flags, mode);
}

/* Only the lock commands wait, and so only they can be interrupted. */
int fcntl(int fd, int command, ...) {
    static struct call c = {"fcntl", 0, 0};
    va_list ap;
    va_start(ap, command);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    const int locks = command == F_SETLK || command == F_SETLKW || command == F_GETLK || command == F_OFD_SETLK ||
                      command == F_OFD_SETLKW || command == F_OFD_GETLK;
    if (locks && interrupts(&c)) return -1;
    int (*real)(int, int, ...);
    NEXT(real, "fcntl");
    return real(fd, command, arg);
}

/* A wrapper of a call that moves `size` bytes, which a short transfer halves. */
#define WRAP_TRANSFER(name, params, args)                 \
    ssize_t name params {                                 \
        static struct call c = {#name, 0, 0};             \
        const enum fault f = injected(&c);                \
        if (f == FAILS || interrupted_now(&c)) return -1; \
        if (f == SHORT && size > 1) size /= 2;            \
        ssize_t(*real) params;                            \
        NEXT(real, #name);                                \
        return real args;                                 \
    }

WRAP_TRANSFER(read, (int fd, void* bytes, size_t size), (fd, bytes, size))
WRAP_TRANSFER(write, (int fd, const void* bytes, size_t size), (fd, bytes, size))
WRAP_TRANSFER(pread, (int fd, void* bytes, size_t size, off_t at), (fd, bytes, size, at))
WRAP_TRANSFER(pwrite, (int fd, const void* bytes, size_t size, off_t at), (fd, bytes, size, at))
WRAP(int, fsync, (int fd), (fd))
WRAP(int, fdatasync, (int fd), (fd))
WRAP(int, ftruncate, (int fd, off_t length), (fd, length))
WRAP(int, fchmod, (int fd, mode_t mode), (fd, mode))
WRAP(int, fchown, (int fd, uid_t owner, gid_t group), (fd, owner, group))
WRAP(int, rename, (const char* from, const char* to), (from, to))
WRAP(int, renameat, (int from_dir, const char* from, int to_dir, const char* to), (from_dir, from, to_dir, to))
WRAP(int, linkat, (int from_dir, const char* from, int to_dir, const char* to, int flags),
     (from_dir, from, to_dir, to, flags))
WRAP(int, unlink, (const char* path), (path))
WRAP(int, unlinkat, (int directory, const char* path, int flags), (directory, path, flags))
WRAP(int, fsetxattr, (int fd, const char* name, const void* value, size_t size, int flags),
     (fd, name, value, size, flags))
WRAP(int, fremovexattr, (int fd, const char* name), (fd, name))
