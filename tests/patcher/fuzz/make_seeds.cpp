// tests/patcher/fuzz/make_seeds.cpp: small well-formed archives for the fuzzer to start from.
//   make_seeds DIR
// Tables at odd offsets, gaps between and after them, 16-byte names, duplicate names and names of files the
// fuzzer's replacement folder holds, so mutations start from archives that get patched.
#include <cstdio>
#include <string>

#include "archive_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_seeds DIR\n", stderr);
        return 2;
    }
    struct Seed {
        const char* file;
        std::vector<std::string> names;
        std::size_t tablesAt, gapBetween, gapAfter, tail;
    };
    const Seed seeds[] = {
        {"plain.erf", {"a", "b", "fnt"}, 32, 0, 0, 0},
        {"odd_offsets.erf", {"fnt", "x", "b"}, 33, 5, 3, 7},
        {"gaps.erf", {"a", "zz", "b"}, 160, 41, 17, 0},
        {"sixteen.erf", {"AAAAAAAAAAAAAAAA", "aaaaaaaaaaaaaaaa", "AAAAAAAAAAAAAAA"}, 37, 1, 0, 3},
        {"duplicates.erf", {"a", "a", "A", "fnt", "a"}, 45, 0, 9, 0},
        {"skipped.erf", {"", "sub", "a/b", "\x01", "empty"}, 32, 2, 0, 1},
        {"empty.erf", {}, 32, 0, 0, 0},
        {"one.erf", {"b"}, 51, 0, 0, 11},
        // Name tables inside the header: names read from its bytes (the second at the zero offset word).
        {"names_in_header.erf", {"fnt", "", "a", "B"}, 0, 3, 0, 2},
        {"names_from_byte_8.erf", {"b"}, 8, 40, 0, 0},
        {"empty_at_zero.erf", {}, 0, 32, 0, 0},
    };
    for (const Seed& seed : seeds) {
        ArchiveSpec spec;
        for (const std::string& name : seed.names) spec.entries.push_back({name, BytesOf("old " + name)});
        spec.tablesAt = seed.tablesAt;
        spec.gapBetweenTables = seed.gapBetween;
        spec.gapAfterDirectory = seed.gapAfter;
        spec.tail = Bytes(seed.tail, 0x5A);
        if (!WriteFileBytes(std::string(argv[1]) + "/" + seed.file, BuildArchive(spec))) {
            std::fprintf(stderr, "make_seeds: can't write into %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
