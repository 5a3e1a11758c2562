// backup/game_files_win32.cpp
#include "game_files_win32.h"

#include <algorithm>

#include "files_win32.h"
#include "utf16_win32.h"

namespace {

// The wide path, or none when it is too long for the calls used here.
std::optional<std::wstring> Wide(const std::string& path) {
    std::wstring wide = ToUtf16(path);
    if (wide.empty() || !FitsMaxPath(wide)) return std::nullopt;
    return wide;
}

EntryKind KindOf(const Standing& standing) {
    if (!standing.exists) return EntryKind::kAbsent;
    if (standing.reparsePoint) return EntryKind::kLink;
    return standing.folder ? EntryKind::kFolder : EntryKind::kFile;
}

// Opens a file to read its bytes, letting others read it too (as the game does) but not change it meanwhile.
FileHandle OpenToRead(const std::wstring& path) {
    return FileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

bool ReadAll(HANDLE file, const std::function<void(const unsigned char*, std::size_t)>& sink) {
    static constexpr DWORD kChunk = 1 << 16;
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

EntryKind Win32GameFiles::KindOf(const std::string& path) {
    const std::optional<std::wstring> wide = Wide(path);
    // Out of reach is never "nothing there": like a link, it is neither entered nor taken for the original.
    return wide ? ::KindOf(LookAt(*wide)) : EntryKind::kLink;
}

std::optional<std::vector<FolderEntry>> Win32GameFiles::List(const std::string& folder) {
    const std::optional<std::wstring> wide = Wide(folder);
    if (!wide) return std::nullopt;
    const std::optional<std::vector<WIN32_FIND_DATAW>> entries = EntriesOf(*wide);
    if (!entries) return std::nullopt;
    std::vector<FolderEntry> listed;
    for (const WIN32_FIND_DATAW& entry : *entries) {
        FolderEntry item;
        item.name = FromUtf16(entry.cFileName);
        const std::wstring path = *wide + L'\\' + entry.cFileName;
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
    const std::optional<std::wstring> wide = Wide(path);
    if (!wide) return false;
    const FileHandle file = OpenToRead(*wide);
    return file.Valid() && ReadAll(file.Get(), sink);
}

bool Win32GameFiles::CopyFile(const std::string& from, const std::string& to) {
    const std::optional<std::wstring> source = Wide(from), destination = Wide(to);
    if (!source || !destination) return false;
    const FileHandle in = OpenToRead(*source);
    if (!in.Valid()) return false;
    FileHandle out = CreateNew(*destination);
    if (!out.Valid()) return false;
    bool written = true;
    const bool read = ReadAll(in.Get(), [&](const unsigned char* bytes, std::size_t size) {
        written = written && WriteAll(out.Get(), bytes, size);
    });
    if (!read || !written) return false;
    // The copy keeps the original's time, so the game's files come back as they were.
    FILETIME created{}, accessed{}, modified{};
    if (GetFileTime(in.Get(), &created, &accessed, &modified)) SetFileTime(out.Get(), &created, &accessed, &modified);
    if (!FlushFileBuffers(out.Get())) return false;
    out.Reset();
    // And its attributes (read-only among them), set once its bytes are written.
    const DWORD attributes = GetFileAttributesW(source->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(destination->c_str(),
                           attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                         FILE_ATTRIBUTE_ARCHIVE));
    return true;
}

bool Win32GameFiles::MakeFolder(const std::string& path) {
    const std::optional<std::wstring> wide = Wide(path);
    if (!wide) return false;
    CreateDirectoryW(wide->c_str(), nullptr);
    const Standing standing = LookAt(*wide);
    return standing.exists && standing.folder && !standing.reparsePoint;
}

bool Win32GameFiles::Move(const std::string& from, const std::string& to) {
    const std::optional<std::wstring> source = Wide(from), destination = Wide(to);
    if (!source || !destination) return false;
    // Wine renames what a Unix link to a folder points to, not the link: a link that a handle on it does not
    // confirm stays where it is (on Windows a handle always confirms it).
    const Standing standing = LookAt(*source);
    if (standing.reparsePoint && !standing.linkItselfSeen) return false;
    // Without MOVEFILE_REPLACE_EXISTING nothing standing at the destination is replaced; without
    // MOVEFILE_COPY_ALLOWED a link is renamed itself, never copied from its target.
    return MoveFileExW(source->c_str(), destination->c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Win32GameFiles::RemoveOne(const std::string& path) {
    const std::optional<std::wstring> wide = Wide(path);
    if (!wide) return false;
    const Standing standing = LookAt(*wide);
    if (!standing.exists) return true;
    if (standing.reparsePoint) {
        RemoveName(*wide, standing);
    } else if (standing.folder) {
        RemoveDirectoryW(wide->c_str());
    } else {
        // DeleteFile refuses a read-only file: its bit goes first.
        if (standing.readOnly)
            SetFileAttributesW(wide->c_str(), GetFileAttributesW(wide->c_str()) & ~DWORD{FILE_ATTRIBUTE_READONLY});
        DeleteFileW(wide->c_str());
    }
    return !LookAt(*wide).exists;
}

bool Win32GameFiles::ReplaceFile(const std::string& path, const std::string& bytes) {
    const std::optional<std::wstring> target = Wide(path), beside = Wide(path + ".new");
    if (!target || !beside) return false;
    // What a killed run left beside it goes first; a link there is removed itself, never written through.
    if (!RemoveOne(path + ".new")) return false;
    bool written = false;
    {
        const FileHandle out = CreateNew(*beside);
        if (!out.Valid()) return false;
        written = WriteAll(out.Get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) &&
                  FlushFileBuffers(out.Get());
    }
    if (written &&
        MoveFileExW(beside->c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // Nothing half written is left beside it.
    DeleteFileW(beside->c_str());
    return false;
}

std::optional<std::string> Win32GameFiles::ReadSmallFile(const std::string& path, std::size_t limit) {
    const std::optional<std::wstring> wide = Wide(path);
    if (!wide) return std::nullopt;
    const FileHandle file = OpenToRead(*wide);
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
    const std::optional<std::wstring> wide = Wide(path);
    if (!wide) return true;  // nothing that long is reached, so nothing there is held either
    // Sharing everything, this open conflicts only with a program that holds the file and shares less: the
    // game keeps others from deleting or moving what it has open.
    const DWORD access = GENERIC_READ | (forChange ? DELETE : 0);
    const FileHandle file(CreateFileW(wide->c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.Valid()) return true;
    const DWORD error = GetLastError();
    return error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION;
}
