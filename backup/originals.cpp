// backup/originals.cpp
#include "originals.h"

#include <algorithm>
#include <set>

#include "ascii_case.h"
#include "journal.h"
#include "payload_layout.h"
#include "sha256.h"

namespace {

constexpr std::size_t kJournalLimit = 1 << 20;
const char* const kBackupName = layout::kSetupOwnNames[0];
const char* const kStageName = layout::kSetupOwnNames[2];
const char* const kAsideName = layout::kSetupOwnNames[3];
const std::string kTranslationPrefix = std::string(layout::kTranslationFolder) + "\\";

// A step that could not be taken, with the line that says so.
struct StepFailed {
    std::string what;
};

bool InTranslation(const std::string& path) { return FoldAsciiCase(path).rfind(FoldAsciiCase(kTranslationPrefix), 0) == 0; }

// The list as the runs use it: each path once, and none inside another, whose save and restore cover it.
std::vector<std::string> TopmostPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> sorted = paths;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return FoldAsciiCase(a) < FoldAsciiCase(b); });
    std::vector<std::string> topmost;
    std::set<std::string> kept;
    for (const std::string& path : sorted) {
        const std::string folded = FoldAsciiCase(path);
        bool covered = kept.count(folded) > 0;
        for (std::size_t at = folded.find('\\'); !covered && at != std::string::npos; at = folded.find('\\', at + 1))
            covered = kept.count(folded.substr(0, at)) > 0;
        if (covered) continue;
        kept.insert(folded);
        topmost.push_back(path);
    }
    return topmost;
}

class BackupRun {
public:
    BackupRun(GameFiles& files, const BackupRequest& request, BackupReport& report)
        : files_(files), request_(request), report_(report), paths_(TopmostPaths(request.paths)) {
        translation_ = Join(request.game, layout::kTranslationFolder);
        backup_ = Join(translation_, kBackupName);
        journalPath_ = Join(backup_, kJournalName);
        stage_ = Join(translation_, kStageName);
        aside_ = Join(translation_, kAsideName);
    }

    int Recover();
    int Install();
    int Restore();

private:
    std::string Join(const std::string& folder, const std::string& relative) const {
        std::string path = folder + files_.Separator() + relative;
        for (std::size_t i = folder.size(); i < path.size(); ++i)
            if (path[i] == '\\') path[i] = files_.Separator();
        return path;
    }
    std::string Game(const std::string& relative) const { return Join(request_.game, relative); }
    std::string Saved(const std::string& relative) const { return Join(backup_, relative); }

    bool IsGameFolder();
    bool TranslationIsAFolder();
    bool CheckedPaths();
    // Reads the journal: true when there is none or it is sound; otherwise reports it and the status is set.
    bool LoadJournal(int& status);
    void WriteJournal();
    bool TranslationHoldsOnlyOurs();

    std::optional<std::string> Describe(const std::string& path, EntryKind kind);
    bool Matches(const std::string& path, const Original& original);
    void CopyTree(const std::string& from, const std::string& to);
    void MakeParents(const std::string& relative);
    bool MakeParentsQuietly(const std::string& relative);
    void KeepAsideLinks();
    bool RemoveTree(const std::string& path);
    void RemoveTreeOrFail(const std::string& path);
    void RemoveEmptyFolders(const std::string& folder);
    bool AllAvailable(const std::string& path, bool forChange, std::string& held);
    bool Available(const std::vector<std::pair<std::string, bool>>& paths);

    void UndoUnfinished();
    void SaveOriginal(const std::string& path);
    void PutRelease(const std::vector<FolderEntry>& staged);
    void UndoThisRun(std::size_t originalsBefore);
    bool RestoreOne(const Original& original);
    bool TidyWhenEmpty();

    GameFiles& files_;
    const BackupRequest& request_;
    BackupReport& report_;
    std::vector<std::string> paths_;
    std::string translation_, backup_, journalPath_, stage_, aside_;
    Journal journal_;
    bool haveJournal_ = false;
};

// The game's two files, or our journal: a run killed while it put one of them back leaves it missing.
bool BackupRun::IsGameFolder() {
    const std::string archive = std::string(layout::kTexturePacks) + "\\" + layout::kGuiArchive;
    if (files_.KindOf(Game(layout::kGameTalkTable)) == EntryKind::kFile &&
        files_.KindOf(Game(archive)) == EntryKind::kFile)
        return true;
    if (files_.KindOf(translation_) == EntryKind::kFolder && files_.KindOf(backup_) == EntryKind::kFolder &&
        files_.KindOf(journalPath_) == EntryKind::kFile)
        return true;
    report_.Line("В папке «" + request_.game + "» нет игры SAVRO II: нет файла " + layout::kGameTalkTable + " или " +
                 archive + ". Ничего не изменено.");
    return false;
}

