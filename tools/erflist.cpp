// tools/erflist.cpp: prints an archive's directory, one line per entry. Reads only.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "archive.h"

namespace {

// Lists an archive's directory on standard output: List takes exactly one path, opens the archive
// for reading and prints a summary line, a header and then a row for each index. Entry names pass
// through Printable first, so control bytes in them can't disturb the terminal or break a row. The
// exit code is 2 for a wrong argument count, 1 when the archive can't be opened or read, and 0
// after a listing.
std::string Printable(std::string_view name) {
    std::string shown;
    for (unsigned char c : name) {
        // The backslash is escaped too, so an escape can't be mistaken for literal text: byte 0x0A
        // shows as \x0A, while those four characters in a name show as \x5Cx0A.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown;
}

}  // namespace

namespace {

int List(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fputs("Usage: erflist archive\n", stderr);
        return 2;
    }
    const std::string& path = args[0];
    const std::string shownPath = os::Shown(path);
    const char* shown = shownPath.c_str();
    Archive archive;
    const char* reason = nullptr;
    const Status status = OpenArchive(path, ArchiveAccess::kRead, archive, &reason);
    if (status == Status::kCantOpen || status == Status::kInUse) {
        std::fprintf(stderr, "erflist: can't open %s\n", shown);
        return 1;
    }
    if (status != Status::kOk) {
        // reason stays null unless OpenArchive sets it, hence the fallback text.
        std::fprintf(stderr, "erflist: %s: %s\n", shown, reason ? reason : "can't read the directory");
        return 1;
    }
    const ArchiveDirectory& directory = archive.Directory();
    const std::uint64_t size = archive.SizeAsFound();
    std::printf("%s: %u entries, directory %zu bytes, file %llu bytes\n", shown, directory.EntryCount(),
                directory.BlockSize(), static_cast<unsigned long long>(size));
    std::printf("%6s  %-16s  %10s  %10s\n", "index", "name", "offset", "size");
    for (std::uint32_t i = 0; i < directory.EntryCount(); ++i) {
        const LocationEntry location = directory.Location(i);
        std::printf("%6u  %-16s  %10u  %10u\n", i, Printable(directory.Name(i)).c_str(), location.offset,
                    location.size);
    }
    return 0;
}

}  // namespace

#ifdef _WIN32
// The command line in UTF-16, as the patcher takes it.
int wmain(int argc, wchar_t** argv) { return List(os::Arguments(argc, argv)); }
#else
int main(int argc, char** argv) { return List(os::Arguments(argc, argv)); }
#endif
