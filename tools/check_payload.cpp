// tools/check_payload.cpp: checks a translation team's payload before it is made into a release.
//   check_payload PAYLOAD [qelt_tex_gui.erf]
// Refuses (exit 1) a payload that lacks a piece the switcher needs, naming each. Reports font files the
// patcher would never use: names that cannot be an archive entry, and, given the game's archive, names that
// match none of its entries. Reports go to standard error; exit 0 when nothing is missing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../common/ascii_case.h"
#include "archive.h"

namespace fs = std::filesystem;

namespace {

const char* const kTextureSets[] = {"TexturePacks800", "TexturePacks1024"};

// The entry names of an archive, folded: the game's file system finds files without letter case.
bool ArchiveNames(const std::string& path, std::set<std::string>& names) {
    Archive archive;
    const char* reason = nullptr;
    const ArchiveStatus status = OpenArchive(path, ArchiveAccess::kRead, archive, &reason);
    if (status == ArchiveStatus::kCantOpen) {
        std::fprintf(stderr, "release: can't open the archive %s\n", path.c_str());
        return false;
    }
    if (status != ArchiveStatus::kOk) {
        std::fprintf(stderr, "release: can't read the archive %s: %s\n", path.c_str(), reason ? reason : "read failed");
        return false;
    }
    const ArchiveDirectory& directory = archive.Directory();
    for (std::uint32_t i = 0; i < directory.EntryCount(); ++i) names.insert(FoldAsciiCase(directory.Name(i)));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("Usage: check_payload PAYLOAD [qelt_tex_gui.erf]\n", stderr);
        return 2;
    }
    const fs::path payload = argv[1];
    std::set<std::string> entries;
    if (argc == 3 && !ArchiveNames(argv[2], entries)) return 2;

    std::vector<std::string> missing;
    std::error_code error;
    for (const char* file : {"dialog_russian_male.tlk", "dialog_russian_female.tlk"})
        if (!fs::is_regular_file(payload / file, error)) missing.push_back(file);
    for (const char* set : kTextureSets) {
        if (!fs::is_directory(payload / set, error))
            missing.push_back(std::string(set) + "/");
        else if (!fs::is_directory(payload / set / "fonts", error))
            missing.push_back(std::string(set) + "/fonts/");
    }
    for (const std::string& piece : missing)
        std::fprintf(stderr, "release: the payload %s lacks %s, which the switcher needs\n", payload.string().c_str(),
                     piece.c_str());
    if (!missing.empty()) return 1;

    for (const char* set : kTextureSets) {
        std::map<std::string, std::string> byFoldedName;
        std::size_t fonts = 0;
        std::vector<fs::directory_entry> entriesOfSet(fs::directory_iterator(payload / set / "fonts", error), {});
        std::sort(entriesOfSet.begin(), entriesOfSet.end());
        for (const fs::directory_entry& entry : entriesOfSet) {
            const std::string name = entry.path().filename().string();
            const std::string shown = std::string(set) + "/fonts/" + name;
            if (!entry.is_regular_file()) {
                std::fprintf(stderr, "release: %s is no file; the patcher only uses files\n", shown.c_str());
                continue;
            }
            ++fonts;
            if (name.size() > kNameSize)
                std::fprintf(stderr, "release: %s: an entry name has at most 16 bytes; the patcher never uses it\n",
                             shown.c_str());
            else if (name.find_first_of("/\\") != std::string::npos)
                std::fprintf(stderr, "release: %s: a name with a separator; the patcher never uses it\n", shown.c_str());
            else if (argc == 3 && !entries.count(FoldAsciiCase(name)))
                std::fprintf(stderr, "release: %s matches no entry of %s\n", shown.c_str(), argv[2]);
            const auto [other, added] = byFoldedName.emplace(FoldAsciiCase(name), name);
            if (!added)
                std::fprintf(stderr, "release: %s and %s differ only in letter case; Windows keeps one of them\n",
                             shown.c_str(), other->second.c_str());
        }
        if (fonts == 0) std::fprintf(stderr, "release: %s/fonts holds no font file\n", set);
    }
    return 0;
}
