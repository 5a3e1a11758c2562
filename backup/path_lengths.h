// backup/path_lengths.h: whether an install into a game folder reaches every path it will write, judged before
// anything is written. Windows opens no path of MAX_PATH (260) UTF-16 units or more with the calls the setup
// program, the switcher, the patcher and this program make, and a stage written half way there could not be
// taken away again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "originals.h"

// The longest path Windows opens with those calls, in UTF-16 units.
constexpr std::size_t kLongestWindowsPath = 259;

struct LongestPath {
    // The whole path in the game folder, with backslashes, and its length in UTF-16 units.
    std::string path;
    std::size_t units = 0;
    // The longest game folder path, in UTF-16 units, below which every path of the install fits.
    std::size_t gameFolderLimit = 0;
};

// Its length in UTF-16 units of a UTF-8 text.
std::size_t Utf16Units(const std::string& text);

// The longest path an install of this release into request.game writes or keeps: each entry of the release
// (release: every file and folder of its Translation folder, relative to it, with backslashes) in the stage, and
// what the game has now at the request's paths in the backup's folder for what a removal moves aside.
LongestPath LongestPathOfInstall(GameFiles& files, const BackupRequest& request,
                                 const std::vector<std::string>& release);

// Reports and answers kBackupPathTooLong when that path is longer than Windows opens; kBackupDone when it fits.
int CheckPathLengths(GameFiles& files, const BackupRequest& request, const std::vector<std::string>& release,
                     BackupReport& report);
