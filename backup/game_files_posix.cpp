// backup/game_files_posix.cpp
#include "game_files_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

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

}  // namespace

EntryKind PosixGameFiles::KindOf(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return EntryKind::kAbsent;
    if (S_ISLNK(info.st_mode)) return EntryKind::kLink;
    if (S_ISDIR(info.st_mode)) return EntryKind::kFolder;
    return EntryKind::kFile;
}

std::optional<std::vector<FolderEntry>> PosixGameFiles::List(const std::string& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return std::nullopt;
    std::vector<FolderEntry> entries;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({name, KindOf(folder + '/' + name)});
    }
    ::closedir(directory);
    return entries;
}

bool PosixGameFiles::ReadFile(const std::string& path,
                              const std::function<void(const unsigned char* bytes, std::size_t size)>& sink) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.Get() < 0) return false;
    unsigned char buffer[1 << 16];
    while (true) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        sink(buffer, static_cast<std::size_t>(got));
    }
}

bool PosixGameFiles::HoldRoot(const std::string& folder) {
    roots_.push_back(folder);
    return KindOf(folder) != EntryKind::kAbsent;
}

std::string PosixGameFiles::LinkAbove(const std::string& path) {
    for (const std::string& root : roots_) {
        if (path.rfind(root + '/', 0) != 0) continue;
        for (std::size_t at = path.find('/', root.size() + 1); at != std::string::npos; at = path.find('/', at + 1)) {
            const EntryKind kind = KindOf(path.substr(0, at));
            if (kind == EntryKind::kLink || kind == EntryKind::kFile) return path.substr(0, at);
            if (kind == EntryKind::kAbsent) return std::string();
        }
    }
    return std::string();
}

bool PosixGameFiles::AppendFile(const std::string& path, const std::string& bytes) {
    Descriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644));
    return out.Get() >= 0 && WriteAll(out.Get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) &&
           ::fsync(out.Get()) == 0 && out.Close();
}

bool PosixGameFiles::TakeLock(const std::string& path) {
    // A lock needs no write: one that is there already is opened to read, and changes nothing.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    ReleaseLock();
    lock_ = fd;
    return true;
}

void PosixGameFiles::ReleaseLock() {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

bool PosixGameFiles::CopyFile(const std::string& from, const std::string& to,
                              const std::function<void(const unsigned char*, std::size_t)>& copied) {
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.Get() < 0) return false;
    bool written = true;
    const bool read = ReadFile(from, [&](const unsigned char* bytes, std::size_t size) {
        written = written && WriteAll(out.Get(), bytes, size);
        if (copied) copied(bytes, size);
    });
    return read && written && ::fsync(out.Get()) == 0 && out.Close();
}

bool PosixGameFiles::MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    return errno == EEXIST && KindOf(path) == EntryKind::kFolder;
}

bool PosixGameFiles::Move(const std::string& from, const std::string& to) {
    // rename replaces what stands at to; the caller's promise is that nothing does, and a link there is refused.
    if (KindOf(to) != EntryKind::kAbsent) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool PosixGameFiles::RemoveOne(const std::string& path) {
    const EntryKind kind = KindOf(path);
    if (kind == EntryKind::kAbsent) return true;
    if (kind == EntryKind::kFolder) return ::rmdir(path.c_str()) == 0;
    return ::unlink(path.c_str()) == 0;
}

bool PosixGameFiles::ReplaceFile(const std::string& path, const std::string& bytes) {
    const std::string fresh = path + ".new";
    if (KindOf(fresh) != EntryKind::kAbsent && !RemoveOne(fresh)) return false;
    Descriptor out(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.Get() < 0) return false;
    const bool written = WriteAll(out.Get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) &&
                         ::fsync(out.Get()) == 0 && out.Close();
    if (!written || KindOf(path) == EntryKind::kLink || KindOf(path) == EntryKind::kFolder) {
        ::unlink(fresh.c_str());
        return false;
    }
    if (::rename(fresh.c_str(), path.c_str()) == 0) return true;
    ::unlink(fresh.c_str());
    return false;
}

std::optional<std::string> PosixGameFiles::ReadSmallFile(const std::string& path, std::size_t limit) {
    std::string text;
    bool fits = true;
    const bool read = ReadFile(path, [&](const unsigned char* bytes, std::size_t size) {
        if (text.size() + size > limit) fits = false;
        if (fits) text.append(reinterpret_cast<const char*>(bytes), size);
    });
    if (!read || !fits) return std::nullopt;
    return text;
}

bool PosixGameFiles::Available(const std::string& path, bool forChange) {
    // A program that holds a file here holds a lock on it: shared when others may still read it, as a game
    // reads its data, exclusive when it shares nothing.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.Get() < 0) return true;  // what cannot be opened fails where it is used, and is reported there
    return ::flock(file.Get(), (forChange ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

void PosixGameFiles::FlushFolder(const std::string& folder) {
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() >= 0) ::fsync(directory.Get());
}
