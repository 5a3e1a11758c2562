// patcher/os_win32.cpp: the patcher's calls on Windows, through the C runtime with 8-bit paths in the
// system code page.
#include "os.h"

#include <conio.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <windows.h>

namespace os {

const char kSeparator = '\\';
const std::size_t kMaxPath = 260;

PathStatus FullPath(const char* argument, std::string& fullPath) {
    char buffer[kMaxPath];
    const char* resolved = argument[0] == '\0' ? _getcwd(buffer, sizeof buffer) : _fullpath(buffer, argument, sizeof buffer);
    if (resolved) {
        fullPath = resolved;
        return PathStatus::kOk;
    }
    // The runtime does not say why it failed. Resolve once more without its length limit (the ANSI calls
    // have one too) to tell a path that does not fit from one that cannot be resolved at all.
    const char* relative = argument[0] == '\0' ? "." : argument;
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, relative, -1, nullptr, 0);
    if (wideLength <= 0) return PathStatus::kUnresolvable;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, relative, -1, wide.data(), wideLength);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return PathStatus::kUnresolvable;
    std::wstring full(needed, L'\0');
    if (GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr) == 0) return PathStatus::kUnresolvable;
    const int ansiSize = WideCharToMultiByte(CP_ACP, 0, full.c_str(), -1, nullptr, 0, nullptr, nullptr);
    return ansiSize > static_cast<int>(kMaxPath) ? PathStatus::kTooLong : PathStatus::kUnresolvable;
}

bool FileSize(std::FILE* file, std::uint64_t& size) {
    struct _stat64 info;
    if (_fstat64(_fileno(file), &info) != 0) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
    return offset <= INT64_MAX && _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool FlushToDevice(std::FILE* file) {
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

bool Truncate(std::FILE* file, std::uint64_t size) {
    std::fflush(file);
    return _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0;
}

std::FILE* OpenRegularFile(const std::string& path, const char* mode) {
    struct _stat64 info;
    if (_stat64(path.c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return nullptr;
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (!file) return nullptr;
    // Reserved names such as CON or NUL open a device in any folder; only disk files are data.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

std::FILE* ReplacementFolder::Open(const std::string& name, std::string& usedPath) {
    // The file system itself finds names without regard to letter case.
    std::string path = folderPath_ + name;
    std::FILE* file = OpenRegularFile(path, "rb");
    if (file) usedPath = std::move(path);
    return file;
}

void ReplacementFolder::List() {}

void CreateFolders(const std::string& folderPath) {
    for (std::size_t end = folderPath.find('\\'); end != std::string::npos; end = folderPath.find('\\', end + 1))
        if (end > 0 && folderPath[end - 1] != ':' && folderPath[end - 1] != '\\')
            _mkdir(folderPath.substr(0, end).c_str());
}

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::FILE* CreateNewFile(const std::string& path) {
    const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) _close(fd);
    return file;
}

void RemoveFile(const std::string& path) { _unlink(path.c_str()); }

void WaitForKeyPressIfConsole() {
    // _isatty is also true for NUL; only a real console has a console mode.
    DWORD consoleMode;
    if (_isatty(_fileno(stdin)) && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &consoleMode)) _getch();
}

}  // namespace os
