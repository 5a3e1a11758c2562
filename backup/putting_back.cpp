// backup/putting_back.cpp: putting the game's originals back and taking away what the translation added (the
// uninstaller's run). Each step can be taken again: what stands where says how far an interrupted run got.
#include <algorithm>

#include "ascii_case.h"
#include "backup_run.h"
#include "payload_layout.h"

namespace {

const std::string kTranslationPrefix = std::string(layout::kTranslationFolder) + "\\";

bool IsInTranslation(const std::string& path) {
    return FoldAsciiCase(path).rfind(FoldAsciiCase(kTranslationPrefix), 0) == 0;
}

bool IsUninstaller(const std::string& path) {
    return FoldAsciiCase(path) == FoldAsciiCase(kTranslationPrefix + layout::kSetupUninstallerName);
}

}  // namespace

// A file the release put into Translation, or the switcher copied from there: the same bytes as one of the
// release's files. A journal of an earlier version names none; the release's entries in Translation say then.
bool BackupRun::IsOurs(const std::string& hash) {
    if (madeHashes_.empty()) {
        madeHashes_.insert(std::string());  // looked for once
        for (const Original& original : journal_.originals) {
            if (original.kind != EntryKind::kAbsent || !IsInTranslation(original.path)) continue;
            const std::string entry = Game(original.path);
            trees_.ForEachFile(entry, [&](const std::string& file, const std::string&) {
                const std::optional<std::string> found = trees_.Describe(file, EntryKind::kFile);
                if (found) madeHashes_.insert(*found);
                return true;
            });
        }
    }
    return madeHashes_.count(hash) > 0;
}

// What stands at path (the game's relative path `relative`) that the translation did not make goes into the
// player's folder in the backup, and is named; the rest goes. original, when given, is the folder the game had
// there: its own files, already back in place, go too.
void BackupRun::KeepPlayersFiles(const std::string& path, const std::string& relative, const Original* original) {
    const EntryKind kind = files_.KindOf(path);
    if (kind == EntryKind::kLink) {
        if (!trees_.Remove(path)) throw StepFailed{"Не удалось удалить «" + path + "»."};
        return;
    }
    // Listed whole first: the moves below change the folders being walked.
    std::vector<std::pair<std::string, std::string>> files;
    if (!trees_.ForEachFile(path, [&](const std::string& file, const std::string& inner) {
            files.push_back({file, inner});
            return true;
        }))
        throw StepFailed{"Не удалось прочитать папку «" + path + "»."};
    for (const auto& [file, inner] : files) {
        const std::string gamePath = relative + (inner.empty() ? "" : "\\" + inner);
        const std::string inOriginal = original ? Game(gamePath) : std::string();
        const std::optional<std::string> hash = trees_.Describe(file, EntryKind::kFile);
        const bool sameAsOriginal = original && hash && trees_.Matches(inOriginal, EntryKind::kFile, *hash);
        if ((hash && IsOurs(*hash)) || sameAsOriginal) {
            if (!trees_.Remove(file)) throw StepFailed{"Не удалось удалить «" + file + "»."};
            continue;
        }
        // A name that cannot be reached (too long for Windows, say) never reads as absent: the search ends.
        std::string kept = Join(players_, gamePath);
        for (int n = 2; files_.KindOf(kept) != EntryKind::kAbsent; ++n) {
            if (n > kMostKeptCopies)
                throw StepFailed{"Не удалось перенести «" + file + "» в папку «" + players_ + "»: там нет свободного имени."};
            kept = Join(players_, gamePath) + " (" + std::to_string(n) + ")";
        }
        std::string failed;
        if (!trees_.MakeFoldersAbove(backup_, kept, failed))
            throw StepFailed{"Не удалось создать папку «" + failed + "»."};
        if (!trees_.Move(file, kept)) throw StepFailed{"Не удалось перенести «" + file + "» в «" + kept + "»."};
        report_.Line("Не из перевода, сохранено в «" + kept + "»: " + gamePath);
    }
    if (kind == EntryKind::kFolder) trees_.RemoveEmptyFolders(path);
    if (files_.KindOf(path) != EntryKind::kAbsent) throw StepFailed{"Не удалось удалить «" + path + "»."};
}

