// backup/game_files_win32.cpp
#include "game_files_win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

#include "files_win32.h"
#include "utf16_win32.h"

namespace {

// Administrators and the system may do anything, the users read and run; the entries reach what is made
// inside, and nothing is taken from the folder above.
constexpr wchar_t kAdministratorsOnlyList[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

// The wide path, or none when it is too long for the calls used here.
std::optional<std::wstring> Wide(const std::string& path) {
    std::wstring wide = ToUtf16(path);
    if (wide.empty() || !FitsMaxPath(wide)) return std::nullopt;
    return wide;
}

// Whether the name at path is a link by its attributes: Wine shows a Unix link so and no other way. Asked
// while a handle that shares no deletion is open on it, so the name still holds what the handle does.
bool LinkByName(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The folder a path stands in: all but its last name.
std::wstring ParentOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

EntryKind KindOf(const Standing& standing) {
    if (!standing.exists) return EntryKind::kAbsent;
    if (standing.reparsePoint) return EntryKind::kLink;
    return standing.folder ? EntryKind::kFolder : EntryKind::kFile;
}

// Opens a file to read its bytes, letting others read it too (as the game does) but not change it meanwhile.
// FILE_FLAG_OPEN_REPARSE_POINT opens a link there itself, which is then refused, as is a file whose content
// has another name too: that name may stand outside the game.
FileHandle OpenToRead(const std::wstring& path) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid()) return file;
    const HandleFacts facts = FactsOf(file.Get());
    if (!facts.known || facts.folder || facts.reparsePoint || facts.names != 1 || LinkByName(path)) file.Reset();
    return file;
}

bool ReadAll(HANDLE file, const std::function<void(const unsigned char*, std::size_t)>& sink) {
    // Large pieces: a game's archive is hundreds of megabytes, and each piece costs a read and a write.
    static constexpr DWORD kChunk = 1 << 20;
    std::vector<unsigned char> buffer(kChunk);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer.data(), kChunk, &got, nullptr)) return false;
        if (got == 0) return true;
        sink(buffer.data(), got);
    }
}

