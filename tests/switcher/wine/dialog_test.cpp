// tests/switcher/wine/dialog_test.cpp: langtoggle end to end: the Windows build in a game folder on the Wine
// prefix's drive C:, its real window on a virtual X display driven with xdotool as a person would, and the
// files checked afterwards. Controls are found by id in the dialog template read back from the executable.
//   dialog_tests --program=langtoggle.exe --patcher=pakmendi.exe --launcher=wine.sh --drive-c=DIR
//                [--artifacts=DIR]
// The demo drives the installed program of its own game folder through one case, and checks the folder itself:
//   dialog_tests --program=GAME/Translation/langtoggle.exe --launcher=wine.sh --game=GAME --artifacts=DIR
//                --gtest_filter=Dialog.ClickingFemaleAnd1024ThenOkInstallsThem
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "payload_layout.h"
#include "game_folder.h"
#include "switcher_window.h"
#include "window_layout.h"

namespace {

// What the command interpreter prints for a command run in folder, line by line.
std::vector<std::string> CmdLines(const fs::path& folder, const std::vector<std::string>& args) {
    RunOptions options;
    options.workingDir = folder.string();
    std::vector<std::string> command = Target().launcher;
    command.insert(command.end(), {"cmd", "/c"});
    command.insert(command.end(), args.begin(), args.end());
    std::istringstream out(RunProcess(command, options).out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A file's 8.3 path. Wine's "%~sI" shortens only the folders; "dir /x" gives the file's own short name.
std::string ShortPath(const fs::path& file) {
    const std::string name = file.filename().string();
    const std::vector<std::string> path = CmdLines(file.parent_path(), {"for", "%I", "in", "(" + name + ")", "do",
                                                                        "@echo", "%~sI"});
    std::string shortName;
    for (const std::string& line : CmdLines(file.parent_path(), {"dir", "/x"})) {
        if (line.size() <= name.size() || line.compare(line.size() - name.size() - 1, std::string::npos, " " + name))
            continue;
        std::istringstream words(line.substr(0, line.size() - name.size()));
        for (std::string word; words >> word;) shortName = word;
    }
    if (path.empty() || shortName.empty()) return {};
    return path[0].substr(0, path[0].rfind('\\') + 1) + shortName;
}

// One start of langtoggle: in a fresh game folder in folder `under` of drive C:, or in the given one, where it is
// installed. In a fresh folder, program (the program under test when empty) is installed as langtoggle.exe.
class DialogRun {
public:
    explicit DialogRun(bool virtualDesktop = false, const std::string& game = "", const std::string& program = "",
                       const std::string& under = "e2e")
        : virtualDesktop_(virtualDesktop), window_(Target().program) {
        if (game.empty()) {
            folder_.emplace(Target().driveC + "/" + under, program.empty() ? Target().program : program);
            const fs::path own = folder_->Game() / layout::kTranslationFolder / layout::kSwitcherName;
            // As Explorer would start it: by its full path on drive C:.
            shownPath_ = "C:\\" + fs::relative(own, Target().driveC).string();
            for (char& c : shownPath_)
                if (c == '/') c = '\\';
        } else {
            shownPath_ = Target().Show((fs::path(game) / layout::kTranslationFolder / layout::kSwitcherName).string());
        }
    }

    GameFolder& Folder() { return *folder_; }

    // Starts the program, or its 8.3 path, and waits for its dialog.
    std::string Open(bool byShortPath = false) {
        if (byShortPath) {
            shownPath_ = ShortPath(folder_->Translation() / layout::kSwitcherName);
            EXPECT_NE(shownPath_.find("~"), std::string::npos) << shownPath_;
        }
        return window_.Open(shownPath_, virtualDesktop_);
    }

    void Key(const std::string& key) { window_.Key(key); }
    void Click(std::int32_t id) { window_.Click(id); }
    void ClickCloseBox() { window_.ClickCloseBox(); }
    bool Ended() { return window_.Ended(); }
    int ExitCode() const { return window_.ExitCode(); }
    const Size& WindowSizeNow() const { return window_.WindowSizeNow(); }

private:
    std::optional<GameFolder> folder_;
    std::string shownPath_;
    bool virtualDesktop_;
    SwitcherWindow window_;
};


TEST(Dialog, EnterAtOnceInstallsMaleAnd800) {
    DialogRun run;
    run.Open();
    Screenshot("dialog.png");
    EXPECT_GT(run.WindowSizeNow().width, 0);
    run.Key("Return");
    ASSERT_TRUE(run.Ended());
    run.Folder().ExpectInstalled(kMale, kRes800);
}

// The demo runs this case on its own game folder (--game=), and checks what it holds afterwards itself.
TEST(Dialog, ClickingFemaleAnd1024ThenOkInstallsThem) {
    DialogRun run(false, Target().game);
    run.Open();
    run.Click(IDC_FEMALE);
    run.Click(IDC_RES_1024);
    Screenshot("dialog-female-1024.png");
    run.Click(kOk);
    ASSERT_TRUE(run.Ended());
    if (Target().game.empty()) run.Folder().ExpectInstalled(kFemale, kRes1024);
}

TEST(Dialog, EveryWayToCancelTouchesNothing) {
    const char* ways[] = {"Escape", "Cancel button", "Tab then Enter", "close box"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        const std::string how = way;
        DialogRun run(how == "close box");
        const FileTree before = ReadTree(run.Folder().Game());
        run.Open();
        // A changed choice must not leak out either. (Not before Tab: a click moves the focus off OK; and
        // not on Wine's desktop, where the window's origin is its frame's.)
        if (how == "Escape" || how == "Cancel button") run.Click(IDC_FEMALE);
        if (how == "Escape") run.Key("Escape");
        if (how == "Cancel button") run.Click(kCancel);
        if (how == "Tab then Enter") {
            // The focus starts on OK; Tab moves it to Cancel, so Enter cancels.
            run.Key("Tab");
            run.Key("Return");
        }
        if (how == "close box") {
            Screenshot("dialog-framed.png");  // Wine frames it on its own desktop: caption, icon, close box
            run.ClickCloseBox();
        }
        ASSERT_TRUE(run.Ended());
        EXPECT_TRUE(ReadTree(run.Folder().Game()) == before);
    }
}

TEST(Dialog, MissingTalkTableIsReportedInABoxAndTheRunCompletes) {
    DialogRun run;
    fs::remove(run.Folder().Translation() / layout::kTalkTableMale);
    const Bytes before = ReadFileBytes(run.Folder().TalkTable().string());
    run.Open();
    run.Key("Return");
    const std::optional<std::string> box = FindWindow("langtoggle");
    ASSERT_TRUE(box.has_value()) << "no message box captioned langtoggle";
    Screenshot("message-box.png");
    Xdotool({"windowfocus", "--sync", *box});
    Xdotool({"key", "Return"});
    ASSERT_TRUE(run.Ended());
    EXPECT_TRUE(ReadFileBytes(run.Folder().TalkTable().string()) == before);
    EXPECT_EQ(run.Folder().TexturePacksNow(), run.Folder().ExpectedTexturePacks(0));
    run.Folder().ExpectArchiveHolds(run.Folder().fonts[0], TotalSize(run.Folder().fonts[0]));
}

// Started through its 8.3 name, the program finds its game and its message box carries its long name.
TEST(Dialog, StartedByItsShortPathItWorksUnderItsOwnTitle) {
    DialogRun run;
    fs::remove(run.Folder().Translation() / layout::kTalkTableMale);
    run.Open(true);
    run.Key("Return");
    const std::optional<std::string> box = FindWindow("langtoggle");
    ASSERT_TRUE(box.has_value()) << "no message box captioned langtoggle";
    Xdotool({"windowfocus", "--sync", *box});
    Xdotool({"key", "Return"});
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(run.Folder().TexturePacksNow(), run.Folder().ExpectedTexturePacks(0));
    run.Folder().ExpectArchiveHolds(run.Folder().fonts[0], TotalSize(run.Folder().fonts[0]));
}

// The manifest asks for the player's own rights (asInvoker), and Wine's player is an administrator with the full
// token: the dialog opens at once, no write is refused, so nothing is asked, and a game under Program Files
// changes itself, the patcher's archive too; nothing goes to a VirtualStore, which Wine does not have. Where
// Windows refuses the write, the switcher runs itself again as administrator: only a real Windows shows that.
TEST(Dialog, UnderProgramFilesItOpensWithoutAskingAndChangesTheGameItself) {
    DialogRun run(false, "", "", "Program Files");
    run.Open();
    if (!Target().probe.empty()) {
        std::vector<std::string> command = Target().launcher;
        command.insert(command.end(), {Target().probe, "--window-elevation", kSwitcherTitle});
        EXPECT_EQ(GameFolder::Lines(RunProcess(command).out, "ELEVATION "), std::vector<std::string>{"full"});
    }
    run.Key("Return");
    ASSERT_TRUE(run.Ended());
    run.Folder().ExpectInstalled(kMale, kRes800);
    std::vector<fs::path> localFolders;
    for (const fs::directory_entry& user : fs::directory_iterator(Target().driveC + "/users"))
        if (fs::is_directory(user.path() / "AppData/Local")) localFolders.push_back(user.path() / "AppData/Local");
    ASSERT_FALSE(localFolders.empty()) << "no user's AppData/Local in " << Target().driveC;
    for (const fs::path& local : localFolders) EXPECT_FALSE(fs::exists(local / "VirtualStore")) << local;
}

// How the switcher runs itself as administrator: "--apply GENDER RESOLUTION" installs the choice without a
// window and ends with status 0; arguments it does not understand change nothing and end with status 2.
TEST(Dialog, TheCommandLineInstallsAChoiceWithoutAWindow) {
    DialogRun run;
    const std::string switcher = Target().Show((run.Folder().Translation() / layout::kSwitcherName).string());
    const auto start = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> command = Target().launcher;
        command.push_back(switcher);
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProcess(command).exitCode;
    };
    const FileTree before = ReadTree(run.Folder().Game());
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"--apply", "female"}, {"--apply", "woman", "1024"}, {"--apply", "female", "640"}, {"/S"}}) {
        SCOPED_TRACE(testing::PrintToString(wrong));
        EXPECT_EQ(start(wrong), 2);
        EXPECT_TRUE(ReadTree(run.Folder().Game()) == before);
    }
    EXPECT_EQ(start({"--apply", "female", "1024"}), 0);
    run.Folder().ExpectInstalled(kFemale, kRes1024);
}

