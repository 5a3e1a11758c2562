// common/files_win32.cpp
#include "files_win32.h"

Standing LookAt(const std::wstring& path) {
    Standing standing;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return standing;
    standing.exists = true;
    standing.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    standing.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link, not its target; backup semantics allow a folder; reading
    // attributes needs no sharing (docs: CreateFileW, "Symbolic link behavior"; GetFileInformationByHandle).
    const FileHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = handle.Valid() && GetFileInformationByHandle(handle.Get(), &information);
    standing.linkItselfSeen = known && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    standing.reparsePoint = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || standing.linkItselfSeen;
    standing.sharedContent = known && !standing.folder && information.nNumberOfLinks > 1;
    return standing;
}

// A junction or a link to a folder goes with RemoveDirectory, which takes the link and leaves its target; a
// link to a file and a hard link go with DeleteFile (docs: RemoveDirectoryW, DeleteFileW, "Remarks").
void RemoveName(const std::wstring& path, const Standing& standing) {
    if (standing.reparsePoint && !standing.linkItselfSeen) return;
    if (standing.folder)
        RemoveDirectoryW(path.c_str());
    else
        DeleteFileW(path.c_str());
}

bool RemoveReparsePoint(const std::wstring& path) {
    const Standing standing = LookAt(path);
    if (!standing.reparsePoint) return true;
    RemoveName(path, standing);
    return !LookAt(path).reparsePoint;
}

std::optional<std::vector<WIN32_FIND_DATAW>> EntriesOf(const std::wstring& folder) {
    WIN32_FIND_DATAW entry{};
    const FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!search.Valid()) return std::nullopt;
    std::vector<WIN32_FIND_DATAW> entries;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") entries.push_back(entry);
    } while (FindNextFileW(search.Get(), &entry));
    return entries;
}
