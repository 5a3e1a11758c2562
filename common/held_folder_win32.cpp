// common/held_folder_win32.cpp
#include "held_folder_win32.h"

namespace {

// A level opened to be held: the reparse point itself when it is one, a folder through backup semantics.
// GENERIC_READ matters: a handle with attribute access alone takes no part in sharing and would hold nothing.
// Sharing read and write lets the operation below it open the folder as a rename's target; leaving out
// FILE_SHARE_DELETE keeps anyone from renaming or removing the folder while the handle is open.
FileHandle OpenLevel(const std::wstring& path) {
    return FileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

HandleFacts FactsOf(HANDLE handle) {
    HandleFacts facts;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return facts;
    facts.known = true;
    facts.folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.reparsePoint = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.names = information.nNumberOfLinks;
    return facts;
}

std::optional<HeldFolder> HeldFolder::Hold(const std::wstring& folder) {
    std::wstring path = folder;
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    if (path.empty() || !FitsMaxPath(path)) return std::nullopt;
    // Without FILE_FLAG_OPEN_REPARSE_POINT: the root is the folder the caller named, followed as given.
    FileHandle root(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!root.Valid()) return std::nullopt;
    const HandleFacts facts = FactsOf(root.Get());
    if (!facts.known || !facts.folder) return std::nullopt;
    return HeldFolder(std::move(path), std::move(root));
}

bool HeldFolder::Contains(const std::wstring& path) const {
    if (path == path_) return true;
    // Either separator after the held path, or the held path ending in one ("C:\\").
    const bool rootEnds = path_.back() == L'\\';
    const std::size_t after = path_.size();
    return path.size() > after && path.compare(0, after, path_) == 0 &&
           (rootEnds || path[after] == L'\\' || path[after] == L'/');
}

std::optional<std::vector<std::wstring>> HeldFolder::Below(const std::wstring& path) const {
    if (path == path_) return std::vector<std::wstring>{};
    if (!Contains(path)) return std::nullopt;
    std::vector<std::wstring> levels;
    std::size_t start = path_.back() == L'\\' ? path_.size() : path_.size() + 1;
    for (;;) {
        const std::size_t end = path.find_first_of(L"\\/", start);
        std::wstring level = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (level.empty() || level == L"." || level == L"..") return std::nullopt;
        levels.push_back(std::move(level));
        if (end == std::wstring::npos) return levels;
        start = end + 1;
    }
}

HeldLevels HeldFolder::Walk(const std::vector<std::wstring>& levels, std::size_t count) const {
    HeldLevels held;
    std::wstring path = path_;
    for (; held.level < count && held.level < levels.size(); ++held.level) {
        if (path.back() != L'\\') path += L'\\';
        path += levels[held.level];
        if (!FitsMaxPath(path)) {
            held.stop = WalkStop::kFailed;
            return held;
        }
        // Opened by its path, which runs through the levels already held: none of them can have been
        // swapped meanwhile, so this is the name in the folder checked just before.
        FileHandle level = OpenLevel(path);
        if (!level.Valid()) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                held.stop = WalkStop::kAbsent;
            } else {
                // Held by another program, or no access: a look at the name says whether it is a link.
                const Standing standing = LookAt(path);
                held.stop = standing.reparsePoint          ? WalkStop::kLink
                            : standing.exists && !standing.folder ? WalkStop::kNotFolder
                                                                  : WalkStop::kFailed;
            }
            return held;
        }
        HandleFacts facts = FactsOf(level.Get());
        // Wine shows a Unix link to a folder as a reparse point by its path alone, and its handle as the
        // folder it points to; the level is held, so its path still names what the handle holds.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) facts.reparsePoint = true;
        if (!facts.known || facts.reparsePoint || !facts.folder) {
            held.stop = !facts.known ? WalkStop::kFailed : facts.reparsePoint ? WalkStop::kLink : WalkStop::kNotFolder;
            return held;
        }
        held.handles.push_back(std::move(level));
    }
    return held;
}

bool FlushFolderEntries(const std::wstring& path) {
    // GENERIC_WRITE with backup semantics is what FlushFileBuffers needs on a folder; sharing everything, so
    // that the held levels and the programs that look in the folder are not in the way.
    const FileHandle folder(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
    if (!folder.Valid()) return false;
    const HandleFacts facts = FactsOf(folder.Get());
    if (!facts.known || !facts.folder || facts.reparsePoint) return false;
    return FlushFileBuffers(folder.Get()) != FALSE;
}