// A DLL of a system name planted beside the switcher (a game folder is often one that every user may write) is
// never loaded: the system's is. Wine prefers its own DLLs, so this one is asked for native first, as Windows
// takes the first DLL of the name that its search finds.
TEST(Dialog, ADllPlantedBesideTheSwitcherIsNeverLoaded) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    const fs::path planted = fs::path(Target().probe).parent_path() / "uxtheme.dll";
    ASSERT_TRUE(fs::is_regular_file(planted)) << planted;
    DialogRun run;
    const fs::path beside = run.Folder().Translation() / "uxtheme.dll";
    fs::copy_file(planted, beside);
    ::setenv("WINE_EXTRA_OVERRIDES", "uxtheme=n,b", 1);
    run.Open();
    ::unsetenv("WINE_EXTRA_OVERRIDES");
    run.Key("Return");
    ASSERT_TRUE(run.Ended());
    EXPECT_FALSE(fs::exists(beside.string() + ".loaded")) << "the switcher loaded the DLL planted beside it";
    fs::remove(beside);
    run.Folder().ExpectInstalled(kMale, kRes800);
}

// An exception below OnOK (the test build throws one on request, as running out of memory while building the
// paths would) does not unwind through the system's code: the dialog ends, the player is told in a box of its
// own, and the program ends, with a failure status; nothing was touched.
TEST(Dialog, AFailureBelowOkEndsTheProgramAndIsTold) {
    if (Target().failingProgram.empty() || Target().probe.empty())
        GTEST_SKIP() << "needs --failing-program= and --probe=";
    DialogRun run(false, "", Target().failingProgram);
    const FileTree before = ReadTree(run.Folder().Game());
    ::setenv("LANGTOGGLE_THROW_ON_OK", "1", 1);
    run.Open();
    ::unsetenv("LANGTOGGLE_THROW_ON_OK");
    run.Key("Return");
    const std::optional<std::string> box = FindWindow("langtoggle");
    ASSERT_TRUE(box.has_value()) << "no message box captioned langtoggle";
    Screenshot("failure-box.png");
    EXPECT_FALSE(FindWindow(kSwitcherTitle, 1).has_value()) << "the dialog is still open";
    std::vector<std::string> command = Target().launcher;
    command.insert(command.end(), {Target().probe, "--window-text", "langtoggle"});
    const std::vector<std::string> texts = GameFolder::Lines(RunProcess(command).out, "TEXT ");
    EXPECT_NE(std::find(texts.begin(), texts.end(), OneLine(msg::kUnexpectedFailure)), texts.end())
        << testing::PrintToString(texts);
    Xdotool({"windowfocus", "--sync", *box});
    Xdotool({"key", "Return"});
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(run.ExitCode(), EXIT_FAILURE);
    EXPECT_TRUE(ReadTree(run.Folder().Game()) == before);
}

