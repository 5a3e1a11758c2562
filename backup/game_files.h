// backup/game_files.h: the file operations the backup of the game's originals needs, one at a time, so that
// the journal can record each before it is taken. Windows, a POSIX twin for tests, or a fake that fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What stands at a path, looked at without following a link there.
enum class EntryKind { kAbsent, kFile, kFolder, kLink };

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::kAbsent;
};

// Paths are absolute, UTF-8, joined with Separator(). Nothing here ever follows a link to change what it
// points to: a link (symbolic link, junction or other reparse point) is moved or removed itself.
class GameFiles {
public:
    virtual ~GameFiles() = default;

    virtual char Separator() const = 0;
    // Opens folder and holds it for the object's life; every later path below it is reached from it, level by
    // level, never through a link. Paths outside every held folder are used as named (the report, the path list).
    virtual bool HoldRoot(const std::string& folder) = 0;
    // The first level strictly above path, below a held folder, that is a link or not a folder (absolute path); empty when none.
    virtual std::string LinkAbove(const std::string& path) = 0;
    // A path with a link above it is a link (never entered, never taken for absent); every other call below
    // fails on such a path.
    virtual EntryKind KindOf(const std::string& path) = 0;
    // The entries of a folder but "." and ".."; none when it cannot be listed.
    virtual std::optional<std::vector<FolderEntry>> List(const std::string& folder) = 0;
    // Hands the bytes of the file at path to sink, piece by piece; false when it cannot be read whole. A file
    // whose content has another name too (a hard link) is refused, here, as CopyFile's source and in
    // ReadSmallFile: that other name may stand anywhere.
    virtual bool ReadFile(const std::string& path,
                          const std::function<void(const unsigned char* bytes, std::size_t size)>& sink) = 0;
    // Copies the file at from to to, where nothing may stand yet; its bytes are on the disk when it returns
    // true. A failed copy may leave part of the file at to. copied sees each piece as it is written, so a
    // caller can hash the bytes in the same read.
    virtual bool CopyFile(const std::string& from, const std::string& to,
                          const std::function<void(const unsigned char*, std::size_t)>& copied = {}) = 0;
    // Makes one folder; true when a folder stands at path afterwards.
    virtual bool MakeFolder(const std::string& path) = 0;
    // Makes one folder where nothing stands, with the rights Protect gives from the moment it exists, so that
    // what is put in it later was never open to others; false when something stood there or it failed.
    virtual bool MakeProtectedFolder(const std::string& path) = 0;
    // Renames a file, folder or link to a path on the same volume where nothing stands; false when something
    // stands there or the move fails.
    virtual bool Move(const std::string& from, const std::string& to) = 0;
    // Removes a file, an empty folder, or a link itself; true when nothing stands at path afterwards.
    virtual bool RemoveOne(const std::string& path) = 0;
    // Puts bytes at path so that a crash leaves the old file or the new one whole: path + ".new" written and
    // flushed, then moved over it, and the folder flushed. False only while the old file still stands.
    virtual bool ReplaceFile(const std::string& path, const std::string& bytes) = 0;
    // The whole file, when it can be read and is no longer than limit.
    virtual std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) = 0;
    // Whether no other program holds the file at path in a way that keeps it from being read (forChange
    // false) or from being replaced, moved or deleted (forChange true). A running game holds its files so.
    virtual bool Available(const std::string& path, bool forChange) = 0;
    // Makes the folder's entries durable (the names moved or made in it).
    virtual void FlushFolder(const std::string& folder) = 0;
    // Appends bytes to the file at path (made when absent) and flushes it. A false may leave some of the bytes
    // appended. A link or a file whose content has another name is refused.
    virtual bool AppendFile(const std::string& path, const std::string& bytes) = 0;
    // Takes the lock file at path for the object's life (made when absent); false when another run holds it.
    virtual bool TakeLock(const std::string& path) = 0;
    // Lets go of the lock taken, so that its file can be removed.
    virtual void ReleaseLock() = 0;
    // Lets administrators and the system alone change what stands at path, and all it holds, and everyone
    // else read and run it: what an administrator runs from there cannot have been replaced by another user.
    // A link is not entered. False where the system keeps no such rights (a volume without access lists), or
    // they could not be set; nothing to do where programs run with their user's own rights (POSIX).
    virtual bool Protect(const std::string& path) = 0;
};
