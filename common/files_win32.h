// common/files_win32.h: names on Windows looked at, listed and removed without following a link, for the
// switcher and the backup program alike. UTF-16 paths, Windows XP SP3 calls only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The classic limit, counted in UTF-16 units with the terminating zero: the shell and the file calls without
// the "\\?\" prefix reach nothing longer.
inline bool FitsMaxPath(const std::wstring& path) { return path.size() < MAX_PATH; }

// A handle closed by Close when it goes: one owner, moved, never copied.
template <BOOL(WINAPI* Close)(HANDLE)>
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = other.handle_;
            other.handle_ = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { Reset(); }

    HANDLE Get() const { return handle_; }
    // CreateFile and FindFirstFile both fail with INVALID_HANDLE_VALUE.
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void Reset() {
        if (Valid()) Close(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

using FileHandle = OwnedHandle<CloseHandle>;
using FindHandle = OwnedHandle<FindClose>;

// What stands at a path, looked at without following it as far as the system lets us.
struct Standing {
    bool exists = false;
    bool folder = false;
    bool readOnly = false;
    // A link, junction or other reparse point, by its path or by a handle opened on it.
    bool reparsePoint = false;
    // A handle opened on the reparse point itself says so too, so removing the name removes the link and
    // leaves its target. Wine shows a Unix link to a folder as a reparse point by its path alone, and there
    // removing it removes the folder it points to when that is empty.
    bool linkItselfSeen = false;
    // A file whose content another name shares (a hard link).
    bool sharedContent = false;
};

Standing LookAt(const std::wstring& path);

// Removes the name at path: a link itself, or one name of a file with several. A reparse point that a handle
// on it does not confirm is left: removing it could remove its target.
void RemoveName(const std::wstring& path, const Standing& standing);

// Removes the reparse point at path itself; false when it is still there.
bool RemoveReparsePoint(const std::wstring& path);

// The entries of folder but "." and ".."; none when it cannot be listed.
std::optional<std::vector<WIN32_FIND_DATAW>> EntriesOf(const std::wstring& folder);
