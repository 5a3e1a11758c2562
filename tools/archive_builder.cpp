// tools/archive_builder.cpp
#include "archive_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "erf.h"
#include "le.h"

// Builds an archive in memory and moves whole files to and from byte vectors. BuildArchive fixes
// the table offsets first, covers the header and directory area with filler, then writes the
// header and the records over it. Entry data is appended as the loop runs, so the buffer's current
// size is the next entry's offset.
Bytes BuildArchive(const ArchiveSpec& spec, ArchiveMap* map) {
    ArchiveMap layout;
    const std::size_t count = spec.entries.size();
    layout.nameTableOffset = spec.tablesAt;
    layout.locationTableOffset = spec.tablesAt + kNameRecordSize * count + spec.gapBetweenTables;
    layout.directoryEnd = layout.locationTableOffset + kLocationRecordSize * count;

    Bytes bytes(layout.directoryEnd + spec.gapAfterDirectory);
    // Values run from 0xA0 to 0xBE and repeat every 31 bytes, so filler is never zero and a small
    // shift changes it.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + i % 31);
    std::memcpy(bytes.data(), "ERF V1.0", 8);
    StoreLe32(&bytes[kEntryCountAt], static_cast<std::uint32_t>(count));
    StoreLe32(&bytes[kNameTableOffsetAt], static_cast<std::uint32_t>(layout.nameTableOffset));
    StoreLe32(&bytes[kLocationTableOffsetAt], static_cast<std::uint32_t>(layout.locationTableOffset));

    for (std::size_t i = 0; i < count; ++i) {
        const ArchiveEntry& entry = spec.entries[i];
        // Taken anew for each entry, because the insert below may reallocate the buffer and leave
        // old pointers dangling.
        std::uint8_t* record = &bytes[layout.nameTableOffset + kNameRecordSize * i];
        std::memset(record, 0, kNameSize);
        std::memcpy(record, entry.name.data(), std::min(entry.name.size(), kNameSize));
        StoreLe32(record + 16, static_cast<std::uint32_t>(0x1000 + i));  // resource id, never interpreted
        StoreLe32(record + 20, 0xC0DE0000u | static_cast<std::uint32_t>(i));

        // Recorded before the data is appended; an empty entry therefore shares its offset with
        // the next one.
        layout.dataOffsets.push_back(bytes.size());
        StoreLe32(&bytes[layout.LocationRecordAt(i)], static_cast<std::uint32_t>(bytes.size()));
        StoreLe32(&bytes[layout.LocationRecordAt(i) + 4], static_cast<std::uint32_t>(entry.data.size()));
        bytes.insert(bytes.end(), entry.data.begin(), entry.data.end());
    }
    bytes.insert(bytes.end(), spec.tail.begin(), spec.tail.end());
    if (map) *map = layout;
    return bytes;
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    // The stream was opened at its end, so the position is the file's size.
    Bytes bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Drops the zero bytes left over if fewer bytes were read than expected.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings out errors of buffered writes; a failed open also ends up as false
    // here.
    return static_cast<bool>(out.flush());
}
