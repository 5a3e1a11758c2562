// patcher/erf.cpp
#include "erf.h"

#include <cstring>
#include <new>

#include "le.h"
#include "os.h"

DirectoryLayout ReadLayout(const std::uint8_t* header) {
    DirectoryLayout layout;
    layout.entryCount = LoadLe32(header + kEntryCountAt);
    layout.nameTableOffset = LoadLe32(header + kNameTableOffsetAt);
    layout.locationTableOffset = LoadLe32(header + kLocationTableOffsetAt);
    return layout;
}

const char* CheckLayout(const DirectoryLayout& layout, std::uint64_t fileSize) {
    if (fileSize < kHeaderSize) return "shorter than its 32-byte header";
    const std::uint64_t blockEnd = layout.BlockSize();
    if (blockEnd > fileSize) return "directory runs past the end of the file";
    const std::uint64_t nameStart = layout.nameTableOffset;
    const std::uint64_t nameEnd = nameStart + std::uint64_t{kNameRecordSize} * layout.entryCount;
    if (nameEnd > blockEnd) return "name table lies outside the directory";
    const std::uint64_t locationStart = layout.locationTableOffset;
    if (nameStart < kHeaderSize || locationStart < kHeaderSize) return "a table overlaps the header";
    if (layout.entryCount != 0 && nameStart < blockEnd && locationStart < nameEnd) return "the tables overlap";
    return nullptr;
}

const std::uint8_t* ArchiveDirectory::NameRecord(std::uint32_t index) const {
    return block_.get() + layout_.nameTableOffset + std::size_t{kNameRecordSize} * index;
}

std::uint8_t* ArchiveDirectory::LocationRecord(std::uint32_t index) const {
    return block_.get() + layout_.locationTableOffset + std::size_t{kLocationRecordSize} * index;
}

std::string ArchiveDirectory::Name(std::uint32_t index) const {
    const char* record = reinterpret_cast<const char*>(NameRecord(index));
    const void* zero = std::memchr(record, 0, kNameSize);
    return std::string(record, zero ? static_cast<const char*>(zero) - record : kNameSize);
}

LocationEntry ArchiveDirectory::Location(std::uint32_t index) const {
    const std::uint8_t* record = LocationRecord(index);
    return {LoadLe32(record), LoadLe32(record + 4)};
}

void ArchiveDirectory::SetLocation(std::uint32_t index, LocationEntry entry) {
    std::uint8_t* record = LocationRecord(index);
    StoreLe32(record, entry.offset);
    StoreLe32(record + 4, entry.size);
}

LoadStatus LoadDirectory(std::FILE* archive, std::uint64_t fileSize, ArchiveDirectory& directory,
                         const char** reason) {
    *reason = nullptr;
    std::uint8_t header[kHeaderSize];
    if (fileSize >= kHeaderSize) {
        if (!os::SeekTo(archive, 0) || std::fread(header, 1, kHeaderSize, archive) != kHeaderSize)
            return LoadStatus::kReadFailed;
    }
    const DirectoryLayout layout = fileSize >= kHeaderSize ? ReadLayout(header) : DirectoryLayout{};
    if ((*reason = CheckLayout(layout, fileSize)) != nullptr) return LoadStatus::kBroken;

    const std::uint64_t blockSize = layout.BlockSize();
    if (blockSize > SIZE_MAX) return LoadStatus::kOutOfMemory;
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(blockSize)]);
    if (!block) return LoadStatus::kOutOfMemory;
    if (!os::SeekTo(archive, 0) ||
        std::fread(block.get(), 1, static_cast<std::size_t>(blockSize), archive) != blockSize)
        return LoadStatus::kReadFailed;

    // The views follow the block's own header words, which equal what was checked unless the file
    // changed in between; check again so that no view can leave the buffer.
    const DirectoryLayout loaded = ReadLayout(block.get());
    if (loaded.BlockSize() != blockSize || (*reason = CheckLayout(loaded, fileSize)) != nullptr) {
        if (!*reason) *reason = "changed while being read";
        return LoadStatus::kBroken;
    }
    directory.layout_ = loaded;
    directory.block_ = std::move(block);
    directory.blockSize_ = static_cast<std::size_t>(blockSize);
    return LoadStatus::kOk;
}

bool StoreDirectory(std::FILE* archive, const ArchiveDirectory& directory) {
    return os::SeekTo(archive, 0) &&
           std::fwrite(directory.Block(), 1, directory.BlockSize(), archive) == directory.BlockSize() &&
           std::fflush(archive) == 0;
}
