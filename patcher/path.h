// patcher/path.h: lexical path handling for hosts with '/' as the only separator.
#pragma once

#include <string>

// base must be absolute. Joins a relative path to it and removes '.', '..' and repeated separators
// without looking at the file system: symbolic links stay as they are, nothing needs to exist.
std::string LexicalFullPath(const std::string& base, const std::string& path);
