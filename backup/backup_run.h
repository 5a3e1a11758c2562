// backup/backup_run.h: one run of the backup program on a game folder: what install, restore and recover
// share (the game folder held, the checks made before anything changes, the lock, the journal), and the steps
// each takes, in backup_run.cpp, saving.cpp and putting_back.cpp.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "journal.h"
#include "originals.h"
#include "trees.h"

// A step that could not be taken, with the line that says so.
struct StepFailed {
    std::string what;
};

class BackupRun {
public:
    BackupRun(GameFiles& files, const BackupRequest& request, BackupReport& report);
    ~BackupRun();
    BackupRun(const BackupRun&) = delete;
    BackupRun& operator=(const BackupRun&) = delete;

    int Recover();
    int Stage();
    int Install();
    int Restore();

private:
    std::string Join(const std::string& folder, const std::string& relative) const;
    std::string Game(const std::string& relative) const { return Join(request_.game, relative); }
    std::string Saved(const std::string& relative) const { return Join(backup_, relative); }
    std::string InTranslation(const std::string& name) const { return Join(translation_, name); }

    // Before anything changes: each says what is wrong in the report and answers false.
    bool CheckedPaths();
    bool HoldGame();
    bool IsGameFolder();
    bool TranslationIsAFolder();
    bool NoLinkAbove(const std::vector<std::string>& paths);
    int TakeLock();
    std::string LockFailure() const;
    // TakeLock where nothing has changed yet: a lock that cannot be made is said so too.
    int TakeLockBeforeAnyChange();
    void LetGoOfLock();
    // Reads the journal: true when there is none or it is sound; otherwise reports it and the status is set.
    bool LoadJournal(int& status);
    bool Available(const std::vector<std::pair<std::string, bool>>& paths);
    // The paths of the request and of the journal a run may change, in the game and in the backup.
    std::vector<std::string> PathsToCheck() const;

    // The relative path with each part named as the game folder has it, ASCII letter case aside.
    std::string OnDisk(const std::string& relative);
    void WriteJournal();
    void RemoveJournal();
    bool BackupHoldsOnlyOurs(bool withJournal);

    // Saving and putting the release in (saving.cpp).
    void UndoUnfinished();
    void VerifySavedCopies();
    void SaveOriginals(const std::vector<std::string>& paths);
    void PutRelease(const std::vector<FolderEntry>& staged);
    void ProtectWhatAdministratorsRun();
    void KeepAsideLinks();
    void UndoThisRun(std::size_t originalsBefore);
    bool TidyWhenEmpty();

    // Putting back (putting_back.cpp).
    bool RestoreOne(const Original& original);
    bool IsOurs(const std::string& hash);
    void KeepPlayersFiles(const std::string& path, const std::string& relative, const Original* original);

    GameFiles& files_;
    Trees trees_;
    const BackupRequest& request_;
    BackupReport& report_;
    std::vector<std::string> paths_;
    std::string virtualStore_;  // empty when the player has none
    std::string translation_, backup_, journalPath_, lockPath_, stage_, aside_, replaced_, players_;
    Journal journal_;
    bool haveJournal_ = false;
    bool lockHeld_ = false;
    bool lockMade_ = false;
    std::set<std::string> madeHashes_;
};

// Names inside the backup folder besides the saved copies, which all lie under the game's own parts.
constexpr char kLockName[] = "journal.lock";
// What a removal found of the player's at a path the translation made, kept for him.
constexpr char kPlayersFilesName[] = "Файлы игрока";
// Copies of one path kept there at most: "NAME (2)" up to "NAME (100)".
constexpr int kMostKeptCopies = 100;
// A folder put back moves what stood in its place here first, until what is ours in it is gone.
constexpr char kReplacedName[] = "~replaced";
