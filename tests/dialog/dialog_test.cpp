// tests/dialog/dialog_test.cpp: langtoggle end to end: the Windows build in a game folder on the Wine
// prefix's drive C:, its real window on a virtual X display driven with xdotool as a person would, and the
// files checked afterwards.
//   dialog_tests --program=langtoggle.exe --patcher=pakmendi.exe --launcher=wine.sh --drive-c=DIR
//                [--artifacts=DIR]
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "game_folder.h"

namespace {

const std::string kDialogTitle = "Русский перевод SAVRO II";
constexpr int kTemplateWidth = 160, kTemplateHeight = 143;  // dialog units

std::string Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> command = {"/usr/bin/xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    RunOptions options;
    options.timeoutSeconds = 20;
    return RunProcess(command, options).out;
}

// The visible X window whose name is exactly `name`, waiting for it to appear.
std::optional<std::string> FindWindow(const std::string& name, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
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
        for (int display = 90; display < 130 && !xvfb_; ++display) {
            if (fs::exists("/tmp/.X" + std::to_string(display) + "-lock")) continue;
            const std::string name = ":" + std::to_string(display);
            RunOptions options;
            options.discardOutput = true;
            options.timeoutSeconds = 3600;
            xvfb_ = std::make_unique<ChildProcess>(
                std::vector<std::string>{"/usr/bin/Xvfb", name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                options);
            for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(display)); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::setenv("DISPLAY", name.c_str(), 1);
        }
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

// One start of langtoggle in a fresh game folder on drive C:.
class DialogRun {
public:
    explicit DialogRun(bool virtualDesktop = false)
        : folder_(Target().driveC + "/e2e", Target().program), virtualDesktop_(virtualDesktop) {}

    GameFolder& Folder() { return folder_; }

    // Starts the program as Explorer would, by its full path (or its 8.3 path), and waits for its dialog.
    std::string Open(bool byShortPath = false) {
        const fs::path own = folder_.Translation() / layout::kSwitcherName;
        std::string windowsPath = byShortPath ? ShortPath(own) : "C:\\" + fs::relative(own, Target().driveC).string();
        for (char& c : windowsPath)
            if (c == '/') c = '\\';
        if (byShortPath) {
            EXPECT_NE(windowsPath.find("~"), std::string::npos) << windowsPath;
        }
        std::vector<std::string> command = Target().launcher;
        if (virtualDesktop_) command.insert(command.end(), {"explorer", "/desktop=e2e,1024x768"});
        command.push_back(windowsPath);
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

    // Clicks the middle of a control given in dialog units.
    void Click(int x, int y, int width, int height) {
        const int px = (2 * x + width) * size_.width / (2 * kTemplateWidth);
        const int py = (2 * y + height) * size_.height / (2 * kTemplateHeight);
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
        return !result.timedOut;
    }

    const Size& WindowSizeNow() const { return size_; }

private:
    GameFolder folder_;
    bool virtualDesktop_;
    std::unique_ptr<ChildProcess> program_;
    std::string window_;
    Size size_;
};

// The controls, in dialog units (x, y, width, height).
constexpr int kFemaleButton[] = {10, 35, 47, 10};
constexpr int kRes1024Button[] = {10, 90, 51, 10};
constexpr int kOk[] = {25, 125, 50, 14};
constexpr int kCancel[] = {85, 125, 50, 14};

TEST(Dialog, EnterAtOnceInstallsMaleAnd800) {
    DialogRun run;
    run.Open();
    Screenshot("dialog.png");
    EXPECT_GT(run.WindowSizeNow().width, 0);
    run.Key("Return");
    ASSERT_TRUE(run.Ended());
    run.Folder().ExpectInstalled(0, 0);
}

TEST(Dialog, ClickingFemaleAnd1024ThenOkInstallsThem) {
    DialogRun run;
    run.Open();
    run.Click(kFemaleButton[0], kFemaleButton[1], kFemaleButton[2], kFemaleButton[3]);
    run.Click(kRes1024Button[0], kRes1024Button[1], kRes1024Button[2], kRes1024Button[3]);
    Screenshot("dialog-female-1024.png");
    run.Click(kOk[0], kOk[1], kOk[2], kOk[3]);
    ASSERT_TRUE(run.Ended());
    run.Folder().ExpectInstalled(1, 1);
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
        if (how == "Escape" || how == "Cancel button")
            run.Click(kFemaleButton[0], kFemaleButton[1], kFemaleButton[2], kFemaleButton[3]);
        if (how == "Escape") run.Key("Escape");
        if (how == "Cancel button") run.Click(kCancel[0], kCancel[1], kCancel[2], kCancel[3]);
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

}  // namespace

// Registered before main's RUN_ALL_TESTS: gtest owns and deletes it.
static testing::Environment* const kDisplay = testing::AddGlobalTestEnvironment(new VirtualDisplay);
