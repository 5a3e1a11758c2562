// backup/game_files_posix.h: the backup's file operations on Linux and other POSIX hosts, for development and
// tests: plain system calls, one each, so a test can stop or fail a run at any one of them. Paths below a held
// folder are reached from its descriptor (common/held_folder_posix.h), never through a link.
#pragma once

#include <vector>

#include "game_files.h"
#include "held_folder_posix.h"

class PosixGameFiles : public GameFiles {
public:
    char Separator() const override { return '/'; }
    bool Protect(const std::string&) override { return true; }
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

private:
    // The held folder path lies in, the deepest when several do; none when it lies in none.
    const HeldFolder* HolderOf(const std::string& path) const;
    // The parent of path, held, and its last name: reached from a held folder, or by name outside them. None
    // when a level above is a link, not a folder or absent (stop says which).
    std::optional<Place> Reach(const std::string& path, WalkStop* stop = nullptr) const;
    // The folder at path itself, opened the same way and never through a link at its own name either.
    Descriptor ReachFolder(const std::string& path) const;

    std::vector<HeldFolder> held_;
    Descriptor lock_;
};
