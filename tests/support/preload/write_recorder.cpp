// tests/support/preload/write_recorder.cpp: a record of what a native program (pakmendi, gamebackup, the switcher's
// core) writes, flushes and names, loaded through LD_PRELOAD, from which a test works out what a power cut could
// leave. Set in the program's environment:
//   WRITE_RECORDER_LOG=PATH   each completed operation is appended to PATH as one line, a write's bytes right
//                             after its line:
//                               W path offset count \n bytes     T path size       S path (a file flushed)
//                               Y path (a folder flushed)        F (the whole file system flushed)
//                               C path (a file created)          D path (a folder made)   R path (a folder removed)
//                               M from to (renamed)   L from to (linked)   U path (unlinked)
//                               K target path (a symbolic link made)
//   WRITE_RECORDER_KILL_AT=N  the process kills itself just before its Nth such operation, counted from 1
// Paths are absolute (a relative one is taken from the working folder, one beside a folder descriptor from
// that folder's path), and '%', blanks and line breaks in them are written as %25, %20, %0A, %0D, %09, so
// that every field is one word. Built without the _FILE_OFFSET_BITS switch, so that each call and its 64-bit
// twin are two functions to stand in for.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

std::string Escaped(const std::string& path) {
    std::string out;
    for (const char c : path) {
        if (c == '%' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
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

bool IsFolder(int fd) {
    struct stat info;
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

std::string PathOf(int fd) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    return length < 0 ? std::string("?") : std::string(path, static_cast<std::size_t>(length));
}

// "a/./b/../c" as "a/c", without following links: the log names entries, not what they point to.
std::string Normal(const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// The absolute path of path as the call beside folder descriptor dir sees it.
std::string Absolute(int dir, const char* path) {
    if (path[0] == '/') return Normal(path);
    std::string base;
    if (dir == AT_FDCWD) {
        char cwd[4096];
        base = ::getcwd(cwd, sizeof cwd) ? cwd : "?";
    } else {
        base = PathOf(dir);
    }
    return Normal(base + "/" + path);
}

std::string Named(int dir, const char* path) { return Escaped(Absolute(dir, path)); }

bool Exists(int dir, const char* path) {
    struct stat info;
    return ::fstatat(dir, path, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsRegularAt(int dir, const char* path) {
    struct stat info;
    return ::fstatat(dir, path, &info, 0) == 0 && S_ISREG(info.st_mode);
}

template <typename Offset>
ssize_t RecordedPwrite(const char* name, int fd, const void* buffer, size_t count, Offset offset) {
    const bool regular = IsRegular(fd);
    if (regular) BeforeOperation();
    const ssize_t written = Next<ssize_t (*)(int, const void*, size_t, Offset)>(name)(fd, buffer, count, offset);
    if (regular && written > 0)
        Log("W " + Escaped(PathOf(fd)) + " " + std::to_string(offset) + " " + std::to_string(written), buffer,
            static_cast<std::size_t>(written));
    return written;
}

template <typename Size>
int RecordedTruncate(const char* name, int fd, Size size) {
    BeforeOperation();
    const int result = Next<int (*)(int, Size)>(name)(fd, size);
    if (result == 0) Log("T " + Escaped(PathOf(fd)) + " " + std::to_string(size));
    return result;
}

int RecordedFlush(const char* name, int fd) {
    BeforeOperation();
    const bool folder = IsFolder(fd);
    const int result = Next<int (*)(int)>(name)(fd);
    if (result == 0) Log((folder ? "Y " : "S ") + Escaped(PathOf(fd)));
    return result;
}
// An open that may create the file, or cut an existing one to nothing; call makes it.
template <typename Call>
int RecordedOpen(int dir, const char* path, int flags, Call call) {
    const bool changes = (flags & (O_CREAT | O_TRUNC)) != 0 && (flags & O_ACCMODE) != O_RDONLY;
    const bool creates = (flags & O_CREAT) != 0;
    if (!changes && !creates) return call();
    BeforeOperation();
    const bool existed = Exists(dir, path);
    const bool wasRegular = existed && IsRegularAt(dir, path);
    const int fd = call();
    if (fd < 0) return fd;
    if (creates && !existed) {
        Log("C " + Named(dir, path));
    } else if ((flags & O_TRUNC) != 0 && wasRegular) {
        Log("T " + Escaped(PathOf(fd)) + " 0");
    }
    return fd;
}

// A call that changes names, logged as line when it succeeds.
template <typename Call>
int RecordedName(const std::string& line, Call call) {
    BeforeOperation();
    const int result = call();
    if (result == 0) Log(line);
    return result;
}

mode_t ModeOf(int flags, va_list rest) {
    const bool takesMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return takesMode ? static_cast<mode_t>(va_arg(rest, unsigned)) : 0;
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
        Log("W " + Escaped(PathOf(fd)) + " " + std::to_string(offset) + " " + std::to_string(written), buffer,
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

void sync() {
    BeforeOperation();
    Next<void (*)()>("sync")();
    Log("F");
}

int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    return RecordedOpen(AT_FDCWD, path, flags,
                        [&] { return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode); });
}

// On a 64-bit host each pair is one call.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dir, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    return RecordedOpen(dir, path, flags,
                        [&] { return Next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode); });
}

int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

int creat64(const char* path, mode_t mode) __attribute__((alias("creat")));

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    return RecordedName("M " + Named(fromDir, from) + " " + Named(toDir, to), [&] {
        return Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir, to, flags);
    });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    return RecordedName("M " + Named(fromDir, from) + " " + Named(toDir, to), [&] {
        return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
    });
}

int rename(const char* from, const char* to) {
    return RecordedName("M " + Named(AT_FDCWD, from) + " " + Named(AT_FDCWD, to),
                        [&] { return Next<int (*)(const char*, const char*)>("rename")(from, to); });
}

int link(const char* from, const char* to) {
    return RecordedName("L " + Named(AT_FDCWD, from) + " " + Named(AT_FDCWD, to),
                        [&] { return Next<int (*)(const char*, const char*)>("link")(from, to); });
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    return RecordedName("L " + Named(fromDir, from) + " " + Named(toDir, to), [&] {
        return Next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir, to, flags);
    });
}

