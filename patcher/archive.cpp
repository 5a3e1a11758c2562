// patcher/archive.cpp
#include "archive.h"

namespace {

// Reads the header, then the block it describes in one read, and decodes it.
Status LoadDirectory(os::File& file, std::uint64_t fileSize, ArchiveDirectory& directory,
                            const char** reason) {
    std::uint8_t header[kHeaderSize];
    std::size_t got = 0;
    // A file under 32 bytes is not read at all: the zero layout goes to CheckLayout, which names
    // the short header, so the result is kBroken and not kCantRead.
    if (fileSize >= kHeaderSize && (!file.ReadAt(0, header, kHeaderSize, got) || got != kHeaderSize))
        return Status::kCantRead;
    const DirectoryLayout layout = fileSize >= kHeaderSize ? ReadLayout(header) : DirectoryLayout{};
    if ((*reason = CheckLayout(layout, fileSize)) != nullptr) return Status::kBroken;

    const std::uint64_t blockSize = layout.BlockSize();
    // Can only be true where size_t is 32 bits: the block may be as large as the file, and the
    // casts below would cut its size short.
    if (blockSize > SIZE_MAX) return Status::kOutOfMemory;
    BlockBuffer block(os::AllocateBlock(static_cast<std::size_t>(blockSize)));
    if (!block) return Status::kOutOfMemory;
    // Starts at offset 0 again, so the block carries its own copy of the header, which Decode
    // compares with the size taken from the first read.
    if (!file.ReadAt(0, block.get(), static_cast<std::size_t>(blockSize), got)) return Status::kCantRead;
    // A file cut short since its size was taken.
    if (got != blockSize) {
        *reason = "changed while being read";
        return Status::kBroken;
    }
    if ((*reason = directory.Decode(std::move(block), static_cast<std::size_t>(blockSize), fileSize)) != nullptr)
        return Status::kBroken;
    return Status::kOk;
}

}  // namespace

Status OpenArchive(const std::string& path, ArchiveAccess access, Archive& archive, const char** reason) {
    *reason = nullptr;
    archive.path_ = path;
    const bool update = access == ArchiveAccess::kUpdate;
    Status status = os::OpenRegularFile(path, update, update, archive.file_);
    if (status == Status::kOk && !archive.file_.Size(archive.sizeAsFound_)) status = Status::kCantRead;
    if (status == Status::kOk) status = LoadDirectory(archive.file_, archive.sizeAsFound_, archive.directory_, reason);
    // The path and the size stay set after a failure; only the file is closed.
    if (status != Status::kOk) archive.file_.Close();
    return status;
}

bool OpenArchiveForRun(const std::string& path, ArchiveAccess access, Archive& archive, Reporter& reporter) {
    const char* reason = nullptr;
    const Status status = OpenArchive(path, access, archive, &reason);
    if (status == Status::kOk) return true;
    // The reason is set only with kBroken; for other failures it is null, which a std::string must
    // not be built from.
    reporter.Failed({status, About::kArchive, path, reason ? reason : ""});
    return false;
}
