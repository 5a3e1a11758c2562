// patcher/archive.cpp
#include "archive.h"

#include <new>

namespace {

// Reads the header, then the block it describes in one read, and decodes it.
ArchiveStatus LoadDirectory(os::File& file, std::uint64_t fileSize, ArchiveDirectory& directory,
                            const char** reason) {
    std::uint8_t header[kHeaderSize];
    std::size_t got = 0;
    if (fileSize >= kHeaderSize && (!file.ReadAt(0, header, kHeaderSize, got) || got != kHeaderSize))
        return ArchiveStatus::kCantRead;
    const DirectoryLayout layout = fileSize >= kHeaderSize ? ReadLayout(header) : DirectoryLayout{};
    if ((*reason = CheckLayout(layout, fileSize)) != nullptr) return ArchiveStatus::kBroken;

    const std::uint64_t blockSize = layout.BlockSize();
    if (blockSize > SIZE_MAX) return ArchiveStatus::kOutOfMemory;
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(blockSize)]);
    if (!block) return ArchiveStatus::kOutOfMemory;
    if (!file.ReadAt(0, block.get(), static_cast<std::size_t>(blockSize), got)) return ArchiveStatus::kCantRead;
    // A file cut short since its size was taken.
    if (got != blockSize) {
        *reason = "changed while being read";
        return ArchiveStatus::kBroken;
    }
    if ((*reason = directory.Decode(std::move(block), static_cast<std::size_t>(blockSize), fileSize)) != nullptr)
        return ArchiveStatus::kBroken;
    return ArchiveStatus::kOk;
}

}  // namespace

ArchiveStatus OpenArchive(const std::string& path, ArchiveAccess access, Archive& archive, const char** reason) {
    *reason = nullptr;
    archive.path_ = path;
    const bool update = access == ArchiveAccess::kUpdate;
    switch (os::OpenRegularFile(path, update, update, archive.file_)) {
        case os::OpenStatus::kOk:
            break;
        case os::OpenStatus::kInUse:
            return ArchiveStatus::kInUse;
        case os::OpenStatus::kFailed:
            return ArchiveStatus::kCantOpen;
    }
    ArchiveStatus status = archive.file_.Size(archive.sizeAsFound_) ? ArchiveStatus::kOk : ArchiveStatus::kCantRead;
    if (status == ArchiveStatus::kOk) status = LoadDirectory(archive.file_, archive.sizeAsFound_, archive.directory_, reason);
    if (status != ArchiveStatus::kOk) archive.file_.Close();
    return status;
}

namespace {

Failure FailureOf(ArchiveStatus status) {
    switch (status) {
        case ArchiveStatus::kInUse:
            return Failure::kArchiveInUse;
        case ArchiveStatus::kCantRead:
            return Failure::kCantReadArchive;
        case ArchiveStatus::kBroken:
            return Failure::kBrokenArchive;
        case ArchiveStatus::kOutOfMemory:
            return Failure::kOutOfMemory;
        case ArchiveStatus::kOk:
        case ArchiveStatus::kCantOpen:
            break;
    }
    return Failure::kCantOpenArchive;
}

}  // namespace

bool OpenArchiveForRun(const std::string& path, ArchiveAccess access, Archive& archive, Reporter& reporter) {
    const char* reason = nullptr;
    const ArchiveStatus status = OpenArchive(path, access, archive, &reason);
    if (status == ArchiveStatus::kOk) return true;
    reporter.Failed(FailureOf(status), path, reason ? reason : "");
    return false;
}
