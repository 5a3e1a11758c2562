// tests/process/fault_shim.cpp: faults injected into a native pakmendi through LD_PRELOAD, at exact points,
// so the tests need no timing luck. Set in the program's environment:
//   FAULT_SHIM_FAIL_FLUSH=N[,M...]  the Nth (Mth...) call of fsync or fdatasync, counted from 1, fails with EIO
//   FAULT_SHIM_REWRITE=PATH         right after the first read from the file at PATH (an absolute path), the
//                                   file is rewritten in place at the same size, every byte changed
// Built without the _FILE_OFFSET_BITS switch, so that pread and pread64 are two functions to stand in for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    if (FlushFails()) {
        errno = EIO;
        return -1;
    }
    return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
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

}  // extern "C"
