// tools/archive_builder.h: small ERF archives built from named entries, for samples and tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct ArchiveEntry {
    std::string name;  // up to 16 bytes; 16 are stored without a terminator
    Bytes data;
};

struct ArchiveSpec {
    std::vector<ArchiveEntry> entries;
    // Where the name table starts. The header is the first 32 bytes; a name table that starts inside it reads
    // the header's words where it covers them (from 0: entry 0's name is the header's first 16 bytes, and
    // entry 1's, at the zero name-table offset word, is empty).
    std::size_t tablesAt = 160;
    std::size_t gapBetweenTables = 0;    // filler bytes between the name and the location table
    std::size_t gapAfterDirectory = 0;   // filler bytes between the location table and the data
    Bytes tail;                          // bytes after the last entry's data
};

// Where the pieces of a built archive lie, so tests can compute expected bytes.
struct ArchiveMap {
    std::size_t nameTableOffset = 0;
    std::size_t locationTableOffset = 0;
    std::size_t directoryEnd = 0;
    std::vector<std::size_t> dataOffsets;

    std::size_t LocationRecordAt(std::size_t index) const { return locationTableOffset + 8 * index; }
};

// Filler and the unused 8 bytes of each name record are non-zero, so a test sees any byte that moves.
Bytes BuildArchive(const ArchiveSpec& spec, ArchiveMap* map = nullptr);

Bytes BytesOf(const std::string& text);
Bytes ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const Bytes& bytes);
