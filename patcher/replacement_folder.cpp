// patcher/replacement_folder.cpp
#include "replacement_folder.h"

#include <algorithm>
#include <cstring>

#include "case_blind_path.h"
#include "erf.h"

// Opens the file in one folder that matches a given name, letter case aside. The ReplacementFolder
// constructor lists the folder up front and builds a NameIndex, a hash table from case-folded keys
// of fixed size to runs of names that differ only in case; Open then consults Find without listing
// again. Find answers that nothing matches, that certain listed names are to be tried, or that the
// host must be asked. Where the host ignores case itself, the index serves only to rule names out
// and spare a failing open.
bool FoldName(std::string_view name, FoldedName& folded) {
    if (name.size() > kNameSize) return false;
    // The zero fill gives short names a defined tail, so whole keys can be compared: "AB" and "ab"
    // both become 61 62 followed by zeros.
    std::uint8_t bytes[kNameSize] = {};
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(name[i]);
        bytes[i] = c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + ('a' - 'A')) : c;
    }
    // Host byte order: keys are only compared with each other.
    std::memcpy(folded.words, bytes, sizeof bytes);
    return true;
}

namespace {

std::uint64_t Hash(const FoldedName& key) {
    std::uint64_t h = (key.words[0] ^ (key.words[1] * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
    // Brings high bits, which the multiplication mixes best, down into the low bits that the slot
    // mask keeps.
    return h ^ (h >> 31);
}

bool IsAscii(std::string_view name) {
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Names the Windows file system finds only by comparing them, letter case aside, with what the folder holds:
// no blank, dot at the end, wildcard, stream colon or short-name tilde that its own path rules treat apart.
bool IsPlain(std::string_view name) {
    if (name.empty() || name.back() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// UTF-16 units of a UTF-8 name: one per character, two for one past the basic plane.
std::size_t Utf16Length(std::string_view name) {
    std::size_t units = 0;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing: C3 A9 counts one unit, while a four-byte
        // character led by F0 counts here and again below, giving two.
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

}  // namespace

NameIndex::NameIndex(std::vector<std::string> listing, bool hostFindsNamesWithoutCase)
    : hostFindsNamesWithoutCase_(hostFindsNamesWithoutCase) {
    struct Keyed {
        FoldedName key;
        std::string name;
    };
    std::vector<Keyed> keyed;
    for (std::string& name : listing) {
        if (hostFindsNamesWithoutCase_ && !IsAscii(name)) {
            // The system folds letters case by case, so only a name of as many units can fold to a name.
            const std::size_t units = Utf16Length(name);
            // "é.txt" has 6 bytes but 5 units, so bit 5 is set and Find sends 5-letter names to
            // the host. The 32-bit shift needs kNameSize below 32.
            if (units <= kNameSize) unsureLengths_ |= std::uint32_t{1} << units;
            continue;
        }
        FoldedName key;
        if (FoldName(name, key)) keyed.push_back({key, std::move(name)});
    }
    // Puts equal keys side by side, which the run counting below relies on; the name as last
    // criterion makes the order independent of the listing's.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.key.words[0] != b.key.words[0]) return a.key.words[0] < b.key.words[0];
        if (a.key.words[1] != b.key.words[1]) return a.key.words[1] < b.key.words[1];
        return a.name < b.name;
    });

    // A power of two lets a mask replace the modulo, and at least half the slots stay empty, so
    // probing ends. Five names give 16 slots.
    std::size_t size = 8;
    while (size < 2 * keyed.size()) size *= 2;
    slots_.resize(size);
    names_.reserve(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        names_.push_back(std::move(keyed[i].name));
        // The first name of a run has already counted this one into its slot.
        if (i > 0 && keyed[i].key == keyed[i - 1].key) continue;
        std::size_t at = Hash(keyed[i].key) & (size - 1);
        while (slots_[at].count != 0) at = (at + 1) & (size - 1);
        slots_[at].key = keyed[i].key;
        slots_[at].first = static_cast<std::uint32_t>(i);
        std::size_t end = i + 1;
        while (end < keyed.size() && keyed[end].key == keyed[i].key) ++end;
        slots_[at].count = static_cast<std::uint32_t>(end - i);
    }
}

const NameIndex::Slot* NameIndex::Lookup(const FoldedName& key) const {
    // An index that was never built has no slots, and the mask below would wrap around.
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Hash(key) & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        // Nothing is ever removed from the table, so the first empty slot proves the key absent.
        if (slot.count == 0) return nullptr;
        if (slot.key == key) return &slot;
    }
}

NameIndex::Answer NameIndex::Find(std::string_view name, Candidates& candidates) const {
    FoldedName key;
    if (hostFindsNamesWithoutCase_) {
        // A plain name is pure ASCII, so its byte count equals its UTF-16 length and can be tested
        // against the recorded lengths.
        if (!IsPlain(name) || (unsureLengths_ >> name.size() & 1) != 0) return Answer::kAskHost;
        return FoldName(name, key) && Lookup(key) ? Answer::kAskHost : Answer::kNone;
    }
    const Slot* slot = FoldName(name, key) ? Lookup(key) : nullptr;
    if (!slot) return Answer::kNone;
    // Points into names_, so the candidates are valid only while this index lives unchanged.
    candidates = {&names_[slot->first], slot->count};
    return Answer::kListed;
}

ReplacementFolder::ReplacementFolder(std::string folderPath) : folderPath_(std::move(folderPath)) {
    std::vector<std::string> listing;
    Status listed = os::ListFolder(folderPath_, listing);
    if (listed == Status::kCantOpen && !os::kFindsNamesWithoutCase) {
        // The path found replaces the member because Open joins names to it.
        folderPath_ = FindFolderIgnoringCase(folderPath_);
        listed = os::ListFolder(folderPath_, listing);
    }
    // Without a complete listing absence can't be proved, so Open asks the host for every name.
    listed_ = listed == Status::kOk;
    if (listed_) index_ = NameIndex(std::move(listing), os::kFindsNamesWithoutCase);
}

// Returns a closed file when nothing opens. usedPath then holds the last path tried, or is left
// untouched if the index ruled the name out.
os::File ReplacementFolder::Open(std::string_view name, std::string& usedPath) const {
    os::File file;
    NameIndex::Candidates candidates;
    const NameIndex::Answer answer = listed_ ? index_.Find(name, candidates) : NameIndex::Answer::kAskHost;
    if (answer == NameIndex::Answer::kNone) return file;
    if (answer == NameIndex::Answer::kAskHost) {
        usedPath = os::JoinName(folderPath_, std::string(name));
        os::OpenRegularFile(usedPath, false, false, file);
        return file;
    }
    // Only regular files count, so a folder of the exact name gives way to a file in other letter case.
    const auto opens = [&](const std::string& listedName) {
        usedPath.assign(folderPath_).append(listedName);
        return os::OpenRegularFile(usedPath, false, false, file) == Status::kOk;
    };
    const std::string* const end = candidates.first + candidates.count;
    // With "A.TXT" and "a.txt" listed, a request for "a.txt" tries that one first, although
    // "A.TXT" sorts ahead of it.
    const std::string* const exact = std::find(candidates.first, end, name);
    if (exact != end && opens(*exact)) return file;
    for (const std::string* candidate = candidates.first; candidate != end; ++candidate)
        if (candidate != exact && opens(*candidate)) return file;
    return file;
}

std::string FindFolderIgnoringCase(const std::string& folderPath) {
    return ResolvePathIgnoringCase(folderPath, os::kSeparator,
                                   [](const std::string& folder, std::vector<std::string>& names) {
                                       // An empty folder string means the current directory, which
                                       // has to be spelled out to be listed.
                                       return os::ListFolder(folder.empty() ? std::string(".") + os::kSeparator : folder,
                                                             names) == Status::kOk;
                                   });
}
