// backup/game_files_win32.h: the backup's file operations on Windows, with UTF-16 paths and only calls that
// Windows XP SP3 exports. A path of MAX_PATH units or more is refused: the calls without "\\?\" reach
// nothing longer, and neither does the game. Paths below a held folder are reached level by level, each level
// checked and held while the operation runs (common/held_folder_win32.h), never through a link.
#pragma once

#include <windows.h>

// The interface's names, not the system's A/W macros of the same name.
#undef CopyFile
#undef ReplaceFile

#include <vector>

#include "game_files.h"
#include "held_folder_win32.h"

class Win32GameFiles : public GameFiles {
public:
    char Separator() const override { return '\\'; }
    bool HoldRoot(const std::string& folder) override;
    std::string LinkAbove(const std::string& path) override;
    EntryKind KindOf(const std::string& path) override;
    std::optional<std::vector<FolderEntry>> List(const std::string& folder) override;
    bool ReadFile(const std::string& path,
                  const std::function<void(const unsigned char* bytes, std::size_t size)>& sink) override;
    bool CopyFile(const std::string& from, const std::string& to,
                  const std::function<void(const unsigned char*, std::size_t)>& copied = {}) override;
    bool MakeFolder(const std::string& path) override;
    bool MakeProtectedFolder(const std::string& path) override;
    bool Move(const std::string& from, const std::string& to) override;
    bool RemoveOne(const std::string& path) override;
    bool ReplaceFile(const std::string& path, const std::string& bytes) override;
    std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) override;
    bool Available(const std::string& path, bool forChange) override;
    void FlushFolder(const std::string& folder) override;
    bool AppendFile(const std::string& path, const std::string& bytes) override;
    bool TakeLock(const std::string& path) override;
    void ReleaseLock() override;
    bool Protect(const std::string& path) override;

    // A path reached: its wide form, and the levels above it held while this lives.
    struct Reached {
        std::wstring path;
        HeldLevels above;
        bool ok = false;
    };

private:
    // The held folder path lies in, the deepest when several do, and its levels below it; none when it lies
    // in none, or (malformed) when it lies in one but names a level no walk takes.
    const HeldFolder* HolderOf(const std::wstring& path, std::vector<std::wstring>& levels, bool& malformed) const;
    // With withItself, the last level is opened, checked and held too (a folder to list or flush).
    Reached Reach(const std::string& path, bool withItself = false) const;

    std::vector<HeldFolder> held_;
    FileHandle lock_;
};
