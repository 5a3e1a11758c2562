// backup/saving.cpp: saving the game's originals and putting the staged release into Translation (install),
// and undoing what a killed or failed run left (recover, and an install's own failure).
#include <algorithm>

#include "ascii_case.h"
#include "backup_run.h"
#include "payload_layout.h"

namespace {

const std::string kTranslationPrefix = std::string(layout::kTranslationFolder) + "\\";

bool IsInTranslation(const std::string& path) {
    return FoldAsciiCase(path).rfind(FoldAsciiCase(kTranslationPrefix), 0) == 0;
}

std::set<std::string> FoldedPaths(const std::vector<Original>& originals) {
    std::set<std::string> folded;
    for (const Original& original : originals) folded.insert(FoldAsciiCase(original.path));
    return folded;
}

}  // namespace

// What a killed run left: a release half moved into Translation goes back out, the entries moved aside come
// back, and copies begun but not finished are dropped (the game's file is still the original).
void BackupRun::UndoUnfinished() {
    // Left by an install that finished: the earlier release's entries, or the player's, which the backup holds.
    if (!journal_.installing) {
        KeepAsideLinks();
        if (!trees_.Remove(aside_)) throw StepFailed{"Не удалось удалить «" + aside_ + "»."};
    }
    if (journal_.installing) {
        for (auto step = journal_.steps.rbegin(); step != journal_.steps.rend(); ++step) {
            const std::string name = step->path.substr(kTranslationPrefix.size());
            const std::string inTranslation = InTranslation(name);
            if (step->kind == StepKind::kPutting) {
                // Still staged: it never moved in. Moved in: it is the release's, and goes.
                if (files_.KindOf(Join(stage_, name)) == EntryKind::kAbsent && !trees_.Remove(inTranslation))
                    throw StepFailed{"Не удалось удалить «" + inTranslation + "»."};
            } else if (files_.KindOf(Join(aside_, name)) != EntryKind::kAbsent &&
                       files_.KindOf(inTranslation) == EntryKind::kAbsent) {
                if (!trees_.Move(Join(aside_, name), inTranslation))
                    throw StepFailed{"Не удалось вернуть «" + inTranslation + "» на место."};
            }
        }
        journal_.installing = false;
        journal_.steps.clear();
        WriteJournal();
    }
    if (files_.KindOf(aside_) == EntryKind::kFolder) {
        const std::optional<std::vector<FolderEntry>> left = files_.List(aside_);
        if (left && left->empty()) trees_.Remove(aside_);
    }
    const std::size_t before = journal_.originals.size();
    for (auto it = journal_.originals.begin(); it != journal_.originals.end();) {
        if (it->state == SaveState::kSaved) {
            ++it;
            continue;
        }
        if (!trees_.Remove(Saved(it->path))) throw StepFailed{"Не удалось удалить «" + Saved(it->path) + "»."};
        it = journal_.originals.erase(it);
    }
    if (journal_.originals.size() != before) WriteJournal();
}

// A saved copy that is gone or damaged while the game still holds the original is dropped, and saved again with
// what was never saved.
void BackupRun::VerifySavedCopies() {
    const std::size_t recorded = journal_.originals.size();
    for (auto it = journal_.originals.begin(); it != journal_.originals.end();) {
        if (it->kind == EntryKind::kAbsent || it->kind == EntryKind::kLink ||
            trees_.Matches(Saved(it->path), it->kind, it->hash)) {
            ++it;
        } else if (trees_.Matches(Game(it->path), it->kind, it->hash)) {
            if (!trees_.Remove(Saved(it->path))) throw StepFailed{"Не удалось удалить «" + Saved(it->path) + "»."};
            it = journal_.originals.erase(it);
        } else {
            report_.Line("Сохранённой копии «" + Saved(it->path) + "» нет или она повреждена, а в игре уже не " +
                         "исходный файл: вернуть его при удалении перевода будет нельзя.");
            ++it;
        }
    }
    if (journal_.originals.size() != recorded) WriteJournal();
}

