// patcher/group.cpp: group mode.
#include "group.h"

#include <utility>
#include <vector>

#include "archive.h"
#include "copy.h"
#include "replacement_folder.h"

namespace {

// The archive never reaches 2^31 bytes: its positions are signed 32-bit values.
constexpr std::uint64_t kLargestArchive = 0x7FFFFFFF;

struct GroupRun {
    Archive& archive;
    Reporter& reporter;
    std::uint64_t appendOffset;
    CopyBuffer buffer;
    // Old records of replaced entries, so a directory write that fails can be undone.
    std::vector<std::pair<std::uint32_t, LocationEntry>> replaced;

    Problem AboutArchive(Status status) const { return {status, About::kArchive, archive.Path(), {}}; }
};

Problem AboutFile(Status status, const std::string& path) { return {status, About::kFile, path, {}}; }

// Appends one replacement file and points entry index at it. On failure, stop says why.
bool ReplaceEntry(GroupRun& run, os::File& file, const std::string& path, std::uint32_t index, Problem& stop) {
    os::FileStamp before;
    if (!file.Stamp(before)) {
        stop = AboutFile(Status::kCantRead, path);
        return false;
    }
    const std::uint64_t size = before.size;
    if (size > kLargestArchive || run.appendOffset > kLargestArchive - size) {
        stop = {Status::kTooLarge, About::kArchive, run.archive.Path(), path};
        return false;
    }
    const Status copied = run.buffer.Copy(file, 0, run.archive.File(), run.appendOffset, size);
    if (copied != Status::kOk) {
        stop = copied == Status::kCantWrite ? run.AboutArchive(copied) : AboutFile(copied, path);
        return false;
    }
    // Written to meanwhile: bytes past the size found (a file that grew, or a kernel file whose size says
    // nothing), or a size or time that moved (a file rewritten in place at the same size).
    std::uint8_t more;
    std::size_t got = 0;
    os::FileStamp after;
    if (!file.ReadAt(size, &more, 1, got) || !file.Stamp(after)) {
        stop = AboutFile(Status::kCantRead, path);
        return false;
    }
    if (got != 0 || after != before) {
        stop = AboutFile(Status::kChanged, path);
        return false;
    }

    ArchiveDirectory& directory = run.archive.Directory();
    run.replaced.emplace_back(index, directory.Location(index));
    directory.SetLocation(index, {static_cast<std::uint32_t>(run.appendOffset), static_cast<std::uint32_t>(size)});
    run.reporter.FileDone(path);
    run.appendOffset += size;
    return true;
}

// Names are taken where they lie in the block and looked up in the folder's listing; a path is built only
// for an entry that a file may answer (or, where paths have a limit, one whose path would pass it).
bool ReplaceEntries(GroupRun& run, const std::string& folderPath, Problem& stop) {
    const ArchiveDirectory& directory = run.archive.Directory();
    const ReplacementFolder folder(folderPath);
    const std::size_t folderLength = os::PathLength(folderPath);
    std::string usedPath;
    for (std::uint32_t index = 0; index < directory.EntryCount(); ++index) {
        const std::string_view name = directory.Name(index);
        if (IsSkippedName(name)) continue;
        if (os::kMaxPath != 0 && folderLength + os::NameLength(name) >= os::kMaxPath) {
            run.reporter.Skipped({Status::kPathTooLong, About::kFile, os::JoinName(folderPath, std::string(name)), {}});
            continue;
        }
        os::File file = folder.Open(name, usedPath);
        if (!file.IsOpen()) continue;
        if (!ReplaceEntry(run, file, usedPath, index, stop)) return false;
    }
    return true;
}

// Until the directory block is written, the old block still describes the archive, so cutting off the
// appended bytes restores it byte for byte.
bool Fail(GroupRun& run, const Problem& stop) {
    run.reporter.Failed(stop);
    if (!run.archive.CutBack()) run.reporter.Failed(run.AboutArchive(Status::kCantRestore));
    return false;
}

// The appended data reaches the device before the block that points at it, and the block after it. A block
// that cannot be written or flushed is taken back: the old block goes back over it and reaches the device
// before the data is cut off, since a cut that reached it first would leave records pointing past the end.
// When a flush of the undo fails, what the device holds is not known: the archive as read is the old one,
// but a power cut could still leave some records new, which the same run again puts right.
bool StoreDirectoryDurably(GroupRun& run) {
    Archive& archive = run.archive;
    if (!archive.FlushToDevice()) return Fail(run, run.AboutArchive(Status::kCantFlush));
    const bool stored = archive.StoreDirectory();
    if (stored && archive.FlushToDevice()) return true;
    run.reporter.Failed(run.AboutArchive(stored ? Status::kCantFlush : Status::kCantWrite));
    for (const auto& [index, old] : run.replaced) archive.Directory().SetLocation(index, old);
    if (!archive.StoreDirectory()) {
        run.reporter.Failed(run.AboutArchive(Status::kCantRestore));
    } else if (!archive.FlushToDevice()) {
        run.reporter.Failed(run.AboutArchive(Status::kNeedsRunAgain));
    } else if (!archive.Truncate()) {
        run.reporter.Failed(run.AboutArchive(Status::kCantRestore));
    } else if (!archive.FlushToDevice()) {
        run.reporter.Failed(run.AboutArchive(Status::kNeedsRunAgain));
    }
    return false;
}

}  // namespace

bool GroupFiles(const std::string& archivePath, const std::string& folderPath, Reporter& reporter) {
    Archive archive;
    if (!OpenArchiveForRun(archivePath, ArchiveAccess::kUpdate, archive, reporter)) return false;
    GroupRun run{archive, reporter, archive.SizeAsFound(), {}, {}};
    Problem stop;
    if (!ReplaceEntries(run, folderPath, stop)) return Fail(run, stop);
    return StoreDirectoryDurably(run);
}
