// switcher/apply_choice.cpp
#include "apply_choice.h"

#include <iterator>

#include "ascii_case.h"
#include "messages_cp1251.h"

std::optional<ChoicePaths> DeriveChoicePaths(Gender gender, Resolution resolution, const std::string& ownPath,
                                             char separator) {
    // Windows compares names without letter case, so "translation\LANGTOGGLE.EXE" is the same file. The
    // suffix starts with a separator, so in UTF-8 it can only match at a character boundary.
    const std::string suffix = separator + std::string(layout::kTranslationFolder) + separator + layout::kSwitcherName;
    if (ownPath.size() < suffix.size() ||
        !EqualIgnoringAsciiCase(ownPath.substr(ownPath.size() - suffix.size()), suffix))
        return std::nullopt;

    const std::string game = ownPath.substr(0, ownPath.size() - suffix.size()) + separator;
    const std::string translation = game + layout::kTranslationFolder + separator;
    ChoicePaths paths;
    // A drive's or the system's root keeps its separator ("C:\\", "/").
    paths.game = game.size() == 1 || (game.size() >= 2 && game[game.size() - 2] == ':') ? game
                                                                                       : game.substr(0, game.size() - 1);
    paths.translation = translation.substr(0, translation.size() - 1);
    paths.talkTableSource = translation + TalkTableFor(gender);
    paths.talkTable = game + layout::kGameTalkTable;
    paths.textureSet = translation + TextureSetFor(resolution);
    paths.textureSetSource = paths.textureSet + separator + "*.*";
    paths.texturePacks = game + layout::kTexturePacks;
    paths.patcher = paths.texturePacks + separator + layout::kPatcherName;
    paths.shippedPatcher = paths.textureSet + separator + layout::kPatcherName;
    paths.fontFolder = paths.texturePacks + separator + layout::kInstalledFontFolder;
    return paths;
}

std::vector<std::string> PatcherArguments() {
    return {std::begin(layout::kPatcherArguments), std::end(layout::kPatcherArguments)};
}

namespace {

// A shell copy can report success with files left out (names it could not spell, paths past its length
// limit), so what had to arrive is looked at.
bool SameSize(Platform& platform, const std::string& source, const std::string& destination) {
    const std::optional<std::uint64_t> expected = platform.FileSize(source);
    return expected && platform.FileSize(destination) == expected;
}

bool FolderArrived(Platform& platform, const std::string& source, const std::string& destination) {
    const std::optional<std::vector<FileUnder>> files = platform.FilesUnder(source);
    if (!files) return false;
    for (const FileUnder& file : *files)
        if (platform.FileSize(destination + platform.Separator() + file.relativePath) != file.size) return false;
    return true;
}

}  // namespace

void ApplyChoice(Gender gender, Resolution resolution, const std::string& ownPath, Platform& platform) {
    const std::optional<ChoicePaths> paths = DeriveChoicePaths(gender, resolution, ownPath, platform.Separator());
    if (!paths) {
        // Anywhere else the paths would not name the game's files: touch nothing.
        platform.ShowMessage(msg::kNotInTranslationFolder);
        return;
    }
    // With the player's own rights, a choice the system will not let him write needs an administrator's. Those
    // run only what no one else could have changed: the game's folders must be the administrators' own.
    if (!platform.RunsAsAdministrator() && platform.CanAskForAdministratorRights() &&
        (platform.WriteRefused(paths->game) || platform.WriteRefused(paths->texturePacks))) {
        // The folders it writes, and what the run as administrator executes or trusts: this program, and the
        // chosen set with the patcher it is compared with. A file may grant others more than its folder does.
        for (const std::string* path : {&paths->game, &paths->translation, &paths->texturePacks, &ownPath,
                                        &paths->textureSet, &paths->shippedPatcher})
            if (!platform.OnlyAdministratorsCanChange(*path)) {
                platform.ShowMessage(msg::kOthersCanChangeTheGame);
                return;
            }
        if (!platform.ApplyAsAdministrator(gender, resolution)) platform.ShowMessage(msg::kRightsDeclined);
        return;
    }
    // A copy writes through a link standing where it writes, onto whatever the link points to, which may lie
    // outside the game; such a link is removed first. One that cannot be removed keeps the copy from running.
    const bool talkTableCopied = platform.RemoveLink(paths->talkTable) &&
                                 platform.CopyPath(paths->talkTableSource, paths->talkTable) &&
                                 SameSize(platform, paths->talkTableSource, paths->talkTable);
    if (!talkTableCopied) platform.ShowMessage(msg::kTalkTableNotReplaced);

    // The patcher and the fonts are looked at whether or not the set brings them: the patcher is started
    // below, and both are deleted at the end in any case.
    const bool patcherLinkGone = platform.RemoveLink(paths->patcher);
    const bool fontLinkGone = platform.RemoveLink(paths->fontFolder);
    const bool textureSetCopied = patcherLinkGone && fontLinkGone &&
                                  platform.RemoveLinksInTheWay(paths->textureSet, paths->texturePacks) &&
                                  platform.CopyPath(paths->textureSetSource, paths->texturePacks) &&
                                  FolderArrived(platform, paths->textureSet, paths->texturePacks);
    if (!textureSetCopied) platform.ShowMessage(msg::kFontsNotReplaced);

    // Outside TexturePacks, "pakmendi.exe" would be whatever program lies in the folder the switcher was
    // started from, and it would patch whatever archive lies there; through a link that stayed, it would be a
    // program from outside the game. A patcher that did not start or did not end cleanly left the fonts out
    // of the archive; the player is told once.
    const bool patcherRan = platform.SetCurrentDir(paths->texturePacks) && patcherLinkGone &&
                            platform.RunPatcher(PatcherArguments(), paths->shippedPatcher) == 0;
    if (!patcherRan && textureSetCopied) platform.ShowMessage(msg::kFontsNotReplaced);
    platform.DeletePath(paths->patcher);
    platform.DeletePath(paths->fontFolder);
}
