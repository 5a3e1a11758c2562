// tests/dialog/dialog_test.cpp: langtoggle end to end: the Windows build in a game folder on the Wine
// prefix's drive C:, its real window on a virtual X display driven with xdotool as a person would, and the
// files checked afterwards. Controls are found by id in the dialog template read back from the executable.
//   dialog_tests --program=langtoggle.exe --patcher=pakmendi.exe --launcher=wine.sh --drive-c=DIR
//                [--artifacts=DIR]
// The demo drives the installed program of its own game folder through one case, and checks the folder itself:
//   dialog_tests --program=GAME/Translation/langtoggle.exe --launcher=wine.sh --game=GAME --artifacts=DIR
//                --gtest_filter=Dialog.ClickingFemaleAnd1024ThenOkInstallsThem
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "payload_layout.h"
#include "resource.h"
#include "game_folder.h"
#include "pe_resources.h"

namespace {

const std::string kDialogTitle = "Русский перевод SAVRO II";
constexpr std::int32_t kOk = 1, kCancel = 2;  // IDOK, IDCANCEL

// The dialog as the executable under test carries it.
const DialogTemplate& SwitcherTemplate() {
    static const DialogTemplate dialog = [] {
        std::string error;
        const std::optional<DialogTemplate> read = ReadDialogTemplate(Target().program, IDD_SWITCHER, &error);
        if (!read) ADD_FAILURE() << error;
        return read.value_or(DialogTemplate{});
    }();
    return dialog;
}

std::string Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> command = {"/usr/bin/xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    RunOptions options;
    options.timeoutSeconds = 20;
    return RunProcess(command, options).out;
}

// The visible X window whose name is exactly `name`, waiting for it to appear.
std::optional<std::string> FindWindow(const std::string& name, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * TimeScale());
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream ids(Xdotool({"search", "--onlyvisible", "--name", "."}));
        for (std::string id; ids >> id;) {
            std::string windowName = Xdotool({"getwindowname", id});
            while (!windowName.empty() && windowName.back() == '\n') windowName.pop_back();
            if (windowName == name) return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

struct Size {
    int width = 0, height = 0;
};

Size WindowSize(const std::string& id) {
    Size size;
    std::istringstream lines(Xdotool({"getwindowgeometry", "--shell", id}));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("WIDTH=", 0) == 0) size.width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) size.height = std::atoi(line.c_str() + 7);
    }
    return size;
}

void Screenshot(const std::string& name) {
    if (Target().artifacts.empty()) return;
    fs::create_directories(Target().artifacts);
    const std::string file = Target().artifacts + "/" + name;
    RunProcess({"/bin/sh", "-c", "xwd -root -silent | convert xwd:- '" + file + "'"});
}

// Xvfb on a display of its own, and Wine's server restarted on it, for the whole test program.
class VirtualDisplay : public testing::Environment {
public:
    void SetUp() override {
        // Xvfb takes the first free display itself and writes its number to descriptor 3 once it accepts
        // clients: no lock files to guess from, no race with another server starting.
        dir_ = std::make_unique<TempDir>();
        const std::string numberFile = *dir_ / "display";
        RunOptions options;
        options.discardOutput = true;
        options.timeoutSeconds = 3600;
        xvfb_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c",
                                     "exec /usr/bin/Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>\"$0\"",
                                     numberFile},
            options);
        std::string number;
        for (int i = 0; i < 200 * TimeScale(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const Bytes text = ReadFileBytes(numberFile);
            number.assign(text.begin(), text.end());
            if (!number.empty() && number.back() == '\n') break;
        }
        if (number.empty() || number.back() != '\n') {
            // A failure here would only skip every case, and a skipped run counts as no failure.
            std::fprintf(stderr, "Xvfb did not start: no dialog case can run\n");
            std::exit(1);
        }
        number.pop_back();
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        RestartWine();
    }
    void TearDown() override {
        // Leave Wine as the next tests expect it: a fresh server, and nothing holding on to this display.
        ::unsetenv("DISPLAY");
        RestartWine();
        if (xvfb_) {
            xvfb_->Kill(SIGTERM);
            xvfb_->Wait();
        }
    }
    static void RestartWine() { RunProcess({Target().launcher[0], "--setup"}); }

