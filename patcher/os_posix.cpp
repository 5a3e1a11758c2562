// patcher/os_posix.cpp: the patcher's calls on Linux and other POSIX hosts.
#include "os.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "ascii_case.h"
#include "case_blind_path.h"
#include "path.h"

namespace os {

const char kSeparator = '/';
const std::size_t kMaxPath = 0;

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

std::string Shown(const std::string& path) { return path; }

std::string JoinName(const std::string& folderPath, const std::string& name) { return folderPath + name; }

PathStatus FullPath(const std::string& argument, std::string& fullPath) {
    std::string base = "/";
    if (argument.empty() || argument[0] != '/') {
        if (!CurrentDirectory(base)) return PathStatus::kUnresolvable;
    }
    fullPath = LexicalFullPath(base, argument);
    return PathStatus::kOk;
}

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

void TreatFileSizeLimitAsWriteFailure() { ::signal(SIGXFSZ, SIG_IGN); }

bool File::Size(std::uint64_t& size) const {
    struct stat info;
    if (::fstat(handle_, &info) != 0) return false;
    size = static_cast<std::uint64_t>(info.st_size);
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

OpenStatus OpenRegularFile(const std::string& path, bool forWriting, bool exclusive, File& file) {
    // stat first, so a device is not even opened; the fstat below closes the race with a swapped file.
    if (!IsRegularFile(path)) return OpenStatus::kFailed;
    const int fd = ::open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return OpenStatus::kFailed;
    File opened(fd);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return OpenStatus::kFailed;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // flock, not fcntl: its lock belongs to this open file, so no other open of the same file in this
    // process (a replacement folder holding the archive, say) can let it go.
    if (exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? OpenStatus::kInUse : OpenStatus::kFailed;
    file = std::move(opened);
    return OpenStatus::kOk;
}

void ReplacementFolder::List() {
    listed_ = true;
    DIR* dir = ::opendir(folderPath_.c_str());
    if (!dir && errno == ENOENT) {
        // The folder itself may be there in other letter case ("Fonts" for "fonts").
        folderPath_ = FindPathIgnoringCase(folderPath_);
        dir = ::opendir(folderPath_.c_str());
    }
    if (!dir) {
        listingFailed_ = true;
        return;
    }
    while (const dirent* entry = ::readdir(dir)) namesByFoldedName_[FoldAsciiCase(entry->d_name)].push_back(entry->d_name);
    ::closedir(dir);
    for (auto& item : namesByFoldedName_) std::sort(item.second.begin(), item.second.end());
}

File ReplacementFolder::Open(const std::string& name, std::string& usedPath) {
    if (!listed_) List();
    std::vector<std::string> candidates{name};
    if (!listingFailed_) {
        // One listing answers every lookup, so a large archive costs no system call per missing name.
        const auto found = namesByFoldedName_.find(FoldAsciiCase(name));
        if (found == namesByFoldedName_.end()) return File();
        candidates = found->second;
        const auto exact = std::find(candidates.begin(), candidates.end(), name);
        if (exact != candidates.end()) std::rotate(candidates.begin(), exact, exact + 1);
    }
    for (const std::string& candidate : candidates) {
        std::string path = folderPath_ + candidate;
        File file;
        if (OpenRegularFile(path, false, false, file) == OpenStatus::kOk) {
            usedPath = std::move(path);
            return file;
        }
    }
    return File();
}

void CreateFolders(const std::string& folderPath) {
    for (std::size_t end = folderPath.find('/', 1); end != std::string::npos; end = folderPath.find('/', end + 1))
        ::mkdir(folderPath.substr(0, end).c_str(), 0777);
}

File CreateNewFile(const std::string& path) {
    return File(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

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
