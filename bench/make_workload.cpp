// bench/make_workload.cpp: writes a benchmark archive and its replacement folder, streaming, so archives
// of any size need little memory.
//   make_workload DIR ENTRIES ENTRY_SIZE MATCHING FILE_SIZE
// DIR/archive.erf holds ENTRIES entries "e000000"... of ENTRY_SIZE bytes each; DIR/fonts holds MATCHING
// files of FILE_SIZE bytes named like entries spread evenly over the table.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "erf.h"
#include "le.h"

namespace {

// Builds the archive's header and tables in memory, then streams the entry data after them, and
// finally writes the replacement files. Both the name table and the replacement files take their
// names from here, so each file's name is that of an entry: index 42 gives "e000042". Memory grows
// with the number of entries, not with their size.
std::string EntryName(std::uint64_t index) {
    char name[24];
    std::snprintf(name, sizeof name, "e%06llu", static_cast<unsigned long long>(index));
    return name;
}

// Byte i is i * 31 + seed modulo 256, so seed 1 starts 1, 32, 63. The chunk's size is a multiple
// of 256, so the pattern runs on unbroken from one chunk to the next.
bool WritePattern(std::FILE* file, std::uint64_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> chunk(1 << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 31 + seed);
    while (size > 0) {
        const std::size_t part = size < chunk.size() ? static_cast<std::size_t>(size) : chunk.size();
        if (std::fwrite(chunk.data(), 1, part, file) != part) return false;
        size -= part;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: make_workload DIR ENTRIES ENTRY_SIZE MATCHING FILE_SIZE\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    const std::uint64_t entries = std::strtoull(argv[2], nullptr, 10);
    const std::uint64_t entrySize = std::strtoull(argv[3], nullptr, 10);
    const std::uint64_t matching = std::strtoull(argv[4], nullptr, 10);
    const std::uint64_t fileSize = std::strtoull(argv[5], nullptr, 10);
    std::filesystem::create_directories(dir + "/fonts");

    const std::uint64_t namesAt = 160;
    const std::uint64_t locationsAt = namesAt + kNameRecordSize * entries;
    // Names, locations and data lie back to back, so entry i's data starts at dataAt + entrySize *
    // i.
    const std::uint64_t dataAt = locationsAt + kLocationRecordSize * entries;
    std::vector<std::uint8_t> block(dataAt, 0);
    StoreLe32(&block[kEntryCountAt], static_cast<std::uint32_t>(entries));
    StoreLe32(&block[kNameTableOffsetAt], static_cast<std::uint32_t>(namesAt));
    StoreLe32(&block[kLocationTableOffsetAt], static_cast<std::uint32_t>(locationsAt));
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::string name = EntryName(i);
        // The rest of the name record keeps the zeros block was filled with.
        std::copy(name.begin(), name.end(), block.begin() + namesAt + kNameRecordSize * i);
        StoreLe32(&block[locationsAt + kLocationRecordSize * i], static_cast<std::uint32_t>(dataAt + entrySize * i));
        StoreLe32(&block[locationsAt + kLocationRecordSize * i + 4], static_cast<std::uint32_t>(entrySize));
    }
    std::FILE* archive = std::fopen((dir + "/archive.erf").c_str(), "wb");
    bool ok = archive && std::fwrite(block.data(), 1, block.size(), archive) == block.size() &&
              WritePattern(archive, entrySize * entries, 1);
    // Closing writes out what is still buffered, so its result counts; it comes before ok so that
    // a failed write still closes the file.
    ok = archive && std::fclose(archive) == 0 && ok;

    // With 100 entries and 10 matching the step is 10: e000000, e000010, up to e000090. Zero
    // matching must not reach the division.
    const std::uint64_t step = matching ? entries / matching : 1;
    for (std::uint64_t m = 0; ok && m < matching; ++m) {
        std::FILE* file = std::fopen((dir + "/fonts/" + EntryName(m * step)).c_str(), "wb");
        // The seed follows m, so neighbouring files differ in content.
        ok = file && WritePattern(file, fileSize, static_cast<std::uint8_t>(m));
        ok = file && std::fclose(file) == 0 && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "make_workload: can't write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
