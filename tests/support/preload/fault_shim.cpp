// tests/support/preload/fault_shim.cpp: faults injected into a native pakmendi or gamebackup through LD_PRELOAD, at exact points,
// so the tests need no timing luck. Set in the program's environment:
//   FAULT_SHIM_FAIL_FLUSH=N[,M...]  the Nth (Mth...) call of fsync or fdatasync, counted from 1, fails with EIO
//   FAULT_SHIM_REWRITE=PATH         right after the first read from the file at PATH (an absolute path), the
//                                   file is rewritten in place at the same size, every byte changed
//   FAULT_SHIM_KILL_AT=N            the Nth call that changes files (an open that may write or create, write,
//                                   fsync, fdatasync, mkdir, rename, unlink, rmdir), counted from 1, is not
//                                   made: the program is killed with SIGKILL instead, as a power button would
//   FAULT_SHIM_FAIL_AT=N            the Nth such call fails with EIO instead, and the program goes on
//   FAULT_SHIM_COUNT=PATH           at the end, the number of such calls is written to PATH
//   FAULT_SHIM_PLANT_AT=N           just before the Nth such call is made, the folder FAULT_SHIM_PLANT_FOLDER
//                                   is moved aside (to its name + ".aside") and a link to FAULT_SHIM_PLANT_TARGET
//                                   put in its place: a link planted between a program's check and its use
// The *at calls count as their plain twins do: openat for writing or creating, mkdirat, renameat, renameat2,
// unlinkat, linkat (and link).
// Built without the _FILE_OFFSET_BITS switch, so that pread and pread64 are two functions to stand in for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "preload.h"

namespace {

int flushCalls = 0;

bool FlushFails() {
    const char* list = std::getenv("FAULT_SHIM_FAIL_FLUSH");
    if (!list) return false;
    const int call = ++flushCalls;
    for (const char* at = list; *at;) {
        char* end = nullptr;
        if (std::strtol(at, &end, 10) == call) return true;
        if (end == at) break;
        at = *end == ',' ? end + 1 : end;
    }
    return false;
}

long StepSetting(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::strtol(value, nullptr, 10) : 0;
}

long changingCalls = 0;

// The folder swapped for a link, through the next library's calls so that the swap itself is not counted.
void PlantLink() {
    const char* folder = std::getenv("FAULT_SHIM_PLANT_FOLDER");
    const char* target = std::getenv("FAULT_SHIM_PLANT_TARGET");
    if (!folder || !target) std::abort();
    const std::string aside = std::string(folder) + ".aside";
    if (Next<int (*)(const char*, const char*)>("rename")(folder, aside.c_str()) != 0) std::abort();
    if (::symlink(target, folder) != 0) std::abort();
}

// Counts a call that changes files; true when it is the one to fail. Never returns when it is the one to kill.
bool ChangeFails() {
    static const long killAt = StepSetting("FAULT_SHIM_KILL_AT"), failAt = StepSetting("FAULT_SHIM_FAIL_AT"),
                      plantAt = StepSetting("FAULT_SHIM_PLANT_AT");
    static const bool counting = std::getenv("FAULT_SHIM_COUNT") != nullptr;
    if (killAt == 0 && failAt == 0 && plantAt == 0 && !counting) return false;
    ++changingCalls;
    if (changingCalls == plantAt) PlantLink();
    if (changingCalls == killAt) ::raise(SIGKILL);
    if (changingCalls != failAt) return false;
    errno = EIO;
    return true;
}

__attribute__((destructor)) void WriteCount() {
    const char* file = std::getenv("FAULT_SHIM_COUNT");
    if (!file) return;
    const std::string count = std::to_string(changingCalls) + "\n";
    const int fd = Next<int (*)(const char*, int, ...)>("open")(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, count.data(), count.size()) < 0) std::abort();
    ::close(fd);
}

bool rewritten = false;

// Every byte of the file at path turned over, through a descriptor of its own.
void RewriteInPlace(const char* path) {
    const int fd = ::open(path, O_RDWR);
    if (fd < 0) return;
    struct stat info;
    if (::fstat(fd, &info) == 0) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(info.st_size));
        if (::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
            for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(~byte);
            if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
        }
    }
    ::close(fd);
}

void AfterRead(int fd) {
    const char* target = std::getenv("FAULT_SHIM_REWRITE");
    if (!target || rewritten) return;
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    if (length < 0) return;
    path[length] = '\0';
    if (std::strcmp(path, target) != 0) return;
    rewritten = true;
    RewriteInPlace(target);
}

}  // namespace

extern "C" {

int fsync(int fd) {
    if (ChangeFails()) return -1;
    if (FlushFails()) {
        errno = EIO;
        return -1;
    }
    return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
    if (ChangeFails()) return -1;
    if (FlushFails()) {
        errno = EIO;
        return -1;
    }
    return Next<int (*)(int)>("fdatasync")(fd);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    const ssize_t got = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buffer, count, offset);
    AfterRead(fd);
    return got;
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    const ssize_t got = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64")(fd, buffer, count, offset);
    AfterRead(fd);
    return got;
}

int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(rest, int)) : 0;
    va_end(rest);
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT)) && ChangeFails()) return -1;
    return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

// On a 64-bit host the two are one call.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

ssize_t write(int fd, const void* buffer, size_t count) {
    if (ChangeFails()) return -1;
    return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buffer, count);
}

int mkdir(const char* path, mode_t mode) {
    if (ChangeFails()) return -1;
    return Next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

int rename(const char* from, const char* to) {
    if (ChangeFails()) return -1;
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int unlink(const char* path) {
    if (ChangeFails()) return -1;
    return Next<int (*)(const char*)>("unlink")(path);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(rest, int)) : 0;
    va_end(rest);
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT)) && ChangeFails()) return -1;
    return Next<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));

int mkdirat(int folder, const char* path, mode_t mode) {
    if (ChangeFails()) return -1;
    return Next<int (*)(int, const char*, mode_t)>("mkdirat")(folder, path, mode);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    if (ChangeFails()) return -1;
    return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    if (ChangeFails()) return -1;
    return Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(fromFolder, from, toFolder,
                                                                                        to, flags);
}

int unlinkat(int folder, const char* path, int flags) {
    if (ChangeFails()) return -1;
    return Next<int (*)(int, const char*, int)>("unlinkat")(folder, path, flags);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    if (ChangeFails()) return -1;
    return Next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromFolder, from, toFolder, to, flags);
}

int link(const char* from, const char* to) {
    if (ChangeFails()) return -1;
    return Next<int (*)(const char*, const char*)>("link")(from, to);
}

int rmdir(const char* path) {
    if (ChangeFails()) return -1;
    return Next<int (*)(const char*)>("rmdir")(path);
}

}  // extern "C"