private:
    std::unique_ptr<TempDir> dir_;  // made in SetUp: a listing of the cases starts no server and makes nothing
    std::unique_ptr<ChildProcess> xvfb_;
};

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
        : virtualDesktop_(virtualDesktop) {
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
        std::vector<std::string> command = Target().launcher;
        if (virtualDesktop_) command.insert(command.end(), {"explorer", "/desktop=e2e,1024x768"});
        command.push_back(shownPath_);
        RunOptions options;
        options.discardOutput = true;
        options.timeoutSeconds = 90;
        program_ = std::make_unique<ChildProcess>(command, options);
        const std::optional<std::string> window = FindWindow(kDialogTitle);
        EXPECT_TRUE(window.has_value()) << "the dialog did not open";
        window_ = window.value_or("");
        size_ = WindowSize(window_);
        return window_;
    }

    void Key(const std::string& key) {
        Xdotool({"windowfocus", "--sync", window_});
        Xdotool({"key", key});
    }

    // Clicks the middle of a control: its rectangle in the template, scaled by the window's client size over
    // the template's size (the X window is the client area).
    void Click(std::int32_t id) {
        const DialogTemplate& dialog = SwitcherTemplate();
        const DialogControl* control = dialog.Control(id);
        if (control == nullptr || dialog.width <= 0 || dialog.height <= 0) {
            ADD_FAILURE() << "no control " << id << " in the dialog of " << Target().program;
            return;
        }
        const int px = (2 * control->x + control->width) * size_.width / (2 * dialog.width);
        const int py = (2 * control->y + control->height) * size_.height / (2 * dialog.height);
        Xdotool({"mousemove", "--window", window_, std::to_string(px), std::to_string(py), "click", "1"});
    }

    // Wine draws the frame itself on its virtual desktop; the close box sits at the caption's right end.
    void ClickCloseBox() {
        Xdotool({"mousemove", "--window", window_, std::to_string(size_.width - 15), "12", "click", "1"});
    }

    // Waits for the program to end; true when it did.
    bool Ended() {
        const RunResult result = program_->Wait();
        program_.reset();
        if (virtualDesktop_) VirtualDisplay::RestartWine();
        exitCode_ = result.exitCode;
        return !result.timedOut;
    }

    int ExitCode() const { return exitCode_; }

    const Size& WindowSizeNow() const { return size_; }

private:
    std::optional<GameFolder> folder_;
    std::string shownPath_;
    bool virtualDesktop_;
    std::unique_ptr<ChildProcess> program_;
    std::string window_;
    Size size_;
    int exitCode_ = -1;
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

// The manifest asks for an administrator's rights (highestAvailable). Wine asks nothing and refuses nothing: the
// dialog opens at once, its process holds the full token, and a game under Program Files changes itself, the
// patcher's archive too; nothing goes to a VirtualStore, which Wine does not have.
TEST(Dialog, UnderProgramFilesItOpensWithoutAskingAndChangesTheGameItself) {
    DialogRun run(false, "", "", "Program Files");
    run.Open();
    if (!Target().probe.empty()) {
        std::vector<std::string> command = Target().launcher;
        command.insert(command.end(), {Target().probe, "--window-elevation", kDialogTitle});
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
    EXPECT_FALSE(FindWindow(kDialogTitle, 1).has_value()) << "the dialog is still open";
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

}  // namespace

// Registered before main's RUN_ALL_TESTS: gtest owns and deletes it.
static testing::Environment* const kDisplay = testing::AddGlobalTestEnvironment(new VirtualDisplay);
