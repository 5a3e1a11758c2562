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
    // point, at the path or inside it, is removed itself, never what it points to; a folder holding one that
    // cannot be removed is left as it is. Nothing is reported.
    virtual void DeletePath(const std::string& path) = 0;
    // Removes what stands at path when a copy to path would write through it: a link, junction or other
    // reparse point, or a file that shares its content with another name (a hard link). The link itself goes,
    // never what it points to; anything else stays. Names compare without letter case, so on a host whose
    // names keep it, every entry of path's folder of that name in any case counts. False when such a link is
    // still there.
    virtual bool RemoveLink(const std::string& path) = 0;
    // The same at every place a copy of folder's content into destination writes: each entry of destination
    // named like an entry of folder, and inside such a folder the same again, at any depth. destination itself
    // and what is above it stay. False when such a link is still there, or a folder where the copy would
    // write cannot be looked into.
    virtual bool RemoveLinksInTheWay(const std::string& folder, const std::string& destination) = 0;
    // Makes path the current folder; false when it cannot be (it is a file, or it is gone).
    virtual bool SetCurrentDir(const std::string& path) = 0;
    // Starts arguments[0] from the current directory only, with the whole list as its arguments, and waits
    // for it: its exit status, or -1 when it could not be started. It is started only when its bytes are those
    // of the file at shipped (the texture set's patcher, which was copied there), and where the system can, it
    // is held against changes from that comparison until it has ended; -1 when they differ.
    virtual int RunPatcher(const std::vector<std::string>& arguments, const std::string& shipped) = 0;
    // The size of the regular file at path; none when there is no such file or it cannot be reached.
    virtual std::optional<std::uint64_t> FileSize(const std::string& path) = 0;
    // Every regular file under folder, at any depth; none when the folder cannot be listed, or when a path
    // in it passes the platform's length limit.
    virtual std::optional<std::vector<FileUnder>> FilesUnder(const std::string& folder) = 0;
    // Shows a code page 1251 text and returns when the user has closed it.
    virtual void ShowMessage(const char* textCp1251) = 0;

    // Rights. The program runs with the player's own; these say whether a choice needs more.
    // Whether it runs with an administrator's full rights (an elevated token, or XP's administrator).
    virtual bool RunsAsAdministrator() = 0;
    // Whether the system refused to let this program make a file in folder for want of rights.
    virtual bool WriteRefused(const std::string& folder) = 0;
    // Whether the system can ask the player for an administrator's rights (Windows Vista and later).
    virtual bool CanAskForAdministratorRights() = 0;
    // Whether only administrators and the system can change the folder or file at path: its owner is one of
    // them, and its access list lets no one else write, delete, or change its rights or owner, on a volume that
    // keeps access lists.
    virtual bool OnlyAdministratorsCanChange(const std::string& path) = 0;
    // Runs this program again, with an administrator's rights after the system's prompt, to install the
    // choice without its window, and waits for it (it shows its own messages): false when the player declined
    // or it could not be started.
    virtual bool ApplyAsAdministrator(Gender gender, Resolution resolution) = 0;
};

// Every path one use touches, all under the game folder G that holds the switcher's Translation folder.
struct ChoicePaths {
    std::string game;                  // G
    std::string translation;           // G\Translation
    std::string talkTableSource;       // G\Translation\dialog_russian_male.tlk or ..._female.tlk
    std::string talkTable;             // G\dialog.tlk
    std::string textureSet;            // G\Translation\TexturePacks800 or TexturePacks1024
    std::string textureSetSource;      // the same followed by \*.*
    std::string texturePacks;          // G\TexturePacks
    std::string patcher;               // G\TexturePacks\pakmendi.exe
    std::string shippedPatcher;        // G\Translation\TexturePacks800\pakmendi.exe or ...1024\...
    std::string fontFolder;            // G\TexturePacks\Fonts
};

// Null unless ownPath ends in separator, "Translation", separator, "langtoggle.exe", in any letter case.
std::optional<ChoicePaths> DeriveChoicePaths(Gender gender, Resolution resolution, const std::string& ownPath,
                                             char separator);

// The patcher's argument list, its program name first.
std::vector<std::string> PatcherArguments();

// Copies the talk table and the texture set into place, checks that everything arrived, runs the patcher in
// TexturePacks, and removes the patcher and the font folder again. All steps always run, in order, except that
// the patcher is started only from TexturePacks; failures are shown, never undone. Nothing is written through
// a link: one standing where a copy writes is removed first, and one that stays keeps that copy from running.
// Run with the player's own rights where the system would not let him write (the game under Program Files),
// nothing is done here: the choice goes to this program run again as administrator after one prompt, where
// only administrators can change the game's folders; where others could, the player is told why not.
void ApplyChoice(Gender gender, Resolution resolution, const std::string& ownPath, Platform& platform);
