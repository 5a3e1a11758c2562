// patcher/erf.h: the directory block of an ERF archive, decoded, checked and re-encoded in memory.
// Knows no file or operating-system call: archive.h reads and writes the block.
//
// All numbers are unsigned 32-bit little-endian words; offsets count from the start of the file.
//
//   Header, the first 32 bytes        Name record, 24 bytes        Location record, 8 bytes
//   0x00 16  not examined             0  16  name, zero-ended        0  4  offset of the data
//   0x10  4  entryCount                        unless all 16 used    4  4  size of the data
//   0x14  4  not examined             16  8  never interpreted
//   0x18  4  nameTableOffset
//   0x1C  4  locationTableOffset
//
// The directory block runs from offset 0 to the end of the location table. It is read whole, location
// records are changed in place, and it is written back whole; no other byte of it is ever changed. So the
// name table, only ever read, may lie anywhere in the block, over the header too; the location table must
// keep clear of the header and of the names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kNameRecordSize = 24;
constexpr std::size_t kNameSize = 16;
constexpr std::size_t kLocationRecordSize = 8;

constexpr std::size_t kEntryCountAt = 0x10;
constexpr std::size_t kNameTableOffsetAt = 0x18;
constexpr std::size_t kLocationTableOffsetAt = 0x1C;

struct DirectoryLayout {
    std::uint32_t entryCount = 0;
    std::uint32_t nameTableOffset = 0;
    std::uint32_t locationTableOffset = 0;

    // 64-bit, so a hostile header cannot wrap around to a small block.
    std::uint64_t BlockSize() const { return locationTableOffset + std::uint64_t{kLocationRecordSize} * entryCount; }
};

DirectoryLayout ReadLayout(const std::uint8_t* header);

// Null when an archive of fileSize bytes with this layout can be patched safely, else a short reason: the
// file holds the header and the block, the name table lies inside the block, and the location table starts
// at or after the header and overlaps no name.
const char* CheckLayout(const DirectoryLayout& layout, std::uint64_t fileSize);

// Entries that group mode and extraction never touch: a file for them would not lie directly in the folder.
bool IsSkippedName(std::string_view name);

// The block's memory: from std::malloc, or from an allocator whose memory std::free releases as well.
struct FreeBytes {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};
using BlockBuffer = std::unique_ptr<std::uint8_t[], FreeBytes>;

struct LocationEntry {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

class ArchiveDirectory {
public:
    // Takes over a block read from offset 0 of an archive of fileSize bytes, sized by the layout that the
    // header showed. Null when it is sound, else a short reason (and the directory stays empty).
    const char* Decode(BlockBuffer block, std::size_t blockSize, std::uint64_t fileSize);

    std::uint32_t EntryCount() const { return layout_.entryCount; }
    std::size_t BlockSize() const { return blockSize_; }
    // The block as it goes back to the file: the bytes read, with the location records set since.
    const std::uint8_t* Block() const { return block_.get(); }

    // Up to 16 bytes, as stored: no case folding, trimming or conversion. A view into the block.
    std::string_view Name(std::uint32_t index) const;
    LocationEntry Location(std::uint32_t index) const;
    void SetLocation(std::uint32_t index, LocationEntry entry);

private:
    const std::uint8_t* NameRecord(std::uint32_t index) const;
    std::uint8_t* LocationRecord(std::uint32_t index) const;

    DirectoryLayout layout_;
    BlockBuffer block_;
    std::size_t blockSize_ = 0;
};
