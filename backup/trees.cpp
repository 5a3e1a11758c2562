// backup/trees.cpp
#include "trees.h"

#include <algorithm>
#include <vector>

#include "sha256.h"

namespace {

// Hashes, copies, checks and removes whole trees by recursion over the listings files_ gives. A
// file's hash covers its bytes; a folder's covers one line per child, put in name order here so
// that the order of a listing cannot alter the result. Describe and Copy build those lines alike,
// which is what lets Matches check a copy against the hash Copy returned. Calls that change a
// folder's entries first note that folder in changed_, and FlushChanged flushes the noted folders
// and empties the set.
std::vector<FolderEntry> Sorted(std::vector<FolderEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

// One line of a folder's tree hash.
std::string TreeLine(const FolderEntry& entry, const std::string& hash) {
    // The zero byte ends the name, so no name can run into the hash after it: file "a" with hash H
    // gives "f a", a zero byte, H and a newline. Changing this format makes recorded folder hashes
    // stop matching.
    return std::string(entry.kind == EntryKind::kFile ? "f " : "d ") + entry.name + '\0' + hash + '\n';
}

}  // namespace

std::optional<std::string> Trees::Describe(const std::string& path, EntryKind kind) {
    if (kind == EntryKind::kFile) {
        Sha256 sum;
        if (!files_.ReadFile(path, [&sum](const unsigned char* bytes, std::size_t size) { sum.Add(bytes, size); }))
            return std::nullopt;
        return sum.HexDigest();
    }
    if (kind != EntryKind::kFolder) return std::string();
    const std::optional<std::vector<FolderEntry>> entries = files_.List(path);
    if (!entries) return std::nullopt;
    Sha256 sum;
    for (const FolderEntry& entry : Sorted(*entries)) {
        if (entry.kind != EntryKind::kFile && entry.kind != EntryKind::kFolder) continue;
        const std::optional<std::string> inner = Describe(Child(path, entry.name), entry.kind);
        // One unreadable descendant voids the whole hash, so a partial tree never passes for a
        // complete one.
        if (!inner) return std::nullopt;
        sum.Add(TreeLine(entry, *inner));
    }
    return sum.HexDigest();
}

bool Trees::Matches(const std::string& path, EntryKind kind, const std::string& hash) {
    if (files_.KindOf(path) != kind) return false;
    // Kinds that have no content hash match by kind alone; hash is ignored for them.
    if (kind != EntryKind::kFile && kind != EntryKind::kFolder) return true;
    const std::optional<std::string> described = Describe(path, kind);
    return described && *described == hash;
}

std::optional<std::string> Trees::Copy(const std::string& from, const std::string& to, std::string& failure) {
    const EntryKind kind = files_.KindOf(from);
    if (kind == EntryKind::kFile) {
        Sha256 sum;
        // Noted before the copy starts, because a copy that fails midway may still have added an
        // entry there.
        changed_.insert(Parent(to));
        if (!files_.CopyFile(from, to, [&sum](const unsigned char* bytes, std::size_t size) { sum.Add(bytes, size); })) {
            failure = "Не удалось скопировать «" + from + "» в «" + to + "».";
            return std::nullopt;
        }
        return sum.HexDigest();
    }
    if (kind != EntryKind::kFolder) {
        // Listed or recorded as a file or folder a moment ago: what stands there now is not what was meant.
        failure = "«" + from + "» — уже не файл и не папка: что-то меняет игру во время установки.";
        return std::nullopt;
    }
    if (!MakeFolder(to)) {
        failure = "Не удалось создать папку «" + to + "».";
        return std::nullopt;
    }
    const std::optional<std::vector<FolderEntry>> entries = files_.List(from);
    if (!entries) {
        failure = "Не удалось прочитать папку «" + from + "».";
        return std::nullopt;
    }
    Sha256 sum;
    for (const FolderEntry& entry : Sorted(*entries)) {
        if (entry.kind != EntryKind::kFile && entry.kind != EntryKind::kFolder) continue;
        const std::optional<std::string> inner = Copy(Child(from, entry.name), Child(to, entry.name), failure);
        // The inner call has already put its words in failure; what was copied so far stays at to.
        if (!inner) return std::nullopt;
        sum.Add(TreeLine(entry, *inner));
    }
    return sum.HexDigest();
}

bool Trees::MakeFolder(const std::string& path) {
    // A folder that already stands changes no entries, so its parent is not noted.
    if (files_.KindOf(path) == EntryKind::kFolder) return true;
    changed_.insert(Parent(path));
    return files_.MakeFolder(path);
}

bool Trees::MakeProtectedFolder(const std::string& path) {
    changed_.insert(Parent(path));
    return files_.MakeProtectedFolder(path);
}

bool Trees::MakeFoldersAbove(const std::string& base, const std::string& path, std::string& failed) {
    // The search starts past the separator after base. With '/' as separator, base "/g" and path
    // "/g/a/b/f" make "/g/a", then "/g/a/b"; "f" has no separator after it and is not made.
    for (std::size_t at = path.find(files_.Separator(), base.size() + 1); at != std::string::npos;
         at = path.find(files_.Separator(), at + 1)) {
        if (MakeFolder(path.substr(0, at))) continue;
        failed = path.substr(0, at);
        return false;
    }
    return true;
}

bool Trees::Move(const std::string& from, const std::string& to) {
    // A move takes an entry from one folder and adds it to another, so both need flushing.
    changed_.insert(Parent(from));
    changed_.insert(Parent(to));
    return files_.Move(from, to);
}

bool Trees::Remove(const std::string& path) {
    const EntryKind kind = files_.KindOf(path);
    if (kind == EntryKind::kAbsent) return true;
    if (kind == EntryKind::kFolder) {
        const std::optional<std::vector<FolderEntry>> entries = files_.List(path);
        if (!entries) return false;
        bool removed = true;
        // Remove stands left of && so that the remaining children are still tried after one fails.
        for (const FolderEntry& entry : *entries) removed = Remove(Child(path, entry.name)) && removed;
        if (!removed) return false;
    }
    // Reached by a folder only once its children are gone, and by a file or link directly.
    changed_.insert(Parent(path));
    return files_.RemoveOne(path);
}

void Trees::RemoveEmptyFolders(const std::string& folder) {
    const std::optional<std::vector<FolderEntry>> entries = files_.List(folder);
    if (!entries) return;
    for (const FolderEntry& entry : *entries)
        if (entry.kind == EntryKind::kFolder) RemoveEmptyFolders(Child(folder, entry.name));
    // Listed again because the recursion may have emptied it: a folder holding just an empty
    // subfolder goes too.
    const std::optional<std::vector<FolderEntry>> left = files_.List(folder);
    if (left && left->empty()) {
        changed_.insert(Parent(folder));
        files_.RemoveOne(folder);
    }
}

bool Trees::ForEachFile(const std::string& path, const FileVisit& visit, const std::string& relative) {
    const EntryKind kind = files_.KindOf(path);
    // Neither a file nor a folder counts as success without a visit; a false from visit ends the
    // whole walk.
    if (kind != EntryKind::kFolder) return kind != EntryKind::kFile || visit(path, relative);
    const std::optional<std::vector<FolderEntry>> entries = files_.List(path);
    if (!entries) return false;
    for (const FolderEntry& entry : Sorted(*entries))
        if (!ForEachFile(Child(path, entry.name), visit,
                         relative.empty() ? entry.name : relative + '\\' + entry.name))
            return false;
    return true;
}

bool Trees::AllAvailable(const std::string& path, bool forChange, std::string& held) {
    const EntryKind kind = files_.KindOf(path);
    if (kind == EntryKind::kFile) {
        if (files_.Available(path, forChange)) return true;
        held = path;
        return false;
    }
    if (kind != EntryKind::kFolder) return true;
    const std::optional<std::vector<FolderEntry>> entries = files_.List(path);
    if (!entries) return true;  // what cannot be listed fails where it is used, and is reported there
    for (const FolderEntry& entry : *entries)
        if (!AllAvailable(Child(path, entry.name), forChange, held)) return false;
    return true;
}

void Trees::FlushChanged() {
    // Deepest first: a folder made inside another is durable before the entry that names it.
    std::vector<std::string> folders(changed_.begin(), changed_.end());
    // A path is longer than that of any folder above it, so length stands in for depth: "/g/a/b"
    // (6) comes before "/g/a" (4).
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    // A noted folder may have been removed or moved away since, so just those still standing are
    // flushed.
    for (const std::string& folder : folders)
        if (files_.KindOf(folder) == EntryKind::kFolder) files_.FlushFolder(folder);
    changed_.clear();
}
