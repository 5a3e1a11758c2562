// common/held_folder_posix.cpp
#include "held_folder_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        Reset();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void Descriptor::Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool Descriptor::Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
}

std::optional<HeldFolder> HeldFolder::Hold(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return std::nullopt;
    Descriptor root(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid()) return std::nullopt;
    return HeldFolder(std::move(path), std::move(root));
}

bool HeldFolder::Contains(const std::string& path) const {
    const std::string prefix = path_ == "/" ? path_ : path_ + '/';
    return path == path_ || path.compare(0, prefix.size(), prefix) == 0;
}

std::optional<std::vector<std::string>> HeldFolder::Below(const std::string& path) const {
    if (path == path_) return std::vector<std::string>{};
    const std::string prefix = path_ == "/" ? path_ : path_ + '/';
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::vector<std::string> levels;
    std::size_t start = prefix.size();
    for (;;) {
        const std::size_t end = path.find('/', start);
        std::string level = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (level.empty() || level == "." || level == "..") return std::nullopt;
        levels.push_back(std::move(level));
        if (end == std::string::npos) return levels;
        start = end + 1;
    }
}

Walked HeldFolder::Walk(const std::vector<std::string>& levels, std::size_t count) const {
    Walked walked;
    // The root's own descriptor stays held; the walk starts from a copy of it.
    walked.folder = Descriptor(::fcntl(root_.Get(), F_DUPFD_CLOEXEC, 0));
    if (!walked.folder.Valid()) {
        walked.stop = WalkStop::kFailed;
        return walked;
    }
    for (; walked.level < count && walked.level < levels.size(); ++walked.level) {
        const std::string& name = levels[walked.level];
        // O_NOFOLLOW refuses a link at this level and O_DIRECTORY anything but a folder; the descriptor then
        // holds the folder itself, whatever is renamed or planted by its name afterwards.
        Descriptor next(
            ::openat(walked.folder.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) {
            const int error = errno;
            const std::optional<struct stat> standing = LookAtName(walked.folder.Get(), name);
            walked.folder.Reset();
            if (!standing)
                walked.stop = error == ENOENT ? WalkStop::kAbsent : WalkStop::kFailed;
            else if (S_ISLNK(standing->st_mode))
                walked.stop = WalkStop::kLink;
            else if (!S_ISDIR(standing->st_mode))
                walked.stop = WalkStop::kNotFolder;
            else
                walked.stop = WalkStop::kFailed;
            return walked;
        }
        walked.folder = std::move(next);
    }
    return walked;
}

std::optional<struct stat> LookAtName(int folder, const std::string& name) {
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return info;
}

namespace {

// A descriptor kept only when it is a regular file; with onlyName, one no other name shares.
Descriptor RegularOnly(Descriptor file, bool onlyName) {
    struct stat info;
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (onlyName && info.st_nlink > 1))
        return Descriptor();
    // Opened without blocking, so that a pipe planted there could not hold the run; the file then reads and
    // writes as usual.
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Descriptor();
    return file;
}

}  // namespace

Descriptor OpenFileToRead(int folder, const std::string& name, bool onlyName) {
    return RegularOnly(
        Descriptor(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
        onlyName);
}

Descriptor CreateNewFile(int folder, const std::string& name) {
    // O_EXCL fails on anything standing there, a link to nowhere included, and O_NOFOLLOW says so twice.
    return Descriptor(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
}

Descriptor OpenToAppend(int folder, const std::string& name, bool& made) {
    made = false;
    Descriptor file(::openat(folder, name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.Valid() && errno == ENOENT) {
        file = CreateNewFile(folder, name);
        made = file.Valid();
    }
    return RegularOnly(std::move(file), true);
}

bool MoveToFreeName(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
    const std::optional<struct stat> standing = LookAtName(fromFolder, from);
    if (!standing) return false;
    if (S_ISREG(standing->st_mode)) {
        // A second name, which is never made over anything, then the first one removed.
        if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) != 0) return false;
        return ::unlinkat(fromFolder, from.c_str(), 0) == 0;
    }
    // A folder or link has no second name: a look, then the rename, both on the held parents.
    if (LookAtName(toFolder, to)) return false;
    return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0;
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