// All the paths at once: one journal write names them as being saved, one more once every copy and every folder
// on its way is on the disk. Each file is read once, its hash taken while it is copied.
void BackupRun::SaveOriginals(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    const std::size_t first = journal_.originals.size();
    for (const std::string& path : paths) {
        const std::string onDisk = OnDisk(path);
        // A link planted above it since the checks would pass for the game's own link, which is never copied.
        const std::string link = files_.LinkAbove(Game(onDisk));
        if (!link.empty()) throw StepFailed{"«" + link + "» — ссылка на другую папку или файл, а не папка игры."};
        journal_.originals.push_back({onDisk, files_.KindOf(Game(onDisk)), std::string(), SaveState::kSaving});
    }
    WriteJournal();
    for (std::size_t i = first; i < journal_.originals.size(); ++i) {
        Original& original = journal_.originals[i];
        const std::string saved = Saved(original.path);
        // Left by an earlier run whose journal was lost: this copy is of no use.
        if (!trees_.Remove(saved)) throw StepFailed{"Не удалось удалить «" + saved + "»."};
        if (original.kind != EntryKind::kFile && original.kind != EntryKind::kFolder) continue;
        std::string failed;
        if (!trees_.MakeFoldersAbove(backup_, saved, failed))
            throw StepFailed{"Не удалось создать папку «" + failed + "»."};
        std::string failure;
        const std::optional<std::string> hash = trees_.Copy(Game(original.path), saved, failure);
        if (!hash) throw StepFailed{failure};
        original.hash = *hash;
    }
    for (std::size_t i = first; i < journal_.originals.size(); ++i) journal_.originals[i].state = SaveState::kSaved;
    WriteJournal();
    for (std::size_t i = first; i < journal_.originals.size(); ++i) {
        const Original& original = journal_.originals[i];
        if (original.kind == EntryKind::kAbsent) report_.Line("Не было в игре: " + original.path);
        else if (original.kind == EntryKind::kLink) report_.Line("Ссылка, оставлена как есть: " + original.path);
        else report_.Line("Сохранено: " + original.path);
    }
}

// The whole plan goes into the journal first; each move can then be undone from what stands where.
void BackupRun::PutRelease(const std::vector<FolderEntry>& staged) {
    // What the release brings, by content: at paths the game did not have, a removal deletes only files like these.
    std::set<std::pair<std::string, std::string>> made;
    for (const MadeFile& file : journal_.made) made.insert({file.hash, FoldAsciiCase(file.path)});
    auto addMade = [&](const std::string& folder, const std::string& relativeFolder) {
        return trees_.ForEachFile(folder, [&](const std::string& file, const std::string& relative) {
            const std::optional<std::string> hash = trees_.Describe(file, EntryKind::kFile);
            if (!hash) return false;
            const std::string name = relativeFolder + (relative.empty() ? "" : "\\" + relative);
            if (made.insert({*hash, FoldAsciiCase(name)}).second) journal_.made.push_back({*hash, name});
            return true;
        });
    };
    const std::set<std::string> saved = FoldedPaths(journal_.originals);
    for (const FolderEntry& entry : staged) {
        const std::string path = kTranslationPrefix + entry.name;
        if (!addMade(Join(stage_, entry.name), path)) throw StepFailed{"Не удалось прочитать «" + Join(stage_, entry.name) + "»."};
        // An earlier release's entry, which the game did not have: what its switcher copied is ours too.
        const auto original = std::find_if(journal_.originals.begin(), journal_.originals.end(), [&](const Original& o) {
            return FoldAsciiCase(o.path) == FoldAsciiCase(path);
        });
        if (original != journal_.originals.end() && original->kind == EntryKind::kAbsent &&
            !addMade(InTranslation(entry.name), path))
            throw StepFailed{"Не удалось прочитать «" + InTranslation(entry.name) + "»."};
    }
    std::set<std::string> listed;
    for (const std::string& path : journal_.listed) listed.insert(FoldAsciiCase(path));
    for (const std::string& path : request_.paths)
        if (listed.insert(FoldAsciiCase(path)).second) journal_.listed.push_back(path);

    journal_.installing = true;
    journal_.steps.clear();
    for (const FolderEntry& entry : staged) {
        const std::string path = kTranslationPrefix + entry.name;
        if (files_.KindOf(InTranslation(entry.name)) != EntryKind::kAbsent) journal_.steps.push_back({StepKind::kAside, path});
        journal_.steps.push_back({StepKind::kPutting, path});
    }
    WriteJournal();
    for (const FolderEntry& entry : staged) {
        const std::string inTranslation = InTranslation(entry.name);
        if (files_.KindOf(inTranslation) != EntryKind::kAbsent) {
            if (!trees_.MakeFolder(aside_)) throw StepFailed{"Не удалось создать папку «" + aside_ + "»."};
            if (!trees_.Move(inTranslation, Join(aside_, entry.name)))
                throw StepFailed{"Не удалось заменить «" + inTranslation + "»: файл занят или нет прав на запись."};
        }
        if (!trees_.Move(Join(stage_, entry.name), inTranslation))
            throw StepFailed{"Не удалось записать «" + inTranslation + "»."};
    }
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
    trees_.Remove(aside_);
    trees_.Remove(stage_);
    trees_.FlushChanged();
}

