// tools/check_payload.cpp: checks a translation team's payload before it is made into a release, and copies
// what the release ships.
//   check_payload PAYLOAD [--archive qelt_tex_gui.erf] [--stage DIR]
//   check_payload --layout
// Names are found as Windows finds them: the talk tables, the texture sets and their font folders in any
// letter case. Refuses (exit 1) a payload that lacks a piece the switcher needs, holds two names that differ
// only in letter case, a name Windows cannot hold, a link, or a texture set without a usable font. Reports font
// files the patcher would never use or that are empty, and, given the game's archive, how many fonts match its
// entries. Junk (thumbnail caches, folder settings, version-control folders, editor backups) and copies of our
// own programs are left out. With --stage, an accepted payload is copied into the new folder DIR under the
// layout's own names. Reports go to standard error. --layout prints the names the release scripts use.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "ascii_case.h"
#include "payload_layout.h"
#include "archive.h"
#include "product_version.h"

namespace fs = std::filesystem;

namespace {

const char* const kTextureSets[] = {layout::kTextureSet800, layout::kTextureSet1024};
const char* const kTalkTables[] = {layout::kTalkTableMale, layout::kTalkTableFemale};

void Usage() {
    std::fputs("Usage: check_payload PAYLOAD [--archive qelt_tex_gui.erf] [--stage DIR]\n"
               "       check_payload --layout\n",
               stderr);
}

// One "key value" line per fact, read by the release script.
void PrintLayout() {
    std::printf("version %s\n", PRODUCT_VERSION_TEXT);
    std::printf("zip %s\n", RELEASE_ZIP_NAME);
    std::printf("translation %s\n", layout::kTranslationFolder);
    std::printf("switcher %s\n", layout::kSwitcherName);
    std::printf("patcher %s\n", layout::kPatcherName);
    std::printf("texture_sets %s %s\n", layout::kTextureSet800, layout::kTextureSet1024);
    std::printf("fonts %s\n", layout::kFontFolder);
    std::printf("talk_tables %s %s\n", layout::kTalkTableMale, layout::kTalkTableFemale);
    std::printf("game_talk_table %s\n", layout::kGameTalkTable);
    std::printf("texture_packs %s\n", layout::kTexturePacks);
    std::printf("gui_archive %s\n", layout::kGuiArchive);
    std::printf("installed_fonts %s\n", layout::kInstalledFontFolder);
}

// The entry names of an archive, folded: the game's file system finds files without letter case.
bool ArchiveEntryNames(const std::string& path, std::vector<std::string>& names) {
    Archive archive;
    const char* reason = nullptr;
    const Status status = OpenArchive(path, ArchiveAccess::kRead, archive, &reason);
    if (status == Status::kCantOpen) {
        std::fprintf(stderr, "release: can't open the archive %s\n", path.c_str());
        return false;
    }
    if (status != Status::kOk) {
        std::fprintf(stderr, "release: can't read the archive %s: %s\n", path.c_str(), reason ? reason : "read failed");
        return false;
    }
    const ArchiveDirectory& directory = archive.Directory();
    for (std::uint32_t i = 0; i < directory.EntryCount(); ++i) names.emplace_back(directory.Name(i));
    return true;
}

// Letter case as Windows ignores it in file names: ASCII and the Cyrillic alphabet, in UTF-8.
std::string FoldAsWindows(const std::string& name) {
    std::string folded = FoldAsciiCase(name);
    for (std::size_t i = 0; i + 1 < folded.size(); ++i) {
        auto lead = static_cast<unsigned char>(folded[i]), next = static_cast<unsigned char>(folded[i + 1]);
        if (lead != 0xD0) continue;
        if (next >= 0x90 && next <= 0x9F) {  // А..П -> а..п
            folded[i + 1] = static_cast<char>(next + 0x20);
        } else if (next >= 0xA0 && next <= 0xAF) {  // Р..Я -> р..я
            folded[i] = static_cast<char>(0xD1);
            folded[i + 1] = static_cast<char>(next - 0x20);
        } else if (next >= 0x80 && next <= 0x8F) {  // Ѐ..Џ -> ѐ..џ
            folded[i] = static_cast<char>(0xD1);
            folded[i + 1] = static_cast<char>(next + 0x10);
        }
        ++i;
    }
    return folded;
}

bool IsUtf8(const std::string& name) {
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const std::size_t length = lead < 0x80            ? 1
                                   : (lead >> 5) == 0x6   ? 2
                                   : (lead >> 4) == 0xE   ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                          : 0;
        if (length == 0 || i + length > name.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Why Windows cannot create a file of this name, or nullptr when it can.
const char* WindowsRefuses(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"|?*\\", c)) return "a character Windows forbids";
    if (name.back() == '.' || name.back() == ' ') return "a trailing dot or blank, which Windows drops";
    std::string stem = FoldAsciiCase(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const std::set<std::string> kDevices = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    if (kDevices.count(stem)) return "a device name on Windows";
    return nullptr;
}

// Files that come with a working folder, not with the translation: thumbnail caches, folder settings of
// Windows and macOS, version-control folders and editor backups.
bool IsJunk(const std::string& name) {
    static const std::set<std::string> kNames = {"thumbs.db", "ehthumbs.db", "desktop.ini", ".ds_store", "__macosx",
                                                 ".git",      ".gitignore",  ".gitattributes", ".svn", ".hg"};
    const std::string folded = FoldAsciiCase(name);
    const auto endsWith = [&](const char* tail) {
        const std::size_t n = std::strlen(tail);
        return folded.size() > n && folded.compare(folded.size() - n, n, tail) == 0;
    };
    const bool editorBackup = folded.back() == '~' || endsWith(".bak") || endsWith(".swp") || endsWith(".swo") ||
                              (folded.size() > 2 && folded.front() == '#' && folded.back() == '#');
    const bool appleDouble = folded.compare(0, 2, "._") == 0;
    return kNames.count(folded) || editorBackup || appleDouble;
}

// Font-like: what a font texture is called in the game's archive ("fnt_dialog", "font_title").
bool IsFontLike(const std::string& entry) {
    const std::string folded = FoldAsciiCase(entry);
    return folded.find("fnt") != std::string::npos || folded.find("font") != std::string::npos;
}

bool IsTextureSet(const std::string& shipped) {
    return std::find(std::begin(kTextureSets), std::end(kTextureSets), shipped) != std::end(kTextureSets);
}

struct Item {
    fs::path source;      // in the payload
    std::string shown;    // below the payload, as the team named it
    std::string shipped;  // below the release's Translation folder, under the layout's names
    bool folder = false;
};

class PayloadCheck {
public:
    explicit PayloadCheck(fs::path payload) : payload_(std::move(payload)) {}

    // Walks the payload once: what is shipped under which name, and every fault of a name on the way.
    void Walk() { WalkFolder(payload_, "", "", 0); }

    void CheckPieces();
    void CheckFonts(const std::vector<std::string>* archiveNames, const std::string& archivePath);
    bool Stage(const fs::path& stage) const;
    bool Refused() const { return errors_ > 0; }

private:
    void WalkFolder(const fs::path& folder, const std::string& shippedFolder, const std::string& shownFolder,
                    int depth);
    void Error(const std::string& text) {
        std::fprintf(stderr, "release: %s\n", text.c_str());
        ++errors_;
    }
    static void Note(const std::string& text) { std::fprintf(stderr, "release: %s\n", text.c_str()); }
    const Item* Find(const std::string& shipped) const {
        for (const Item& item : items_)
            if (item.shipped == shipped) return &item;
        return nullptr;
    }

    fs::path payload_;
    std::vector<Item> items_;
    int errors_ = 0;
};

// The layout's own name for a payload entry found in any letter case, or the entry's name as it is.
std::string ShippedName(const std::string& name, const std::string& shippedFolder, int depth) {
    if (depth == 0) {
        for (const char* own : kTalkTables)
            if (EqualIgnoringAsciiCase(name, own)) return own;
        for (const char* own : kTextureSets)
            if (EqualIgnoringAsciiCase(name, own)) return own;
    } else if (depth == 1 && IsTextureSet(shippedFolder) && EqualIgnoringAsciiCase(name, layout::kFontFolder)) {
        return layout::kFontFolder;
    }
    return name;
}

void PayloadCheck::WalkFolder(const fs::path& folder, const std::string& shippedFolder,
                              const std::string& shownFolder, int depth) {
    std::error_code error;
    std::vector<fs::path> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename());
    if (error) {
        Error("can't read the folder " + folder.string() + ": " + error.message());
        return;
    }
    std::sort(names.begin(), names.end());

    std::map<std::string, std::string> byFoldedName;
    const std::string prefix = shippedFolder.empty() ? "" : shippedFolder + "/";
    const std::string shownPrefix = shownFolder.empty() ? "" : shownFolder + "/";
    for (const fs::path& filename : names) {
        const std::string name = filename.string();
        const std::string shown = shownPrefix + name;  // as the team named it, below the payload
        const fs::path source = folder / filename;
        if (IsJunk(name)) {
            Note("left out " + shown + ": not part of a translation");
            continue;
        }
        const auto [other, added] = byFoldedName.emplace(FoldAsWindows(name), name);
        if (!added) {
            Error(shown + " and " + shownPrefix + other->second +
                  " differ only in letter case; which one Windows keeps is not defined");
            continue;
        }
        const bool ownProgram = (depth == 0 && EqualIgnoringAsciiCase(name, layout::kSwitcherName)) ||
                                (depth == 1 && IsTextureSet(shippedFolder) &&
                                 EqualIgnoringAsciiCase(name, layout::kPatcherName));
        if (ownProgram) {
            Note("left out " + shown + ": the release brings its own build");
            continue;
        }
        if (!IsUtf8(name)) {
            Error(shown + ": not a UTF-8 name; rename it here, since the zip stores names in UTF-8");
            continue;
        }
        if (const char* why = WindowsRefuses(name)) {
            Error(shown + ": " + why);
            continue;
        }
        const fs::file_status status = fs::symlink_status(source, error);
        const std::string shipped = prefix + ShippedName(name, shippedFolder, depth);
        if (fs::is_symlink(status)) {
            Error(shown + " is a link; the release takes only files and folders that lie in the payload");
        } else if (fs::is_directory(status)) {
            items_.push_back({source, shown, shipped, true});
            WalkFolder(source, shipped, shown, depth + 1);
        } else if (fs::is_regular_file(status)) {
            items_.push_back({source, shown, shipped, false});
        } else {
            Error(shown + " is neither a file nor a folder");
        }
    }
}

void PayloadCheck::CheckPieces() {
    std::vector<std::string> missing;
    for (const char* file : kTalkTables) {
        const Item* item = Find(file);
        if (!item || item->folder) missing.push_back(file);
    }
    for (const char* set : kTextureSets) {
        const Item* item = Find(set);
        const Item* fonts = Find(std::string(set) + "/" + layout::kFontFolder);
        if (!item || !item->folder)
            missing.push_back(std::string(set) + "/");
        else if (!fonts || !fonts->folder)
            missing.push_back(std::string(set) + "/" + layout::kFontFolder + "/");
    }
    for (const std::string& piece : missing)
        Error("the payload " + payload_.string() + " lacks " + piece + ", which the switcher needs");
}

void PayloadCheck::CheckFonts(const std::vector<std::string>* archiveNames, const std::string& archivePath) {
    std::set<std::string> entries;
    if (archiveNames)
        for (const std::string& name : *archiveNames) entries.insert(FoldAsciiCase(name));
    for (const char* set : kTextureSets) {
        const std::string folder = std::string(set) + "/" + layout::kFontFolder;
        const Item* fontFolder = Find(folder);
        if (!fontFolder || !fontFolder->folder) continue;  // reported as missing
        std::size_t usable = 0, matching = 0;
        std::set<std::string> replaced;
        for (const Item& item : items_) {
            if (item.shipped.compare(0, folder.size() + 1, folder + "/") != 0) continue;
            const std::string name = item.shipped.substr(folder.size() + 1);
            if (name.find('/') != std::string::npos) continue;  // inside a subfolder, reported with it
            const std::string& shown = item.shown;
            if (item.folder) {
                Note(shown + " is a folder; the patcher only uses files");
                continue;
            }
            if (name.size() > kNameSize) {
                Note(shown + ": an entry name has at most 16 bytes; the patcher never uses it");
                continue;
            }
            ++usable;
            std::error_code error;
            if (fs::file_size(item.source, error) == 0 && !error)
                Note(shown + " is empty (0 bytes): the patcher would put an empty texture in the archive");
            if (archiveNames) {
                if (entries.count(FoldAsciiCase(name))) {
                    ++matching;
                    replaced.insert(FoldAsciiCase(name));
                } else {
                    Note(shown + " matches no entry of " + archivePath);
                }
            }
        }
        if (usable == 0) {
            Error(folder + " holds no font the patcher can use");
            continue;
        }
        if (!archiveNames) continue;
        std::string unreplaced;
        for (const std::string& entry : *archiveNames)
            if (IsFontLike(entry) && !replaced.count(FoldAsciiCase(entry))) unreplaced += " " + entry;
        Note(std::string(set) + ": " + std::to_string(matching) + " of " + std::to_string(usable) +
             " fonts match entries of " + archivePath);
        if (!unreplaced.empty())
            Note(std::string(set) + ": for information, font-like entries no font replaces:" + unreplaced);
    }
}

bool PayloadCheck::Stage(const fs::path& stage) const {
    std::error_code error;
    if (!fs::create_directory(stage, error)) {
        std::fprintf(stderr, "release: can't make the new folder %s%s%s\n", stage.string().c_str(),
                     error ? ": " : " (it exists)", error ? error.message().c_str() : "");
        return false;
    }
    for (const Item& item : items_) {
        const fs::path target = stage / item.shipped;
        if (item.folder)
            fs::create_directory(target, error);
        else
            fs::copy_file(item.source, target, error);
        if (error) {
            std::fprintf(stderr, "release: can't copy %s to %s: %s\n", item.source.string().c_str(),
                         target.string().c_str(), error.message().c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--layout") == 0) {
        PrintLayout();
        return 0;
    }
    std::string payload, archive, stage;
    bool hasArchive = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--archive" || arg == "--stage") && i + 1 < argc) {
            (arg == "--archive" ? archive : stage) = argv[++i];
            hasArchive = hasArchive || arg == "--archive";
        } else if (!arg.empty() && arg[0] != '-' && payload.empty()) {
            payload = arg;
        } else {
            Usage();
            return 2;
        }
    }
    if (payload.empty()) {
        Usage();
        return 2;
    }
    std::error_code error;
    if (!fs::is_directory(payload, error)) {
        std::fprintf(stderr, "release: the payload folder %s does not exist\n", payload.c_str());
        return 1;
    }
    std::vector<std::string> archiveNames;
    if (hasArchive && !ArchiveEntryNames(archive, archiveNames)) return 2;

    PayloadCheck check(payload);
    check.Walk();
    check.CheckPieces();
    check.CheckFonts(hasArchive ? &archiveNames : nullptr, archive);
    if (check.Refused()) return 1;
    if (!stage.empty() && !check.Stage(stage)) return 1;
    return 0;
}
