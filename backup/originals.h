// backup/originals.h: saving the game's originals before the translation goes in, and putting them back.
// Every step is written to a journal in the backup folder before it is taken, so a run killed at any moment is
// finished or undone by the next one, of the setup or of the uninstaller.
#pragma once

#include <string>
#include <vector>

#include "game_files.h"

// Exit statuses of the program, which the setup program and its uninstaller act on.
enum BackupStatus {
    kBackupDone = 0,
    kBackupUsage = 1,
    // The folder is not a game folder, or (restore) it holds no journal of ours: nothing was changed.
    kBackupNotTheGame = 2,
    // Install: failed, and what this run did is undone. Restore: not everything could be put back; what
    // could not stays saved, and running it again finishes it.
    kBackupFailed = 3,
    // A file that would be read, replaced, moved or deleted is held by another program: nothing was changed.
    kBackupInUse = 4,
    // The journal is damaged or names a path this release does not change: nothing was changed.
    kBackupJournalRefused = 5,
    // Check: the game folder's path is too long for a path the install would write: nothing was changed.
    kBackupPathTooLong = 6,
};

struct BackupRequest {
    // The game folder, absolute.
    std::string game;
    // Every path this release can change, relative to the game folder, with backslashes: the game's talk
    // table, what the switcher writes into TexturePacks, and each entry the release puts into Translation.
    std::vector<std::string> paths;
    // Restore only: the user's VirtualStore copy of the game folder, whose copies of restored paths would
    // hide them; empty when there is none.
    std::string virtualStore;
    // Install and recover: the setup program made Translation to stage the release in; it had none before.
    bool madeTranslation = false;
};

// Receives the lines a run reports, in Russian, UTF-8; the setup program shows them.
class BackupReport {
public:
    virtual ~BackupReport() = default;
    virtual void Line(const std::string& text) = 0;
};

// Undoes what a killed run left half done and removes stale staging folders. Called before the setup
// program stages a release.
int Recover(GameFiles& files, const BackupRequest& request, BackupReport& report);
// Makes the folder the setup program unpacks the release into (Translation\.setup-new), and Translation when
// the request says the setup makes it, each closed to all but administrators from the moment it exists. Called
// after Recover, which takes away a stage left by an earlier run.
int Stage(GameFiles& files, const BackupRequest& request, BackupReport& report);
// Saves every path of the request not saved yet, then moves the staged release into Translation. On failure
// it undoes this run: the game and Translation are as they were before it.
int Install(GameFiles& files, const BackupRequest& request, BackupReport& report);
// Puts every saved original back and deletes what the translation added: the entries it put into Translation,
// the backup, and Translation itself when the setup made it and nothing of the player's is in it.
int Restore(GameFiles& files, const BackupRequest& request, BackupReport& report);

// The journal's name inside the backup folder (Translation\Backup).
constexpr char kJournalName[] = "journal.txt";