bool BackupRun::RestoreOne(const Original& original) {
    const std::string game = Game(original.path), saved = Saved(original.path);
    const std::string replaced = Join(replaced_, original.path);
    if (original.kind == EntryKind::kLink) {
        // A link is never copied: one still there is left alone; what the translation put in its place goes,
        // and the link comes back when the install kept it.
        if (files_.KindOf(game) == EntryKind::kLink) {
            trees_.Remove(saved);
            return true;
        }
        if (files_.KindOf(game) != EntryKind::kAbsent) KeepPlayersFiles(game, original.path, nullptr);
        if (files_.KindOf(saved) == EntryKind::kLink && trees_.Move(saved, game)) {
            report_.Line("Возвращено: " + original.path);
            return true;
        }
        report_.Line("Ссылку «" + game + "» вернуть нельзя: её уже нет, а копий ссылок программа не делает.");
        return true;
    }
    // Left by a run that stopped after it put the original back: what stood there before.
    if (files_.KindOf(replaced) != EntryKind::kAbsent && files_.KindOf(game) != EntryKind::kAbsent) {
        if (original.kind == EntryKind::kFolder) KeepPlayersFiles(replaced, original.path, &original);
        else if (!trees_.Remove(replaced)) throw StepFailed{"Не удалось удалить «" + replaced + "»."};
    }
    if (original.kind == EntryKind::kAbsent) {
        if (files_.KindOf(game) != EntryKind::kAbsent) {
            KeepPlayersFiles(game, original.path, nullptr);
            report_.Line("Удалено: " + original.path);
        }
    } else if (trees_.Matches(game, original.kind, original.hash)) {
        // A copy that is not needed (the game already holds the original) is the backup's own.
        if (!trees_.Remove(saved)) {
            report_.Line("Не удалось удалить «" + saved + "»: файл занят.");
            return false;
        }
    } else {
        if (!trees_.Matches(saved, original.kind, original.hash)) {
            report_.Line("Не удалось вернуть «" + game + "»: сохранённой копии «" + saved + "» нет или она повреждена.");
            return false;
        }
        // What stands there moves into the backup first, and goes only once the original is back on the disk.
        if (files_.KindOf(game) != EntryKind::kAbsent) {
            std::string failed;
            if (!trees_.MakeFoldersAbove(backup_, replaced, failed)) {
                report_.Line("Не удалось создать папку «" + failed + "».");
                return false;
            }
            if (!trees_.Move(game, replaced)) {
                report_.Line("Не удалось удалить «" + game + "»: файл занят.");
                return false;
            }
        }
        if (!trees_.Move(saved, game)) {
            report_.Line("Не удалось вернуть на место «" + game + "». Сохранённая копия осталась в «" + saved + "».");
            return false;
        }
        trees_.FlushChanged();
        if (files_.KindOf(replaced) != EntryKind::kAbsent) {
            if (original.kind == EntryKind::kFolder) KeepPlayersFiles(replaced, original.path, &original);
            else if (!trees_.Remove(replaced)) throw StepFailed{"Не удалось удалить «" + replaced + "»."};
        }
        report_.Line("Возвращено: " + original.path);
    }
    if (!virtualStore_.empty()) trees_.Remove(Join(virtualStore_, original.path));
    return true;
}

int BackupRun::Restore() {
    if (!CheckedPaths()) return kBackupUsage;
    if (!HoldGame() || !NoLinkAbove(PathsToCheck()) || !IsGameFolder()) return kBackupNotTheGame;
    if (files_.KindOf(journalPath_) == EntryKind::kAbsent) {
        report_.Line("В «" + translation_ + "» нет журнала установки перевода: здесь нечего удалять. Ничего не " +
                     "изменено.");
        return kBackupNotTheGame;
    }
    if (!TranslationIsAFolder()) return kBackupNotTheGame;
    if (const int lock = TakeLockBeforeAnyChange(); lock != kBackupDone) return lock;
    int status = kBackupDone;
    if (!LoadJournal(status)) return status;
    if (!NoLinkAbove(PathsToCheck())) return kBackupNotTheGame;

    std::vector<std::pair<std::string, bool>> touched;
    for (const Original& original : journal_.originals) {
        touched.push_back({Game(original.path), true});
        touched.push_back({Saved(original.path), true});
    }
    for (const PutStep& step : journal_.steps) touched.push_back({Game(step.path), true});
    if (!Available(touched)) return kBackupInUse;

    try {
        UndoUnfinished();
        // The game's files first, Translation's last, and the uninstaller last of all: until everything else
        // is back, the uninstaller and the switcher stay.
        bool complete = true;
        for (bool translationPart : {false, true}) {
            if (!complete) break;
            std::vector<std::size_t> order;
            for (std::size_t i = journal_.originals.size(); i-- > 0;)
                if (IsInTranslation(journal_.originals[i].path) == translationPart) order.push_back(i);
            std::stable_partition(order.begin(), order.end(),
                                  [&](std::size_t i) { return !IsUninstaller(journal_.originals[i].path); });
            std::vector<bool> back(journal_.originals.size(), false);
            for (std::size_t i : order) {
                if (RestoreOne(journal_.originals[i])) back[i] = true;
                else complete = false;
            }
            std::vector<Original> left;
            for (std::size_t i = 0; i < journal_.originals.size(); ++i)
                if (!back[i]) left.push_back(journal_.originals[i]);
            if (left.size() != journal_.originals.size()) {
                journal_.originals = left;
                WriteJournal();
            }
        }
        if (!complete) {
            report_.Line("Не всё удалось вернуть: сохранённые копии остались в «" + backup_ + "». Закройте игру и " +
                         "запустите удаление перевода ещё раз, чтобы закончить его.");
            return kBackupFailed;
        }
        if (!trees_.Remove(aside_)) throw StepFailed{"Не удалось удалить «" + aside_ + "»."};
        if (!trees_.Remove(stage_)) throw StepFailed{"Не удалось удалить «" + stage_ + "»."};
        trees_.RemoveEmptyFolders(replaced_);
        if (!TidyWhenEmpty()) return kBackupFailed;
    } catch (const StepFailed& failure) {
        report_.Line(failure.what);
        report_.Line("Удаление не закончено; запустите его ещё раз.");
        return kBackupFailed;
    }
    report_.Line("Игра возвращена в прежний вид.");
    return kBackupDone;
}
