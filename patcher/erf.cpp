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
    // Names are only read, so the name table may lie anywhere in the block, the header included; the
    // location records are written, so they keep clear of the header and of every name.
    const std::uint64_t locationStart = layout.locationTableOffset;
    if (locationStart < kHeaderSize) return "a table overlaps the header";
    if (layout.entryCount != 0 && nameStart < blockEnd && locationStart < nameEnd) return "the tables overlap";
    return nullptr;
}

bool IsSkippedName(std::string_view name) {
    for (char c : name)
        if (c == '/' || c == '\\') return true;
    return name.empty();
}

const char* ArchiveDirectory::Decode(BlockBuffer block, std::size_t blockSize, std::uint64_t fileSize) {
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

std::string_view ArchiveDirectory::Name(std::uint32_t index) const {
    // A plain loop: for a few bytes, a library search costs more than it saves.
    const char* record = reinterpret_cast<const char*>(NameRecord(index));
    std::size_t length = 0;
    while (length < kNameSize && record[length] != 0) ++length;
    return std::string_view(record, length);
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
