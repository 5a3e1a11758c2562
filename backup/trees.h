// backup/trees.h: whole files and folders, in the game and in its backup: their hash, a copy that hashes what
// it writes, and a removal that never enters a link. Every folder whose entries a call changes is remembered
// until FlushChanged makes them durable, which a run does before its journal records what they depend on.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "game_files.h"

class Trees {
public:
    explicit Trees(GameFiles& files) : files_(files) {}

    std::string Child(const std::string& folder, const std::string& name) const {
        return folder + files_.Separator() + name;
    }
    std::string Parent(const std::string& path) const { return path.substr(0, path.rfind(files_.Separator())); }
    // A path relative to folder, written with backslashes as the game's paths are, in the system's form.
    std::string Below(const std::string& folder, const std::string& relative) const {
        std::string path = Child(folder, relative);
        for (std::size_t i = folder.size(); i < path.size(); ++i)
            if (path[i] == '\\') path[i] = files_.Separator();
        return path;
    }

    // A file's content hash, or a folder's: every file and folder in it by name, links left out (they are never
    // saved); "" for anything else. None when something in it cannot be read.
    std::optional<std::string> Describe(const std::string& path, EntryKind kind);
    bool Matches(const std::string& path, EntryKind kind, const std::string& hash);

    // Copies a file or folder to where nothing stands, reading each byte once; the hash Describe would give the
    // source, or none with the failure's words in failure (a link or nothing at from among them).
    std::optional<std::string> Copy(const std::string& from, const std::string& to, std::string& failure);
    bool MakeFolder(const std::string& path);
    bool MakeProtectedFolder(const std::string& path);
    // Makes every missing folder between base (which stands) and path, path's own folder last; the one that
    // could not be made in failed.
    bool MakeFoldersAbove(const std::string& base, const std::string& path, std::string& failed);
    bool Move(const std::string& from, const std::string& to);
    // Removes what stands at path; a link goes itself, and nothing is ever removed through one.
    bool Remove(const std::string& path);
    // Removes the empty folders under folder and folder itself when it is left empty; files stay.
    void RemoveEmptyFolders(const std::string& folder);
    // Calls visit with each file under path (or the file path itself): its own path, and its path relative to
    // path with backslashes, as the game's paths are written ("" for path itself).
    using FileVisit = std::function<bool(const std::string& file, const std::string& relative)>;
    bool ForEachFile(const std::string& path, const FileVisit& visit, const std::string& relative = std::string());

    // Whether another program holds a file under path (for change: so that it cannot be replaced); the first
    // such file in held.
    bool AllAvailable(const std::string& path, bool forChange, std::string& held);

    // Makes durable every folder whose entries changed since the last call.
    void FlushChanged();
    void Changed(const std::string& path) { changed_.insert(Parent(path)); }

private:
    GameFiles& files_;
    std::set<std::string> changed_;
};
