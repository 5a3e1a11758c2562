// patcher/group.h: group mode, folding loose files into an archive.
#pragma once

#include <string>

#include "report.h"

// Appends every file of the folder that is named like an entry of the archive, points the entry at the
// appended bytes and rewrites the directory block. On failure the archive is left as it was (its directory
// at least, when even the undo fails).
// folderPath ends with the separator. False when the run failed.
bool GroupFiles(const std::string& archivePath, const std::string& folderPath, Reporter& reporter);
