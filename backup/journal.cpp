// backup/journal.cpp
#include "journal.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>

#include "ascii_case.h"
#include "payload_layout.h"
#include "sha256.h"

namespace {

// Turns a Journal into text and back. FormatJournal writes the header, two state lines, the
// records in a fixed order, their count and a check sum. ParseJournal tests the sum first, then
// walks the records in that same order and puts each path through UnsafePathReason and
// UnderGameParts; whether originals and steps name allowed paths is settled last. The first
// problem ends the reading with its line and reason, so a caller gets a whole journal or none.
constexpr char kHeader[] = "translation backup journal 2";
// Accepted when reading only: FormatJournal writes the newer header, so a version 1 journal read
// and written again becomes version 2.
constexpr char kHeaderVersion1[] = "translation backup journal 1";

const char* KindName(EntryKind kind) {
    switch (kind) {
        case EntryKind::kFile: return "file";
        case EntryKind::kFolder: return "folder";
        case EntryKind::kLink: return "link";
        case EntryKind::kAbsent: break;
    }
    return "absent";
}

// Goes through KindName so that reading and writing share one set of words; a new kind has to be
// added to this list as well as to the switch there.
std::optional<EntryKind> KindNamed(const std::string& name) {
    for (EntryKind kind : {EntryKind::kAbsent, EntryKind::kFile, EntryKind::kFolder, EntryKind::kLink})
        if (name == KindName(kind)) return kind;
    return std::nullopt;
}

bool IsHexHash(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The next word up to a blank, taken off the front of rest.
std::string TakeWord(std::string& rest) {
    const std::size_t blank = rest.find(' ');
    std::string word = rest.substr(0, blank);
    // The remainder is kept untouched, so once the fixed words are taken a path with blanks is
    // still whole. With no blank left, the word is everything and rest becomes empty.
    rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    return word;
}

bool IsDeviceName(const std::string& component) {
    // Windows takes these names, with any extension, for devices in every folder.
    std::string stem = FoldAsciiCase(component.substr(0, component.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const std::set<std::string> kDevices = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    if (kDevices.count(stem)) return true;
    // com1 and lpt9 match, as does com1.txt, whose stem ends at the first dot; com10 is five
    // characters long and passes as an ordinary name.
    return stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) && stem[3] >= '0' &&
           stem[3] <= '9';
}

}  // namespace

std::string UnsafePathReason(const std::string& path) {
    if (path.empty()) return "пустой путь";
    if (path.front() == '\\') return "путь от корня диска";
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        const std::string component = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Also catches two separators in a row and one at the end of the path, and must come
        // before component.back() below, which needs a character to read.
        if (component.empty()) return "пустая часть пути";
        if (component == "." || component == "..") return "часть пути «" + component + "»";
        // Bytes are read unsigned: as a signed char, each byte of a Cyrillic letter in UTF-8 would
        // be below 0x20 and be refused as a control character.
        for (unsigned char c : component) {
            if (c < 0x20 || c == 0x7F) return "управляющий символ в пути";
            if (c == ':') return "диск или поток в пути";
            if (c == '/' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
                return "недопустимый символ в пути";
        }
        // Windows drops trailing dots and blanks, so such a name would reach another entry.
        if (component.back() == '.' || component.back() == ' ') return "точка или пробел в конце имени";
        if (IsDeviceName(component)) return "имя устройства «" + component + "»";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

namespace {

// Only what a release can change: the game's talk table, and what lies in TexturePacks and Translation.
bool UnderGameParts(const std::string& path) {
    const std::string folded = FoldAsciiCase(path);
    if (folded == FoldAsciiCase(layout::kGameTalkTable)) return true;
    // The separator is part of the prefix: TexturePacks\a passes, while TexturePacksOld\a and the
    // bare folder name do not.
    for (const char* folder : {layout::kTexturePacks, layout::kTranslationFolder})
        if (folded.rfind(FoldAsciiCase(folder) + "\\", 0) == 0) return true;
    return false;
}

}  // namespace

std::string FormatJournal(const Journal& journal) {
    std::ostringstream text;
    text << kHeader << '\n';
    text << "translation " << (journal.translationMade ? "made" : "found") << '\n';
    text << "phase " << (journal.installing ? "installing" : "idle") << '\n';
    for (const std::string& path : journal.listed) text << "list " << path << '\n';
    // An empty hash is written as "-" so that the line keeps its number of words and the path
    // still starts after the fourth blank.
    for (const Original& original : journal.originals)
        text << "original " << KindName(original.kind) << ' '
             << (original.state == SaveState::kSaved ? "saved" : "saving") << ' '
             << (original.hash.empty() ? "-" : original.hash) << ' ' << original.path << '\n';
    for (const MadeFile& made : journal.made) text << "made " << made.hash << ' ' << made.path << '\n';
    for (const PutStep& step : journal.steps)
        text << "step " << (step.kind == StepKind::kAside ? "aside" : "putting") << ' ' << step.path << '\n';
    text << "count " << journal.listed.size() + journal.originals.size() + journal.made.size() + journal.steps.size()
         << '\n';
    // The sum covers the count line and its line break, but not the check line; ParseJournal must
    // hash the very same bytes.
    std::string body = text.str();
    Sha256 sum;
    sum.Add(body);
    return body + "check " + sum.HexDigest() + '\n';
}

std::optional<Journal> ParseJournal(const std::string& text, const std::vector<std::string>& allowed,
                                    JournalProblem& problem) {
    std::set<std::string> allowedFolded;
    for (const std::string& path : allowed) allowedFolded.insert(FoldAsciiCase(path));
    auto fail = [&problem](int line, const std::string& what) {
        problem = {line, what};
        return std::optional<Journal>();
    };
    // The line break at the end is what lets the splitting below find an end for each line;
    // without it, find would return npos.
    if (text.empty() || text.back() != '\n') return fail(0, "файл обрезан");
    std::vector<std::string> lines;
    std::vector<std::size_t> lineStarts;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lineStarts.push_back(at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // Five lines make the smallest journal: header, translation, phase, count 0 and check.
    if (lines.size() < 5 || (lines[0] != kHeader && lines[0] != kHeaderVersion1))
        return fail(1, "это не журнал установки перевода");
    const bool version1 = lines[0] == kHeaderVersion1;
    const std::string& checkLine = lines.back();
    Sha256 sum;
    sum.Add(text.substr(0, lineStarts.back()));
    if (checkLine != "check " + sum.HexDigest())
        return fail(static_cast<int>(lines.size()), "контрольная сумма не сходится: журнал повреждён или обрезан");

    Journal journal;
    if (lines[1] == "translation made") journal.translationMade = true;
    else if (lines[1] != "translation found") return fail(2, "неизвестная запись");
    if (lines[2] == "phase installing") journal.installing = true;
    else if (lines[2] != "phase idle") return fail(3, "неизвестная запись");

    // Records come in their order: the lists, the originals, the release's files, the steps.
    const std::vector<std::string> order = {"list", "original", "made", "step"};
    std::size_t reached = 0;
    std::set<std::string> seen;
    std::vector<std::pair<int, std::string>> changing;  // the paths a run may change, with their lines
    // The last two lines are count and check, so with five lines this is index 3 and the loop has
    // no pass.
    const std::size_t countLine = lines.size() - 2;
    for (std::size_t i = 3; i < countLine; ++i) {
        const int number = static_cast<int>(i + 1);
        std::string rest = lines[i];
        const std::string type = TakeWord(rest);
        const std::size_t rank = std::find(order.begin(), order.end(), type) - order.begin();
        if (rank == order.size() || (version1 && (type == "list" || type == "made")))
            return fail(number, "неизвестная запись");
        // An equal rank may repeat, a lower one may not: after a made line an original line is
        // refused.
        if (rank < reached) return fail(number, "записи не по порядку");
        reached = rank;
        std::string path, key = type;
        if (type == "list") {
            path = rest;
            // A listed path widens what originals and steps may name, but it still has to pass the
            // path tests below like the others.
            allowedFolded.insert(FoldAsciiCase(path));
        } else if (type == "original") {
            const std::optional<EntryKind> kind = KindNamed(TakeWord(rest));
            const std::string state = TakeWord(rest);
            const std::string hash = TakeWord(rest);
            path = rest;
            if (!kind) return fail(number, "неизвестный вид записи");
            if (state != "saving" && state != "saved") return fail(number, "неизвестное состояние записи");
            const bool hashed = *kind == EntryKind::kFile || *kind == EntryKind::kFolder;
            // A copy being made has its hash once it is whole; version 1 hashed before copying.
            const bool unknownYet = !version1 && state == "saving" && hash == "-";
            // Files and folders need 64 hex digits, or "-" while still saving in version 2; absent
            // entries and links need "-". So "original file saved -" is refused, and "original
            // file saving -" is accepted in version 2.
            if (hashed ? !(IsHexHash(hash) || unknownYet) : hash != "-")
                return fail(number, "неверная контрольная сумма файла");
            journal.originals.push_back({path, *kind, hashed && hash != "-" ? hash : std::string(),
                                         state == "saved" ? SaveState::kSaved : SaveState::kSaving});
        } else if (type == "made") {
            const std::string hash = TakeWord(rest);
            path = rest;
            if (!IsHexHash(hash)) return fail(number, "неверная контрольная сумма файла");
            const std::string prefix = FoldAsciiCase(layout::kTranslationFolder) + "\\";
            if (FoldAsciiCase(path).rfind(prefix, 0) != 0) return fail(number, "файл перевода не в папке Translation");
            journal.made.push_back({hash, path});
            // The hash joins the key, so one path may stand here with different hashes, while the
            // same pair twice is refused.
            key += ' ' + hash;
        } else {
            const std::string kind = TakeWord(rest);
            path = rest;
            if (kind != "aside" && kind != "putting") return fail(number, "неизвестный шаг");
            if (!journal.installing) return fail(number, "шаг установки вне установки");
            const std::string prefix = std::string("translation\\");
            // Searching from index 12, just after the prefix, finds a deeper separator:
            // Translation\a passes, Translation\a\b does not.
            if (FoldAsciiCase(path).rfind(prefix, 0) != 0 || path.find('\\', prefix.size()) != std::string::npos)
                return fail(number, "шаг не в папке Translation");
            journal.steps.push_back({kind == "aside" ? StepKind::kAside : StepKind::kPutting, path});
            key += ' ' + kind;
        }
        const std::string reason = UnsafePathReason(path);
        if (!reason.empty()) return fail(number, reason + ": «" + path + "»");
        if (!UnderGameParts(path)) return fail(number, "путь «" + path + "» этот перевод не меняет");
        // Made lines are left out of the last check, so a file deep inside a release folder need
        // not be an allowed path itself.
        if (type != "made") changing.push_back({number, path});
        // A path is listed and saved once; a step names it once as aside and once as putting.
        if (!seen.insert(key + ' ' + FoldAsciiCase(path)).second)
            return fail(number, "путь «" + path + "» записан дважды");
        if (type == "list") journal.listed.push_back(path);
    }
    // Runs after the loop, when each list line has added its path, and reports the line number
    // stored with the path.
    for (const auto& [number, path] : changing)
        if (!allowedFolded.count(FoldAsciiCase(path))) return fail(number, "путь «" + path + "» этот перевод не меняет");
    const std::size_t records = journal.listed.size() + journal.originals.size() + journal.made.size() + journal.steps.size();
    if (lines[countLine] != "count " + std::to_string(records))
        return fail(static_cast<int>(countLine + 1), "число записей не совпадает с указанным");
    return journal;
}
