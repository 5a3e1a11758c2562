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
    paths.talkTableSource = translation + TalkTableFor(gender);
    paths.talkTable = game + layout::kGameTalkTable;
    paths.textureSet = translation + TextureSetFor(resolution);
    paths.textureSetSource = paths.textureSet + separator + "*.*";
    paths.texturePacks = game + layout::kTexturePacks;
    paths.patcher = paths.texturePacks + separator + layout::kPatcherName;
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
    const bool talkTableCopied = platform.CopyPath(paths->talkTableSource, paths->talkTable) &&
                                 SameSize(platform, paths->talkTableSource, paths->talkTable);
    if (!talkTableCopied) platform.ShowMessage(msg::kTalkTableNotReplaced);

    // The set's patcher and fonts would be copied through links standing in their place, onto whatever the
    // links point to outside the game; both are deleted at the end in any case. A link that cannot be
    // removed keeps the set from being copied at all.
    const bool patcherLinkGone = platform.RemoveLink(paths->patcher);
    const bool fontLinkGone = platform.RemoveLink(paths->fontFolder);
    const bool textureSetCopied = patcherLinkGone && fontLinkGone &&
                                  platform.CopyPath(paths->textureSetSource, paths->texturePacks) &&
                                  FolderArrived(platform, paths->textureSet, paths->texturePacks);
    if (!textureSetCopied) platform.ShowMessage(msg::kFontsNotReplaced);

    platform.SetCurrentDir(paths->texturePacks);
    // A patcher that did not start or did not end cleanly left the fonts out of the archive; say so once.
    if (platform.RunPatcher(PatcherArguments()) != 0 && textureSetCopied) platform.ShowMessage(msg::kFontsNotReplaced);
    platform.DeletePath(paths->patcher);
    platform.DeletePath(paths->fontFolder);
}
