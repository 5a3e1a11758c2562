// tools/payload_check.cpp: a team's payload walked, checked and staged.
#include "payload_check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>

#include "ascii_case.h"
#include "erf.h"
#include "name_rules.h"
#include "payload_layout.h"

namespace fs = std::filesystem;

namespace {

// Walks a payload folder into a flat list of items, then checks and copies from that list.
// WalkFolder has to run first, since CheckPieces, CheckFonts and Stage learn only from items_ what
// the payload holds. An item pairs the path on disk with the name it ships under, where the
// layout's spelling replaces other letter cases, so later lookups can compare exactly. Faults
// found by the walk and the checks go through Error, which counts them for Refused and lets the
// work go on; notes leave the count alone.
const char* const kTextureSets[] = {layout::kTextureSet800, layout::kTextureSet1024};
const char* const kTalkTables[] = {layout::kTalkTableMale, layout::kTalkTableFemale};

void Note(const std::string& text) { std::fprintf(stderr, "release: %s\n", text.c_str()); }

// Font-like: what a font texture is called in the game's archive ("fnt_dialog", "font_title").
bool IsFontLike(const std::string& entry) {
    // Folding first lets one lower-case search serve for any letter case, and the match may lie
    // anywhere in the name: "UI_Font2" counts as well.
    const std::string folded = FoldAsciiCase(entry);
    return folded.find("fnt") != std::string::npos || folded.find("font") != std::string::npos;
}

bool IsTextureSet(const std::string& shipped) {
    return std::find(std::begin(kTextureSets), std::end(kTextureSets), shipped) != std::end(kTextureSets);
}

// Found as Windows finds names, so no letter case slips past.
bool IsSetupOwnName(const std::string& name) {
    const auto key = WindowsCaseKey(name);
    for (const char* own : layout::kSetupOwnNames)
        if (key == WindowsCaseKey(own)) return true;
    return false;
}

// The layout's own name for a payload entry found in any letter case, or the entry's name as it is.
std::string ShippedName(const std::string& name, const std::string& shippedFolder, int depth) {
    // Fixed names exist at two levels only: the top of the payload and directly inside a texture
    // set. Anything elsewhere ships as it was found.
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

}  // namespace

void PayloadCheck::Error(const std::string& text) {
    std::fprintf(stderr, "release: %s\n", text.c_str());
    ++errors_;
}

// The comparison is exact and relies on items carrying the layout's spelling. The result points
// into items_, so it must not be kept across a later push_back.
const PayloadCheck::Item* PayloadCheck::Find(const std::string& shipped) const {
    for (const Item& item : items_)
        if (item.shipped == shipped) return &item;
    return nullptr;
}

void PayloadCheck::WalkFolder(const fs::path& folder, const std::string& shippedFolder,
                              const std::string& shownFolder, int depth) {
    std::error_code error;
    std::vector<fs::path> names;
    // The names are gathered before any is handled, so a read error midway skips the whole folder
    // instead of passing on part of it.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename());
    if (error) {
        Error("can't read the folder " + folder.string() + ": " + error.message());
        return;
    }
    // Directory iteration has no defined order; sorting gives the same messages and the same item
    // order on each run.
    std::sort(names.begin(), names.end());

    std::map<std::u16string, std::string> byCaseKey;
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
        // emplace leaves an earlier name in place, so of "A.txt" and "a.txt" the first goes on and
        // the second is refused. This also keeps two items from getting one shipped name, since
        // ShippedName maps several letter cases to one spelling.
        const auto [other, added] = byCaseKey.emplace(WindowsCaseKey(name), name);
        if (!added) {
            Error(shown + " and " + shownPrefix + other->second +
                  " differ only in letter case; which one Windows keeps is not defined");
            continue;
        }
        // shippedFolder already has the layout's spelling here, so IsTextureSet recognises a set
        // folder whatever its letter case on disk.
        const bool ownProgram = (depth == 0 && EqualIgnoringAsciiCase(name, layout::kSwitcherName)) ||
                                (depth == 1 && IsTextureSet(shippedFolder) &&
                                 EqualIgnoringAsciiCase(name, layout::kPatcherName));
        if (ownProgram) {
            Note("left out " + shown + ": the release brings its own build");
            continue;
        }
        if (depth == 0 && IsSetupOwnName(name)) {
            Error(shown + ": the setup program keeps this name in " + layout::kTranslationFolder +
                  " for its own; rename it");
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
        // symlink_status looks at the link itself and not at its target, so a linked folder is not
        // walked and the recursion can't loop or leave the payload through it.
        const fs::file_status status = fs::symlink_status(source, error);
        const std::string shipped = prefix + ShippedName(name, shippedFolder, depth);
        if (fs::is_symlink(status)) {
            Error(shown + " is a link; the release takes only files and folders that lie in the payload");
        } else if (fs::is_directory(status)) {
            // A folder is listed before its contents, an order Stage depends on. The recursion
            // gets the shipped name for matching and the shown name for messages.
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
        // The kind matters as well as the name: a folder called like a talk table counts as
        // missing, and so does a plain file called like a texture set below.
        const Item* item = Find(file);
        if (!item || item->folder) missing.push_back(file);
    }
    for (const char* set : kTextureSets) {
        const Item* item = Find(set);
        const Item* fonts = Find(std::string(set) + "/" + layout::kFontFolder);
        // A missing set is reported alone; its font folder is named only when the set itself is
        // there.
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
    // Without archive names the matching is skipped, but sizes, subfolders and the need for one
    // usable font are still checked.
    if (archiveNames)
        for (const std::string& name : *archiveNames) entries.insert(FoldAsciiCase(name));
    for (const char* set : kTextureSets) {
        const std::string folder = std::string(set) + "/" + layout::kFontFolder;
        const Item* fontFolder = Find(folder);
        if (!fontFolder || !fontFolder->folder) continue;  // reported as missing
        std::size_t usable = 0, matching = 0;
        std::set<std::string> replaced;
        for (const Item& item : items_) {
            // The slash at the end of the prefix leaves out the font folder itself and neighbours
            // that merely begin alike: "set/fonts2/a" does not start with "set/fonts/".
            if (item.shipped.compare(0, folder.size() + 1, folder + "/") != 0) continue;
            const std::string name = item.shipped.substr(folder.size() + 1);
            if (name.find('/') != std::string::npos) continue;  // inside a subfolder, reported with it
            const std::string& shown = item.shown;
            if (item.folder) {
                Note(shown + " is a folder; the patcher only uses files");
                continue;
            }
            // The length is in bytes, not letters, so a Cyrillic name in UTF-8 reaches the limit
            // at half as many letters. A name of exactly kNameSize bytes still passes.
            if (name.size() > kNameSize) {
                Note(shown + ": an entry name has at most 16 bytes; the patcher never uses it");
                continue;
            }
            // Counted before the size is looked at, so an empty file gets a note yet still counts
            // as usable.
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
        // With entries fnt_a, fnt_b and ui_x and only fnt_a supplied, this collects " fnt_b"; the
        // leading blank sets it off from the colon in the note.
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
    // create_directory returns false without an error when the folder already exists, so new files
    // are not mixed into an old stage. The message tells the two cases apart.
    if (!fs::create_directory(stage, error)) {
        std::fprintf(stderr, "release: can't make the new folder %s%s%s\n", stage.string().c_str(),
                     error ? ": " : " (it exists)", error ? error.message().c_str() : "");
        return false;
    }
    for (const Item& item : items_) {
        const fs::path target = stage / item.shipped;
        // create_directory makes a single level, which is enough because parents come before their
        // contents in items_. copy_file without options fails on an existing target instead of
        // overwriting it.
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
