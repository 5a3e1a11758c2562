// patcher/os_posix.cpp: the patcher's calls on Linux and other POSIX hosts.
#include "os.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "path.h"

namespace os {

const char kSeparator = '/';
const std::size_t kMaxPath = 0;
const bool kFindsNamesWithoutCase = false;

namespace {

bool CurrentDirectory(std::string& directory) {
    std::vector<char> buffer(256);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return false;
        buffer.resize(buffer.size() * 2);
    }
    directory = buffer.data();
    return true;
}

// One system call moves at most this much on Linux; more is split by the kernel anyway.
constexpr std::size_t kLargestTransfer = 0x7FFFF000;

}  // namespace

bool FitsMaxPath(const std::string&) { return true; }

std::size_t PathLength(const std::string& path) { return path.size(); }

std::size_t NameLength(std::string_view name) { return name.size(); }

std::string Shown(const std::string& path) { return path; }

std::string JoinName(const std::string& folderPath, const std::string& name) { return folderPath + name; }

Status FullPath(const std::string& argument, std::string& fullPath) {
    std::string base = "/";
    if (argument.empty() || argument[0] != '/') {
        if (!CurrentDirectory(base)) return Status::kCantResolve;
    }
    fullPath = LexicalFullPath(base, argument);
    return Status::kOk;
}

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

void OpenMissingStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one, the ones below being open by now. Without a null device, a
        // folder opened for reading holds the place: writes to it fail.
        int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) opened = ::open("/", O_RDONLY | O_DIRECTORY);
        if (opened > fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void TreatWriteSignalsAsFailures() {
    ::signal(SIGXFSZ, SIG_IGN);
    // A closed standard output (`pakmendi ... | head -1`) must not stop a run between its appends and its
    // directory write; the print fails instead, and the run goes on to its end.
    ::signal(SIGPIPE, SIG_IGN);
}

std::uint8_t* AllocateBlock(std::size_t size) {
#ifdef MADV_HUGEPAGE
    // Measured on Linux: walking the names of a 32 MB block read into small pages took 70 to 100 ms, nearly
    // all of it page faults; in 2 MiB pages, 1 ms.
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (size >= kHugePage && size <= SIZE_MAX - kHugePage) {
        const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        if (void* memory = std::aligned_alloc(kHugePage, rounded)) {
            ::madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: small pages still work
            return static_cast<std::uint8_t*>(memory);
        }
    }
#endif
    return static_cast<std::uint8_t*>(std::malloc(size));
}

bool File::Size(std::uint64_t& size) const {
    struct stat info;
    if (::fstat(handle_, &info) != 0) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool File::Stamp(FileStamp& stamp) const {
    struct stat info;
    if (::fstat(handle_, &info) != 0) return false;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.times[0] = info.st_mtim.tv_sec;
    stamp.times[1] = info.st_mtim.tv_nsec;
    stamp.times[2] = info.st_ctim.tv_sec;
    stamp.times[3] = info.st_ctim.tv_nsec;
    return true;
}

bool File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        if (offset + got > INT64_MAX) return false;
        const ssize_t n = ::pread(handle_, static_cast<char*>(buffer) + got, std::min(size - got, kLargestTransfer),
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool File::WriteAt(std::uint64_t offset, const void* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        if (offset + done > INT64_MAX) return false;
        const ssize_t n = ::pwrite(handle_, static_cast<const char*>(buffer) + done,
                                   std::min(size - done, kLargestTransfer), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool File::FlushToDevice() { return ::fsync(handle_) == 0; }

bool File::Truncate(std::uint64_t size) {
    return size <= INT64_MAX && ::ftruncate(handle_, static_cast<off_t>(size)) == 0;
}

bool File::Close() {
    if (handle_ == kNone) return true;
    const bool closed = ::close(handle_) == 0;
    handle_ = kNone;
    return closed;
}

bool IsRegularFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Status OpenRegularFile(const std::string& path, bool forWriting, bool exclusive, File& file) {
    // stat first, so a device is not even opened; the fstat below closes the race with a swapped file.
    if (!IsRegularFile(path)) return Status::kCantOpen;
    const int fd = ::open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Status::kCantOpen;
    File opened(fd);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Status::kCantOpen;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // flock, not fcntl: its lock belongs to this open file, so no other open of the same file in this
    // process (a replacement folder holding the archive, say) can let it go.
    if (exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Status::kInUse : Status::kCantOpen;
    file = std::move(opened);
    return Status::kOk;
}

Status ListFolder(const std::string& folderPath, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(folderPath.c_str());
    if (!dir) return errno == ENOENT || errno == ENOTDIR ? Status::kCantOpen : Status::kCantRead;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete ? Status::kOk : Status::kCantRead;
}

void CreateFolders(const std::string& folderPath) {
    for (std::size_t end = folderPath.find('/', 1); end != std::string::npos; end = folderPath.find('/', end + 1))
        ::mkdir(folderPath.substr(0, end).c_str(), 0777);
}

File CreateNewFile(const std::string& path) {
    return File(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool MoveToFreeName(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
    // A file system that cannot rename without replacing: a second name, which is never made over anything,
    // then the first one removed.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

#ifdef __linux__
const bool kFlushesFileSystems = true;

bool FlushFileSystem(const std::string& folderPath) {
    const int fd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = ::syncfs(fd) == 0;
    ::close(fd);
    return flushed;
}
#else
const bool kFlushesFileSystems = false;

bool FlushFileSystem(const std::string&) { return false; }
#endif

void WaitForKeyPressIfConsole() {
    if (!::isatty(STDIN_FILENO)) return;
    termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    char key;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace os
