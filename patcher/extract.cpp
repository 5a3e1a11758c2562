// patcher/extract.cpp: extraction, the reverse of group mode.
#include <cstdio>
#include <string>

#include "copy.h"
#include "erf.h"
#include "group.h"
#include "messages.h"
#include "os.h"

namespace {

struct ExtractRun {
    const std::string& archivePath;
    std::FILE* archive;
    std::uint64_t archiveSize;
    const ArchiveDirectory& directory;
    CopyBuffer buffer;
    std::FILE* out;
};

void ExtractEntry(ExtractRun& run, std::uint32_t index, const std::string& path) {
    std::FILE* out = run.out;
    const ArchiveDirectory& directory = run.directory;
    const LocationEntry location = directory.Location(index);
    if (std::uint64_t{location.offset} + location.size > run.archiveSize) {
        std::fprintf(out, msg::kEntryOutsideArchive, directory.Name(index).c_str(), run.archivePath.c_str());
        return;
    }
    if (os::PathExists(path)) {
        std::fprintf(out, msg::kAlreadyExists, path.c_str());
        std::fflush(out);
        os::WaitForKeyPressIfConsole();
        return;
    }
    std::FILE* file = os::CreateNewFile(path);
    if (!file) {
        std::fprintf(out, msg::kCantCreateFile, path.c_str());
        return;
    }
    const CopyStatus copied = os::SeekTo(run.archive, location.offset)
                                  ? run.buffer.Copy(run.archive, file, location.size)
                                  : CopyStatus::kReadFailed;
    const bool closed = std::fclose(file) == 0;
    if (copied != CopyStatus::kOk || !closed) {
        // A partial file would pass for the entry's data.
        os::RemoveFile(path);
        std::fprintf(out, msg::kCantWriteFile, path.c_str());
        return;
    }
    std::fprintf(out, msg::kPathDone, path.c_str());
}

}  // namespace

bool ExtractFiles(const std::string& archivePath, const std::string& folderPath, std::FILE* out) {
    std::FILE* archive = os::OpenRegularFile(archivePath, "rb");
    if (!archive) {
        std::fprintf(out, msg::kCantOpenArchiveForExtraction, archivePath.c_str());
        return false;
    }
    std::uint64_t archiveSize = 0;
    ArchiveDirectory directory;
    const char* reason = nullptr;
    const LoadStatus loaded =
        os::FileSize(archive, archiveSize) ? LoadDirectory(archive, archiveSize, directory, &reason) : LoadStatus::kReadFailed;
    if (loaded != LoadStatus::kOk) {
        if (loaded == LoadStatus::kBroken)
            std::fprintf(out, msg::kBrokenArchive, archivePath.c_str(), reason);
        else
            std::fprintf(out, loaded == LoadStatus::kOutOfMemory ? msg::kOutOfMemory : msg::kCantReadArchive,
                         archivePath.c_str());
        std::fclose(archive);
        return false;
    }

    ExtractRun run{archivePath, archive, archiveSize, directory, {}, out};
    bool foldersMade = false;
    for (std::uint32_t index = 0; index < directory.EntryCount(); ++index) {
        const std::string name = directory.Name(index);
        if (IsSkippedName(name)) continue;
        const std::string path = folderPath + name;
        if (!os::FitsMaxPath(path.size())) {
            std::fprintf(out, msg::kPathTooLong, path.c_str());
            continue;
        }
        if (!foldersMade) {
            os::CreateFolders(folderPath);
            foldersMade = true;
        }
        ExtractEntry(run, index, path);
    }
    std::fclose(archive);
    return true;
}
