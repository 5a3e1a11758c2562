// backup/game_files_posix.h: the backup's file operations on Linux and other POSIX hosts, for development and
// tests: plain system calls, one each, so a test can stop or fail a run at any one of them.
#pragma once

#include "game_files.h"

class PosixGameFiles : public GameFiles {
public:
    char Separator() const override { return '/'; }
    EntryKind KindOf(const std::string& path) override;
    std::optional<std::vector<FolderEntry>> List(const std::string& folder) override;
    bool ReadFile(const std::string& path,
                  const std::function<void(const unsigned char* bytes, std::size_t size)>& sink) override;
    bool CopyFile(const std::string& from, const std::string& to,
                  const std::function<void(const unsigned char*, std::size_t)>& copied = {}) override;
    bool HoldRoot(const std::string& folder) override;
    std::string LinkAbove(const std::string& path) override;
    bool AppendFile(const std::string& path, const std::string& bytes) override;
    bool TakeLock(const std::string& path) override;
    void ReleaseLock() override;
    bool MakeFolder(const std::string& path) override;
    bool Move(const std::string& from, const std::string& to) override;
    bool RemoveOne(const std::string& path) override;
    bool ReplaceFile(const std::string& path, const std::string& bytes) override;
    std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) override;
    bool Available(const std::string& path, bool forChange) override;
    void FlushFolder(const std::string& folder) override;

private:
    std::vector<std::string> roots_;
    int lock_ = -1;
};