// Everything the runs do happens inside Translation: a link there would take it elsewhere.
bool BackupRun::TranslationIsAFolder() {
    const EntryKind backup = files_.KindOf(backup_);
    if (files_.KindOf(translation_) == EntryKind::kFolder &&
        (backup == EntryKind::kAbsent || backup == EntryKind::kFolder))
        return true;
    report_.Line("«" + translation_ + "» или «" + backup_ + "» — не папка, а файл или ссылка. Ничего не изменено.");
    return false;
}

bool BackupRun::CheckedPaths() {
    for (const std::string& path : request_.paths) {
        const std::string reason = UnsafePathReason(path);
        if (!reason.empty()) {
            report_.Line("Список путей перевода неверен: " + reason + ": «" + path + "».");
            return false;
        }
    }
    return true;
}

bool BackupRun::LoadJournal(int& status) {
    // A journal being replaced when the run was killed: the one it was to replace still holds.
    if (files_.KindOf(journalPath_ + ".new") == EntryKind::kFile) files_.RemoveOne(journalPath_ + ".new");
    const EntryKind kind = files_.KindOf(journalPath_);
    if (kind == EntryKind::kAbsent) {
        haveJournal_ = false;
        journal_ = Journal();
        return true;
    }
    const std::optional<std::string> text =
        kind == EntryKind::kFile ? files_.ReadSmallFile(journalPath_, kJournalLimit) : std::nullopt;
    JournalProblem problem;
    std::optional<Journal> journal;
    if (!text) problem = {0, "его не удалось прочитать"};
    else journal = ParseJournal(*text, request_.paths, problem);
    if (!journal) {
        report_.Line("Журнал установки перевода «" + journalPath_ + "» не принят" +
                     (problem.line > 0 ? ": строка " + std::to_string(problem.line) : std::string()) + ": " +
                     problem.what + ". Ничего не изменено; сохранённые файлы игры остались в «" + backup_ + "».");
        status = kBackupJournalRefused;
        return false;
    }
    journal_ = *journal;
    haveJournal_ = true;
    return true;
}

void BackupRun::WriteJournal() {
    if (!files_.ReplaceFile(journalPath_, FormatJournal(journal_)))
        throw StepFailed{"Не удалось записать журнал «" + journalPath_ + "»."};
    files_.FlushFolder(backup_);
    haveJournal_ = true;
}

// Translation holds something a setup run makes for itself and nothing else, and no journal says whose it is:
// a setup killed before its journal made it.
bool BackupRun::TranslationHoldsOnlyOurs() {
    const std::optional<std::vector<FolderEntry>> entries = files_.List(translation_);
    if (!entries) return false;
    bool sawOurs = false;
    for (const FolderEntry& entry : *entries) {
        const std::string name = FoldAsciiCase(entry.name);
        if (name == FoldAsciiCase(kStageName) || name == FoldAsciiCase(kAsideName)) {
            sawOurs = true;
            continue;
        }
        if (name == FoldAsciiCase(kBackupName) && entry.kind == EntryKind::kFolder) {
            const std::optional<std::vector<FolderEntry>> inside = files_.List(Join(translation_, entry.name));
            if (inside && inside->empty()) {
                sawOurs = true;
                continue;
            }
        }
        return false;
    }
    return sawOurs;
}

