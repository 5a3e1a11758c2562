// backup/game_search.cpp
#include "game_search.h"

#include <set>

#include "ascii_case.h"
#include "payload_layout.h"
#include "trees.h"

namespace {

// Gathers the folders that hold the game, either from the install records or around one folder a
// caller names. Both ways end in HoldsTheGame, which needs two files to be there, and join paths
// through Below, so a folder written with a separator at its end works like one without. For
// Steam, FindGames reads the library list, takes the folders out of it with SteamLibraryFolders
// and tests what lies in their steamapps\common.
constexpr std::size_t kVdfLimit = 1 << 20;

// The records write a folder with a separator at its end now and then.
std::string Trimmed(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

std::string Below(GameFiles& files, const std::string& folder, const std::string& relative) {
    return Trees(files).Below(Trimmed(folder), relative);
}

// The quoted strings of a KeyValues text, its escapes undone; braces are left out, since the values sought
// are found by their keys alone.
std::vector<std::string> QuotedStrings(const std::string& text) {
    std::vector<std::string> strings;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '"') continue;
        std::string value;
        for (++at; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] == '\\' && at + 1 < text.size()) ++at;
            value += text[at];
        }
        strings.push_back(value);
    }
    return strings;
}

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool HoldsTheGame(GameFiles& files, const std::string& folder) {
    return files.KindOf(Below(files, folder, layout::kGameTalkTable)) == EntryKind::kFile &&
           files.KindOf(Below(files, folder, std::string(layout::kTexturePacks) + "\\" + layout::kGuiArchive)) ==
               EntryKind::kFile;
}

std::vector<std::string> SteamLibraryFolders(const std::string& vdf) {
    const std::vector<std::string> strings = QuotedStrings(vdf);
    std::vector<std::string> folders;
    // Neighbours are tried as key and value, moving on by one string when they do not fit. For "0"
    // { "path" "D:\\Games" } the pair 0, path holds no separator and is passed over; the pair
    // path, D:\Games is taken.
    for (std::size_t i = 0; i + 1 < strings.size(); ++i) {
        const std::string key = FoldAsciiCase(strings[i]);
        const std::string& value = strings[i + 1];
        // "path" "D:\\Games"; in the older form "1" "D:\\Games" (a numbered block's key has no value string).
        const bool looksLikeFolder = value.find('\\') != std::string::npos || value.find('/') != std::string::npos;
        if ((key == "path" || (AllDigits(key) && looksLikeFolder)) && !value.empty()) {
            folders.push_back(value);
            ++i;
        }
    }
    return folders;
}

std::optional<std::string> GameAtOrJustBelow(GameFiles& files, const std::string& folder) {
    if (folder.empty() || files.KindOf(folder) != EntryKind::kFolder) return std::nullopt;
    // The folder itself comes first: when it holds the game, what lies below is not listed and
    // cannot make the answer unclear.
    if (HoldsTheGame(files, folder)) return folder;
    const std::optional<std::vector<FolderEntry>> entries = files.List(folder);
    if (!entries) return std::nullopt;
    std::optional<std::string> found;
    for (const FolderEntry& entry : *entries) {
        if (entry.kind != EntryKind::kFolder) continue;
        const std::string inside = Below(files, folder, entry.name);
        if (!HoldsTheGame(files, inside)) continue;
        // Two games below: which one is not for us to guess.
        if (found) return std::nullopt;
        found = inside;
    }
    return found;
}

std::vector<std::string> FindGames(GameFiles& files, InstallRecords& records) {
    std::vector<std::string> games;
    std::set<std::string> seen;
    const auto offer = [&](const std::string& folder) {
        if (folder.empty() || files.KindOf(folder) != EntryKind::kFolder || !HoldsTheGame(files, folder)) return;
        if (seen.insert(FoldAsciiCase(Trimmed(folder))).second) games.push_back(folder);
    };
    for (const std::string& folder : records.ProgramFolders()) offer(folder);
    for (const std::string& folder : records.GogFolders()) offer(folder);
    for (const std::string& steam : records.SteamFolders()) {
        const std::optional<std::string> vdf =
            files.ReadSmallFile(Below(files, steam, "steamapps\\libraryfolders.vdf"), kVdfLimit);
        // Steam's own folder is searched even when its library list cannot be read; if the list
        // names it again, offer drops the repeats.
        std::vector<std::string> libraries = {steam};
        if (vdf)
            for (const std::string& library : SteamLibraryFolders(*vdf)) libraries.push_back(library);
        for (const std::string& library : libraries) {
            const std::string common = Below(files, library, "steamapps\\common");
            if (files.KindOf(common) != EntryKind::kFolder) continue;
            const std::optional<std::vector<FolderEntry>> entries = files.List(common);
            // A listing that failed counts as an empty folder, so the search goes on with the next
            // library.
            for (const FolderEntry& entry : entries ? *entries : std::vector<FolderEntry>())
                if (entry.kind == EntryKind::kFolder) offer(Below(files, common, entry.name));
        }
    }
    return games;
}
