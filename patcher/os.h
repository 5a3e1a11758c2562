// patcher/os.h: the few operating-system calls the patcher makes. os_posix.cpp and os_win32.cpp implement it.
// Paths are byte strings: the host's own bytes on POSIX, UTF-8 on Windows (where every call is a wide one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "status.h"

namespace os {

extern const char kSeparator;
// Longest path the program handles, in characters with its terminating zero (UTF-16 units on Windows);
// 0 where it sets no limit of its own.
extern const std::size_t kMaxPath;
// True where the file system itself finds a name in any letter case (Windows); false where names are
// found only as written (POSIX), and group mode finds them in the folder's listing.
extern const bool kFindsNamesWithoutCase;

bool FitsMaxPath(const std::string& path);
// The length that counts against kMaxPath: of a path, and of an entry name joined to a folder path (the
// name's bytes are in the system code page). Neither allocates.
std::size_t PathLength(const std::string& path);
std::size_t NameLength(std::string_view name);

// The path as the program prints it. On Windows that is the system code page, as the ANSI calls gave paths.
std::string Shown(const std::string& path);
// Folder path (ending with a separator) and an entry name, whose bytes are in the system code page.
std::string JoinName(const std::string& folderPath, const std::string& name);

// Full path of a command-line argument, relative ones taken against the current directory: kOk,
// kPathTooLong or kCantResolve.
Status FullPath(const std::string& argument, std::string& fullPath);

// The program's arguments after its name, in the path encoding above.
#ifdef _WIN32
std::vector<std::string> Arguments(int argc, wchar_t** argv);
#else
std::vector<std::string> Arguments(int argc, char** argv);
#endif

// Puts the null device where standard input, output or error is missing, so that no file the program opens
// later takes its place and receives what it prints. Called before anything is opened.
void OpenMissingStandardStreams();

// A write past the process's file-size limit, or to an output whose reader has gone, fails like any other
// write instead of ending the process part way through a run.
void TreatWriteSignalsAsFailures();

// What writing to a file changes, taken before and after reading it: its size and the times the system
// keeps of it (POSIX: last modification and last status change; Windows: last write).
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t times[4] = {};

    bool operator==(const FileStamp& other) const {
        for (int i = 0; i < 4; ++i)
            if (times[i] != other.times[i]) return false;
        return size == other.size;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// Memory for the directory block, released with std::free; null when there is not enough. Where the system
// can, a large block lies in huge pages: a million entries span thousands of small pages, and the first touch
// of each page that a read filled costs the program far more than reading the names on it.
std::uint8_t* AllocateBlock(std::size_t size);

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
    bool Stamp(FileStamp& stamp) const;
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

// Opens a regular file for reading, or for reading and writing; folders, pipes and devices are refused
// (kCantOpen) without waiting on them. With exclusive, the file is held against every other writer that
// asks the same (on Windows against every writer) until it is closed; one that is held already gives
// kInUse at once.
Status OpenRegularFile(const std::string& path, bool forWriting, bool exclusive, File& file);

// The names of everything in a folder (path ending with a separator), "." and ".." left out; on Windows
// also the short 8.3 names, by which a file opens too. kCantOpen when the folder is not there, kCantRead
// when it cannot be listed.
Status ListFolder(const std::string& folderPath, std::vector<std::string>& names);

// Creates every missing folder of a path that ends with a separator; failures are left to later opens.
void CreateFolders(const std::string& folderPath);
// True for a regular file, or a link to one, that the path names.
bool IsRegularFile(const std::string& path);
// Creates a file for writing; fails when anything, a link included, already exists at the path.
File CreateNewFile(const std::string& path);
void RemoveFile(const std::string& path);
// Gives a file a new name in the same folder; fails, changing nothing, when anything is at the new name.
bool MoveToFreeName(const std::string& from, const std::string& to);
// True where one call pushes every file written on a file system through to its device (FlushFileSystem,
// given a folder on it); elsewhere each file is flushed on its own.
extern const bool kFlushesFileSystems;
bool FlushFileSystem(const std::string& folderPath);
// Waits for one key press, unechoed, but only when standard input is an interactive console.
void WaitForKeyPressIfConsole();

}  // namespace os
