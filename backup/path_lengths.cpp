// backup/path_lengths.cpp
#include "path_lengths.h"

#include "ascii_case.h"
#include "backup_run.h"
#include "journal.h"
#include "payload_layout.h"
#include "trees.h"

namespace {

// The game folder as Windows would join it: a trailing separator belongs to a drive's root only.
std::string GameFolder(const std::string& game, char separator) {
    std::string folder = game;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == separator) &&
           !(folder.size() == 3 && folder[1] == ':'))
        folder.pop_back();
    return folder;
}

std::string Joined(const std::string& folder, const std::string& relative) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + relative;
    return folder + '\\' + relative;
}

// "N знаков" with the noun agreeing with the number.
std::string Characters(std::size_t count) {
    const std::size_t tens = count % 100, ones = count % 10;
    const char* noun = (tens >= 11 && tens <= 14) ? "знаков" : ones == 1 ? "знак" : (ones >= 2 && ones <= 4) ? "знака" : "знаков";
    return std::to_string(count) + " " + noun;
}

}  // namespace

std::size_t Utf16Units(const std::string& text) {
    std::size_t units = 0;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;  // each code point's first byte
        if (byte >= 0xF0) ++units;            // past the basic plane: a surrogate pair
    }
    return units;
}

LongestPath LongestPathOfInstall(GameFiles& files, const BackupRequest& request,
                                 const std::vector<std::string>& release) {
    const std::string translation = layout::kTranslationFolder;
    // What the setup program writes deepest: the stage holds every entry of the release; the switcher's copies
    // into TexturePacks and the Translation folder itself lie shallower.
    std::vector<std::string> relative;
    for (const std::string& entry : release) relative.push_back(translation + "\\" + layout::kSetupStageNewName + "\\" + entry);
    // What a removal moves aside before it puts an original back, where it looks for each path: what stands
    // now at a path outside Translation is the game's, saved and later moved aside with all it holds. In
    // Translation only a first install finds the player's own entries at the release's names: saved, and later
    // the release's entry of that name is moved aside.
    const std::string aside = translation + "\\" + layout::kSetupBackupName + "\\" + kReplacedName + "\\";
    Trees trees(files);
    const auto native = [&](const std::string& relativePath) { return trees.Below(request.game, relativePath); };
    const bool held = files.HoldRoot(request.game);
    const bool firstInstall =
        held && files.KindOf(native(translation + "\\" + layout::kSetupBackupName + "\\" + kJournalName)) == EntryKind::kAbsent;
    for (const std::string& path : request.paths) {
        relative.push_back(aside + path);
        const bool inTranslation = FoldAsciiCase(path).rfind(FoldAsciiCase(translation + "\\"), 0) == 0;
        if (!held || (inTranslation && !firstInstall) || files.KindOf(native(path)) == EntryKind::kAbsent) continue;
        trees.ForEachFile(native(path), [&](const std::string&, const std::string& below) {
            if (!below.empty()) relative.push_back(aside + path + "\\" + below);
            return true;
        });
        if (!inTranslation) continue;
        const std::string name = path.substr(translation.size() + 1) + "\\";
        for (const std::string& entry : release)
            if (FoldAsciiCase(entry).rfind(FoldAsciiCase(name), 0) == 0) relative.push_back(aside + translation + "\\" + entry);
    }

    const std::string game = GameFolder(request.game, files.Separator());
    LongestPath longest;
    std::size_t longestRelative = 0;
    for (const std::string& path : relative) {
        const std::string whole = Joined(game, path);
        const std::size_t units = Utf16Units(whole);
        if (units > longest.units) {
            longest.path = whole;
            longest.units = units;
            longestRelative = Utf16Units(path);
        }
    }
    const std::size_t joint = longest.units - longestRelative - Utf16Units(game);  // the separator, if any
    longest.gameFolderLimit =
        kLongestWindowsPath > longestRelative + joint ? kLongestWindowsPath - longestRelative - joint : 0;
    return longest;
}

int CheckPathLengths(GameFiles& files, const BackupRequest& request, const std::vector<std::string>& release,
                     BackupReport& report) {
    // Read-only as the check is, a path that climbs out of the game would have it look elsewhere.
    for (const std::vector<std::string>* list : {&request.paths, &release})
        for (const std::string& path : *list) {
            const std::string reason = UnsafePathReason(path);
            if (!reason.empty()) {
                report.Line("Список путей перевода неверен: " + reason + ": «" + path + "».");
                return kBackupUsage;
            }
        }
    const LongestPath longest = LongestPathOfInstall(files, request, release);
    if (longest.units <= kLongestWindowsPath) return kBackupDone;
    const std::string game = GameFolder(request.game, files.Separator());
    report.Line("Путь к папке игры «" + game + "» слишком длинный для перевода: в нём " +
                Characters(Utf16Units(game)) + ", а можно не больше " + std::to_string(longest.gameFolderLimit) + ".");
    report.Line("Самый длинный путь, который запишет установка, «" + longest.path + "», занял бы " +
                Characters(longest.units) + ", а Windows открывает пути не длиннее " +
                Characters(kLongestWindowsPath) + ". Ничего не изменено.");
    return kBackupPathTooLong;
}
