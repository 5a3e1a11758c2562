// switcher/apply_choice.cpp
#include "apply_choice.h"

#include "../common/ascii_case.h"
#include "messages_cp1251.h"

std::optional<ChoicePaths> DeriveChoicePaths(int gender, int resolution, const std::string& ownPath, char separator) {
    // Windows compares names without letter case, so "translation\LANGTOGGLE.EXE" is the same file.
    const std::string suffix = std::string(1, separator) + "Translation" + separator + "langtoggle.exe";
    if (ownPath.size() < suffix.size() ||
        !EqualIgnoringAsciiCase(ownPath.substr(ownPath.size() - suffix.size()), suffix))
        return std::nullopt;

    const std::string game = ownPath.substr(0, ownPath.size() - suffix.size()) + separator;
    const std::string translation = game + "Translation" + separator;
    ChoicePaths paths;
    paths.talkTableSource =
        translation + (gender == kFemale ? "dialog_russian_female.tlk" : "dialog_russian_male.tlk");
    paths.talkTable = game + "dialog.tlk";
    paths.textureSetSource =
        translation + (resolution == kRes1024 ? "TexturePacks1024" : "TexturePacks800") + separator + "*.*";
    paths.texturePacks = game + "TexturePacks";
    paths.patcher = paths.texturePacks + separator + "pakmendi.exe";
    paths.fontFolder = paths.texturePacks + separator + "Fonts";
    return paths;
}

void ApplyChoice(int gender, int resolution, const std::string& ownPath, Platform& platform) {
    const std::optional<ChoicePaths> paths = DeriveChoicePaths(gender, resolution, ownPath, platform.Separator());
    if (!paths) {
        // Anywhere else the paths would not name the game's files: touch nothing.
        platform.ShowMessage(msg::kNotInTranslationFolder);
        return;
    }
    if (!platform.CopyPath(paths->talkTableSource, paths->talkTable)) platform.ShowMessage(msg::kTalkTableNotReplaced);

    const bool textureSetCopied = platform.CopyPath(paths->textureSetSource, paths->texturePacks);
    if (!textureSetCopied) platform.ShowMessage(msg::kFontsNotReplaced);

    platform.SetCurrentDir(paths->texturePacks);
    // A patcher that did not start or did not end cleanly left the fonts out of the archive; say so once.
    if (platform.RunPatcher() != 0 && textureSetCopied) platform.ShowMessage(msg::kFontsNotReplaced);
    platform.DeletePath(paths->patcher);
    platform.DeletePath(paths->fontFolder);
}
