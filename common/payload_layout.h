// common/payload_layout.h: where the translation's files lie under the game folder G, and the patcher's
// command line. The switcher, the release checks, the sample and the tests take every name from here.
#pragma once

namespace layout {

// G\Translation\langtoggle.exe: every other path is derived from the switcher's own.
constexpr char kTranslationFolder[] = "Translation";
constexpr char kSwitcherName[] = "langtoggle.exe";

// In G\Translation: the two talk tables and the two texture sets.
constexpr char kTalkTableMale[] = "dialog_russian_male.tlk";
constexpr char kTalkTableFemale[] = "dialog_russian_female.tlk";
constexpr char kTextureSet800[] = "TexturePacks800";
constexpr char kTextureSet1024[] = "TexturePacks1024";
// In each texture set: the patcher and the replacement fonts it is given.
constexpr char kPatcherName[] = "pakmendi.exe";
constexpr char kFontFolder[] = "fonts";

// In G: the game's talk table and texture folder, which holds the GUI texture archive.
constexpr char kGameTalkTable[] = "dialog.tlk";
constexpr char kTexturePacks[] = "TexturePacks";
constexpr char kGuiArchive[] = "qelt_tex_gui.erf";
// The font folder as the last step deletes it; the file system finds "fonts" under this name too.
constexpr char kInstalledFontFolder[] = "Fonts";

// In G\Translation, kept by the players' setup program for its own: the backup of the game's originals, the
// uninstaller, and the folders it swaps the release through. check_payload --layout prints each under a key of
// its own, which scripts/make_setup.sh hands to the installer by name. A payload must not bring them.
constexpr char kSetupBackupName[] = "Backup";
constexpr char kSetupUninstallerName[] = "uninstall.exe";
constexpr char kSetupStageNewName[] = ".setup-new";
constexpr char kSetupStageOldName[] = ".setup-old";
constexpr const char* kSetupOwnNames[] = {kSetupBackupName, kSetupUninstallerName, kSetupStageNewName,
                                          kSetupStageOldName};

// The patcher's argument list, its own name first, joined by single blanks into its command line.
constexpr const char* kPatcherArguments[] = {kPatcherName, "/p", kGuiArchive, kFontFolder};

}  // namespace layout

enum Gender { kMale = 0, kFemale = 1 };
enum Resolution { kRes800 = 0, kRes1024 = 1 };

inline const char* TalkTableFor(Gender gender) {
    return gender == kFemale ? layout::kTalkTableFemale : layout::kTalkTableMale;
}

inline const char* TextureSetFor(Resolution resolution) {
    return resolution == kRes1024 ? layout::kTextureSet1024 : layout::kTextureSet800;
}