// What an install moved aside is the earlier release's, or the player's, which the backup holds; but a link of
// the player's has no copy there, so the link itself goes into the backup.
void BackupRun::KeepAsideLinks() {
    for (const Original& original : journal_.originals) {
        if (original.kind != EntryKind::kLink || !IsInTranslation(original.path)) continue;
        const std::string aside = Join(aside_, original.path.substr(kTranslationPrefix.size()));
        if (files_.KindOf(aside) != EntryKind::kLink || files_.KindOf(Saved(original.path)) != EntryKind::kAbsent ||
            !trees_.MakeFolder(Saved(layout::kTranslationFolder)))
            continue;
        trees_.Move(aside, Saved(original.path));
    }
    trees_.FlushChanged();
}

// After a failure: the release out again, this run's copies dropped, and what the setup made for itself gone.
void BackupRun::UndoThisRun(std::size_t originalsBefore) {
    UndoUnfinished();
    if (journal_.originals.size() > originalsBefore) {
        while (journal_.originals.size() > originalsBefore) {
            if (!trees_.Remove(Saved(journal_.originals.back().path)))
                throw StepFailed{"Не удалось удалить «" + Saved(journal_.originals.back().path) + "»."};
            journal_.originals.pop_back();
        }
        WriteJournal();
    }
    trees_.Remove(stage_);
    TidyWhenEmpty();
}

// With nothing saved, the backup has no more use: it goes, and Translation too when the setup made it and
// nothing else is in it. What the journal does not name is looked for first, while the journal is still there
// to say so again. False when a folder that should go stays.
bool BackupRun::TidyWhenEmpty() {
    if (!journal_.originals.empty() || journal_.installing) return true;
    if (!BackupHoldsOnlyOurs(true)) {
        report_.Line("В папке «" + backup_ + "» остались файлы, которых нет в журнале установки; они не тронуты.");
        return false;
    }
    const std::optional<std::vector<FolderEntry>> inside = files_.List(backup_);
    for (const FolderEntry& entry : inside ? *inside : std::vector<FolderEntry>())
        if (entry.kind == EntryKind::kFolder && FoldAsciiCase(entry.name) != FoldAsciiCase(kPlayersFilesName))
            trees_.RemoveEmptyFolders(Join(backup_, entry.name));
    // The lock before the journal: whatever of the two stays, the journal says to run it again.
    LetGoOfLock();
    RemoveJournal();
    trees_.RemoveEmptyFolders(backup_);
    trees_.FlushChanged();
    if (files_.KindOf(backup_) != EntryKind::kAbsent) {
        if (files_.KindOf(players_) != EntryKind::kAbsent) return true;
        const std::optional<std::vector<FolderEntry>> left = files_.List(backup_);
        // A link someone put there is neither followed nor taken away: it is not ours.
        if (left && !left->empty())
            report_.Line("В папке «" + backup_ + "» осталось то, чего нет в журнале установки (ссылка или папка); " +
                         "это не тронуто, и папку можно удалить самому.");
        else
            report_.Line("Не удалось удалить пустую папку «" + backup_ + "»; её можно удалить самому.");
        return false;
    }
    if (journal_.translationMade) {
        const std::optional<std::vector<FolderEntry>> left = files_.List(translation_);
        if (left && left->empty() && !trees_.Remove(translation_)) {
            report_.Line("Не удалось удалить пустую папку «" + translation_ + "»; её можно удалить самому.");
            return false;
        }
        trees_.FlushChanged();
    }
    return true;
}

