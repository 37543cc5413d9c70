/* A preloaded library that makes a disk stall for the stall tests: while the flag file
 * named by ORVANE_STALL_FLAG exists, every open of a path under the folder named by
 * ORVANE_STALL_FOLDER, and every write, flush or close of a file opened there, waits
 * until the flag is gone. Everything else passes straight through. The library under
 * test has no test hooks; this holds the file system under it from outside, as a slow
 * disk, a network file system or a virus scanner would. */
/* RTLD_NEXT and O_TMPFILE are GNU extensions. */
#define _GNU_SOURCE /* NOLINT(bugprone-reserved-identifier): the C library's feature switch */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kMaxFiles = 256 };

/* Tells a test that the library is loaded. */
int orvane_stall_shim_loaded(void) {
    return 1;
}

static pthread_mutex_t files_lock = PTHREAD_MUTEX_INITIALIZER;
static int held_fds[kMaxFiles];
static int held_count;

static const char* Folder(void) {
    const char* folder = getenv("ORVANE_STALL_FOLDER");
    return folder != NULL && folder[0] != '\0' ? folder : NULL;
}

static int Under(const char* path) {
    const char* folder = Folder();
    if (folder == NULL || path == NULL) return 0;
    const size_t n = strlen(folder);
    return strncmp(path, folder, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

/* Waits while the flag file exists. */
static void HoldWhileFlagged(void) {
    const char* flag = getenv("ORVANE_STALL_FLAG");
    if (flag == NULL || flag[0] == '\0') return;
    struct stat info;
    const int saved = errno;
    while (stat(flag, &info) == 0) {
        const struct timespec pause = {0, 2 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    errno = saved;
}

static void Remember(int fd) {
    if (fd < 0) return;
    pthread_mutex_lock(&files_lock);
    if (held_count < kMaxFiles) held_fds[held_count++] = fd;
    pthread_mutex_unlock(&files_lock);
}

static void Forget(int fd) {
    pthread_mutex_lock(&files_lock);
    for (int i = 0; i < held_count; ++i) {
        if (held_fds[i] == fd) {
            held_fds[i] = held_fds[--held_count];
            break;
        }
    }
    pthread_mutex_unlock(&files_lock);
}

static int Held(int fd) {
    int held = 0;
    pthread_mutex_lock(&files_lock);
    for (int i = 0; i < held_count && !held; ++i) held = held_fds[i] == fd;
    pthread_mutex_unlock(&files_lock);
    return held;
}

/* The next definition of `name` after this library's: the C library's (or a sanitizer's).
 * `name` is a function's name, pasted and stringized, so it takes no parentheses. */
/* NOLINTBEGIN(bugprone-macro-parentheses) */
#define REAL(name)                        \
    static __typeof__(&name) real_##name; \
    if (real_##name == NULL) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)
/* NOLINTEND(bugprone-macro-parentheses) */

/* An open of `path` through `real`: held while flagged when under the folder, and the file
 * remembered for the writes that follow. */
static FILE* OpenStream(FILE* (*real)(const char*, const char*), const char* path,
                        const char* mode) {
    const int under = Under(path);
    if (under) HoldWhileFlagged();
    FILE* file = real(path, mode);
    if (under && file != NULL) Remember(fileno(file));
    return file;
}

static int OpenDescriptor(int (*real)(const char*, int, ...), const char* path, int flags,
                          mode_t mode) {
    const int under = Under(path);
    if (under) HoldWhileFlagged();
    const int fd = real(path, flags, mode);
    if (under) Remember(fd);
    return fd;
}

FILE* fopen(const char* path, const char* mode) {
    REAL(fopen);
    return OpenStream(real_fopen, path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    REAL(fopen64);
    return OpenStream(real_fopen64, path, mode);
}

/* The mode argument, which only an open that may create a file has. */
/* `mode` names the variable the macro declares and `flags` the last named parameter, as
 * va_start wants it: neither can take parentheses. */
/* NOLINTBEGIN(bugprone-macro-parentheses) */
#define MODE_OF(flags, mode)                                                                 \
    mode_t mode = 0;                                                                         \
    do {                                                                                     \
        va_list args;                                                                        \
        va_start(args, flags);                                                               \
        if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) mode = va_arg(args, int); \
        va_end(args);                                                                        \
    } while (0)
/* NOLINTEND(bugprone-macro-parentheses) */

int open(const char* path, int flags, ...) {
    REAL(open);
    MODE_OF(flags, mode);
    return OpenDescriptor(real_open, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    REAL(open64);
    MODE_OF(flags, mode);
    return OpenDescriptor(real_open64, path, flags, mode);
}

int mkdir(const char* path, mode_t mode) {
    REAL(mkdir);
    if (Under(path)) HoldWhileFlagged();
    return real_mkdir(path, mode);
}

ssize_t write(int fd, const void* bytes, size_t count) {
    REAL(write);
    if (Held(fd)) HoldWhileFlagged();
    return real_write(fd, bytes, count);
}

size_t fwrite(const void* bytes, size_t size, size_t count, FILE* file) {
    REAL(fwrite);
    if (file != NULL && Held(fileno(file))) HoldWhileFlagged();
    return real_fwrite(bytes, size, count, file);
}

int fflush(FILE* file) {
    REAL(fflush);
    if (file != NULL && Held(fileno(file))) HoldWhileFlagged();
    return real_fflush(file);
}

int fclose(FILE* file) {
    REAL(fclose);
    if (file != NULL) {
        const int fd = fileno(file);
        if (Held(fd)) {
            HoldWhileFlagged();
            Forget(fd);
        }
    }
    return real_fclose(file);
}

int close(int fd) {
    REAL(close);
    if (Held(fd)) {
        HoldWhileFlagged();
        Forget(fd);
    }
    return real_close(fd);
}
