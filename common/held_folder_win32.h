// common/held_folder_win32.h: a folder opened once and held, and every path below it reached level by level,
// never through a link, with Windows XP SP3 calls only. Windows XP has no calls relative to a folder's handle
// (those come with Vista and ntdll), so each level is opened by its path with FILE_FLAG_OPEN_REPARSE_POINT,
// checked by its handle to be a folder and no reparse point, and held without FILE_SHARE_DELETE while the
// operation runs: no level can then be renamed, removed or replaced by a link, and the last name's operation,
// made by full path with the link-aware helpers of files_win32.h, resolves through the very folders checked.
// Where Windows offers nothing more: a held empty folder can still be made a junction in place (setting a
// reparse point needs write access, which a rename in the folder needs us to share); each operation walks and
// checks its levels anew just before its call, which narrows that window to the call itself.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "files_win32.h"

// Why a walk stopped before the level it was asked for.
enum class WalkStop {
    kNone,       // it got there
    kAbsent,     // a level is not there
    kLink,       // a level is a link or other reparse point (never followed)
    kNotFolder,  // a level is a file
    kFailed,     // a level could not be opened (no access, held by another program, too long)
};

// The levels opened, each held until this goes, or where and why the walk stopped.
struct HeldLevels {
    std::vector<FileHandle> handles;
    WalkStop stop = WalkStop::kNone;
    std::size_t level = 0;  // the count of levels below the root reached before it stopped
};

class HeldFolder {
public:
    // Opens folder (its own path followed as named) and holds it, so it cannot be renamed or removed while
    // this lives; none when it is not a folder that opens.
    static std::optional<HeldFolder> Hold(const std::wstring& folder);

    const std::wstring& Path() const { return path_; }

    // Whether path is this folder or names anything below it, well formed or not.
    bool Contains(const std::wstring& path) const;

    // The levels of path below this folder (the folder itself gives none); nothing when path is not below it
    // or names "." or ".." or an empty level. Letter case must match the held folder's path as named.
    std::optional<std::vector<std::wstring>> Below(const std::wstring& path) const;

    // Opens levels[0..count) one after the other, each checked and held.
    HeldLevels Walk(const std::vector<std::wstring>& levels, std::size_t count) const;

private:
    HeldFolder(std::wstring path, FileHandle root) : path_(std::move(path)), root_(std::move(root)) {}
    std::wstring path_;
    FileHandle root_;
};

// What a handle opened on a name itself says of it: a folder, a reparse point, the number of its names.
struct HandleFacts {
    bool known = false;
    bool folder = false;
    bool reparsePoint = false;
    DWORD names = 0;
};
HandleFacts FactsOf(HANDLE handle);

// Opens the folder at path itself (a reparse point there refused) with GENERIC_WRITE and backup semantics
// and flushes it: on NTFS FlushFileBuffers on such a handle writes the folder's entries and the file system's
// log; FAT offers nothing more than the write-back of the cache. False when it is no folder or cannot be opened.
bool FlushFolderEntries(const std::wstring& path);
