// patcher/os_win32.cpp: the patcher's calls on Windows. Every path goes through the wide (UTF-16) calls, so a
// folder whose letters the system code page cannot spell still works; paths are printed in the code page.
#include "os.h"

#include <conio.h>
#include <direct.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "standard_handles_win32.h"
#include "utf16_win32.h"

namespace os {

const char kSeparator = '\\';
const std::size_t kMaxPath = 260;
const bool kFindsNamesWithoutCase = true;

bool FitsMaxPath(const std::string& path) { return ToUtf16(path).size() < kMaxPath; }

std::size_t PathLength(const std::string& path) { return ToUtf16(path).size(); }

std::size_t NameLength(std::string_view name) {
    if (name.empty()) return 0;
    return static_cast<std::size_t>(
        MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0));
}

// Letters the code page cannot spell come out as the system's conversion gives them.
std::string Shown(const std::string& path) { return FromUtf16(ToUtf16(path), CP_ACP); }

std::string JoinName(const std::string& folderPath, const std::string& name) {
    return folderPath + FromUtf16(ToUtf16(name, CP_ACP));
}

Status FullPath(const std::string& argument, std::string& fullPath) {
    wchar_t buffer[kMaxPath];
    const std::wstring wide = ToUtf16(argument);
    const wchar_t* resolved = wide.empty() ? _wgetcwd(buffer, kMaxPath) : _wfullpath(buffer, wide.c_str(), kMaxPath);
    if (resolved) {
        fullPath = FromUtf16(resolved);
        return Status::kOk;
    }
    // The runtime does not say why it failed. Resolve once more without its length limit to tell a path
    // that does not fit from one that cannot be resolved at all.
    const std::wstring relative = wide.empty() ? L"." : wide;
    const DWORD needed = GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
    return needed > kMaxPath ? Status::kPathTooLong : Status::kCantResolve;
}

std::vector<std::string> Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(FromUtf16(argv[i]));
    return arguments;
}

void OpenMissingStandardStreams() { OpenMissingStandardHandles(true); }

// Windows has neither signal: a failed write already just fails.
void TreatWriteSignalsAsFailures() {}

std::uint8_t* AllocateBlock(std::size_t size) { return static_cast<std::uint8_t*>(std::malloc(size)); }

bool File::Size(std::uint64_t& size) const {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(handle_, &value)) return false;
    size = static_cast<std::uint64_t>(value.QuadPart);
    return true;
}

bool File::Stamp(FileStamp& stamp) const {
    // Windows keeps no change time that XP can read through a handle; size and last write must do.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) return false;
    stamp.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    stamp.times[0] = static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                               info.ftLastWriteTime.dwLowDateTime);
    return true;
}

namespace {

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

constexpr std::size_t kLargestTransfer = 0x40000000;

}  // namespace

bool File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        // A positioned read on a handle opened for synchronous use reads at the given offset.
        OVERLAPPED position = At(offset + got);
        DWORD n = 0;
        const DWORD part = static_cast<DWORD>(size - got < kLargestTransfer ? size - got : kLargestTransfer);
        if (!ReadFile(handle_, static_cast<char*>(buffer) + got, part, &n, &position))
            return GetLastError() == ERROR_HANDLE_EOF;
        if (n == 0) break;
        got += n;
    }
    return true;
}

bool File::WriteAt(std::uint64_t offset, const void* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED position = At(offset + done);
        DWORD n = 0;
        const DWORD part = static_cast<DWORD>(size - done < kLargestTransfer ? size - done : kLargestTransfer);
        if (!WriteFile(handle_, static_cast<const char*>(buffer) + done, part, &n, &position) || n == 0) return false;
        done += n;
    }
    return true;
}

bool File::FlushToDevice() { return FlushFileBuffers(handle_) != 0; }

bool File::Truncate(std::uint64_t size) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(size);
    return size <= INT64_MAX && SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN) && SetEndOfFile(handle_);
}

bool File::Close() {
    if (handle_ == kNone) return true;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = kNone;
    return closed;
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(ToUtf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// Reserved names such as CON or NUL open a device in any folder; only disk files are data.
File OnlyDiskFile(HANDLE handle) {
    File file(handle);
    if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK) file.Close();
    return file;
}

}  // namespace

Status OpenRegularFile(const std::string& path, bool forWriting, bool exclusive, File& file) {
    const std::wstring wide = ToUtf16(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Status::kCantOpen;
    // Held: other writers are refused while readers, the game among them, may still open the file.
    const DWORD share = exclusive ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | (forWriting ? GENERIC_WRITE : 0), share, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? Status::kInUse : Status::kCantOpen;
    file = OnlyDiskFile(handle);
    return file.IsOpen() ? Status::kOk : Status::kCantOpen;
}

Status ListFolder(const std::string& folderPath, std::vector<std::string>& names) {
    names.clear();
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(ToUtf16(folderPath + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return Status::kOk;  // nothing in it, not even "." (a drive's root)
        return error == ERROR_PATH_NOT_FOUND ? Status::kCantOpen : Status::kCantRead;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(FromUtf16(name));
        if (found.cAlternateFileName[0] != L'\0') names.push_back(FromUtf16(found.cAlternateFileName));
    } while (FindNextFileW(search, &found));
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return complete ? Status::kOk : Status::kCantRead;
}

void CreateFolders(const std::string& folderPath) {
    for (std::size_t end = folderPath.find('\\'); end != std::string::npos; end = folderPath.find('\\', end + 1))
        if (end > 0 && folderPath[end - 1] != ':' && folderPath[end - 1] != '\\')
            CreateDirectoryW(ToUtf16(folderPath.substr(0, end)).c_str(), nullptr);
}

File CreateNewFile(const std::string& path) {
    return OnlyDiskFile(CreateFileW(ToUtf16(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void RemoveFile(const std::string& path) { DeleteFileW(ToUtf16(path).c_str()); }

// Without MOVEFILE_REPLACE_EXISTING the move fails when the new name is taken.
bool MoveToFreeName(const std::string& from, const std::string& to) {
    return MoveFileExW(ToUtf16(from).c_str(), ToUtf16(to).c_str(), 0) != 0;
}

const bool kFlushesFileSystems = false;

bool FlushFileSystem(const std::string&) { return false; }

void WaitForKeyPressIfConsole() {
    // _isatty is also true for NUL; only a real console has a console mode.
    DWORD consoleMode;
    if (_isatty(_fileno(stdin)) && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &consoleMode)) _getch();
}

}  // namespace os
