// common/held_folder_posix.h: a folder opened once and held, and every path below it reached from its
// descriptor level by level, never through a link: a link planted at any level above a path stops the walk
// instead of taking it elsewhere. The last name is then worked on with *at calls on its parent's descriptor,
// so a link there is looked at, moved or removed itself, never entered.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A descriptor closed when it goes: one owner, moved, never copied.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset();
    // Hands the descriptor over to the caller, who closes it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes it, saying whether the close reported no error (a late write error shows there).
    bool Close();

private:
    int fd_ = -1;
};

// Why a walk stopped before the level it was asked for.
enum class WalkStop {
    kNone,       // it got there
    kAbsent,     // a level is not there
    kLink,       // a level is a link (never followed)
    kNotFolder,  // a level is a file or something else that holds no names
    kFailed,     // a level could not be opened (no access, a fault): neither absent nor known to be safe
};

// A folder reached, or where and why the walk stopped.
struct Walked {
    Descriptor folder;
    WalkStop stop = WalkStop::kNone;
    std::size_t level = 0;  // the count of levels below the root that were reached before it stopped
};

class HeldFolder {
public:
    // Opens folder (its own path followed as named) and holds it; none when it is not an openable folder.
    static std::optional<HeldFolder> Hold(const std::string& folder);

    const std::string& Path() const { return path_; }
    int Get() const { return root_.Get(); }

    // Whether path is this folder or names anything below it, well formed or not.
    bool Contains(const std::string& path) const;

    // The levels of path below this folder ("a/b" gives {"a", "b"}, the folder itself none); nothing when path
    // is not below it or names "." or ".." or an empty level, which no walk takes.
    std::optional<std::vector<std::string>> Below(const std::string& path) const;

    // Opens levels[0..count) one after the other, each from the one before with O_NOFOLLOW | O_DIRECTORY.
    Walked Walk(const std::vector<std::string>& levels, std::size_t count) const;

private:
    HeldFolder(std::string path, Descriptor root) : path_(std::move(path)), root_(std::move(root)) {}
    std::string path_;
    Descriptor root_;
};

// The last name of a path and its parent's descriptor.
struct Place {
    Descriptor parent;
    std::string name;
};

// What stands at name in folder, not followed: lstat through fstatat(AT_SYMLINK_NOFOLLOW); none when absent.
std::optional<struct stat> LookAtName(int folder, const std::string& name);

// Opens the regular file at name to read, never through a link there; with onlyName, a file whose content has
// another name too (a hard link, which may stand outside) is refused.
Descriptor OpenFileToRead(int folder, const std::string& name, bool onlyName);

// Makes a new file at name, where nothing may stand (a link there included).
Descriptor CreateNewFile(int folder, const std::string& name);

// Opens the regular file at name to write at its end, making it when absent, never through a link there and
// never into content another name shares; made tells whether it was made.
Descriptor OpenToAppend(int folder, const std::string& name, bool& made);

// Renames from to to where nothing stands: renameat2(RENAME_NOREPLACE), or where the file system has no such
// rename, a second name then the first removed for a file, and a look then a rename for a folder or link.
bool MoveToFreeName(int fromFolder, const std::string& from, int toFolder, const std::string& to);

// Writes all the bytes, going on after an interrupted write.
bool WriteAll(int fd, const unsigned char* bytes, std::size_t size);
