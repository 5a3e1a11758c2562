// backup/backup_run.cpp: what every run checks before it changes anything, the lock and the journal.
#include "backup_run.h"

#include <algorithm>

#include "ascii_case.h"
#include "game_search.h"
#include "payload_layout.h"

namespace {

constexpr std::size_t kJournalLimit = 16 << 20;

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

}  // namespace

BackupRun::BackupRun(GameFiles& files, const BackupRequest& request, BackupReport& report)
    : files_(files), trees_(files), request_(request), report_(report), paths_(TopmostPaths(request.paths)),
      virtualStore_(request.virtualStore) {
    translation_ = Join(request.game, layout::kTranslationFolder);
    backup_ = Join(translation_, layout::kSetupBackupName);
    journalPath_ = Join(backup_, kJournalName);
    lockPath_ = Join(backup_, kLockName);
    stage_ = Join(translation_, layout::kSetupStageNewName);
    aside_ = Join(translation_, layout::kSetupStageOldName);
    replaced_ = Join(backup_, kReplacedName);
    players_ = Join(backup_, kPlayersFilesName);
}

std::string BackupRun::Join(const std::string& folder, const std::string& relative) const {
    return trees_.Below(folder, relative);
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

// Every later path is reached from this one handle, so a link planted above a path meanwhile is never followed.
bool BackupRun::HoldGame() {
    // A player whose writes Windows never redirected has no VirtualStore copy of the game: nothing to clear there.
    if (!virtualStore_.empty() && files_.KindOf(virtualStore_) == EntryKind::kAbsent) virtualStore_.clear();
    if (files_.HoldRoot(request_.game) && (virtualStore_.empty() || files_.HoldRoot(virtualStore_))) return true;
    report_.Line("Не удалось открыть папку «" + request_.game + "». Ничего не изменено.");
    return false;
}

// The game's two files, or our journal: a run killed while it put one of them back leaves it missing.
bool BackupRun::IsGameFolder() {
    if (HoldsTheGame(files_, request_.game)) return true;
    if (files_.KindOf(translation_) == EntryKind::kFolder && files_.KindOf(backup_) == EntryKind::kFolder &&
        files_.KindOf(journalPath_) == EntryKind::kFile)
        return true;
    report_.Line("В папке «" + request_.game + "» нет игры SAVRO II: нет файла " + layout::kGameTalkTable + " или " +
                 layout::kTexturePacks + "\\" + layout::kGuiArchive + ". Ничего не изменено.");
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

std::vector<std::string> BackupRun::PathsToCheck() const {
    std::vector<std::string> paths = {Join(stage_, "-"), Join(aside_, "-"), journalPath_, Join(replaced_, "-"),
                                      Join(players_, "-")};
    std::vector<std::string> relative = paths_;
    for (const Original& original : journal_.originals) relative.push_back(original.path);
    for (const std::string& path : relative) {
        paths.push_back(Game(path));
        paths.push_back(Saved(path));
        paths.push_back(Join(replaced_, path));
        if (!virtualStore_.empty()) paths.push_back(Join(virtualStore_, path));
    }
    return paths;
}

// A link, junction or other reparse point above a path a run changes would take the change out of the game.
bool BackupRun::NoLinkAbove(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const std::string link = files_.LinkAbove(path);
        if (link.empty()) continue;
        report_.Line("«" + link + "» — ссылка на другую папку или файл, а не папка игры; через неё программа " +
                     "ничего не меняет. Уберите ссылку и повторите. Ничего не изменено.");
        return false;
    }
    return true;
}

// One run at a time in a backup, even from two machines sharing the game folder. Done, in use (said here), or
// failed: the file could not be made or opened (the caller says so).
int BackupRun::TakeLock() {
    lockMade_ = files_.KindOf(lockPath_) == EntryKind::kAbsent;
    lockHeld_ = files_.TakeLock(lockPath_);
    if (lockHeld_) return kBackupDone;
    if (files_.Available(lockPath_, true)) return kBackupFailed;
    report_.Line("Файл «" + lockPath_ + "» занят другой программой: идёт другая установка или удаление перевода. " +
                 "Дождитесь её конца и повторите. Ничего не изменено.");
    return kBackupInUse;
}

std::string BackupRun::LockFailure() const { return "Не удалось создать файл «" + lockPath_ + "»."; }

int BackupRun::TakeLockBeforeAnyChange() {
    const int lock = TakeLock();
    if (lock == kBackupFailed) report_.Line(LockFailure() + " Ничего не изменено.");
    return lock;
}

// A lock file this run made goes with it, so that a run that changed nothing leaves nothing (the lock is in the
// holding, not in the file).
BackupRun::~BackupRun() {
    if (!lockHeld_ || !lockMade_) return;
    files_.ReleaseLock();
    files_.RemoveOne(lockPath_);
}

// Only a lock this run holds is removed: another run's stays its own.
void BackupRun::LetGoOfLock() {
    if (!lockHeld_) return;
    files_.ReleaseLock();
    lockHeld_ = false;
    if (!trees_.Remove(lockPath_)) throw StepFailed{"Не удалось удалить «" + lockPath_ + "»."};
}

bool BackupRun::LoadJournal(int& status) {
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
                     problem.what + ". Ничего не изменено; копии файлов игры остались в «" + backup_ + "».");
        status = kBackupJournalRefused;
        return false;
    }
    journal_ = *journal;
    haveJournal_ = true;
    for (const MadeFile& made : journal_.made) madeHashes_.insert(made.hash);
    return true;
}

