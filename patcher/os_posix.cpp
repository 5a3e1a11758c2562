// patcher/os_posix.cpp: the patcher's calls on Linux and other POSIX hosts.
#include "os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "../common/ascii_case.h"
#include "../common/case_blind_path.h"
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

bool IsRegularFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

PathStatus FullPath(const char* argument, std::string& fullPath) {
    std::string base = "/";
    if (argument[0] != '/' && !CurrentDirectory(base)) return PathStatus::kUnresolvable;
    fullPath = LexicalFullPath(base, argument);
    return PathStatus::kOk;
}

bool FileSize(std::FILE* file, std::uint64_t& size) {
    struct stat info;
    if (::fstat(::fileno(file), &info) != 0) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
    return offset <= INT64_MAX && ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool FlushToDevice(std::FILE* file) {
    return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}

bool Truncate(std::FILE* file, std::uint64_t size) {
    std::fflush(file);
    return ::ftruncate(::fileno(file), static_cast<off_t>(size)) == 0;
}

std::FILE* OpenRegularFile(const std::string& path, const char* mode) {
    // stat first, so a device is not even opened; the fstat below closes the race with a swapped file.
    if (!IsRegularFile(path)) return nullptr;
    const bool update = std::string(mode).find('+') != std::string::npos;
    const int fd = ::open(path.c_str(), (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) ::close(fd);
    return file;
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

std::FILE* ReplacementFolder::Open(const std::string& name, std::string& usedPath) {
    if (!listed_) List();
    std::vector<std::string> candidates{name};
    if (!listingFailed_) {
        // One listing answers every lookup, so a large archive costs no system call per missing name.
        const auto found = namesByFoldedName_.find(FoldAsciiCase(name));
        if (found == namesByFoldedName_.end()) return nullptr;
        candidates = found->second;
        const auto exact = std::find(candidates.begin(), candidates.end(), name);
        if (exact != candidates.end()) std::rotate(candidates.begin(), exact, exact + 1);
    }
    for (const std::string& candidate : candidates) {
        std::string path = folderPath_ + candidate;
        if (std::FILE* file = OpenRegularFile(path, "rb")) {
            usedPath = std::move(path);
            return file;
        }
    }
    return nullptr;
}

void CreateFolders(const std::string& folderPath) {
    for (std::size_t end = folderPath.find('/', 1); end != std::string::npos; end = folderPath.find('/', end + 1))
        ::mkdir(folderPath.substr(0, end).c_str(), 0777);
}

bool PathExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::FILE* CreateNewFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) ::close(fd);
    return file;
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
