// tests/backup/sha256_probe.cpp: the backup program's Sha256, built for the platform under test (natively, or
// for Windows and run under Wine), so that one table of vectors checks both libraries.
//   sha256_probe UNIT REPEAT PIECE...
// Hashes UNIT repeated REPEAT times, fed in pieces whose sizes cycle through PIECE... (0: an empty Add; the last one shorter),
// through the two Add overloads in turn, and prints the hex digest.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sha256.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: sha256_probe UNIT REPEAT PIECE...\n", stderr);
        return 2;
    }
    const std::string unit = argv[1];
    std::string message;
    for (long i = std::atol(argv[2]); i > 0; --i) message += unit;
    std::vector<std::size_t> pieces;
    bool someBytes = false;
    for (int i = 3; i < argc; ++i) {
        pieces.push_back(std::strtoul(argv[i], nullptr, 10));
        someBytes = someBytes || pieces.back() > 0;
    }
    if (!someBytes) {
        std::fputs("sha256_probe: every piece is empty\n", stderr);
        return 2;
    }
    try {
        Sha256 sum;
        std::size_t at = 0;
        for (std::size_t turn = 0; at < message.size(); ++turn) {
            std::size_t size = pieces[turn % pieces.size()];
            if (size > message.size() - at) size = message.size() - at;
            if (turn % 2 == 0) sum.Add(reinterpret_cast<const unsigned char*>(message.data()) + at, size);
            else sum.Add(message.substr(at, size));
            at += size;
        }
        std::printf("%s\n", sum.HexDigest().c_str());
    } catch (const Sha256Unavailable& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 3;
    }
    return 0;
}
