// patcher/extract.h: extraction, the reverse of group mode.
#pragma once

#include <string>

#include "report.h"

// Writes each entry's data to a new file of the entry's name in the folder; existing files are left alone. A
// file takes its name only with all its bytes on the device; what an interrupted run left under other names
// is removed. False only when the archive cannot be opened or is broken. folderPath ends with the separator.
bool ExtractFiles(const std::string& archivePath, const std::string& folderPath, Reporter& reporter);
