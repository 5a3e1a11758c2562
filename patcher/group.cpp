// patcher/group.cpp: group mode.
#include "group.h"

#include <utility>
#include <vector>

#include "archive.h"
#include "copy.h"

namespace {

// The archive never reaches 2^31 bytes: its positions are signed 32-bit values.
constexpr std::uint64_t kLargestArchive = 0x7FFFFFFF;

// Why a run stops, told once the archive is back as it was.
struct Stop {
    Failure kind;
    std::string subject;
    std::string detail;
};

struct GroupRun {
    Archive& archive;
    Reporter& reporter;
    std::uint64_t appendOffset;
    CopyBuffer buffer;
    // Old records of replaced entries, so a directory write that fails can be undone.
    std::vector<std::pair<std::uint32_t, LocationEntry>> replaced;
};

// Appends one replacement file and points entry index at it.
bool ReplaceEntry(GroupRun& run, os::File& file, const std::string& path, std::uint32_t index, Stop& stop) {
    const std::string& archivePath = run.archive.Path();
    std::uint64_t size = 0;
    if (!file.Size(size)) {
        stop = {Failure::kCantReadFile, path, {}};
        return false;
    }
    if (size > kLargestArchive || run.appendOffset > kLargestArchive - size) {
        stop = {Failure::kArchiveTooLarge, archivePath, path};
        return false;
    }
    switch (run.buffer.Copy(file, 0, run.archive.File(), run.appendOffset, size)) {
        case CopyStatus::kOk:
            break;
        case CopyStatus::kOutOfMemory:
            stop = {Failure::kOutOfMemory, path, {}};
            return false;
        case CopyStatus::kReadFailed:
            stop = {Failure::kCantReadFile, path, {}};
            return false;
        case CopyStatus::kEndedEarly:
            stop = {Failure::kFileChanged, path, {}};
            return false;
        case CopyStatus::kWriteFailed:
            stop = {Failure::kCantWriteArchive, archivePath, {}};
            return false;
    }
    // Bytes past the size found at the start mean the file grew under us.
    std::uint8_t more;
    std::size_t got = 0;
    if (!file.ReadAt(size, &more, 1, got)) {
        stop = {Failure::kCantReadFile, path, {}};
        return false;
    }
    if (got != 0) {
        stop = {Failure::kFileChanged, path, {}};
        return false;
    }

    ArchiveDirectory& directory = run.archive.Directory();
    run.replaced.emplace_back(index, directory.Location(index));
    directory.SetLocation(index, {static_cast<std::uint32_t>(run.appendOffset), static_cast<std::uint32_t>(size)});
    run.reporter.FileDone(path);
    run.appendOffset += size;
    return true;
}

bool ReplaceEntries(GroupRun& run, const std::string& folderPath, Stop& stop) {
    const ArchiveDirectory& directory = run.archive.Directory();
    os::ReplacementFolder folder(folderPath);
    for (std::uint32_t index = 0; index < directory.EntryCount(); ++index) {
        const std::string name = directory.Name(index);
        if (IsSkippedName(name)) continue;
        const std::string joined = os::JoinName(folderPath, name);
        if (!os::FitsMaxPath(joined)) {
            run.reporter.FileSkipped(Skip::kPathTooLong, joined, {});
            continue;
        }
        std::string usedPath;
        os::File file = folder.Open(name, usedPath);
        if (!file.IsOpen()) continue;
        if (!ReplaceEntry(run, file, usedPath, index, stop)) return false;
    }
    return true;
}

// Until the directory block is written, the old block still describes the archive, so cutting off the
// appended bytes restores it byte for byte.
bool Fail(GroupRun& run, const Stop& stop) {
    run.reporter.Failed(stop.kind, stop.subject, stop.detail);
    if (!run.archive.CutBack()) run.reporter.Failed(Failure::kCantRestoreArchive, run.archive.Path(), {});
    return false;
}

// The appended data reaches the device before the block that points at it, and the block after it.
bool StoreDirectoryDurably(GroupRun& run) {
    Archive& archive = run.archive;
    if (!archive.FlushToDevice()) return Fail(run, {Failure::kCantFlushArchive, archive.Path(), {}});
    if (!archive.StoreDirectory()) {
        run.reporter.Failed(Failure::kCantWriteArchive, archive.Path(), {});
        for (const auto& [index, old] : run.replaced) archive.Directory().SetLocation(index, old);
        // Cut the data off only once the old block is back: a half-written new block may point at it.
        if (!archive.StoreDirectory() || !archive.CutBack())
            run.reporter.Failed(Failure::kCantRestoreArchive, archive.Path(), {});
        return false;
    }
    if (!archive.FlushToDevice()) {
        run.reporter.Failed(Failure::kCantFlushArchive, archive.Path(), {});
        return false;
    }
    return true;
}

}  // namespace

bool GroupFiles(const std::string& archivePath, const std::string& folderPath, Reporter& reporter) {
    Archive archive;
    if (!OpenArchiveForRun(archivePath, ArchiveAccess::kUpdate, archive, reporter)) return false;
    GroupRun run{archive, reporter, archive.SizeAsFound(), {}, {}};
    Stop stop{};
    if (!ReplaceEntries(run, folderPath, stop)) return Fail(run, stop);
    return StoreDirectoryDurably(run);
}