int symlink(const char* target, const char* path) {
    return RecordedName("K " + Escaped(target) + " " + Named(AT_FDCWD, path),
                        [&] { return Next<int (*)(const char*, const char*)>("symlink")(target, path); });
}

int symlinkat(const char* target, int dir, const char* path) {
    return RecordedName("K " + Escaped(target) + " " + Named(dir, path),
                        [&] { return Next<int (*)(const char*, int, const char*)>("symlinkat")(target, dir, path); });
}

int unlink(const char* path) {
    return RecordedName("U " + Named(AT_FDCWD, path), [&] { return Next<int (*)(const char*)>("unlink")(path); });
}

int unlinkat(int dir, const char* path, int flags) {
    return RecordedName(((flags & AT_REMOVEDIR) ? "R " : "U ") + Named(dir, path),
                        [&] { return Next<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags); });
}

int rmdir(const char* path) {
    return RecordedName("R " + Named(AT_FDCWD, path), [&] { return Next<int (*)(const char*)>("rmdir")(path); });
}

int mkdir(const char* path, mode_t mode) {
    return RecordedName("D " + Named(AT_FDCWD, path), [&] { return Next<int (*)(const char*, mode_t)>("mkdir")(path, mode); });
}

int mkdirat(int dir, const char* path, mode_t mode) {
    return RecordedName("D " + Named(dir, path),
                        [&] { return Next<int (*)(int, const char*, mode_t)>("mkdirat")(dir, path, mode); });
}

}  // extern "C"
