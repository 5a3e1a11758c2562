// patcher/extract.cpp
#include "extract.h"

#include "archive.h"
#include "copy.h"

namespace {

void ExtractEntry(Archive& archive, CopyBuffer& buffer, std::uint32_t index, const std::string& path,
                  Reporter& reporter) {
    const LocationEntry location = archive.Directory().Location(index);
    if (std::uint64_t{location.offset} + location.size > archive.SizeAsFound()) {
        reporter.Skipped({Status::kEntryOutside, About::kEntry, std::string(archive.Directory().Name(index)),
                          archive.Path()});
        return;
    }
    if (os::IsRegularFile(path)) {
        reporter.Skipped({Status::kExists, About::kFile, path, {}});
        return;
    }
    // Anything else in the way (a folder, a dangling link) makes the creation fail.
    os::File file = os::CreateNewFile(path);
    if (!file.IsOpen()) {
        reporter.Skipped({Status::kCantCreate, About::kFile, path, {}});
        return;
    }
    const Status copied = buffer.Copy(archive.File(), location.offset, file, 0, location.size);
    const bool closed = file.Close();
    if (copied != Status::kOk || !closed) {
        // A partial file would pass for the entry's data.
        os::RemoveFile(path);
        reporter.Skipped({Status::kCantWrite, About::kFile, path, {}});
        return;
    }
    reporter.FileDone(path);
}

}  // namespace

bool ExtractFiles(const std::string& archivePath, const std::string& folderPath, Reporter& reporter) {
    Archive archive;
    if (!OpenArchiveForRun(archivePath, ArchiveAccess::kRead, archive, reporter)) return false;
    CopyBuffer buffer;
    bool foldersMade = false;
    for (std::uint32_t index = 0; index < archive.Directory().EntryCount(); ++index) {
        const std::string_view name = archive.Directory().Name(index);
        if (IsSkippedName(name)) continue;
        const std::string path = os::JoinName(folderPath, std::string(name));
        if (!os::FitsMaxPath(path)) {
            reporter.Skipped({Status::kPathTooLong, About::kFile, path, {}});
            continue;
        }
        if (!foldersMade) {
            os::CreateFolders(folderPath);
            foldersMade = true;
        }
        ExtractEntry(archive, buffer, index, path, reporter);
    }
    return true;
}
