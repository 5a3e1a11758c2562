// patcher/erf.cpp
#include "erf.h"

#include <cstring>

#include "le.h"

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

bool IsSkippedName(const std::string& name) {
    return name.empty() || name.find_first_of("/\\") != std::string::npos;
}

const char* ArchiveDirectory::Decode(std::unique_ptr<std::uint8_t[]> block, std::size_t blockSize,
                                     std::uint64_t fileSize) {
    if (blockSize < kHeaderSize) return CheckLayout({}, blockSize);
    // The views follow the block's own header words, which equal what the caller sized it by unless the
    // file changed in between; check again so that no view can leave the buffer.
    const DirectoryLayout loaded = ReadLayout(block.get());
    if (loaded.BlockSize() != blockSize) return "changed while being read";
    if (const char* reason = CheckLayout(loaded, fileSize)) return reason;
    layout_ = loaded;
    block_ = std::move(block);
    blockSize_ = blockSize;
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
