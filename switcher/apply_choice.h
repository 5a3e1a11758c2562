// switcher/apply_choice.h: installing the player's choice into the game folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "payload_layout.h"

// A file found under a folder: its path relative to that folder, with the platform's separator.
struct FileUnder {
    std::string relativePath;
    std::uint64_t size = 0;
};

// The platform operations ApplyChoice needs; the Windows shell, a POSIX twin, or a recording fake. Paths are
// UTF-8, so a game folder may hold letters of any script whatever the system's code page.
class Platform {
public:
    virtual ~Platform() = default;

    virtual char Separator() const = 0;
    // The shell's copy: a last component "*.*" selects every entry of that folder; folders go with all their
    // content; an existing destination folder is merged into; entries of the same name are replaced; a single
    // file to a destination that names no folder is copied under that name. False on any failure.
    virtual bool CopyPath(const std::string& from, const std::string& to) = 0;
    // Permanent and recursive; a path that names nothing is no failure. A link, junction or other reparse
    // point, at the path or inside it, is removed itself, never what it points to. Nothing is reported.
    virtual void DeletePath(const std::string& path) = 0;
    // Removes the path when it is a link, junction or other reparse point (never what it points to);
    // anything else stays. False when a link is still there.
    virtual bool RemoveLink(const std::string& path) = 0;
    virtual void SetCurrentDir(const std::string& path) = 0;
    // Starts arguments[0] from the current directory only, with the whole list as its arguments, and waits
    // for it: its exit status, or -1 when it could not be started.
    virtual int RunPatcher(const std::vector<std::string>& arguments) = 0;
    // The size of the regular file at path; none when there is no such file or it cannot be reached.
    virtual std::optional<std::uint64_t> FileSize(const std::string& path) = 0;
    // Every regular file under folder, at any depth; none when the folder cannot be listed, or when a path
    // in it passes the platform's length limit.
    virtual std::optional<std::vector<FileUnder>> FilesUnder(const std::string& folder) = 0;
    // Shows a code page 1251 text and returns when the user has closed it.
    virtual void ShowMessage(const char* textCp1251) = 0;
};

// Every path one use touches, all under the game folder G that holds the switcher's Translation folder.
struct ChoicePaths {
    std::string talkTableSource;       // G\Translation\dialog_russian_male.tlk or ..._female.tlk
    std::string talkTable;             // G\dialog.tlk
    std::string textureSet;            // G\Translation\TexturePacks800 or TexturePacks1024
    std::string textureSetSource;      // the same followed by \*.*
    std::string texturePacks;          // G\TexturePacks
    std::string patcher;               // G\TexturePacks\pakmendi.exe
    std::string fontFolder;            // G\TexturePacks\Fonts
};

// Null unless ownPath ends in separator, "Translation", separator, "langtoggle.exe", in any letter case.
std::optional<ChoicePaths> DeriveChoicePaths(Gender gender, Resolution resolution, const std::string& ownPath,
                                             char separator);

// The patcher's argument list, its program name first.
std::vector<std::string> PatcherArguments();

// Copies the talk table and the texture set into place, checks that everything arrived, runs the patcher in
// TexturePacks, and removes the patcher and the font folder again. All steps always run, in order; failures
// are shown, never undone.
void ApplyChoice(Gender gender, Resolution resolution, const std::string& ownPath, Platform& platform);