// Whether another program holds none of the files under the given paths (true: for change); otherwise says which.
bool BackupRun::Available(const std::vector<std::pair<std::string, bool>>& paths) {
    std::string held;
    for (const auto& [path, forChange] : paths) {
        if (trees_.AllAvailable(path, forChange, held)) continue;
        report_.Line("Файл «" + held + "» занят другой программой. Закройте игру и программу выбора перевода и " +
                     "повторите. Ничего не изменено.");
        return false;
    }
    return true;
}

std::string BackupRun::OnDisk(const std::string& relative) {
    std::string resolved, folder = request_.game;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = relative.find('\\', start);
        std::string part = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (files_.KindOf(trees_.Child(folder, part)) == EntryKind::kAbsent) {
            const std::optional<std::vector<FolderEntry>> entries =
                files_.KindOf(folder) == EntryKind::kFolder ? files_.List(folder) : std::nullopt;
            for (const FolderEntry& entry : entries ? *entries : std::vector<FolderEntry>())
                if (FoldAsciiCase(entry.name) == FoldAsciiCase(part)) {
                    part = entry.name;
                    break;
                }
        }
        resolved += (resolved.empty() ? "" : "\\") + part;
        folder = trees_.Child(folder, part);
        if (end == std::string::npos) return resolved;
        start = end + 1;
    }
}

// The journal records a step only once what it depends on is on the disk: every folder changed so far is
// flushed first.
void BackupRun::WriteJournal() {
    trees_.FlushChanged();
    if (!files_.ReplaceFile(journalPath_, FormatJournal(journal_)))
        throw StepFailed{"Не удалось записать журнал «" + journalPath_ + "»."};
    files_.FlushFolder(backup_);
    haveJournal_ = true;
}

void BackupRun::RemoveJournal() {
    trees_.FlushChanged();
    trees_.Remove(journalPath_ + ".new");
    if (haveJournal_ && !files_.RemoveOne(journalPath_)) throw StepFailed{"Не удалось удалить «" + journalPath_ + "»."};
    files_.FlushFolder(backup_);
    haveJournal_ = false;
}

// The backup holds nothing but what a run makes for itself: its journal (when withJournal), its lock, empty
// folders, and the player's files a removal kept.
bool BackupRun::BackupHoldsOnlyOurs(bool withJournal) {
    if (files_.KindOf(backup_) == EntryKind::kAbsent) return true;
    // A journal being replaced when a run was killed: the one it was to replace still holds.
    const std::string journal = FoldAsciiCase(kJournalName), lock = FoldAsciiCase(kLockName);
    const std::string unfinished = FoldAsciiCase(std::string(kJournalName) + ".new");
    const std::string players = FoldAsciiCase(kPlayersFilesName);
    return trees_.ForEachFile(backup_, [&](const std::string&, const std::string& relative) {
        const std::string folded = FoldAsciiCase(relative);
        return (withJournal && folded == journal) || folded == lock || folded == unfinished ||
               folded.rfind(players + '\\', 0) == 0;
    });
}
