// tests/support/preload/write_recorder.cpp: a record of what a native pakmendi writes, flushes and names, loaded through
// LD_PRELOAD, from which a test works out what a power cut could leave. Set in the program's environment:
//   WRITE_RECORDER_LOG=PATH   each completed operation on a regular file is appended to PATH as one line,
//                             a write's bytes right after its line:
//                               W path offset count \n bytes     T path size       S path (a flushed file)
//                               F (the whole file system flushed)                  C path (a file created)
//                               M from to (renamed)   L from to (linked)   U path (unlinked)   D path (a folder)
//   WRITE_RECORDER_KILL_AT=N  the process kills itself just before its Nth such operation, counted from 1
// Paths hold no blank or line break in the tests that read the log. Built without the _FILE_OFFSET_BITS switch,
// so that each call and its 64-bit twin are two functions to stand in for.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "preload.h"

namespace {

int operations = 0;

// Called before each operation the log would show.
void BeforeOperation() {
    const char* killAt = std::getenv("WRITE_RECORDER_KILL_AT");
    if (killAt && std::atoi(killAt) == ++operations) ::raise(SIGKILL);
}

// Straight to the kernel, so that the log's own writes are not recorded.
void Append(const void* bytes, std::size_t count) {
    const char* path = std::getenv("WRITE_RECORDER_LOG");
    if (!path) return;
    const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd < 0) return;
    for (std::size_t done = 0; done < count;) {
        const long n = ::syscall(SYS_write, fd, static_cast<const char*>(bytes) + done, count - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::syscall(SYS_close, fd);
}

void Log(const std::string& line, const void* bytes = nullptr, std::size_t count = 0) {
    std::string record = line + "\n";
    if (count != 0) record.append(static_cast<const char*>(bytes), count);
    Append(record.data(), record.size());
}

bool IsRegular(int fd) {
    struct stat info;
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

std::string PathOf(int fd) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    return length < 0 ? std::string("?") : std::string(path, static_cast<std::size_t>(length));
}

bool Exists(const char* path) {
    struct stat info;
    return ::lstat(path, &info) == 0;
}

template <typename Offset>
ssize_t RecordedPwrite(const char* name, int fd, const void* buffer, size_t count, Offset offset) {
    const bool regular = IsRegular(fd);
    if (regular) BeforeOperation();
    const ssize_t written = Next<ssize_t (*)(int, const void*, size_t, Offset)>(name)(fd, buffer, count, offset);
    if (regular && written > 0)
        Log("W " + PathOf(fd) + " " + std::to_string(offset) + " " + std::to_string(written), buffer,
            static_cast<std::size_t>(written));
    return written;
}

template <typename Size>
int RecordedTruncate(const char* name, int fd, Size size) {
    BeforeOperation();
    const int result = Next<int (*)(int, Size)>(name)(fd, size);
    if (result == 0) Log("T " + PathOf(fd) + " " + std::to_string(size));
    return result;
}

int RecordedFlush(const char* name, int fd) {
    BeforeOperation();
    const int result = Next<int (*)(int)>(name)(fd);
    if (result == 0) Log("S " + PathOf(fd));
    return result;
}

int RecordedOpen(const char* name, const char* path, int flags, mode_t mode) {
    const bool creates = (flags & O_CREAT) != 0;
    if (creates) BeforeOperation();
    const bool existed = creates && Exists(path);
    const int fd = Next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
    if (fd >= 0 && creates && !existed) Log(std::string("C ") + path);
    return fd;
}

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    return RecordedPwrite("pwrite", fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
    return RecordedPwrite("pwrite64", fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    if (!IsRegular(fd)) return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buffer, count);
    BeforeOperation();
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    const ssize_t written = Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buffer, count);
    if (written > 0)
        Log("W " + PathOf(fd) + " " + std::to_string(offset) + " " + std::to_string(written), buffer,
            static_cast<std::size_t>(written));
    return written;
}

int ftruncate(int fd, off_t size) { return RecordedTruncate("ftruncate", fd, size); }

int ftruncate64(int fd, off64_t size) { return RecordedTruncate("ftruncate64", fd, size); }

int fsync(int fd) { return RecordedFlush("fsync", fd); }

int fdatasync(int fd) { return RecordedFlush("fdatasync", fd); }

int syncfs(int fd) {
    BeforeOperation();
    const int result = Next<int (*)(int)>("syncfs")(fd);
    if (result == 0) Log("F");
    return result;
}

int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(rest, unsigned)) : 0;
    va_end(rest);
    return RecordedOpen("open", path, flags, mode);
}

// On a 64-bit host the two are one call.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    BeforeOperation();
    const int result = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir,
                                                                                                to, flags);
    if (result == 0) Log(std::string("M ") + from + " " + to);
    return result;
}

int rename(const char* from, const char* to) {
    BeforeOperation();
    const int result = Next<int (*)(const char*, const char*)>("rename")(from, to);
    if (result == 0) Log(std::string("M ") + from + " " + to);
    return result;
}

int link(const char* from, const char* to) {
    BeforeOperation();
    const int result = Next<int (*)(const char*, const char*)>("link")(from, to);
    if (result == 0) Log(std::string("L ") + from + " " + to);
    return result;
}

int unlink(const char* path) {
    BeforeOperation();
    const int result = Next<int (*)(const char*)>("unlink")(path);
    if (result == 0) Log(std::string("U ") + path);
    return result;
}

int mkdir(const char* path, mode_t mode) {
    BeforeOperation();
    const int result = Next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
    if (result == 0) Log(std::string("D ") + path);
    return result;
}

}  // extern "C"
