// switcher/apply_choice.h: installing the player's choice into the game folder.
#pragma once

#include <optional>
#include <string>

#include "payload_layout.h"

// The platform operations ApplyChoice needs; the Windows shell, a POSIX twin, or a recording fake.
class Platform {
public:
    virtual ~Platform() = default;

    virtual char Separator() const = 0;
    // The shell's copy: a last component "*.*" selects every entry of that folder; folders go with all their
    // content; an existing destination folder is merged into; entries of the same name are replaced; a single
    // file to a destination that names no folder is copied under that name. False on any failure.
    virtual bool CopyPath(const std::string& from, const std::string& to) = 0;
    // Permanent and recursive; a path that names nothing is no failure. Nothing is reported.
    virtual void DeletePath(const std::string& path) = 0;
    virtual void SetCurrentDir(const std::string& path) = 0;
    // Starts "pakmendi.exe" from the current directory only and waits for it: its exit status, or -1 when
    // it could not be started.
    virtual int RunPatcher() = 0;
    // Shows a code page 1251 text and returns when the user has closed it.
    virtual void ShowMessage(const char* textCp1251) = 0;
};

// Every path one use touches, all under the game folder G that holds the switcher's Translation folder.
struct ChoicePaths {
    std::string talkTableSource;       // G\Translation\dialog_russian_male.tlk or ..._female.tlk
    std::string talkTable;             // G\dialog.tlk
    std::string textureSetSource;      // G\Translation\TexturePacks800\*.* or TexturePacks1024\*.*
    std::string texturePacks;          // G\TexturePacks
    std::string patcher;               // G\TexturePacks\pakmendi.exe
    std::string fontFolder;            // G\TexturePacks\Fonts
};

// Null unless ownPath ends in separator, "Translation", separator, "langtoggle.exe", in any letter case.
std::optional<ChoicePaths> DeriveChoicePaths(int gender, int resolution, const std::string& ownPath, char separator);

// Copies the talk table and the texture set into place, runs the patcher in TexturePacks, and removes the
// patcher and the font folder again. All steps always run, in order; failures are shown, never undone.
void ApplyChoice(int gender, int resolution, const std::string& ownPath, Platform& platform);
