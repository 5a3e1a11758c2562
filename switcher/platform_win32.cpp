// switcher/platform_win32.cpp
#include "platform_win32.h"

#include <process.h>
#include <shellapi.h>

#include <vector>

#include "winui/message_box.h"
#include "winui/own_module.h"

std::string OwnPathUtf8() { return FromUtf16(OwnModulePath()); }

namespace {

// The classic limit, counted in UTF-16 units with the terminating zero: the shell and the file calls without
// the "\\?\" prefix reach nothing longer.
bool Fits(const std::wstring& path) { return path.size() < MAX_PATH; }

// One path followed by two zero units, the list form SHFileOperation reads (docs: SHFILEOPSTRUCTW, pFrom).
std::wstring PathList(const std::wstring& path) { return path + L'\0' + L'\0'; }

bool ShellOperation(HWND owner, UINT operation, const std::wstring& from, const std::wstring* to) {
    if (!Fits(from) || (to && !Fits(*to))) return false;
    const std::wstring fromList = PathList(from);
    const std::wstring toList = to ? PathList(*to) : std::wstring();
    SHFILEOPSTRUCTW request{};
    request.hwnd = owner;
    request.wFunc = operation;
    request.pFrom = fromList.c_str();
    request.pTo = to ? toList.c_str() : nullptr;
    // 0x0410: answer every question with yes, show no error dialog; no FOF_ALLOWUNDO, so deletion is final.
    request.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI;
    // The result is not a GetLastError code; zero is success unless the user aborted.
    return SHFileOperationW(&request) == 0 && !request.fAnyOperationsAborted;
}

bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A junction or a link to a folder goes with RemoveDirectory, which takes the link and leaves its target;
// a link to a file goes with DeleteFile (docs: RemoveDirectoryW, "Remarks").
void RemoveLinkItself(const std::wstring& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(path.c_str());
    else
        DeleteFileW(path.c_str());
}

// The shell's recursive delete walks into junctions on older systems and deletes what they point to, so
// every link inside the folder is taken away first. False when a link is still there.
bool RemoveLinksInside(const std::wstring& folder) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool gone = true;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L'\\' + name;
        if (IsLink(entry.dwFileAttributes)) {
            RemoveLinkItself(path, entry.dwFileAttributes);
            gone = !IsLink(GetFileAttributesW(path.c_str())) && gone;
        } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            gone = RemoveLinksInside(path) && gone;
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return gone;
}

void ListFiles(const std::wstring& folder, const std::wstring& prefix, std::vector<FileUnder>& files, bool& ok) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        ok = false;
        return;
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        // Past the limit the shell cannot be trusted to have copied it, nor anything else to reach it.
        if (!Fits(folder + L'\\' + name)) ok = false;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(folder + L'\\' + name, prefix + name + L'\\', files, ok);
        else
            files.push_back({FromUtf16(prefix + name), std::uint64_t{entry.nFileSizeHigh} << 32 | entry.nFileSizeLow});
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

}  // namespace

bool Win32Platform::CopyPath(const std::string& from, const std::string& to) {
    const std::wstring destination = ToUtf16(to);
    return ShellOperation(owner_, FO_COPY, ToUtf16(from), &destination);
}

void Win32Platform::DeletePath(const std::string& path) {
    const std::wstring target = ToUtf16(path);
    if (!Fits(target)) return;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (IsLink(attributes)) {
        RemoveLinkItself(target, attributes);
        return;
    }
    // A link that stays inside would take the shell's delete outside the game: the folder is left then.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !RemoveLinksInside(target))
        return;
    ShellOperation(owner_, FO_DELETE, target, nullptr);
}

bool Win32Platform::RemoveLink(const std::string& path) {
    const std::wstring target = ToUtf16(path);
    if (!Fits(target)) return true;  // nothing that long is ever copied to
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (!IsLink(attributes)) return true;
    RemoveLinkItself(target, attributes);
    return !IsLink(GetFileAttributesW(target.c_str()));
}

void Win32Platform::SetCurrentDir(const std::string& path) { SetCurrentDirectoryW(ToUtf16(path).c_str()); }

int Win32Platform::RunPatcher(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return -1;
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments) wide.push_back(ToUtf16(argument));
    std::vector<const wchar_t*> argv;
    for (const std::wstring& argument : wide) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    // _wspawnl's array form. A name without a folder: it looks in the current directory only and adds no
    // extension; the arguments are joined by single blanks, unquoted, into the child's command line.
    return static_cast<int>(_wspawnv(_P_WAIT, argv[0], argv.data()));
}

std::optional<std::uint64_t> Win32Platform::FileSize(const std::string& path) {
    const std::wstring target = ToUtf16(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!Fits(target) || !GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

std::optional<std::vector<FileUnder>> Win32Platform::FilesUnder(const std::string& folder) {
    const std::wstring root = ToUtf16(folder);
    if (!Fits(root)) return std::nullopt;
    std::vector<FileUnder> files;
    bool ok = true;
    ListFiles(root, L"", files, ok);
    if (!ok) return std::nullopt;
    return files;
}

void Win32Platform::ShowMessage(const char* textCp1251) { AfxMessageBox(owner_, textCp1251); }
