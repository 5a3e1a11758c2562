// tools/check_payload.cpp: checks a translation team's payload before it is made into a release, and copies
// what the release ships.
//   check_payload PAYLOAD [--archive qelt_tex_gui.erf] [--stage DIR]
//   check_payload --layout
// Names are found as Windows finds them: the talk tables, the texture sets and their font folders in any
// letter case. Refuses a payload that lacks a piece the switcher needs, holds two names that differ only in
// letter case, a name Windows cannot hold, a link, or a texture set without a usable font. Reports font files
// the patcher would never use or that are empty, and, given the game's archive, how many fonts match its
// entries. Junk (thumbnail caches, folder settings, version-control folders, editor backups) and copies of our
// own programs are left out. With --stage, an accepted payload is copied into the new folder DIR under the
// layout's own names. Reports go to standard error. --layout prints the names the release scripts use, and
// the exit statuses by name.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "archive.h"
#include "payload_check.h"
#include "payload_layout.h"
#include "product_version.h"

namespace fs = std::filesystem;

namespace {

// The exit statuses, one for each thing the release command tells apart. They are defined here only:
// --layout prints each under its name (status_...), and the release command reads them from there.
enum ExitStatus {
    kAccepted = 0,
    kRefused = 1,            // the payload has faults, each reported
    kBadUsage = 2,           // the command line is wrong
    kArchiveUnreadable = 3,  // --archive can't be opened or read; the payload was not looked at
    kStageFailed = 4,        // the payload was accepted, but copying it into --stage failed
};

struct NamedStatus {
    const char* name;
    ExitStatus status;
};
constexpr NamedStatus kNamedStatuses[] = {
    {"accepted", kAccepted},
    {"refused", kRefused},
    {"bad_usage", kBadUsage},
    {"archive_unreadable", kArchiveUnreadable},
    {"stage_failed", kStageFailed},
};

void Usage() {
    std::fputs("Usage: check_payload PAYLOAD [--archive qelt_tex_gui.erf] [--stage DIR]\n"
               "       check_payload --layout\n",
               stderr);
}

// One "key value" line per fact, read by the release script.
void PrintLayout() {
    std::printf("version %s\n", PRODUCT_VERSION_TEXT);
    std::printf("zip %s\n", RELEASE_ZIP_NAME);
    std::printf("setup %s\n", RELEASE_SETUP_NAME);
    std::printf("translation %s\n", layout::kTranslationFolder);
    std::printf("switcher %s\n", layout::kSwitcherName);
    std::printf("patcher %s\n", layout::kPatcherName);
    std::printf("texture_sets %s %s\n", layout::kTextureSet800, layout::kTextureSet1024);
    std::printf("fonts %s\n", layout::kFontFolder);
    std::printf("talk_tables %s %s\n", layout::kTalkTableMale, layout::kTalkTableFemale);
    std::printf("game_talk_table %s\n", layout::kGameTalkTable);
    std::printf("texture_packs %s\n", layout::kTexturePacks);
    std::printf("gui_archive %s\n", layout::kGuiArchive);
    std::printf("installed_fonts %s\n", layout::kInstalledFontFolder);
    std::printf("setup_own_names");
    for (const char* name : layout::kSetupOwnNames) std::printf(" %s", name);
    std::printf("\n");
    std::printf("setup_backup %s\n", layout::kSetupBackupName);
    std::printf("setup_uninstaller %s\n", layout::kSetupUninstallerName);
    std::printf("setup_stage_new %s\n", layout::kSetupStageNewName);
    std::printf("setup_stage_old %s\n", layout::kSetupStageOldName);
    for (const NamedStatus& named : kNamedStatuses) std::printf("status_%s %d\n", named.name, named.status);
}

// The entry names of an archive, as they are stored.
bool ArchiveEntryNames(const std::string& path, std::vector<std::string>& names) {
    Archive archive;
    const char* reason = nullptr;
    const Status status = OpenArchive(path, ArchiveAccess::kRead, archive, &reason);
    if (status == Status::kCantOpen) {
        std::fprintf(stderr, "release: can't open the archive %s\n", path.c_str());
        return false;
    }
    if (status != Status::kOk) {
        std::fprintf(stderr, "release: can't read the archive %s: %s\n", path.c_str(), reason ? reason : "read failed");
        return false;
    }
    const ArchiveDirectory& directory = archive.Directory();
    for (std::uint32_t i = 0; i < directory.EntryCount(); ++i) names.emplace_back(directory.Name(i));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--layout") == 0) {
        PrintLayout();
        return 0;
    }
    std::string payload, archive, stage;
    bool hasArchive = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--archive" || arg == "--stage") && i + 1 < argc) {
            (arg == "--archive" ? archive : stage) = argv[++i];
            hasArchive = hasArchive || arg == "--archive";
        } else if (!arg.empty() && arg[0] != '-' && payload.empty()) {
            payload = arg;
        } else {
            Usage();
            return kBadUsage;
        }
    }
    if (payload.empty()) {
        Usage();
        return kBadUsage;
    }
    std::error_code error;
    if (!fs::is_directory(payload, error)) {
        std::fprintf(stderr, "release: the payload folder %s does not exist\n", payload.c_str());
        return kRefused;
    }
    std::vector<std::string> archiveNames;
    if (hasArchive && !ArchiveEntryNames(archive, archiveNames)) return kArchiveUnreadable;

    PayloadCheck check(payload);
    check.Walk();
    check.CheckPieces();
    check.CheckFonts(hasArchive ? &archiveNames : nullptr, archive);
    if (check.Refused()) return kRefused;
    if (!stage.empty() && !check.Stage(stage)) return kStageFailed;
    return kAccepted;
}
