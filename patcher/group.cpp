// patcher/group.cpp: group mode.
#include "group.h"

#include <vector>

#include "copy.h"
#include "erf.h"
#include "messages.h"
#include "os.h"

namespace {

// The archive never reaches 2^31 bytes: its positions are signed 32-bit values.
constexpr std::uint64_t kLargestArchive = 0x7FFFFFFF;

struct GroupRun {
    const std::string& archivePath;
    std::FILE* archive;
    std::FILE* out;
    ArchiveDirectory directory;
    std::uint64_t originalSize = 0;
    std::uint64_t appendOffset = 0;
    CopyBuffer buffer;
    // Old records of replaced entries, so a directory write that fails can be undone.
    std::vector<std::pair<std::uint32_t, LocationEntry>> replaced;
};

// Puts the archive back to its size at the start. Until the directory block is written, the old block still
// describes the archive, so cutting off the appended bytes restores it byte for byte.
void RollBack(GroupRun& run) {
    if (!os::Truncate(run.archive, run.originalSize) || !os::FlushToDevice(run.archive))
        std::fprintf(run.out, msg::kCantRestoreArchive, run.archivePath.c_str());
}

bool Fail(GroupRun& run, const char* format, const char* what, const char* more = nullptr) {
    std::fprintf(run.out, format, what, more);
    RollBack(run);
    return false;
}

// Appends one replacement file and points entry index at it; false when the run must stop.
bool ReplaceEntry(GroupRun& run, std::FILE* file, const std::string& path, std::uint32_t index) {
    const char* archivePath = run.archivePath.c_str();
    std::uint64_t size = 0;
    if (!os::FileSize(file, size)) return Fail(run, msg::kCantReadFile, path.c_str());
    if (size > kLargestArchive || run.appendOffset > kLargestArchive - size)
        return Fail(run, msg::kArchiveTooLarge, archivePath, path.c_str());
    if (!os::SeekTo(run.archive, run.appendOffset)) return Fail(run, msg::kCantWriteArchive, archivePath);

    switch (run.buffer.Copy(file, run.archive, size)) {
        case CopyStatus::kOk:
            break;
        case CopyStatus::kOutOfMemory:
            return Fail(run, msg::kOutOfMemory, path.c_str());
        case CopyStatus::kReadFailed:
            return Fail(run, msg::kCantReadFile, path.c_str());
        case CopyStatus::kEndedEarly:
            return Fail(run, msg::kFileChanged, path.c_str());
        case CopyStatus::kWriteFailed:
            return Fail(run, msg::kCantWriteArchive, archivePath);
    }
    // Bytes past the size found at the start mean the file grew under us.
    if (std::fgetc(file) != EOF) return Fail(run, msg::kFileChanged, path.c_str());
    if (std::ferror(file)) return Fail(run, msg::kCantReadFile, path.c_str());

    run.replaced.emplace_back(index, run.directory.Location(index));
    run.directory.SetLocation(index, {static_cast<std::uint32_t>(run.appendOffset), static_cast<std::uint32_t>(size)});
    std::fprintf(run.out, msg::kPathDone, path.c_str());
    run.appendOffset += size;
    return true;
}

bool ReplaceEntries(GroupRun& run, const std::string& folderPath) {
    os::ReplacementFolder folder(folderPath);
    for (std::uint32_t index = 0; index < run.directory.EntryCount(); ++index) {
        const std::string name = run.directory.Name(index);
        if (IsSkippedName(name)) continue;
        const std::string joined = folderPath + name;
        if (!os::FitsMaxPath(joined.size())) {
            std::fprintf(run.out, msg::kPathTooLong, joined.c_str());
            continue;
        }
        std::string usedPath;
        std::FILE* file = folder.Open(name, usedPath);
        if (!file) continue;
        const bool replaced = ReplaceEntry(run, file, usedPath, index);
        std::fclose(file);
        if (!replaced) return false;
    }
    return true;
}

// The appended data reaches the device before the block that points at it, and the block after it, so a
// crash at any moment leaves the old directory or the new one over bytes that are there.
bool StoreDirectoryDurably(GroupRun& run) {
    const char* archivePath = run.archivePath.c_str();
    if (!os::FlushToDevice(run.archive)) return Fail(run, msg::kCantFlushArchive, archivePath);
    if (!StoreDirectory(run.archive, run.directory)) {
        std::fprintf(run.out, msg::kCantWriteArchive, archivePath);
        for (const auto& [index, old] : run.replaced) run.directory.SetLocation(index, old);
        // Cut the data off only once the old block is back: a half-written new block may point at it.
        if (StoreDirectory(run.archive, run.directory))
            RollBack(run);
        else
            std::fprintf(run.out, msg::kCantRestoreArchive, archivePath);
        return false;
    }
    if (!os::FlushToDevice(run.archive)) {
        std::fprintf(run.out, msg::kCantFlushArchive, archivePath);
        return false;
    }
    return true;
}

bool GroupOpenArchive(GroupRun& run, const std::string& folderPath) {
    const char* archivePath = run.archivePath.c_str();
    if (!os::FileSize(run.archive, run.originalSize)) {
        std::fprintf(run.out, msg::kCantReadArchive, archivePath);
        return false;
    }
    run.appendOffset = run.originalSize;
    const char* reason = nullptr;
    switch (LoadDirectory(run.archive, run.originalSize, run.directory, &reason)) {
        case LoadStatus::kOk:
            break;
        case LoadStatus::kBroken:
            std::fprintf(run.out, msg::kBrokenArchive, archivePath, reason);
            return false;
        case LoadStatus::kReadFailed:
            std::fprintf(run.out, msg::kCantReadArchive, archivePath);
            return false;
        case LoadStatus::kOutOfMemory:
            std::fprintf(run.out, msg::kOutOfMemory, archivePath);
            return false;
    }
    return ReplaceEntries(run, folderPath) && StoreDirectoryDurably(run);
}

}  // namespace

bool IsSkippedName(const std::string& name) {
    return name.empty() || name.find_first_of("/\\") != std::string::npos;
}

bool GroupFiles(const std::string& archivePath, const std::string& folderPath, std::FILE* out) {
    std::FILE* archive = os::OpenRegularFile(archivePath, "r+b");
    if (!archive) {
        std::fprintf(out, msg::kCantOpenArchive, archivePath.c_str());
        return false;
    }
    GroupRun run{archivePath, archive, out, {}, 0, 0, {}, {}};
    const bool done = GroupOpenArchive(run, folderPath);
    std::fclose(archive);
    return done;
}
