// backup/journal.h: what the backup folder holds and what a run is in the middle of, written whole (a new file
// moved over the old) once before each phase and once after it; every step of a phase can be taken again, so
// a run killed inside one is finished or undone by the next. Text, one record a line, UTF-8:
//   translation backup journal 2
//   translation made|found          whether the setup made the Translation folder
//   phase idle|installing           installing: the release is being moved into Translation
//   list PATH                       a path of the release lists this backup was made with, earlier ones too
//   original KIND STATE HASH PATH   KIND absent|file|folder|link; STATE saving|saved; HASH 64 hex digits
//                                   (a file's content, a folder's tree) or "-" (absent, link, still saving)
//   made HASH PATH                  a file a release put into Translation, with its content's hash
//   step aside|putting PATH         while installing: an entry moved aside, or the release's entry moved in
//   count N                         the number of list, original, made and step lines
//   check HASH                      SHA-256 of every byte before this line
// PATH is relative to the game folder, with backslashes. Version 1, which earlier releases wrote, has no list
// and made lines and is read as well.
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
    std::string hash;  // files and folders, once saved
    SaveState state = SaveState::kSaving;
};

// A file of a release as it was put into Translation: what the translation, or the switcher copying from it,
// may leave at a path the game did not have.
struct MadeFile {
    std::string hash;
    std::string path;
};

enum class StepKind { kAside, kPutting };

struct PutStep {
    StepKind kind = StepKind::kAside;
    std::string path;  // Translation\NAME
};

struct Journal {
    bool translationMade = false;
    bool installing = false;
    std::vector<std::string> listed;
    std::vector<Original> originals;
    std::vector<MadeFile> made;
    std::vector<PutStep> steps;
};

std::string FormatJournal(const Journal& journal);

struct JournalProblem {
    int line = 0;  // 1-based; 0 for the file as a whole
    std::string what;  // Russian
};

// The journal in text, checked whole before anything is done with it: its form and check sum, and every path:
// relative, with no empty, "." or ".." part, no drive, stream or device name, under the game's talk table,
// TexturePacks or Translation, and an original or step one of `allowed` or of the journal's own list lines
// (ASCII letter case aside), named once.
std::optional<Journal> ParseJournal(const std::string& text, const std::vector<std::string>& allowed,
                                    JournalProblem& problem);

// Why a relative game path is unsafe to act on, in Russian; empty when it is fine.
std::string UnsafePathReason(const std::string& path);