// A file's content hash, or a folder's: every file and folder in it by name, links left out (they are never
// saved). None when something in it cannot be read.
std::optional<std::string> BackupRun::Describe(const std::string& path, EntryKind kind) {
    if (kind == EntryKind::kFile) {
        Sha256 sum;
        if (!files_.ReadFile(path, [&sum](const unsigned char* bytes, std::size_t size) { sum.Add(bytes, size); }))
            return std::nullopt;
        return sum.HexDigest();
    }
    if (kind != EntryKind::kFolder) return std::string();
    std::optional<std::vector<FolderEntry>> entries = files_.List(path);
    if (!entries) return std::nullopt;
    std::sort(entries->begin(), entries->end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    Sha256 sum;
    for (const FolderEntry& entry : *entries) {
        if (entry.kind != EntryKind::kFile && entry.kind != EntryKind::kFolder) continue;
        const std::optional<std::string> inner = Describe(path + files_.Separator() + entry.name, entry.kind);
        if (!inner) return std::nullopt;
        sum.Add(std::string(entry.kind == EntryKind::kFile ? "f " : "d ") + entry.name + '\0' + *inner + '\n');
    }
    return sum.HexDigest();
}

bool BackupRun::Matches(const std::string& path, const Original& original) {
    const EntryKind kind = files_.KindOf(path);
    if (kind != original.kind) return false;
    if (kind != EntryKind::kFile && kind != EntryKind::kFolder) return true;
    const std::optional<std::string> hash = Describe(path, kind);
    return hash && *hash == original.hash;
}

void BackupRun::CopyTree(const std::string& from, const std::string& to) {
    const EntryKind kind = files_.KindOf(from);
    if (kind == EntryKind::kFile) {
        if (!files_.CopyFile(from, to)) throw StepFailed{"Не удалось скопировать «" + from + "» в «" + to + "»."};
        return;
    }
    if (kind != EntryKind::kFolder) return;
    if (!files_.MakeFolder(to)) throw StepFailed{"Не удалось создать папку «" + to + "»."};
    const std::optional<std::vector<FolderEntry>> entries = files_.List(from);
    if (!entries) throw StepFailed{"Не удалось прочитать папку «" + from + "»."};
    for (const FolderEntry& entry : *entries)
        if (entry.kind == EntryKind::kFile || entry.kind == EntryKind::kFolder)
            CopyTree(from + files_.Separator() + entry.name, to + files_.Separator() + entry.name);
}

// Makes the folders of the backup that lead to the saved copy of relative.
void BackupRun::MakeParents(const std::string& relative) {
    for (std::size_t at = relative.find('\\'); at != std::string::npos; at = relative.find('\\', at + 1)) {
        const std::string folder = Saved(relative.substr(0, at));
        if (!files_.MakeFolder(folder)) throw StepFailed{"Не удалось создать папку «" + folder + "»."};
    }
}

// What an install moved aside is the earlier release's, or the player's, which the backup holds; but a link of
// the player's has no copy there, so the link itself goes into the backup.
void BackupRun::KeepAsideLinks() {
    for (const Original& original : journal_.originals) {
        if (original.kind != EntryKind::kLink || !InTranslation(original.path)) continue;
        const std::string aside = Join(aside_, original.path.substr(kTranslationPrefix.size()));
        if (files_.KindOf(aside) != EntryKind::kLink || files_.KindOf(Saved(original.path)) != EntryKind::kAbsent ||
            !MakeParentsQuietly(original.path))
            continue;
        if (files_.Move(aside, Saved(original.path))) files_.FlushFolder(Saved(layout::kTranslationFolder));
    }
}

// MakeParents, where a failure only means that what would go there stays where it is.
bool BackupRun::MakeParentsQuietly(const std::string& relative) {
    try {
        MakeParents(relative);
    } catch (const StepFailed&) {
        return false;
    }
    return true;
}

// Removes what stands at path; a link goes itself, and nothing is ever removed through one.
bool BackupRun::RemoveTree(const std::string& path) {
    const EntryKind kind = files_.KindOf(path);
    if (kind == EntryKind::kAbsent) return true;
    if (kind == EntryKind::kFolder) {
        const std::optional<std::vector<FolderEntry>> entries = files_.List(path);
        if (!entries) return false;
        bool removed = true;
        for (const FolderEntry& entry : *entries) removed = RemoveTree(path + files_.Separator() + entry.name) && removed;
        if (!removed) return false;
    }
    return files_.RemoveOne(path);
}

void BackupRun::RemoveTreeOrFail(const std::string& path) {
    if (!RemoveTree(path)) throw StepFailed{"Не удалось удалить «" + path + "»."};
}

// Removes the empty folders under folder and folder itself when it is left empty; files stay.
void BackupRun::RemoveEmptyFolders(const std::string& folder) {
    const std::optional<std::vector<FolderEntry>> entries = files_.List(folder);
    if (!entries) return;
    for (const FolderEntry& entry : *entries)
        if (entry.kind == EntryKind::kFolder) RemoveEmptyFolders(folder + files_.Separator() + entry.name);
    const std::optional<std::vector<FolderEntry>> left = files_.List(folder);
    if (left && left->empty()) files_.RemoveOne(folder);
}

bool BackupRun::AllAvailable(const std::string& path, bool forChange, std::string& held) {
    const EntryKind kind = files_.KindOf(path);
    if (kind == EntryKind::kFile) {
        if (files_.Available(path, forChange)) return true;
        held = path;
        return false;
    }
    if (kind != EntryKind::kFolder) return true;
    const std::optional<std::vector<FolderEntry>> entries = files_.List(path);
    if (!entries) return true;  // what cannot be listed fails where it is used, and is reported there
    for (const FolderEntry& entry : *entries)
        if (!AllAvailable(path + files_.Separator() + entry.name, forChange, held)) return false;
    return true;
}

// Whether another program holds none of the files under the given paths (true: for change); otherwise says which.
bool BackupRun::Available(const std::vector<std::pair<std::string, bool>>& paths) {
    std::string held;
    for (const auto& [path, forChange] : paths) {
        if (AllAvailable(path, forChange, held)) continue;
        report_.Line("Файл «" + held + "» занят другой программой. Закройте игру и программу выбора перевода и " +
                     "повторите. Ничего не изменено.");
        return false;
    }
    return true;
}

// What a killed run left: a release half moved into Translation goes back out, the entries moved aside come
// back, and copies begun but not finished are dropped (the game's file is still the original).
void BackupRun::UndoUnfinished() {
    // Left by an install that finished: the earlier release's entries, or the player's, which the backup holds.
    if (!journal_.installing) {
        KeepAsideLinks();
        RemoveTreeOrFail(aside_);
    }
    if (journal_.installing) {
        for (auto step = journal_.steps.rbegin(); step != journal_.steps.rend(); ++step) {
            const std::string name = step->path.substr(kTranslationPrefix.size());
            const std::string inTranslation = Join(translation_, name);
            if (step->kind == StepKind::kPutting) {
                // Still staged: it never moved in. Moved in: it is the release's, and goes.
                if (files_.KindOf(Join(stage_, name)) == EntryKind::kAbsent) RemoveTreeOrFail(inTranslation);
            } else if (files_.KindOf(Join(aside_, name)) != EntryKind::kAbsent) {
                if (!files_.Move(Join(aside_, name), inTranslation))
                    throw StepFailed{"Не удалось вернуть «" + inTranslation + "» на место."};
            }
        }
        journal_.installing = false;
        journal_.steps.clear();
        WriteJournal();
    }
    if (files_.KindOf(aside_) == EntryKind::kFolder) {
        const std::optional<std::vector<FolderEntry>> left = files_.List(aside_);
        if (left && left->empty()) files_.RemoveOne(aside_);
    }
    bool dropped = false;
    for (auto it = journal_.originals.begin(); it != journal_.originals.end();) {
        if (it->state == SaveState::kSaved) {
            ++it;
            continue;
        }
        RemoveTreeOrFail(Saved(it->path));
        it = journal_.originals.erase(it);
        dropped = true;
    }
    if (dropped) WriteJournal();
}

void BackupRun::SaveOriginal(const std::string& path) {
    const std::string game = Game(path);
    const EntryKind kind = files_.KindOf(game);
    const std::optional<std::string> hash = Describe(game, kind);
    if (!hash) throw StepFailed{"Не удалось прочитать «" + game + "»."};
    journal_.originals.push_back({path, kind, *hash, SaveState::kSaving});
    WriteJournal();
    const std::string saved = Saved(path);
    // Left by an earlier run whose journal was lost: this copy is of no use.
    RemoveTreeOrFail(saved);
    if (kind == EntryKind::kFile || kind == EntryKind::kFolder) {
        MakeParents(path);
        CopyTree(game, saved);
        if (!Matches(saved, journal_.originals.back()))
            throw StepFailed{"Копия «" + saved + "» не совпала с «" + game + "»: файл меняется или диск неисправен."};
        files_.FlushFolder(Saved(path.substr(0, path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\'))));
    }
    journal_.originals.back().state = SaveState::kSaved;
    WriteJournal();
    if (kind == EntryKind::kAbsent) report_.Line("Не было в игре: " + path);
    else if (kind == EntryKind::kLink) report_.Line("Ссылка, оставлена как есть: " + path);
    else report_.Line("Сохранено: " + path);
}

void BackupRun::PutRelease(const std::vector<FolderEntry>& staged) {
    journal_.installing = true;
    journal_.steps.clear();
    WriteJournal();
    for (const FolderEntry& entry : staged) {
        const std::string path = kTranslationPrefix + entry.name;
        const std::string inTranslation = Join(translation_, entry.name);
        if (files_.KindOf(inTranslation) != EntryKind::kAbsent) {
            journal_.steps.push_back({StepKind::kAside, path});
            WriteJournal();
            if (!files_.MakeFolder(aside_)) throw StepFailed{"Не удалось создать папку «" + aside_ + "»."};
            if (!files_.Move(inTranslation, Join(aside_, entry.name)))
                throw StepFailed{"Не удалось заменить «" + inTranslation + "»: файл занят или нет прав на запись."};
        }
        journal_.steps.push_back({StepKind::kPutting, path});
        WriteJournal();
        if (!files_.Move(Join(stage_, entry.name), inTranslation))
            throw StepFailed{"Не удалось записать «" + inTranslation + "»."};
    }
    files_.FlushFolder(translation_);
    // Until the journal says so on the disk, the steps stay to be undone.
    Journal done = journal_;
    done.installing = false;
    done.steps.clear();
    std::swap(done, journal_);
    try {
        WriteJournal();
    } catch (const StepFailed&) {
        journal_ = done;
        throw;
    }
    KeepAsideLinks();
    RemoveTree(aside_);
    RemoveTree(stage_);
}

// After a failure: the release out again, this run's copies dropped, and what the setup made for itself gone.
void BackupRun::UndoThisRun(std::size_t originalsBefore) {
    UndoUnfinished();
    while (journal_.originals.size() > originalsBefore) {
        RemoveTreeOrFail(Saved(journal_.originals.back().path));
        journal_.originals.pop_back();
        WriteJournal();
    }
    RemoveTree(stage_);
    TidyWhenEmpty();
}

// With nothing saved, the backup has no more use: it goes, and Translation too when the setup made it and
// nothing else is in it. False when a folder that should go stays.
bool BackupRun::TidyWhenEmpty() {
    if (!journal_.originals.empty() || journal_.installing) return true;
    // The folders first, while the journal still says whose they are.
    const std::optional<std::vector<FolderEntry>> inside = files_.List(backup_);
    for (const FolderEntry& entry : inside ? *inside : std::vector<FolderEntry>())
        if (entry.kind == EntryKind::kFolder) RemoveEmptyFolders(Join(backup_, entry.name));
    if (haveJournal_ && !files_.RemoveOne(journalPath_)) throw StepFailed{"Не удалось удалить «" + journalPath_ + "»."};
    haveJournal_ = false;
    RemoveEmptyFolders(backup_);
    if (files_.KindOf(backup_) != EntryKind::kAbsent) {
        const std::optional<std::vector<FolderEntry>> left = files_.List(backup_);
        if (left && left->empty())
            report_.Line("Не удалось удалить пустую папку «" + backup_ + "»; её можно удалить самому.");
        else
            report_.Line("В папке «" + backup_ + "» остались файлы, которых нет в журнале установки; они не тронуты.");
        return false;
    }
    if (journal_.translationMade) {
        const std::optional<std::vector<FolderEntry>> left = files_.List(translation_);
        if (left && left->empty() && !files_.RemoveOne(translation_)) {
            report_.Line("Не удалось удалить пустую папку «" + translation_ + "»; её можно удалить самому.");
            return false;
        }
    }
    return true;
}

int BackupRun::Recover() {
    if (!CheckedPaths()) return kBackupUsage;
    int status = kBackupDone;
    if (files_.KindOf(translation_) == EntryKind::kAbsent) return kBackupDone;
    if (!TranslationIsAFolder()) return kBackupFailed;
    const bool hadOnlyOurs = TranslationHoldsOnlyOurs();
    // Staged by a run that did not finish: the release's own files, made again by the next setup.
    if (!RemoveTree(stage_)) {
        report_.Line("Не удалось удалить «" + stage_ + "».");
        return kBackupFailed;
    }
    if (!LoadJournal(status)) return status;
    if (!haveJournal_) {
        if (files_.KindOf(backup_) == EntryKind::kFolder) RemoveEmptyFolders(backup_);
        const std::optional<std::vector<FolderEntry>> left = files_.List(translation_);
        if (hadOnlyOurs && left && left->empty()) files_.RemoveOne(translation_);
        return kBackupDone;
    }
    try {
        UndoUnfinished();
        TidyWhenEmpty();
    } catch (const StepFailed& failure) {
        report_.Line(failure.what);
        return kBackupFailed;
    }
    return kBackupDone;
}

int BackupRun::Install() {
    if (!CheckedPaths()) return kBackupUsage;
    if (!IsGameFolder()) return kBackupNotTheGame;
    if (!TranslationIsAFolder()) return kBackupFailed;
    int status = kBackupDone;
    if (!LoadJournal(status)) return status;
    const std::optional<std::vector<FolderEntry>> staged =
        files_.KindOf(stage_) == EntryKind::kFolder ? files_.List(stage_) : std::nullopt;
    if (!staged || staged->empty()) {
        report_.Line("Нет файлов перевода для установки в «" + stage_ + "».");
        return kBackupFailed;
    }
    std::set<std::string> allowed;
    for (const std::string& path : request_.paths) allowed.insert(FoldAsciiCase(path));
    for (const FolderEntry& entry : *staged) {
        if (!allowed.count(FoldAsciiCase(kTranslationPrefix + entry.name))) {
            report_.Line("Файл перевода «" + entry.name + "» не значится в списке путей установки.");
            return kBackupFailed;
        }
    }
    if (!haveJournal_ && files_.KindOf(backup_) != EntryKind::kAbsent) {
        const std::optional<std::vector<FolderEntry>> inside =
            files_.KindOf(backup_) == EntryKind::kFolder ? files_.List(backup_) : std::nullopt;
        if (!inside || !inside->empty()) {
            report_.Line("В «" + backup_ + "» есть файлы, но нет журнала установки: это не копия, сделанная " +
                         "программой установки. Ничего не изменено.");
            return kBackupJournalRefused;
        }
    }

    std::set<std::string> saved;
    for (const Original& original : journal_.originals) saved.insert(FoldAsciiCase(original.path));
    std::vector<std::pair<std::string, bool>> touched;
    for (const std::string& path : paths_)
        if (!saved.count(FoldAsciiCase(path))) touched.push_back({Game(path), false});
    for (const FolderEntry& entry : *staged) touched.push_back({Join(translation_, entry.name), true});
    for (const PutStep& step : journal_.steps) touched.push_back({Game(step.path), true});
    if (!Available(touched)) return kBackupInUse;

    if (!haveJournal_) journal_.translationMade = request_.madeTranslation;
    std::size_t kept = journal_.originals.size();
    try {
        UndoUnfinished();
        kept = journal_.originals.size();
        if (!files_.MakeFolder(backup_)) throw StepFailed{"Не удалось создать папку «" + backup_ + "»."};
        if (!haveJournal_) WriteJournal();
        // A saved copy that is gone or damaged while the game still holds the original is dropped, and saved
        // again below with what was never saved.
        const std::size_t recorded = journal_.originals.size();
        for (auto it = journal_.originals.begin(); it != journal_.originals.end();) {
            if (it->kind == EntryKind::kAbsent || it->kind == EntryKind::kLink || Matches(Saved(it->path), *it)) {
                ++it;
            } else if (Matches(Game(it->path), *it)) {
                it = journal_.originals.erase(it);
            } else {
                report_.Line("Сохранённой копии «" + Saved(it->path) + "» нет или она повреждена, а в игре уже не " +
                             "исходный файл: вернуть его при удалении перевода будет нельзя.");
                ++it;
            }
        }
        if (journal_.originals.size() != recorded) WriteJournal();
        kept = journal_.originals.size();
        saved.clear();
        for (const Original& original : journal_.originals) saved.insert(FoldAsciiCase(original.path));
        for (const std::string& path : paths_)
            if (!saved.count(FoldAsciiCase(path))) SaveOriginal(path);
        PutRelease(*staged);
    } catch (const StepFailed& failure) {
        report_.Line(failure.what);
        try {
            UndoThisRun(kept);
        } catch (const StepFailed& undoFailure) {
            report_.Line(undoFailure.what);
            report_.Line("Отменить установку до конца не удалось; запустите установку или удаление перевода ещё раз.");
            return kBackupFailed;
        }
        report_.Line("Всё, что сделала установка, отменено.");
        return kBackupFailed;
    }
    report_.Line("Перевод установлен в «" + translation_ + "».");
    return kBackupDone;
}

bool BackupRun::RestoreOne(const Original& original) {
    const std::string game = Game(original.path), saved = Saved(original.path);
    if (original.kind == EntryKind::kLink) {
        // A link is never copied: one still there is left alone; what the translation put in its place goes,
        // and the link comes back when the install kept it.
        if (files_.KindOf(game) == EntryKind::kLink) {
            RemoveTree(saved);
            return true;
        }
        if (!RemoveTree(game)) {
            report_.Line("Не удалось удалить «" + game + "»: файл занят.");
            return false;
        }
        if (files_.KindOf(saved) == EntryKind::kLink && files_.Move(saved, game)) {
            report_.Line("Возвращено: " + original.path);
            return true;
        }
        report_.Line("Ссылку «" + game + "» вернуть нельзя: её уже нет, а копий ссылок программа не делает.");
        return true;
    }
    const bool changed = !Matches(game, original);
    if (changed) {
        if (original.kind != EntryKind::kAbsent && !Matches(saved, original)) {
            report_.Line("Не удалось вернуть «" + game + "»: сохранённой копии «" + saved + "» нет или она повреждена.");
            return false;
        }
        if (!RemoveTree(game)) {
            report_.Line("Не удалось удалить «" + game + "»: файл занят.");
            return false;
        }
        if (original.kind != EntryKind::kAbsent && !files_.Move(saved, game)) {
            report_.Line("Не удалось вернуть на место «" + game + "». Сохранённая копия осталась в «" + saved + "».");
            return false;
        }
    }
    // A copy that is not needed (the game already held the original) is the backup's own.
    RemoveTree(saved);
    if (!request_.virtualStore.empty()) RemoveTree(Join(request_.virtualStore, original.path));
    if (changed) report_.Line((original.kind == EntryKind::kAbsent ? "Удалено: " : "Возвращено: ") + original.path);
    return true;
}

int BackupRun::Restore() {
    if (!CheckedPaths()) return kBackupUsage;
    if (!IsGameFolder()) return kBackupNotTheGame;
    int status = kBackupDone;
    if (files_.KindOf(journalPath_) == EntryKind::kAbsent) {
        report_.Line("В «" + translation_ + "» нет журнала установки перевода: здесь нечего удалять. Ничего не " +
                     "изменено.");
        return kBackupNotTheGame;
    }
    if (!TranslationIsAFolder()) return kBackupNotTheGame;
    if (!LoadJournal(status)) return status;

    std::vector<std::pair<std::string, bool>> touched;
    for (const Original& original : journal_.originals) {
        touched.push_back({Game(original.path), true});
        touched.push_back({Saved(original.path), true});
    }
    for (const PutStep& step : journal_.steps) touched.push_back({Game(step.path), true});
    if (!Available(touched)) return kBackupInUse;

    try {
        UndoUnfinished();
        // The game's files first, Translation's last: until everything else is back, the uninstaller and the
        // switcher stay.
        bool complete = true;
        for (bool translationPart : {false, true}) {
            if (!complete) break;
            for (std::size_t i = journal_.originals.size(); i-- > 0;) {
                const Original original = journal_.originals[i];
                if (InTranslation(original.path) != translationPart) continue;
                if (!RestoreOne(original)) {
                    complete = false;
                    continue;
                }
                journal_.originals.erase(journal_.originals.begin() + static_cast<std::ptrdiff_t>(i));
                WriteJournal();
            }
        }
        if (!complete) {
            report_.Line("Не всё удалось вернуть: сохранённые копии остались в «" + backup_ + "». Закройте игру и " +
                         "запустите удаление перевода ещё раз, чтобы закончить его.");
            return kBackupFailed;
        }
        RemoveTreeOrFail(aside_);
        RemoveTreeOrFail(stage_);
        if (!TidyWhenEmpty()) return kBackupFailed;
    } catch (const StepFailed& failure) {
        report_.Line(failure.what);
        report_.Line("Удаление не закончено; запустите его ещё раз.");
        return kBackupFailed;
    }
    report_.Line("Игра возвращена в прежний вид.");
    return kBackupDone;
}

}  // namespace

int Recover(GameFiles& files, const BackupRequest& request, BackupReport& report) {
    return BackupRun(files, request, report).Recover();
}

int Install(GameFiles& files, const BackupRequest& request, BackupReport& report) {
    return BackupRun(files, request, report).Install();
}

int Restore(GameFiles& files, const BackupRequest& request, BackupReport& report) {
    return BackupRun(files, request, report).Restore();
}
