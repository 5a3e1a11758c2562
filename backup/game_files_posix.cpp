// backup/game_files_posix.cpp
#include "game_files_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

EntryKind KindOfStat(const std::optional<struct stat>& standing) {
    if (!standing) return EntryKind::kAbsent;
    if (S_ISLNK(standing->st_mode)) return EntryKind::kLink;
    if (S_ISDIR(standing->st_mode)) return EntryKind::kFolder;
    return EntryKind::kFile;
}

// Hands the file's bytes to sink, piece by piece.
bool ReadAll(int fd, const std::function<void(const unsigned char*, std::size_t)>& sink) {
    // Large pieces: a game's archive is hundreds of megabytes, and each piece costs a read and a write.
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        sink(buffer.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace

bool PosixGameFiles::HoldRoot(const std::string& folder) {
    std::optional<HeldFolder> held = HeldFolder::Hold(folder);
    if (!held) return false;
    held_.push_back(std::move(*held));
    return true;
}

const HeldFolder* PosixGameFiles::HolderOf(const std::string& path) const {
    const HeldFolder* deepest = nullptr;
    for (const HeldFolder& held : held_)
        if (held.Contains(path) && (!deepest || held.Path().size() > deepest->Path().size())) deepest = &held;
    return deepest;
}

std::optional<Place> PosixGameFiles::Reach(const std::string& path, WalkStop* stop) const {
    if (stop) *stop = WalkStop::kFailed;
    const HeldFolder* holder = HolderOf(path);
    const std::optional<std::vector<std::string>> levels = holder ? holder->Below(path) : std::nullopt;
    // A path in a held folder that no walk takes (an empty level, "." or "..") is refused, never used as named.
    if (holder && !levels) return std::nullopt;
    if (levels && !levels->empty()) {
        Walked walked = holder->Walk(*levels, levels->size() - 1);
        if (stop) *stop = walked.stop;
        if (walked.stop != WalkStop::kNone) return std::nullopt;
        return Place{std::move(walked.folder), levels->back()};
    }
    // Outside every held folder, or a held folder itself: its parent as named.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return std::nullopt;
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    Descriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) {
        if (stop) *stop = errno == ENOENT || errno == ENOTDIR ? WalkStop::kAbsent : WalkStop::kFailed;
        return std::nullopt;
    }
    if (stop) *stop = WalkStop::kNone;
    return Place{std::move(folder), path.substr(slash + 1)};
}

Descriptor PosixGameFiles::ReachFolder(const std::string& path) const {
    const HeldFolder* holder = HolderOf(path);
    if (holder && holder->Path() == path) return Descriptor(::fcntl(holder->Get(), F_DUPFD_CLOEXEC, 0));
    std::optional<Place> place = Reach(path);
    if (!place) return Descriptor();
    return Descriptor(
        ::openat(place->parent.Get(), place->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::string PosixGameFiles::LinkAbove(const std::string& path) {
    const HeldFolder* holder = HolderOf(path);
    const std::optional<std::vector<std::string>> levels = holder ? holder->Below(path) : std::nullopt;
    if (!levels || levels->empty()) return {};
    const Walked walked = holder->Walk(*levels, levels->size() - 1);
    if (walked.stop != WalkStop::kLink && walked.stop != WalkStop::kNotFolder) return {};
    std::string above = holder->Path();
    for (std::size_t level = 0; level <= walked.level; ++level) above += '/' + (*levels)[level];
    return above;
}

EntryKind PosixGameFiles::KindOf(const std::string& path) {
    const HeldFolder* holder = HolderOf(path);
    if (holder && holder->Path() == path) return EntryKind::kFolder;
    WalkStop stop = WalkStop::kNone;
    const std::optional<Place> place = Reach(path, &stop);
    // Below a link nothing is entered, and nothing is taken for absent either; nor where a level cannot be
    // opened. Below a file or a missing folder nothing stands.
    if (!place) return stop == WalkStop::kAbsent || stop == WalkStop::kNotFolder ? EntryKind::kAbsent : EntryKind::kLink;
    return KindOfStat(LookAtName(place->parent.Get(), place->name));
}

std::optional<std::vector<FolderEntry>> PosixGameFiles::List(const std::string& folder) {
    Descriptor opened = ReachFolder(folder);
    if (!opened.Valid()) return std::nullopt;
    DIR* directory = ::fdopendir(opened.Get());
    if (!directory) return std::nullopt;
    // The listing owns the descriptor now.
    const int fd = opened.Release();
    std::vector<FolderEntry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") entries.push_back({name, KindOfStat(LookAtName(fd, name))});
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(directory);
    if (!complete) return std::nullopt;
    return entries;
}

bool PosixGameFiles::ReadFile(const std::string& path,
                              const std::function<void(const unsigned char* bytes, std::size_t size)>& sink) {
    const std::optional<Place> place = Reach(path);
    if (!place) return false;
    const Descriptor file = OpenFileToRead(place->parent.Get(), place->name, true);
    return file.Valid() && ReadAll(file.Get(), sink);
}

bool PosixGameFiles::CopyFile(const std::string& from, const std::string& to,
                              const std::function<void(const unsigned char*, std::size_t)>& copied) {
    const std::optional<Place> source = Reach(from), destination = Reach(to);
    if (!source || !destination) return false;
    const Descriptor in = OpenFileToRead(source->parent.Get(), source->name, true);
    if (!in.Valid()) return false;
    Descriptor out = CreateNewFile(destination->parent.Get(), destination->name);
    if (!out.Valid()) return false;
    bool written = true;
    const bool read = ReadAll(in.Get(), [&](const unsigned char* bytes, std::size_t size) {
        written = written && WriteAll(out.Get(), bytes, size);
        if (written && copied) copied(bytes, size);
    });
    return read && written && ::fsync(out.Get()) == 0 && out.Close();
}

bool PosixGameFiles::MakeFolder(const std::string& path) {
    const std::optional<Place> place = Reach(path);
    if (!place) return false;
    if (::mkdirat(place->parent.Get(), place->name.c_str(), 0755) == 0) return true;
    return errno == EEXIST && KindOfStat(LookAtName(place->parent.Get(), place->name)) == EntryKind::kFolder;
}

bool PosixGameFiles::MakeProtectedFolder(const std::string& path) {
    const std::optional<Place> place = Reach(path);
    return place && ::mkdirat(place->parent.Get(), place->name.c_str(), 0755) == 0;
}

bool PosixGameFiles::Move(const std::string& from, const std::string& to) {
    const std::optional<Place> source = Reach(from), destination = Reach(to);
    if (!source || !destination) return false;
    // A link at from is renamed itself; anything at to, a link included, makes the move fail.
    return MoveToFreeName(source->parent.Get(), source->name, destination->parent.Get(), destination->name);
}

bool PosixGameFiles::RemoveOne(const std::string& path) {
    const std::optional<Place> place = Reach(path);
    if (!place) return false;
    const int parent = place->parent.Get();
    const EntryKind kind = KindOfStat(LookAtName(parent, place->name));
    if (kind == EntryKind::kAbsent) return true;
    // unlinkat without AT_REMOVEDIR takes a link itself, never what it points to.
    if (::unlinkat(parent, place->name.c_str(), kind == EntryKind::kFolder ? AT_REMOVEDIR : 0) == 0) return true;
    return errno == ENOENT;
}

bool PosixGameFiles::ReplaceFile(const std::string& path, const std::string& bytes) {
    const std::optional<Place> place = Reach(path);
    if (!place) return false;
    const int parent = place->parent.Get();
    const std::string fresh = place->name + ".new";
    const EntryKind left = KindOfStat(LookAtName(parent, fresh));
    if (left == EntryKind::kFolder || (left != EntryKind::kAbsent && ::unlinkat(parent, fresh.c_str(), 0) != 0))
        return false;
    Descriptor out = CreateNewFile(parent, fresh);
    if (!out.Valid()) return false;
    const bool written = WriteAll(out.Get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) &&
                         ::fsync(out.Get()) == 0 && out.Close();
    const EntryKind kind = KindOfStat(LookAtName(parent, place->name));
    if (!written || kind == EntryKind::kLink || kind == EntryKind::kFolder) {
        ::unlinkat(parent, fresh.c_str(), 0);
        return false;
    }
    if (::renameat(parent, fresh.c_str(), parent, place->name.c_str()) != 0) {
        ::unlinkat(parent, fresh.c_str(), 0);
        return false;
    }
    // The rename is durable once the folder's entries are. It stands whatever the flush says, and the caller
    // takes a false as "the old file stays", so a failing flush is left to show as FlushFolder's is: in the
    // next call that writes to the same disk.
    ::fsync(parent);
    return true;
}

std::optional<std::string> PosixGameFiles::ReadSmallFile(const std::string& path, std::size_t limit) {
    std::string text;
    bool fits = true;
    const bool read = ReadFile(path, [&](const unsigned char* bytes, std::size_t size) {
        if (text.size() + size > limit) fits = false;
        if (fits) text.append(reinterpret_cast<const char*>(bytes), size);
    });
    if (!read || !fits) return std::nullopt;
    return text;
}

bool PosixGameFiles::Available(const std::string& path, bool forChange) {
    const std::optional<Place> place = Reach(path);
    if (!place) return true;  // what cannot be reached fails where it is used, and is reported there
    // A program that holds a file here holds a lock on it: shared when others may still read it, as a game
    // reads its data, exclusive when it shares nothing.
    const Descriptor file = OpenFileToRead(place->parent.Get(), place->name, false);
    if (!file.Valid()) return true;
    return ::flock(file.Get(), (forChange ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

void PosixGameFiles::FlushFolder(const std::string& folder) {
    const Descriptor directory = ReachFolder(folder);
    if (directory.Valid()) ::fsync(directory.Get());
}

bool PosixGameFiles::AppendFile(const std::string& path, const std::string& bytes) {
    const std::optional<Place> place = Reach(path);
    if (!place) return false;
    bool made = false;
    Descriptor file = OpenToAppend(place->parent.Get(), place->name, made);
    if (!file.Valid()) return false;
    if (!WriteAll(file.Get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) ||
        ::fsync(file.Get()) != 0 || !file.Close())
        return false;
    // A file just made has a name to keep too.
    return !made || ::fsync(place->parent.Get()) == 0;
}

bool PosixGameFiles::TakeLock(const std::string& path) {
    const std::optional<Place> place = Reach(path);
    if (!place) return false;
    // A lock needs no write: one that is there already is opened to read, and changes nothing.
    Descriptor file = OpenFileToRead(place->parent.Get(), place->name, false);
    bool made = false;
    if (!file.Valid() && !LookAtName(place->parent.Get(), place->name)) file = OpenToAppend(place->parent.Get(), place->name, made);
    // flock's lock lives with the open file, so it goes when this program ends, however it ends.
    if (!file.Valid() || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    lock_ = std::move(file);
    return true;
}

void PosixGameFiles::ReleaseLock() { lock_.Reset(); }
