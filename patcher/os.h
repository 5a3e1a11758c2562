// patcher/os.h: the few operating-system calls the patcher makes. os_posix.cpp and os_win32.cpp implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace os {

extern const char kSeparator;
// Longest path the program handles, in bytes with its terminating zero; 0 where it sets no limit of its own.
extern const std::size_t kMaxPath;

inline bool FitsMaxPath(std::size_t length) { return kMaxPath == 0 || length < kMaxPath; }

enum class PathStatus { kOk, kTooLong, kUnresolvable };

// Full path of a command-line argument, relative ones taken against the current directory.
PathStatus FullPath(const char* argument, std::string& fullPath);

bool FileSize(std::FILE* file, std::uint64_t& size);
bool SeekTo(std::FILE* file, std::uint64_t offset);
// Pushes everything written so far through to the device.
bool FlushToDevice(std::FILE* file);
bool Truncate(std::FILE* file, std::uint64_t size);

// Opens a regular file ("rb" or "r+b"); folders, pipes and devices are refused without waiting on them.
std::FILE* OpenRegularFile(const std::string& path, const char* mode);

// Finds replacement files in one folder. Names compare as the game's file system compares them: without
// letter case. Where the host compares with case, the folder is listed once and an exact name wins.
class ReplacementFolder {
public:
    explicit ReplacementFolder(std::string folderPath) : folderPath_(std::move(folderPath)) {}

    // Null when no regular file answers to the name; else the open file ("rb") and, in usedPath, its path.
    std::FILE* Open(const std::string& name, std::string& usedPath);

private:
    void List();

    std::string folderPath_;
    bool listed_ = false;
    bool listingFailed_ = false;
    std::unordered_map<std::string, std::vector<std::string>> namesByFoldedName_;
};

// Creates every missing folder of a path that ends with a separator; failures are left to later opens.
void CreateFolders(const std::string& folderPath);
bool PathExists(const std::string& path);
// Creates a file for binary writing; fails when anything, a link included, already exists at the path.
std::FILE* CreateNewFile(const std::string& path);
void RemoveFile(const std::string& path);
// Waits for one key press, unechoed, but only when standard input is an interactive console.
void WaitForKeyPressIfConsole();

}  // namespace os
