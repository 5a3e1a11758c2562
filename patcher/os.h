// patcher/os.h: the few operating-system calls the patcher makes. os_posix.cpp and os_win32.cpp implement it.
// Paths are byte strings: the host's own bytes on POSIX, UTF-8 on Windows (where every call is a wide one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace os {

extern const char kSeparator;
// Longest path the program handles, in characters with its terminating zero (UTF-16 units on Windows);
// 0 where it sets no limit of its own.
extern const std::size_t kMaxPath;

bool FitsMaxPath(const std::string& path);

// The path as the program prints it. On Windows that is the system code page, as the ANSI calls gave paths.
std::string Shown(const std::string& path);
// Folder path (ending with a separator) and an entry name, whose bytes are in the system code page.
std::string JoinName(const std::string& folderPath, const std::string& name);

enum class PathStatus { kOk, kTooLong, kUnresolvable };

// Full path of a command-line argument, relative ones taken against the current directory.
PathStatus FullPath(const std::string& argument, std::string& fullPath);

// The program's arguments after its name, in the path encoding above.
#ifdef _WIN32
std::vector<std::string> Arguments(int argc, wchar_t** argv);
#else
std::vector<std::string> Arguments(int argc, char** argv);
#endif

// A write past the process's file-size limit fails like any other write instead of ending the process.
void TreatFileSizeLimitAsWriteFailure();

class File {
public:
#ifdef _WIN32
    using Handle = void*;
    static inline const Handle kNone = reinterpret_cast<Handle>(-1);
#else
    using Handle = int;
    static constexpr Handle kNone = -1;
#endif

    File() = default;
    explicit File(Handle handle) : handle_(handle) {}
    ~File() { Close(); }
    File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.handle_;
            other.handle_ = kNone;
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool IsOpen() const { return handle_ != kNone; }
    bool Size(std::uint64_t& size) const;
    // Reads up to size bytes at offset; fewer only at the end of the file. False on a read error.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got);
    // Writes all size bytes at offset, in one system call unless the system takes fewer.
    bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t size);
    // Pushes everything written so far through to the device.
    bool FlushToDevice();
    bool Truncate(std::uint64_t size);
    // False when closing reports that written data was lost.
    bool Close();

private:
    Handle handle_ = kNone;
};

enum class OpenStatus { kOk, kFailed, kInUse };

// Opens a regular file for reading, or for reading and writing; folders, pipes and devices are refused
// without waiting on them. With exclusive, the file is held against every other writer that asks the same
// (on Windows against every writer) until it is closed; one that is held already gives kInUse at once.
OpenStatus OpenRegularFile(const std::string& path, bool forWriting, bool exclusive, File& file);

// Finds replacement files in one folder. Names compare as the game's file system compares them: without
// letter case. Where the host compares with case, the folder is listed once and an exact name wins.
class ReplacementFolder {
public:
    explicit ReplacementFolder(std::string folderPath) : folderPath_(std::move(folderPath)) {}

    // Not open when no regular file answers to the name; else the file, open for reading, and its path.
    File Open(const std::string& name, std::string& usedPath);

private:
    void List();

    std::string folderPath_;
    bool listed_ = false;
    bool listingFailed_ = false;
    std::unordered_map<std::string, std::vector<std::string>> namesByFoldedName_;
};

// Creates every missing folder of a path that ends with a separator; failures are left to later opens.
void CreateFolders(const std::string& folderPath);
// True for a regular file, or a link to one, that the path names.
bool IsRegularFile(const std::string& path);
// Creates a file for writing; fails when anything, a link included, already exists at the path.
File CreateNewFile(const std::string& path);
void RemoveFile(const std::string& path);
// Waits for one key press, unechoed, but only when standard input is an interactive console.
void WaitForKeyPressIfConsole();

}  // namespace os