int BackupRun::Recover() {
    if (!CheckedPaths()) return kBackupUsage;
    if (files_.KindOf(translation_) == EntryKind::kAbsent) return kBackupDone;
    if (!HoldGame() || !NoLinkAbove(PathsToCheck())) return kBackupFailed;
    if (!TranslationIsAFolder()) return kBackupFailed;
    if (files_.KindOf(backup_) == EntryKind::kFolder) {
        if (const int lock = TakeLockBeforeAnyChange(); lock != kBackupDone) return lock;
    }
    // Held files and the journal are looked at before anything changes.
    int status = kBackupDone;
    if (!LoadJournal(status)) return status;
    if (!NoLinkAbove(PathsToCheck())) return kBackupFailed;
    std::vector<std::pair<std::string, bool>> touched = {{stage_, true}};
    for (const PutStep& step : journal_.steps) touched.push_back({Game(step.path), true});
    if (!Available(touched)) return kBackupInUse;
    // Staged by a run that did not finish: the release's own files, made again by the next setup.
    if (!trees_.Remove(stage_)) {
        report_.Line("Не удалось удалить «" + stage_ + "».");
        return kBackupFailed;
    }
    try {
        if (!haveJournal_) {
            // A setup killed or stopped before its first journal: only what it makes for itself is taken away;
            // Translation too when the setup says it made it, else it stays, since nothing says whose it is.
            if (files_.KindOf(backup_) == EntryKind::kFolder && BackupHoldsOnlyOurs(false)) {
                trees_.Remove(journalPath_ + ".new");
                LetGoOfLock();
                trees_.RemoveEmptyFolders(backup_);
            }
            if (request_.madeTranslation) {
                const std::optional<std::vector<FolderEntry>> left = files_.List(translation_);
                if (left && left->empty()) trees_.Remove(translation_);
            }
            trees_.FlushChanged();
            return kBackupDone;
        }
        UndoUnfinished();
        TidyWhenEmpty();
        trees_.FlushChanged();
    } catch (const StepFailed& failure) {
        report_.Line(failure.what);
        return kBackupFailed;
    }
    return kBackupDone;
}

// The uninstaller, the switcher and what it starts are run from Translation, by an administrator too: no other
// user may replace them. The Translation folder the setup made is protected whole; one of the player's keeps his
// rights, and only the stage (which becomes the release's entries) and the backup are protected.
void BackupRun::ProtectWhatAdministratorsRun() {
    const std::vector<std::string> folders =
        journal_.translationMade ? std::vector<std::string>{translation_} : std::vector<std::string>{stage_, backup_};
    for (const std::string& folder : folders)
        if (!files_.Protect(folder))
            report_.Line("Не удалось закрыть «" + folder + "» от изменений другими пользователями.");
}

