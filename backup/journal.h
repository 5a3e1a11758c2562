// backup/journal.h: what the backup folder holds and what a run is in the middle of, written whole (a new file
// moved over the old) before each step is taken. Text, one record a line, UTF-8:
//   translation backup journal 1
//   translation made|found          whether the setup made the Translation folder
//   phase idle|installing           installing: the release is being moved into Translation
//   original KIND STATE HASH PATH   KIND absent|file|folder|link; STATE saving|saved; HASH 64 hex digits
//                                   (a file's content, a folder's tree) or "-" (absent, link)
//   step aside|putting PATH         while installing: an entry moved aside, or the release's entry moved in
//   count N                         the number of original and step lines
//   check HASH                      SHA-256 of every byte before this line
// PATH is relative to the game folder, with backslashes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game_files.h"

enum class SaveState { kSaving, kSaved };

// A game path as it was before the translation's first install.
struct Original {
    std::string path;
    EntryKind kind = EntryKind::kAbsent;
    std::string hash;  // files and folders
    SaveState state = SaveState::kSaving;
};

enum class StepKind { kAside, kPutting };

struct PutStep {
    StepKind kind = StepKind::kAside;
    std::string path;  // Translation\NAME
};

struct Journal {
    bool translationMade = false;
    bool installing = false;
    std::vector<Original> originals;
    std::vector<PutStep> steps;
};

std::string FormatJournal(const Journal& journal);

struct JournalProblem {
    int line = 0;  // 1-based; 0 for the file as a whole
    std::string what;  // Russian
};

// The journal in text, checked whole before anything is done with it: its form and check sum, and every path:
// relative, with no empty, "." or ".." part, no drive, stream or device name, and one of `allowed` (ASCII
// letter case aside), named once.
std::optional<Journal> ParseJournal(const std::string& text, const std::vector<std::string>& allowed,
                                    JournalProblem& problem);

// Why a relative game path is unsafe to act on, in Russian; empty when it is fine.
std::string UnsafePathReason(const std::string& path);
