// tests/patcher/unit/erf_test.cpp: the directory block in memory: layout checks, names, and decode/store round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "archive_builder.h"
#include "erf.h"
#include "le.h"

namespace {

// Checks the archive directory in memory, first as bare numbers and then as bytes. CheckLayout is
// run over a table of header values and file sizes, and answers null for a sound layout or the
// text of the broken rule. The other tests build archive bytes from an ArchiveSpec, and most hand
// them to MemoryArchive, which goes through ReadLayout, CheckLayout and Decode and copies the
// block back with Store. ArchiveMap tells where a record lies, so the expected bytes can be edited
// without the code under test. Loaded() has to be true before the directory is used.
struct LayoutCase {
    const char* what;
    // A name record takes 24 bytes and a location record 8. With 3 entries and names at 160, the
    // name table ends at 160 + 72 = 232, and a location table there ends the block at 232 + 24 =
    // 256.
    std::uint32_t count, names, locations;
    std::uint64_t fileSize;
    const char* reason;  // null: sound
};

TEST(CheckLayout, AcceptsSoundLayoutsAndNamesWhatIsWrongWithOthers) {
    // The wrapping cases need 64-bit sums: 0x20000000 location records are 2^32 bytes, which 32
    // bits would reduce to 0, so the block would seem to end at 232. In the same way 0xFFFFFFF0 +
    // 2 * 24 would come out as 32. The values 231 and 255 sit one byte off the limits 232 and 256.
    const LayoutCase cases[] = {
        {"typical", 3, 160, 232, 1000, nullptr},
        {"block ends exactly at the end of the file", 3, 160, 232, 256, nullptr},
        {"gap between the tables", 3, 160, 300, 1000, nullptr},
        {"no entries, tables right after the header", 0, 32, 32, 32, nullptr},
        {"no entries, both tables at one offset", 0, 500, 500, 500, nullptr},
        {"file shorter than the header", 0, 32, 32, 31, "shorter than its 32-byte header"},
        {"block one byte past the end", 3, 160, 232, 255, "directory runs past the end of the file"},
        {"block end wraps in 32 bits", 0x20000000, 160, 232, 1000, "directory runs past the end of the file"},
        {"largest offsets", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, UINT64_MAX, "name table lies outside the directory"},
        {"name table runs past the location table", 3, 200, 232, 1000, "name table lies outside the directory"},
        {"name table wraps in 32 bits", 2, 0xFFFFFFF0, 232, 1000, "name table lies outside the directory"},
        {"no entries, name table at offset 0", 0, 0, 32, 32, nullptr},
        {"no entries, name table at offset 0, a gap before the location table", 0, 0, 160, 200, nullptr},
        {"name table in the header: names read from its bytes", 1, 8, 100, 1000, nullptr},
        {"name table from offset 0 over the header's words", 2, 0, 48, 64, nullptr},
        {"location table in the header", 1, 0, 24, 1000, "a table overlaps the header"},
        {"no entries, both tables at offset 0", 0, 0, 0, 32, "a table overlaps the header"},
        {"no entries, block ends inside the header", 0, 16, 16, 1000, "a table overlaps the header"},
        {"name table from the header into the location table", 3, 8, 64, 1000, "the tables overlap"},
        {"location table starts inside the name table", 3, 160, 220, 1000, "the tables overlap"},
        {"location table one byte into the name table", 3, 160, 231, 1000, "the tables overlap"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const char* reason = CheckLayout({c.count, c.names, c.locations}, c.fileSize);
        // The reason is compared as text, not as a pointer. In the other branch it is streamed
        // only when the check fails, and then it is not null.
        if (c.reason)
            EXPECT_STREQ(reason, c.reason);
        else
            EXPECT_EQ(reason, nullptr) << reason;
    }
}

// Decodes the directory of archive bytes held in memory, as a session does from a file, and stores it back.
class MemoryArchive {
public:
    explicit MemoryArchive(Bytes bytes) : bytes_(std::move(bytes)) {
        // Fewer than 32 bytes cannot hold the header words, so they are not read; CheckLayout then
        // refuses the empty layout for the size alone.
        const DirectoryLayout layout = bytes_.size() >= kHeaderSize ? ReadLayout(bytes_.data()) : DirectoryLayout{};
        reason_ = CheckLayout(layout, bytes_.size());
        // Up to here the sizes come straight from the bytes. Past this check the block ends within
        // bytes_, which bounds both the allocation and the copy below.
        if (reason_) return;
        const std::size_t blockSize = static_cast<std::size_t>(layout.BlockSize());
        BlockBuffer block(static_cast<std::uint8_t*>(std::malloc(blockSize)));
        std::memcpy(block.get(), bytes_.data(), blockSize);
        // Decode can still refuse the block, so its answer replaces the null from CheckLayout, and
        // Loaded() covers both steps.
        reason_ = directory_.Decode(std::move(block), blockSize, bytes_.size());
    }

    bool Loaded() const { return reason_ == nullptr; }
    ArchiveDirectory& Directory() { return directory_; }
    // Changes made through Directory() reach bytes_ only here. Call it only when Loaded() is true,
    // because a refused directory has no block to copy from.
    void Store() { std::memcpy(bytes_.data(), directory_.Block(), directory_.BlockSize()); }
    const Bytes& Contents() const { return bytes_; }

private:
    Bytes bytes_;
    ArchiveDirectory directory_;
    const char* reason_ = nullptr;
};

TEST(ArchiveDirectory, DecodeRefusesABlockWhoseHeaderChangedSinceItWasSized) {
    ArchiveSpec spec;
    spec.entries = {{"a", BytesOf("aaaa")}, {"b", BytesOf("bb")}};
    ArchiveMap map;
    Bytes bytes = BuildArchive(spec, &map);
    // With one entry less, the header describes a block 8 bytes shorter than the size passed to
    // Decode, and that mismatch is what gets reported.
    StoreLe32(&bytes[kEntryCountAt], 1);  // the block was sized for two entries
    BlockBuffer block(static_cast<std::uint8_t*>(std::malloc(map.directoryEnd)));
    std::memcpy(block.get(), bytes.data(), map.directoryEnd);
    ArchiveDirectory directory;
    EXPECT_STREQ(directory.Decode(std::move(block), map.directoryEnd, bytes.size()), "changed while being read");
    EXPECT_EQ(directory.EntryCount(), 0u);
    EXPECT_EQ(directory.Block(), nullptr);
}

TEST(ArchiveDirectory, NamesAreTheBytesUpToTheFirstZeroAndAtMostSixteen) {
    ArchiveSpec spec;
    // The explicit length 5 keeps the bytes after the zero in the record; a plain literal would
    // end at "ab" and leave nothing to cut off.
    spec.entries = {{"fnt_exactly16chr", {}}, {"", {}}, {std::string("ab\0cd", 5), {}}, {"UPPER lower", {}}};
    MemoryArchive archive(BuildArchive(spec));
    ASSERT_TRUE(archive.Loaded());
    ASSERT_EQ(archive.Directory().EntryCount(), 4u);
    EXPECT_EQ(archive.Directory().Name(0), "fnt_exactly16chr");  // the record's next bytes are not zero
    EXPECT_EQ(archive.Directory().Name(1), "");
    EXPECT_EQ(archive.Directory().Name(2), "ab");
    EXPECT_EQ(archive.Directory().Name(3), "UPPER lower");
}

TEST(ArchiveDirectory, StoreChangesOnlyTheRecordsThatWereSet) {
    ArchiveSpec spec;
    spec.entries = {{"a", BytesOf("aaaa")}, {"b", BytesOf("bb")}, {"c", BytesOf("c")}};
    // The gap is part of the block, so its 13 bytes must survive decoding and storing as well.
    spec.gapBetweenTables = 13;
    spec.tail = BytesOf("after the data");
    ArchiveMap map;
    const Bytes original = BuildArchive(spec, &map);

    MemoryArchive unchanged(original);
    ASSERT_TRUE(unchanged.Loaded());
    unchanged.Store();
    EXPECT_TRUE(unchanged.Contents() == original);

    MemoryArchive changed(original);
    ASSERT_TRUE(changed.Loaded());
    EXPECT_EQ(changed.Directory().BlockSize(), map.directoryEnd);
    // All eight bytes differ, so a swapped field or a wrong byte order would show. The offset is
    // far beyond this small archive: SetLocation stores what it is given.
    changed.Directory().SetLocation(1, {0x11223344, 0x55667788});
    changed.Store();
    Bytes expected = original;
    StoreLe32(&expected[map.LocationRecordAt(1)], 0x11223344);
    StoreLe32(&expected[map.LocationRecordAt(1) + 4], 0x55667788);
    EXPECT_TRUE(changed.Contents() == expected);
    EXPECT_EQ(changed.Directory().Location(1).offset, 0x11223344u);
    EXPECT_EQ(changed.Directory().Location(0).size, 4u);
}

TEST(ArchiveDirectory, EmptyArchiveRoundTripsUnchanged) {
    ArchiveSpec right, atZero;
    right.tablesAt = 32;
    atZero.tablesAt = 0;  // an empty name table at offset 0, the location table after the header
    // An empty name table takes no bytes, so the gap alone puts the location table at 32, the
    // lowest offset the header rule allows.
    atZero.gapBetweenTables = 32;
    for (const ArchiveSpec& spec : {right, atZero}) {
        SCOPED_TRACE("name table at " + std::to_string(spec.tablesAt));
        const Bytes original = BuildArchive(spec);
        ASSERT_EQ(original.size(), 32u);
        EXPECT_EQ(LoadLe32(&original[kNameTableOffsetAt]), spec.tablesAt);
        MemoryArchive archive(original);
        ASSERT_TRUE(archive.Loaded());
        EXPECT_EQ(archive.Directory().EntryCount(), 0u);
        archive.Store();
        EXPECT_TRUE(archive.Contents() == original);
    }
}

// Names are only read, so they may come from the header's own bytes; storing changes neither.
TEST(ArchiveDirectory, NameTableInTheHeaderGivesItsBytesAsNamesAndKeepsThem) {
    ArchiveSpec spec;
    spec.tablesAt = 0;
    spec.entries = {{"fnt_in_header", BytesOf("aaaa")}, {"", BytesOf("bb")}, {"fnt_c", BytesOf("c")}};
    ArchiveMap map;
    const Bytes original = BuildArchive(spec, &map);
    // Three name records from offset 0 take 3 * 24 = 72 bytes. Record 1 starts at byte 24, on the
    // header's name-table offset word, so its name can only be empty here.
    ASSERT_EQ(map.locationTableOffset, 72u);
    MemoryArchive archive(original);
    ASSERT_TRUE(archive.Loaded());
    ASSERT_EQ(archive.Directory().EntryCount(), 3u);
    EXPECT_EQ(archive.Directory().Name(0), "fnt_in_header");  // the header's first 16 bytes
    EXPECT_EQ(archive.Directory().Name(1), "");               // starts at the name-table offset word, 0
    EXPECT_EQ(archive.Directory().Name(2), "fnt_c");
    // Entry 1 is left alone, so the comparison also shows that the record between two changed ones
    // keeps its bytes.
    archive.Directory().SetLocation(0, {0x01020304, 5});
    archive.Directory().SetLocation(2, {0x0A0B0C0D, 6});
    archive.Store();
    Bytes expected = original;
    StoreLe32(&expected[map.LocationRecordAt(0)], 0x01020304);
    StoreLe32(&expected[map.LocationRecordAt(0) + 4], 5);
    StoreLe32(&expected[map.LocationRecordAt(2)], 0x0A0B0C0D);
    StoreLe32(&expected[map.LocationRecordAt(2) + 4], 6);
    EXPECT_TRUE(archive.Contents() == expected);
}

TEST(ArchiveDirectory, BrokenArchiveIsNotLoaded) {
    ArchiveSpec spec;
    spec.entries = {{"a", BytesOf("aaaa")}};
    Bytes bytes = BuildArchive(spec);
    // The location records alone would now need 8000 bytes, so the layout is refused before a
    // block is allocated.
    StoreLe32(&bytes[kEntryCountAt], 1000);
    MemoryArchive archive(bytes);
    EXPECT_FALSE(archive.Loaded());
}

}  // namespace