// The setup program unpacks the release here as an administrator, and the uninstaller among it: a folder that
// others could open while it fills would let them swap what an administrator runs later.
int BackupRun::Stage() {
    if (!CheckedPaths()) return kBackupUsage;
    if (!HoldGame()) return kBackupNotTheGame;
    if (!IsGameFolder()) return kBackupNotTheGame;
    const EntryKind translation = files_.KindOf(translation_);
    if (request_.madeTranslation && translation != EntryKind::kAbsent) {
        report_.Line("Папка «" + translation_ + "» появилась, пока шла установка. Ничего не изменено.");
        return kBackupFailed;
    }
    if (!request_.madeTranslation) {
        if (translation == EntryKind::kAbsent) {
            report_.Line("Папки «" + translation_ + "» нет. Ничего не изменено.");
            return kBackupFailed;
        }
        if (!TranslationIsAFolder() || !NoLinkAbove({Join(stage_, "-")})) return kBackupFailed;
        if (files_.KindOf(stage_) != EntryKind::kAbsent) {
            report_.Line("«" + stage_ + "» уже есть. Ничего не изменено.");
            return kBackupFailed;
        }
    }
    if (request_.madeTranslation && !trees_.MakeProtectedFolder(translation_)) {
        report_.Line("Не удалось создать папку «" + translation_ + "». Ничего не изменено.");
        return kBackupFailed;
    }
    if (!trees_.MakeProtectedFolder(stage_)) {
        report_.Line("Не удалось создать папку «" + stage_ + "».");
        if (request_.madeTranslation && !trees_.Remove(translation_))
            report_.Line("Не удалось удалить пустую папку «" + translation_ + "»; её можно удалить самому.");
        trees_.FlushChanged();
        return kBackupFailed;
    }
    trees_.FlushChanged();
    return kBackupDone;
}

int BackupRun::Install() {
    if (!CheckedPaths()) return kBackupUsage;
    if (!HoldGame()) return kBackupNotTheGame;
    if (!NoLinkAbove(PathsToCheck())) return kBackupFailed;
    if (!IsGameFolder()) return kBackupNotTheGame;
    if (!TranslationIsAFolder()) return kBackupFailed;
    // A lock that cannot be made fails the run like any step, below; one another run holds stops it here.
    int lock = kBackupDone;
    if (files_.KindOf(backup_) == EntryKind::kFolder && (lock = TakeLock()) == kBackupInUse) return kBackupInUse;
    int status = kBackupDone;
    if (!LoadJournal(status)) return status;
    if (!NoLinkAbove(PathsToCheck())) return kBackupFailed;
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
    if (!haveJournal_ && !BackupHoldsOnlyOurs(false)) {
        report_.Line("В «" + backup_ + "» есть файлы, но нет журнала установки: это не копия, сделанная " +
                     "программой установки. Ничего не изменено.");
        return kBackupJournalRefused;
    }

    std::set<std::string> saved = FoldedPaths(journal_.originals);
    std::vector<std::pair<std::string, bool>> touched;
    for (const std::string& path : paths_)
        if (!saved.count(FoldAsciiCase(path))) touched.push_back({Game(OnDisk(path)), false});
    for (const FolderEntry& entry : *staged) touched.push_back({InTranslation(entry.name), true});
    for (const PutStep& step : journal_.steps) touched.push_back({Game(step.path), true});
    if (!Available(touched)) return kBackupInUse;

    if (!haveJournal_) journal_.translationMade = request_.madeTranslation;
    std::size_t kept = journal_.originals.size();
    try {
        if (files_.KindOf(backup_) == EntryKind::kAbsent) {
            if (!trees_.MakeProtectedFolder(backup_)) throw StepFailed{"Не удалось создать папку «" + backup_ + "»."};
            if ((lock = TakeLock()) == kBackupInUse) return kBackupInUse;
        }
        if (lock != kBackupDone) throw StepFailed{LockFailure()};
        ProtectWhatAdministratorsRun();
        UndoUnfinished();
        kept = journal_.originals.size();
        if (!haveJournal_) WriteJournal();
        VerifySavedCopies();
        kept = journal_.originals.size();
        saved = FoldedPaths(journal_.originals);
        std::vector<std::string> toSave;
        for (const std::string& path : paths_)
            if (!saved.count(FoldAsciiCase(path))) toSave.push_back(path);
        SaveOriginals(toSave);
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
