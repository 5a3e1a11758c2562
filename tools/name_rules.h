// tools/name_rules.h: the rules a name in a team's payload must meet, as Windows and the zip see it. Names are
// the bytes the Linux file system holds, meant to be UTF-8.
#pragma once

#include <string>

// Two names are case twins on Windows when their keys are equal: Windows compares file names by upper-casing
// every UTF-16 code unit one to one (no ß -> SS, no normalisation), and leaves surrogates as they are, so
// letters beyond the Basic Multilingual Plane never fold. Bytes that are not UTF-8 stand for themselves.
std::u16string WindowsCaseKey(const std::string& name);

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates, nothing past
// U+10FFFF. The zip stores names in UTF-8, and Windows reads them so.
bool IsUtf8(const std::string& name);

// Why Windows cannot create a file of this name, or nullptr when it can.
const char* WindowsRefuses(const std::string& name);

// Files that come with a working folder, not with the translation: thumbnail caches, folder settings of
// Windows and macOS, version-control folders and editor backups.
bool IsJunk(const std::string& name);