// Declared dpi aware, the dialog grows with the screen's dpi, its font with it: at each dpi every control lies
// inside the dialog and shows its whole text. Screenshots dialog-dpi-96.png, -144.png and -192.png.
TEST(Dialog, AtEveryDpiNothingIsClipped) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    std::string error;
    const std::optional<DialogTemplate> dialog = ReadDialogTemplate(Target().program, IDD_SWITCHER, &error);
    ASSERT_TRUE(dialog.has_value()) << error;
    const DialogFont font = {dialog->font, dialog->fontSize};
    int widthAt96 = 0;
    for (const int dpi : {96, 144, 192}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        WineDpi screen(dpi);
        DialogRun run;
        ASSERT_FALSE(run.Open().empty());
        ExpectNothingClipped(kSwitcherTitle, font, dpi, "dialog-dpi-" + std::to_string(dpi) + ".png");
        // Drawn at the screen's dpi, not as a 96 dpi bitmap: the dialog itself is larger.
        if (dpi == 96) widthAt96 = run.WindowSizeNow().width;
        if (dpi > 96) {
            EXPECT_GE(run.WindowSizeNow().width, widthAt96 * dpi / 96 * 9 / 10);
        }
        run.Key("Escape");
        ASSERT_TRUE(run.Ended());
    }
}

}  // namespace

// Registered before main's RUN_ALL_TESTS: gtest owns and deletes it.
static testing::Environment* const kDisplay = testing::AddGlobalTestEnvironment(new VirtualDisplay);
