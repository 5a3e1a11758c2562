// patcher/group.h: group mode, folding loose files into an archive, and its reverse, extraction.
#pragma once

#include <cstdio>
#include <string>

// Appends every file of the folder that is named like an entry of the archive, points the entry at the
// appended bytes and rewrites the directory block. Each folded-in path, and any failure, is printed to out.
// On failure the archive is left as it was. folderPath ends with the separator.
bool GroupFiles(const std::string& archivePath, const std::string& folderPath, std::FILE* out);

// Writes each entry's data to a new file of the entry's name in the folder; existing files are left alone.
// False only when the archive cannot be opened or is broken.
bool ExtractFiles(const std::string& archivePath, const std::string& folderPath, std::FILE* out);

// Entries that group mode and extraction never touch: a file for them would not lie directly in the folder.
bool IsSkippedName(const std::string& name);
