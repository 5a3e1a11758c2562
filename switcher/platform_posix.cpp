// switcher/platform_posix.cpp
#include "platform_posix.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "case_blind_path.h"
#include "cp1251.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Where an entry called name goes inside folder: an existing entry of that name in any letter case, so
// "fonts" merges into "Fonts" as it does on Windows.
fs::path ChildOf(const fs::path& folder, const std::string& name) { return FindPathIgnoringCase((folder / name).string()); }

std::vector<fs::path> EntriesOf(const fs::path& folder, bool& ok) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) ok = false;
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool CopyEntry(const fs::path& from, const fs::path& to);

// Copies every entry of folder into destination, which is made, parents and all, when it is missing.
bool CopyFolderContents(const fs::path& folder, const fs::path& destination) {
    std::error_code error;
    if (fs::exists(destination, error) && !fs::is_directory(destination, error)) return false;
    fs::create_directories(destination, error);
    if (error) return false;
    bool ok = true;
    for (const fs::path& entry : EntriesOf(folder, ok))
        ok = CopyEntry(entry, ChildOf(destination, entry.filename().string())) && ok;
    return ok;
}

// Copies a file, or a folder with all its content, to exactly `to`, merging into what is there.
bool CopyEntry(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (fs::is_directory(from, error)) return CopyFolderContents(from, to);
    if (!fs::is_regular_file(from, error) || fs::is_directory(to, error)) return false;
    // Contents and permission bits, so a copied program stays executable.
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error;
}

// True when a copy to path would write through what stands there: a symbolic link (dangling or not), or a
// file whose content another name shares (a hard link).
bool WritesThrough(const fs::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISLNK(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink > 1);
}

// Unlinks the name itself, which leaves what a link points to, and a hard link's other names, alone.
bool RemoveWritingThrough(const fs::path& path) {
    if (WritesThrough(path)) ::unlink(path.c_str());
    return !WritesThrough(path);
}

// Removes every link where a copy of source's entries into destination writes: destination's entries named
// like them in any letter case, and so on inside the folders among them.
bool ClearWay(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    if (!fs::is_directory(destination, error)) return true;  // nothing stands in it
    bool clear = true;
    for (const fs::path& entry : EntriesOf(source, clear)) {
        const std::optional<std::vector<std::string>> names =
            EntriesIgnoringCase(destination.string(), entry.filename().string());
        if (!names) return false;
        for (const std::string& name : *names) {
            const fs::path there = destination / name;
            if (WritesThrough(there))
                clear = RemoveWritingThrough(there) && clear;
            else if (fs::is_directory(there, error) && fs::is_directory(entry, error))
                clear = ClearWay(entry, there) && clear;
        }
    }
    return clear;
}

}  // namespace

bool PosixPlatform::CopyPath(const std::string& from, const std::string& to) {
    const fs::path source(from);
    std::error_code error;
    fs::path destination = FindPathIgnoringCase(to);
    if (source.filename() == "*.*") {
        const fs::path folder = FindPathIgnoringCase(source.parent_path().string());
        return fs::is_directory(folder, error) && CopyFolderContents(folder, destination);
    }
    const fs::path resolved = FindPathIgnoringCase(from);
    if (!fs::exists(resolved, error)) return false;
    if (fs::is_directory(destination, error)) destination = ChildOf(destination, resolved.filename().string());
    return CopyEntry(resolved, destination);
}

void PosixPlatform::DeletePath(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(FindPathIgnoringCase(path), ignored);  // follows no link: a link is removed itself
}

bool PosixPlatform::RemoveLink(const std::string& path) {
    const fs::path target(path);
    const fs::path folder = FindPathIgnoringCase(target.parent_path().string());
    const std::optional<std::vector<std::string>> names =
        EntriesIgnoringCase(folder.string(), target.filename().string());
    if (!names) return false;
    bool gone = true;
    for (const std::string& name : *names) gone = RemoveWritingThrough(folder / name) && gone;
    return gone;
}

bool PosixPlatform::RemoveLinksInTheWay(const std::string& folder, const std::string& destination) {
    return ClearWay(FindPathIgnoringCase(folder), FindPathIgnoringCase(destination));
}

bool PosixPlatform::SetCurrentDir(const std::string& path) { return ::chdir(FindPathIgnoringCase(path).c_str()) == 0; }

namespace {

// Whether the two regular files hold the same bytes.
bool SameBytes(const std::string& one, const std::string& other) {
    std::ifstream a(one, std::ios::binary), b(other, std::ios::binary);
    if (!a || !b) return false;
    std::vector<char> left(1 << 16), right(1 << 16);
    for (;;) {
        a.read(left.data(), static_cast<std::streamsize>(left.size()));
        b.read(right.data(), static_cast<std::streamsize>(right.size()));
        if (a.gcount() != b.gcount() || !std::equal(left.begin(), left.begin() + a.gcount(), right.begin())) return false;
        if (a.gcount() == 0) return !a.bad() && !b.bad();
    }
}

}  // namespace

int PosixPlatform::RunPatcher(const std::vector<std::string>& arguments, const std::string& shipped) {
    if (arguments.empty()) return -1;
    // Compared, not held: POSIX has no way to keep others from writing a file meanwhile.
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(arguments[0], error)) ||
        !SameBytes(arguments[0], FindPathIgnoringCase(shipped)))
        return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // posix_spawn, not posix_spawnp: the patcher is taken from the current directory, never from PATH.
    pid_t child;
    std::fflush(nullptr);
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::uint64_t> PosixPlatform::FileSize(const std::string& path) {
    std::error_code error;
    const fs::path found = FindPathIgnoringCase(path);
    if (!fs::is_regular_file(found, error)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(found, error);
    if (error) return std::nullopt;
    return size;
}

std::optional<std::vector<FileUnder>> PosixPlatform::FilesUnder(const std::string& folder) {
    const fs::path root = FindPathIgnoringCase(folder);
    std::error_code error;
    if (!fs::is_directory(root, error)) return std::nullopt;
    std::vector<FileUnder> files;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        const std::uintmax_t size = it->file_size(ignored);
        if (ignored) return std::nullopt;
        files.push_back({it->path().lexically_relative(root).string(), size});
    }
    if (error) return std::nullopt;
    return files;
}

void PosixPlatform::ShowMessage(const char* textCp1251) {
    std::fprintf(stderr, "%s\n", Cp1251ToUtf8(textCp1251).c_str());
}

bool PosixPlatform::RunsAsAdministrator() { return ::geteuid() == 0; }

bool PosixPlatform::WriteRefused(const std::string& folder) {
    return ::access(FindPathIgnoringCase(folder).c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

// Root's own, and writable by no group or other.
bool PosixPlatform::OnlyAdministratorsCanChange(const std::string& path) {
    struct stat facts {};
    return ::stat(FindPathIgnoringCase(path).c_str(), &facts) == 0 && facts.st_uid == 0 &&
           (facts.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
