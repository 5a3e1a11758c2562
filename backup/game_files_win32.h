// backup/game_files_win32.h: the backup's file operations on Windows, with UTF-16 paths and only calls that
// Windows XP SP3 exports. A path of MAX_PATH units or more is refused: the calls without "\\?\" reach
// nothing longer, and neither does the game.
#pragma once

#include <windows.h>

// The interface's names, not the system's A/W macros of the same name.
#undef CopyFile
#undef ReplaceFile

#include "game_files.h"

class Win32GameFiles : public GameFiles {
public:
    char Separator() const override { return '\\'; }
    EntryKind KindOf(const std::string& path) override;
    std::optional<std::vector<FolderEntry>> List(const std::string& folder) override;
    bool ReadFile(const std::string& path,
                  const std::function<void(const unsigned char* bytes, std::size_t size)>& sink) override;
    bool CopyFile(const std::string& from, const std::string& to) override;
    bool MakeFolder(const std::string& path) override;
    bool Move(const std::string& from, const std::string& to) override;
    bool RemoveOne(const std::string& path) override;
    bool ReplaceFile(const std::string& path, const std::string& bytes) override;
    std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) override;
    bool Available(const std::string& path, bool forChange) override;
    // NTFS makes a rename durable with the write-through flag each move carries.
    void FlushFolder(const std::string&) override {}
};