bool WriteAll(HANDLE file, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes, piece, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// A new file at path, where nothing may stand: CREATE_NEW never writes through a link standing there.
FileHandle CreateNew(const std::wstring& path) {
    return FileHandle(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

bool Win32GameFiles::HoldRoot(const std::string& folder) {
    std::optional<HeldFolder> held = HeldFolder::Hold(ToUtf16(folder));
    if (!held) return false;
    held_.push_back(std::move(*held));
    return true;
}

const HeldFolder* Win32GameFiles::HolderOf(const std::wstring& path, std::vector<std::wstring>& levels,
                                           bool& malformed) const {
    malformed = false;
    const HeldFolder* holder = nullptr;
    for (const HeldFolder& held : held_)
        if (held.Contains(path) && (!holder || held.Path().size() > holder->Path().size())) holder = &held;
    if (!holder) return nullptr;
    std::optional<std::vector<std::wstring>> below = holder->Below(path);
    if (!below) {
        // In a held folder but taken by no walk (an empty level, "." or ".."): refused, never used as named.
        malformed = true;
        return nullptr;
    }
    levels = std::move(*below);
    return holder;
}

Win32GameFiles::Reached Win32GameFiles::Reach(const std::string& path, bool withItself) const {
    Reached reached;
    const std::optional<std::wstring> wide = Wide(path);
    if (!wide) {
        reached.above.stop = WalkStop::kFailed;
        return reached;
    }
    reached.path = *wide;
    std::vector<std::wstring> levels;
    bool malformed = false;
    // Outside every held folder the path is used as named.
    if (const HeldFolder* holder = HolderOf(*wide, levels, malformed)) {
        const std::size_t count = withItself || levels.empty() ? levels.size() : levels.size() - 1;
        reached.above = holder->Walk(levels, count);
    } else if (malformed) {
        reached.above.stop = WalkStop::kFailed;
    }
    reached.ok = reached.above.stop == WalkStop::kNone;
    return reached;
}

std::string Win32GameFiles::LinkAbove(const std::string& path) {
    const Reached reached = Reach(path);
    if (reached.above.stop != WalkStop::kLink && reached.above.stop != WalkStop::kNotFolder) return {};
    std::vector<std::wstring> levels;
    bool malformed = false;
    const HeldFolder* holder = HolderOf(reached.path, levels, malformed);
    if (!holder || levels.size() <= reached.above.level) return {};
    std::wstring above = holder->Path();
    for (std::size_t level = 0; level <= reached.above.level; ++level) above += L'\\' + levels[level];
    return FromUtf16(above);
}

EntryKind Win32GameFiles::KindOf(const std::string& path) {
    const Reached reached = Reach(path);
    // Below a link nothing is entered, and nothing is taken for absent either: neither out of reach nor where
    // a level cannot be opened. Below a file or a missing folder nothing stands.
    if (!reached.ok)
        return reached.above.stop == WalkStop::kAbsent || reached.above.stop == WalkStop::kNotFolder ? EntryKind::kAbsent
                                                                                                  : EntryKind::kLink;
    return ::KindOf(LookAt(reached.path));
}

std::optional<std::vector<FolderEntry>> Win32GameFiles::List(const std::string& folder) {
    const Reached reached = Reach(folder, true);
    if (!reached.ok) return std::nullopt;
    const std::optional<std::vector<WIN32_FIND_DATAW>> entries = EntriesOf(reached.path);
    if (!entries) return std::nullopt;
    std::vector<FolderEntry> listed;
    for (const WIN32_FIND_DATAW& entry : *entries) {
        FolderEntry item;
        item.name = FromUtf16(entry.cFileName);
        const std::wstring path = reached.path + L'\\' + entry.cFileName;
        // The listing's attributes and a look at the name itself: either calling it a link makes it one.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            item.kind = EntryKind::kLink;
        else if (FitsMaxPath(path))
            item.kind = ::KindOf(LookAt(path));
        else
            item.kind = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::kFolder : EntryKind::kFile;
        listed.push_back(item);
    }
    return listed;
}

bool Win32GameFiles::ReadFile(const std::string& path,
                              const std::function<void(const unsigned char* bytes, std::size_t size)>& sink) {
    const Reached reached = Reach(path);
    if (!reached.ok) return false;
    const FileHandle file = OpenToRead(reached.path);
    return file.Valid() && ReadAll(file.Get(), sink);
}

bool Win32GameFiles::CopyFile(const std::string& from, const std::string& to,
                              const std::function<void(const unsigned char*, std::size_t)>& copied) {
    const Reached source = Reach(from), destination = Reach(to);
    if (!source.ok || !destination.ok) return false;
    const FileHandle in = OpenToRead(source.path);
    if (!in.Valid()) return false;
    FileHandle out = CreateNew(destination.path);
    if (!out.Valid()) return false;
    bool written = true;
    const bool read = ReadAll(in.Get(), [&](const unsigned char* bytes, std::size_t size) {
        written = written && WriteAll(out.Get(), bytes, size);
        if (written && copied) copied(bytes, size);
    });
    if (!read || !written) return false;
    // The copy keeps the original's time, so the game's files come back as they were.
    FILETIME created{}, accessed{}, modified{};
    if (GetFileTime(in.Get(), &created, &accessed, &modified)) SetFileTime(out.Get(), &created, &accessed, &modified);
    // FlushFileBuffers on a file handle: its data and its own metadata are on the disk when it returns.
    if (!FlushFileBuffers(out.Get())) return false;
    out.Reset();
    // And its attributes (read-only among them), set once its bytes are written.
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(in.Get(), &information))
        SetFileAttributesW(destination.path.c_str(),
                           information.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                           FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    return true;
}

bool Win32GameFiles::MakeFolder(const std::string& path) {
    const Reached reached = Reach(path);
    if (!reached.ok) return false;
    CreateDirectoryW(reached.path.c_str(), nullptr);
    const Standing standing = LookAt(reached.path);
    return standing.exists && standing.folder && !standing.reparsePoint;
}

bool Win32GameFiles::MakeProtectedFolder(const std::string& path) {
    const Reached reached = Reach(path);
    if (!reached.ok) return false;
    // The owner is the run's own (an administrator's, for the setup); Protect sets it to the administrators,
    // which a token may refuse at creation.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministratorsOnlyList, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool made = CreateDirectoryW(reached.path.c_str(), &attributes) != FALSE;
    LocalFree(descriptor);
    if (!made) return false;
    const Standing standing = LookAt(reached.path);
    return standing.exists && standing.folder && !standing.reparsePoint;
}

bool Win32GameFiles::Move(const std::string& from, const std::string& to) {
    const Reached source = Reach(from), destination = Reach(to);
    if (!source.ok || !destination.ok) return false;
    // Wine renames what a Unix link to a folder points to, not the link: a link that a handle on it does not
    // confirm stays where it is (on Windows a handle always confirms it).
    const Standing standing = LookAt(source.path);
    if (standing.reparsePoint && !standing.linkItselfSeen) return false;
    // Without MOVEFILE_REPLACE_EXISTING nothing standing at the destination is replaced; without
    // MOVEFILE_COPY_ALLOWED a link is renamed itself, never copied from its target. MOVEFILE_WRITE_THROUGH is
    // documented to flush a move made as a copy and a delete before returning; a rename on one volume is a
    // change of the folders' entries, which only FlushFolder (FlushFileBuffers on the folder) makes sure of.
    return MoveFileExW(source.path.c_str(), destination.path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Win32GameFiles::RemoveOne(const std::string& path) {
    const Reached reached = Reach(path);
    if (!reached.ok) return false;
    const std::wstring& wide = reached.path;
    const Standing standing = LookAt(wide);
    if (!standing.exists) return true;
    if (standing.reparsePoint) {
        RemoveName(wide, standing);
    } else if (standing.folder) {
        RemoveDirectoryW(wide.c_str());
    } else {
        // DeleteFile refuses a read-only file: its bit goes first.
        if (standing.readOnly)
            SetFileAttributesW(wide.c_str(), GetFileAttributesW(wide.c_str()) & ~DWORD{FILE_ATTRIBUTE_READONLY});
        DeleteFileW(wide.c_str());
    }
    return !LookAt(wide).exists;
}

bool Win32GameFiles::ReplaceFile(const std::string& path, const std::string& bytes) {
    const Reached reached = Reach(path);
    const std::optional<std::wstring> beside = Wide(path + ".new");
    if (!reached.ok || !beside) return false;
    // What a killed run left beside it goes first; a link there is removed itself, never written through.
    if (!RemoveOne(path + ".new")) return false;
    bool written = false;
    {
        const FileHandle out = CreateNew(*beside);
        if (!out.Valid()) return false;
        written = WriteAll(out.Get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) &&
                  FlushFileBuffers(out.Get());
    }
    const Standing standing = LookAt(reached.path);
    if (written && !standing.reparsePoint && !standing.folder &&
        MoveFileExW(beside->c_str(), reached.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The rename stands whatever the flush says (as in the POSIX twin): a false would tell the caller the
        // old file stays.
        FlushFolderEntries(ParentOf(reached.path));
        return true;
    }
    // Nothing half written is left beside it.
    DeleteFileW(beside->c_str());
    return false;
}

std::optional<std::string> Win32GameFiles::ReadSmallFile(const std::string& path, std::size_t limit) {
    const Reached reached = Reach(path);
    if (!reached.ok) return std::nullopt;
    const FileHandle file = OpenToRead(reached.path);
    LARGE_INTEGER size{};
    if (!file.Valid() || !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > limit)
        return std::nullopt;
    std::string text;
    bool fits = true;
    const bool read = ReadAll(file.Get(), [&](const unsigned char* bytes, std::size_t count) {
        fits = fits && text.size() + count <= limit;
        if (fits) text.append(reinterpret_cast<const char*>(bytes), count);
    });
    if (!read || !fits) return std::nullopt;
    return text;
}

bool Win32GameFiles::Available(const std::string& path, bool forChange) {
    const Reached reached = Reach(path);
    if (!reached.ok) return true;  // what cannot be reached fails where it is used, and is reported there
    // Sharing everything, this open conflicts only with a program that holds the file and shares less: the
    // game keeps others from deleting or moving what it has open.
    const DWORD access = GENERIC_READ | (forChange ? DELETE : 0);
    const FileHandle file(CreateFileW(reached.path.c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.Valid()) return true;
    const DWORD error = GetLastError();
    return error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION;
}

void Win32GameFiles::FlushFolder(const std::string& folder) {
    const Reached reached = Reach(folder, true);
    if (reached.ok) FlushFolderEntries(reached.path);
}

bool Win32GameFiles::AppendFile(const std::string& path, const std::string& bytes) {
    const Reached reached = Reach(path);
    if (!reached.ok) return false;
    // OPEN_ALWAYS makes the file when absent; FILE_FLAG_OPEN_REPARSE_POINT opens a link there itself, which
    // is then refused unwritten, as is content that another name shares.
    const FileHandle file(CreateFileW(reached.path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid()) return false;
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    const HandleFacts facts = FactsOf(file.Get());
    if (!facts.known || facts.folder || facts.reparsePoint || facts.names != 1 || LinkByName(reached.path))
        return false;
    if (!WriteAll(file.Get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) ||
        !FlushFileBuffers(file.Get()))
        return false;
    return !made || FlushFolderEntries(ParentOf(reached.path));
}

bool Win32GameFiles::TakeLock(const std::string& path) {
    const Reached reached = Reach(path);
    if (!reached.ok) return false;
    // Shared for deletion alone: no other run can open the file while we hold it, and its name can still be
    // removed (by us, once the run is done). The handle goes with the program, however it ends.
    FileHandle file(CreateFileW(reached.path.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid()) return false;
    const HandleFacts facts = FactsOf(file.Get());
    if (!facts.known || facts.folder || facts.reparsePoint || LinkByName(reached.path)) return false;
    lock_ = std::move(file);
    return true;
}

void Win32GameFiles::ReleaseLock() { lock_.Reset(); }

bool Win32GameFiles::Protect(const std::string& path) {
    const Reached reached = Reach(path);
    if (!reached.ok) return false;
    // Owned by the administrators, with the list above.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW((std::wstring(L"O:BA") + kAdministratorsOnlyList).c_str(),
                                                              SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    PSID owner = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    bool done = false;
    {
        // The entry itself, never what a link there points to.
        const FileHandle entry(CreateFileW(reached.path.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr));
        const HandleFacts facts = entry.Valid() ? FactsOf(entry.Get()) : HandleFacts{};
        done = facts.known && !facts.reparsePoint &&
               SetSecurityInfo(entry.Get(), SE_FILE_OBJECT,
                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                   PROTECTED_DACL_SECURITY_INFORMATION,
                               owner, nullptr, list, nullptr) == ERROR_SUCCESS;
    }
    LocalFree(descriptor);
    if (!done || KindOf(path) != EntryKind::kFolder) return done;
    // What it holds already gets the same list of its own: a list set on a folder reaches only what is made
    // in it afterwards.
    const std::optional<std::vector<FolderEntry>> entries = List(path);
    if (!entries) return false;
    for (const FolderEntry& entry : *entries)
        if (entry.kind == EntryKind::kFile || entry.kind == EntryKind::kFolder)
            done = Protect(path + '\\' + entry.name) && done;
    return done;
}
