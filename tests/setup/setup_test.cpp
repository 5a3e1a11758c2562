// tests/setup/setup_test.cpp: the players' setup program end to end: a Windows build of the installer under
// Wine, run silently and through its pages on a virtual X display, on game folders on the prefix's drive C:;
// the switcher it installs used through its dialog; the game folder compared byte for byte before and after.
//   setup_tests --program=setup.exe --release=DIR --launcher=wine.sh --drive-c=DIR
//               --probe=apply_probe.exe [--artifacts=DIR]
// --release is the release folder whose Translation the setup program was made of.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include "file_tree.h"
#include "originals.h"
#include "payload_layout.h"
#include "product_version.h"
#include "sha256.h"
#include "switcher_window.h"
#include "test_files.h"
#include "window_layout.h"

namespace fs = std::filesystem;

namespace {

// The installer's own names and texts (installer/setup.nsi).
const std::string kProduct = "Русский перевод SAVRO II";
const std::string kSetupCaption = kProduct + " " + PRODUCT_VERSION_TEXT;
const std::string kUninstallKey = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Savro2RussianTranslation";
// What make_test_setup.sh gives the setup program under test for the list of programs.
const std::string kPublisher = "Команда перевода";
const std::string kUrl = "https://example.org/savro2-russian";
// The Translation folder that the setup program carries.
fs::path ReleasedTranslation() { return fs::path(Target().release) / layout::kTranslationFolder; }
// The all-users Programs folder of Wine's prefix, on drive C:.
const std::string kStartMenuPrograms = "ProgramData/Microsoft/Windows/Start Menu/Programs";
const std::vector<std::string> kShortcuts = {"Выбор перевода.lnk", "Удалить перевод.lnk", "Руководство игрока.lnk"};
// The players' guide that the release stages in Translation, and the finish page's box that opens it.
const std::string kGuide = "player-guide-ru.txt";
const std::string kGuideBox = "Открыть руководство игрока";
// The pages' font: NSIS's default, as the Russian language file names none.
const DialogFont kSetupFont = {"MS Shell Dlg", 8};
constexpr int kPathTooLong = 8;
constexpr int kNotAGameFolder = 2, kInstallFailed = 3, kFileInUse = 4, kJournalRefused = 5, kAlreadyRunning = 6,
              kNewerInstalled = 7;
const char* const kBackup = layout::kSetupOwnNames[0];
const char* const kUninstaller = layout::kSetupOwnNames[1];

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A path on the prefix's drive C: as Windows shows it.
std::string OnDriveC(const fs::path& host) {
    std::string shown = "C:\\" + fs::relative(host, Target().driveC).string();
    for (char& c : shown)
        if (c == '/') c = '\\';
    return shown;
}

// "/D=" (or the uninstaller's "_?=") + folder as NSIS wants it: last and unquoted. Wine quotes an argument that
// holds a blank when it builds the command line, so the folder goes in as words, which Wine joins with single
// blanks.
std::vector<std::string> FolderArguments(const std::string& folder, const std::string& option = "/D=") {
    std::vector<std::string> words;
    std::istringstream parts(option + folder);
    for (std::string word; std::getline(parts, word, ' ');) words.push_back(word);
    return words;
}

RunResult RunWindowsProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> command = Target().launcher;
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    RunOptions options;
    options.timeoutSeconds = 180;
    return RunProcess(command, options);
}

RunResult SilentSetup(const fs::path& game) {
    std::vector<std::string> args = {"/S"};
    for (const std::string& word : FolderArguments(OnDriveC(game))) args.push_back(word);
    return RunWindowsProgram(Target().program, args);
}

// The game folder as the player has it before the translation: the built-in sample's.
void MakeGame(const fs::path& game) {
    const RunResult made = RunProcess({MAKE_SAMPLE, "game", game.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

fs::path StartMenuFolder() { return fs::path(Target().driveC) / kStartMenuPrograms / kProduct; }

// The installer's entry in Windows' list of programs, value by value, as reg export writes it (UTF-16); nothing
// when there is none.
std::optional<std::map<std::string, std::string>> UninstallEntry() {
    TempDir scratch;
    const std::string file = scratch / "entry.reg";
    if (RunWindowsProgram("reg", {"export", kUninstallKey, Target().Show(file), "/y"}).exitCode != 0) return std::nullopt;
    const Bytes bytes = ReadFileBytes(file);
    std::u16string wide;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) wide += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    std::map<std::string, std::string> values;
    std::istringstream lines(Utf16ToUtf8(wide));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t equals = line.find("\"=");
        if (line.empty() || line[0] != '"' || equals == std::string::npos) continue;
        std::string value = line.substr(equals + 2);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            std::string text;
            for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                if (value[i] == '\\' && i + 2 < value.size()) ++i;
                text += value[i];
            }
            value = text;
        }
        values[line.substr(1, equals - 1)] = value;
    }
    return values;
}

// The entries of tree less what lies inside its folder `folder` (the folder itself stays).
FileTree Without(FileTree tree, const std::string& folder) {
    const std::string prefix = folder + "/";
    for (auto it = tree.begin(); it != tree.end();)
        it = it->first.size() > prefix.size() && it->first.rfind(prefix, 0) == 0 ? tree.erase(it) : std::next(it);
    return tree;
}

// What Translation holds after a run that installed, less the backup's content.
FileTree WithoutBackup(const FileTree& tree) { return Without(tree, kBackup); }

FileTree ReleaseWithUninstaller(const Bytes& uninstaller) {
    FileTree tree = ReadTree(ReleasedTranslation());
    tree[kBackup + std::string("/")] = {};
    tree[kUninstaller] = uninstaller;
    return tree;
}

void ExpectSameTree(const FileTree& now, const FileTree& expected) {
    EXPECT_TRUE(now == expected) << TreeDifferences(now, expected);
}

// Whether the copy of an uninstaller that NSIS starts from the temporary folder ("...\~nsu1.tmp\Un.exe") is
// running: Wine shows a process's Windows command line as its own, and before that the program among its
// arguments. A file in /proc reports no size, so it is read to its end.
bool UninstallerCopyRunning() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string cmdline{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (cmdline.find("\\~nsu") != std::string::npos && cmdline.find(".tmp\\") != std::string::npos) return true;
    }
    return false;
}

// Runs the installed uninstaller silently; it hands over to a copy of itself and returns at once, so the wait is
// for the copy to have removed Translation and ended. The seconds it all took.
double SilentUninstall(const fs::path& game) {
    const auto start = Clock::now();
    const RunResult run = RunWindowsProgram(OnDriveC(game / layout::kTranslationFolder / kUninstaller), {"/S"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto deadline = start + std::chrono::seconds(120 * TimeScale());
    while (fs::exists(game / layout::kTranslationFolder) || UninstallerCopyRunning()) {
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the uninstaller did not finish";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return SecondsSince(start);
}

std::size_t FolderSize(const fs::path& folder) { return TotalSize(ReadTree(folder)); }

// The switcher's choice is installed: its talk table is the game's, its texture set's files are in TexturePacks
// (less the fonts and the patcher, with no Fonts folder left), and its fonts were appended to the GUI archive,
// which now has the given size.
void ExpectChoice(const fs::path& game, Gender gender, Resolution resolution, std::size_t archiveSize) {
    const fs::path translation = game / layout::kTranslationFolder, packs = game / layout::kTexturePacks;
    EXPECT_TRUE(ReadFileBytes((game / layout::kGameTalkTable).string()) ==
                ReadFileBytes((translation / TalkTableFor(gender)).string()));
    const fs::path set = translation / TextureSetFor(resolution);
    for (const auto& [name, bytes] : ReadTree(set)) {
        if (name.rfind(std::string(layout::kFontFolder) + "/", 0) == 0 || name == layout::kPatcherName ||
            name == std::string(layout::kFontFolder) + "/")
            continue;
        EXPECT_TRUE(fs::exists(packs / name) && (name.back() == '/' || ReadFileBytes((packs / name).string()) == bytes))
            << name;
    }
    EXPECT_FALSE(fs::exists(packs / layout::kInstalledFontFolder));
    EXPECT_FALSE(fs::exists(packs / layout::kPatcherName));
    const Bytes archive = ReadFileBytes((packs / layout::kGuiArchive).string());
    EXPECT_EQ(archive.size(), archiveSize);
    for (const auto& [name, bytes] : ReadTree(set / layout::kFontFolder))
        EXPECT_NE(std::search(archive.end() - std::min(archive.size(), FolderSize(set / layout::kFontFolder)),
                              archive.end(), bytes.begin(), bytes.end()),
                  archive.end())
            << name << " is not among the bytes appended to the archive";
}

// Every test starts and ends with no registration left by another.
class Setup : public testing::Test {
protected:
    void SetUp() override { Unregister(); }
    void TearDown() override { Unregister(); }
    static void Unregister() {
        RunWindowsProgram("reg", {"delete", kUninstallKey, "/f"});
        std::error_code ignored;
        fs::remove_all(StartMenuFolder(), ignored);
    }

    // A scratch folder on drive C:, removed with everything in it.
    TempDir scratch_{Target().driveC + "/setup"};
};

TEST_F(Setup, InstallTogglesReinstallAndUninstallGiveTheGameBackByteForByte) {
    // Under a Cyrillic path with a blank, with the player's own files where the translation writes: a font
    // folder of the same name as the switcher's, and a file of the same name as one a texture set brings.
    const fs::path game = scratch_.Path() / "Игры" / "SAVRO II";
    MakeGame(game);
    const fs::path packs = game / layout::kTexturePacks, translation = game / layout::kTranslationFolder;
    WriteTree(packs, {{std::string(layout::kInstalledFontFolder) + "/мой шрифт.fnt", Data("the player's font", 70)},
                      {"gui_1024.ini", Data("the player's own gui_1024.ini", 45)}});
    ASSERT_TRUE(fs::exists(ReleasedTranslation() / layout::kTextureSet1024 / "gui_1024.ini"));
    const FileTree before = ReadTree(game);

    auto start = Clock::now();
    RunResult run = SilentSetup(game);
    std::printf("silent install: %.1f s\n", SecondsSince(start));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const Bytes uninstaller = ReadFileBytes((translation / kUninstaller).string());
    ASSERT_GT(uninstaller.size(), 2u);
    EXPECT_EQ(std::string(uninstaller.begin(), uninstaller.begin() + 2), "MZ");
    ExpectSameTree(WithoutBackup(ReadTree(translation)), ReleaseWithUninstaller(uninstaller));
    // The originals of what the translation changes, kept as they were.
    const FileTree backup = ReadTree(translation / kBackup);
    for (const std::string& name : {std::string(layout::kGameTalkTable),
                                   std::string(layout::kTexturePacks) + "/" + layout::kGuiArchive,
                                   std::string(layout::kTexturePacks) + "/gui_1024.ini",
                                   std::string(layout::kTexturePacks) + "/" + layout::kInstalledFontFolder +
                                       "/мой шрифт.fnt"}) {
        ASSERT_TRUE(backup.count(name)) << name;
        EXPECT_TRUE(backup.at(name) == before.at(name)) << name;
    }
    EXPECT_TRUE(backup.count(kJournalName));

    const std::optional<std::map<std::string, std::string>> entry = UninstallEntry();
    ASSERT_TRUE(entry.has_value()) << "no " << kUninstallKey;
    const std::string uninstallPath = "\"" + OnDriveC(translation / kUninstaller) + "\"";
    const std::map<std::string, std::string> expected = {{"DisplayName", kProduct},
                                                         {"DisplayVersion", PRODUCT_VERSION_TEXT},
                                                         {"Publisher", kPublisher},
                                                         {"URLInfoAbout", kUrl},
                                                         {"HelpLink", kUrl},
                                                         {"InstallLocation", OnDriveC(game)},
                                                         {"UninstallString", uninstallPath},
                                                         {"QuietUninstallString", uninstallPath + " /S"}};
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(entry->count(name)) << name;
        EXPECT_EQ(entry->at(name), value) << name;
    }
    // In KiB, the backup included: Translation holds it.
    ASSERT_TRUE(entry->count("EstimatedSize"));
    EXPECT_EQ(entry->at("EstimatedSize").rfind("dword:", 0), 0u) << entry->at("EstimatedSize");
    const unsigned long estimated = std::stoul(entry->at("EstimatedSize").substr(6), nullptr, 16);
    const std::size_t translationSize = TotalSize(ReadTree(translation));
    EXPECT_GE(estimated * 1024 + 1023, translationSize);  // rounded down to whole KiB
    EXPECT_LE(estimated * 1024, translationSize + 1024 * 64);
    for (const std::string& shortcut : kShortcuts) EXPECT_TRUE(fs::exists(StartMenuFolder() / shortcut)) << shortcut;

    // The installed switcher, through its dialog: "Женский" and "1024 x 768" then OK; then Enter at once, which
    // takes the first choices, "Мужской" and "800 x 600".
    const fs::path switcher = translation / layout::kSwitcherName;
    std::size_t archiveSize = before.at(std::string(layout::kTexturePacks) + "/" + layout::kGuiArchive).size();
    {
        SwitcherWindow window(switcher.string());
        ASSERT_FALSE(window.Open(OnDriveC(switcher)).empty());
        window.Click(IDC_FEMALE);
        window.Click(IDC_RES_1024);
        window.Click(kOk);
        ASSERT_TRUE(window.Ended());
    }
    archiveSize += FolderSize(translation / layout::kTextureSet1024 / layout::kFontFolder);
    ExpectChoice(game, kFemale, kRes1024, archiveSize);
    {
        SwitcherWindow window(switcher.string());
        ASSERT_FALSE(window.Open(OnDriveC(switcher)).empty());
        window.Key("Return");
        ASSERT_TRUE(window.Ended());
    }
    archiveSize += FolderSize(translation / layout::kTextureSet800 / layout::kFontFolder);
    ExpectChoice(game, kMale, kRes800, archiveSize);

    // Installed again over itself: the backup still holds the game as it was before the first install.
    const FileTree backupBefore = ReadTree(translation / kBackup);
    run = SilentSetup(game);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ExpectSameTree(ReadTree(translation / kBackup), backupBefore);
    ExpectSameTree(WithoutBackup(ReadTree(translation)),
                   ReleaseWithUninstaller(ReadFileBytes((translation / kUninstaller).string())));
    EXPECT_TRUE(UninstallEntry().has_value());

    std::printf("silent uninstall: %.1f s\n", SilentUninstall(game));
    ExpectSameTree(ReadTree(game), before);
    EXPECT_FALSE(UninstallEntry().has_value());
    EXPECT_FALSE(fs::exists(StartMenuFolder()));
}

TEST_F(Setup, SilentInstallRefusesAFolderThatIsNotTheGameAndWritesNothing) {
    const std::string talkTable = layout::kGameTalkTable;
    const std::string archive = std::string(layout::kTexturePacks) + "/" + layout::kGuiArchive;
    const struct {
        const char* what;
        FileTree content;  // of the folder given; nothing at all when absent
        bool absent = false;
        bool noFolderGiven = false;  // no /D: the setup program lies in the folder, which is no game's
    } cases[] = {
        {"an empty folder", {}},
        {"a folder with the talk table only", {{talkTable, Data("talk table", 40)}}},
        {"a folder with the GUI archive only", {{archive, Data("archive", 60)}}},
        {"a folder whose talk table is a folder", {{talkTable + "/", {}}, {archive, Data("archive", 60)}}},
        {"a folder that does not exist", {}, true},
        {"no folder given", {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir scratch(Target().driveC + "/setup");
        const fs::path folder = scratch.Path() / "Игры" / "SAVRO II";
        fs::create_directories(c.absent ? folder.parent_path() : folder);
        WriteTree(folder, c.content);
        std::string program = Target().program;
        if (c.noFolderGiven) {
            fs::copy_file(Target().program, folder / "setup-test.exe");
            program = OnDriveC(folder / "setup-test.exe");
        }
        const FileTree before = ReadTree(scratch.Path());
        std::vector<std::string> args = {"/S"};
        if (!c.noFolderGiven)
            for (const std::string& word : FolderArguments(OnDriveC(folder))) args.push_back(word);
        const RunResult run = RunWindowsProgram(program, args);
        EXPECT_EQ(run.exitCode, kNotAGameFolder) << run.out << run.err;
        ExpectSameTree(ReadTree(scratch.Path()), before);
        EXPECT_FALSE(UninstallEntry().has_value());
        EXPECT_FALSE(fs::exists(StartMenuFolder()));
    }
}

// The lines apply_probe prints with `kind` ("TEXT " for a control's text, "ITEM " for a list view's item) for the
// visible window named as the X window id is now.
std::vector<std::string> ProbedLines(const std::string& id, const std::string& kind) {
    std::string caption = Xdotool({"getwindowname", id});
    while (!caption.empty() && caption.back() == '\n') caption.pop_back();
    std::vector<std::string> command = Target().launcher;
    command.insert(command.end(), {Target().probe, "--window-text", caption});
    std::vector<std::string> found;
    std::istringstream lines(RunProcess(command).out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(kind, 0) == 0) found.push_back(line.substr(kind.size()));
    }
    return found;
}

// What apply_probe reads of the controls of the window.
std::vector<std::string> WindowTexts(const std::string& id) { return ProbedLines(id, "TEXT "); }

// Waits until a control of the window shows a text that starts with prefix: the page holding it is up.
bool PageShows(const std::string& id, const std::string& prefix) {
    const auto deadline = Clock::now() + std::chrono::seconds(60 * TimeScale());
    while (Clock::now() < deadline) {
        for (const std::string& text : WindowTexts(id))
            if (text.rfind(prefix, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Waits until no visible window but those in `except` is named `name` (closing one takes Wine a while).
bool WindowGone(const std::string& name, const std::vector<std::string>& except = {}) {
    const auto deadline = Clock::now() + std::chrono::seconds(60 * TimeScale());
    while (Clock::now() < deadline) {
        if (!FindWindow(name, 0, except).has_value()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Starts the setup program with its pages (args after its name) and goes on from the welcome page to the
// folder page: its window, none when a page did not show.
std::optional<std::string> OpenFolderPage(std::unique_ptr<ChildProcess>& setup, const std::vector<std::string>& args) {
    RunOptions options;
    options.discardOutput = true;
    options.timeoutSeconds = 180;
    std::vector<std::string> command = Target().launcher;
    command.push_back(Target().program);
    command.insert(command.end(), args.begin(), args.end());
    setup = std::make_unique<ChildProcess>(command, options);
    const std::optional<std::string> window = FindWindow(kSetupCaption);
    if (!window || !PageShows(*window, "Программа установит русский перевод SAVRO II")) return std::nullopt;
    SendKeys(*window, {"Return"});
    if (!PageShows(*window, "Укажите папку, в которую установлена игра SAVRO II")) return std::nullopt;
    return window;
}

// "Готово" on the finish page, its box ticked: the setup program ends with status 0 and starts the switcher,
// which is cancelled; the release is in game's Translation.
void FinishStartsTheSwitcher(ChildProcess& setup, const std::string& window, const fs::path& game) {
    SendKeys(window, {"Return"});
    const RunResult ended = setup.Wait();
    EXPECT_FALSE(ended.timedOut);
    EXPECT_EQ(ended.exitCode, 0);
    const std::optional<std::string> switcher = FindWindow(kSwitcherTitle);
    ASSERT_TRUE(switcher.has_value()) << "Finish did not start the switcher";
    SendKeys(*switcher, {"Escape"});
    EXPECT_TRUE(WindowGone(kSwitcherTitle));
    const fs::path translation = game / layout::kTranslationFolder;
    ExpectSameTree(WithoutBackup(ReadTree(translation)),
                   ReleaseWithUninstaller(ReadFileBytes((translation / kUninstaller).string())));
}

TEST_F(Setup, PagesRefuseAWrongFolderThenInstallAndStartTheSwitcher) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    // Typed with xdotool, which types letters outside the keyboard's layout unreliably: ASCII paths here.
    const fs::path game = scratch_.Path() / "Game Folder", wrong = scratch_.Path() / "Not the game";
    MakeGame(game);
    fs::create_directories(wrong);
    const FileTree before = ReadTree(game);

    std::unique_ptr<ChildProcess> setup;
    const std::optional<std::string> window = OpenFolderPage(setup, {});
    ASSERT_TRUE(window.has_value()) << "the setup program's folder page did not show";

    // A folder without the game: refused in a message box, and the page stays.
    SendKeys(*window, {"Home", "shift+End"});
    TypeText(*window, OnDriveC(wrong));
    SendKeys(*window, {"Return"});
    const std::optional<std::string> box = FindWindow(kSetupCaption, 60, {*window});
    ASSERT_TRUE(box.has_value()) << "no message box";
    Screenshot("setup-refuses-folder.png");
    const std::vector<std::string> boxTexts = WindowTexts(*box);
    const std::string refusal = "В папке «" + OnDriveC(wrong) + "» нет игры SAVRO II:|    нет файла " +
                                layout::kGameTalkTable + "|    нет файла " + layout::kTexturePacks + "\\" +
                                layout::kGuiArchive + "||Выберите папку, в которую установлена игра.";
    EXPECT_NE(std::find(boxTexts.begin(), boxTexts.end(), refusal), boxTexts.end())
        << testing::PrintToString(boxTexts);
    SendKeys(*box, {"Return"});
    ASSERT_TRUE(WindowGone(kSetupCaption, {*window})) << "the message box is still open";
    EXPECT_TRUE(PageShows(*window, "Укажите папку, в которую установлена игра SAVRO II"));
    EXPECT_TRUE(ReadTree(wrong).empty());

    // The game's folder: installed, and the finish page's box, ticked, starts the switcher.
    SendKeys(*window, {"Home", "shift+End"});
    TypeText(*window, OnDriveC(game));
    SendKeys(*window, {"Return"});
    ASSERT_TRUE(PageShows(*window, "Русский перевод установлен"));
    const std::vector<std::string> finish = WindowTexts(*window);
    EXPECT_NE(std::find(finish.begin(), finish.end(), "Выбрать пол персонажа и разрешение сейчас"), finish.end())
        << testing::PrintToString(finish);
    // The switcher by its Start-menu item's name, not its file's.
    EXPECT_TRUE(std::any_of(finish.begin(), finish.end(), [](const std::string& text) {
        return text.find("пункт «Выбор перевода» в меню «Пуск»") != std::string::npos &&
               text.find(layout::kSwitcherName) == std::string::npos;
    })) << testing::PrintToString(finish);
    Screenshot("setup-finish.png");
    FinishStartsTheSwitcher(*setup, *window, game);

    // Installed; the switcher, cancelled, changed nothing of the game.
    const fs::path translation = game / layout::kTranslationFolder;
    FileTree now = Without(ReadTree(game), layout::kTranslationFolder);
    now.erase(std::string(layout::kTranslationFolder) + "/");
    ExpectSameTree(now, before);
    const FileTree backup = ReadTree(translation / kBackup);
    for (const std::string& name : {std::string(layout::kGameTalkTable),
                                   std::string(layout::kTexturePacks) + "/" + layout::kGuiArchive}) {
        ASSERT_TRUE(backup.count(name)) << name;
        EXPECT_TRUE(backup.at(name) == before.at(name)) << name;
    }
    EXPECT_TRUE(UninstallEntry().has_value());
}

// A program that has a file of the game open, sharing nothing (apply_probe --hold), for as long as it lives.
class HeldOpen {
public:
    explicit HeldOpen(const fs::path& file) : HeldOpen("--hold", OnDriveC(file)) {}
    // A mutex of the name made first by another user, and held (apply_probe --squat-mutex).
    static std::unique_ptr<HeldOpen> Mutex(const std::string& name) {
        return std::unique_ptr<HeldOpen>(new HeldOpen("--squat-mutex", name));
    }
    ~HeldOpen() {
        std::error_code ignored;
        fs::remove(ready_, ignored);
        holder_->Wait();
    }

private:
    HeldOpen(const std::string& mode, const std::string& what) : ready_(scratch_ / "held") {
        std::vector<std::string> command = Target().launcher;
        command.insert(command.end(), {Target().probe, mode, what, Target().Show(ready_)});
        RunOptions options;
        options.discardOutput = true;
        holder_ = std::make_unique<ChildProcess>(command, options);
        const auto deadline = Clock::now() + std::chrono::seconds(60 * TimeScale());
        while (!fs::exists(ready_) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(fs::exists(ready_)) << "could not hold " << what;
    }

    TempDir scratch_;
    std::string ready_;
    std::unique_ptr<ChildProcess> holder_;
};

TEST_F(Setup, AFailedFirstInstallLeavesTheGameAsItWas) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    const struct {
        const char* what;
        std::function<std::unique_ptr<HeldOpen>(const fs::path& game)> arrange;
        int status;
    } cases[] = {
        // The Translation folder cannot be made: the first step fails.
        {"a file named Translation where its folder goes",
         [](const fs::path& game) {
             WriteTree(game, {{layout::kTranslationFolder, Data("the player's file", 30)}});
             return std::unique_ptr<HeldOpen>();
         },
         kInstallFailed},
        // The GUI archive cannot be read: found before anything is saved.
        {"the GUI archive held open by another program",
         [](const fs::path& game) {
             return std::make_unique<HeldOpen>(game / layout::kTexturePacks / layout::kGuiArchive);
         },
         kFileInUse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir scratch(Target().driveC + "/setup");
        const fs::path game = scratch.Path() / "Игры" / "SAVRO II";
        MakeGame(game);
        WriteTree(game / layout::kTexturePacks, {{"gui_1024.ini", Data("the player's own gui_1024.ini", 45)}});
        const std::unique_ptr<HeldOpen> held = c.arrange(game);
        const FileTree before = ReadTree(game);
        const RunResult run = SilentSetup(game);
        EXPECT_EQ(run.exitCode, c.status) << run.out << run.err;
        ExpectSameTree(ReadTree(game), before);
        EXPECT_FALSE(UninstallEntry().has_value());
        EXPECT_FALSE(fs::exists(StartMenuFolder()));
    }
}

// The switcher held open by another program (the game's launcher, say) cannot be replaced: the reinstall
// stops before it changes anything, and the install before it stays whole, registration included.
TEST_F(Setup, AFailedReinstallLeavesTheInstallBeforeItAsItWas) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    const fs::path game = scratch_.Path() / "Игры" / "SAVRO II";
    MakeGame(game);
    ASSERT_EQ(SilentSetup(game).exitCode, 0);
    const fs::path translation = game / layout::kTranslationFolder;
    const FileTree installed = ReadTree(game);
    const std::optional<std::map<std::string, std::string>> entry = UninstallEntry();
    ASSERT_TRUE(entry.has_value());
    {
        const HeldOpen held(translation / layout::kSwitcherName);
        const RunResult run = SilentSetup(game);
        EXPECT_EQ(run.exitCode, kFileInUse) << run.out << run.err;
    }
    ExpectSameTree(ReadTree(game), installed);
    EXPECT_TRUE(UninstallEntry() == entry) << "the registration changed";
    for (const std::string& shortcut : kShortcuts) EXPECT_TRUE(fs::exists(StartMenuFolder() / shortcut)) << shortcut;
}


// A file the game holds stops the install before it changes anything: a box names it and asks to close the
// game, and "Повтор", once the game is closed, installs.
// The visible window whose name starts with prefix, waiting for it as FindWindow does.
std::optional<std::pair<std::string, std::string>> FindWindowNamed(const std::string& prefix) {
    const auto deadline = Clock::now() + std::chrono::seconds(60 * TimeScale());
    while (Clock::now() < deadline) {
        for (const auto& [id, name] : VisibleWindows())
            if (name.rfind(prefix, 0) == 0) return std::make_pair(id, name);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

// A window's name as Windows shows it: NSIS adds a page's subcaption to the setup's own.
std::string WindowName(const std::string& id) {
    std::string name = Xdotool({"getwindowname", id});
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

int RunProbe(const std::vector<std::string>& args) {
    std::vector<std::string> command = Target().launcher;
    command.push_back(Target().probe);
    command.insert(command.end(), args.begin(), args.end());
    return RunProcess(command).exitCode;
}

// The release stages the guide from the repository's UTF-8 text as UTF-16LE with a byte order mark and CRLF line
// ends, the form Notepad on Windows XP reads whatever the system's code page.
TEST_F(Setup, TheReleaseCarriesThePlayersGuideForNotepad) {
    const Bytes staged = ReadFileBytes((ReleasedTranslation() / kGuide).string());
    const Bytes source = ReadFileBytes(PLAYER_GUIDE_SOURCE);
    ASSERT_FALSE(source.empty()) << PLAYER_GUIDE_SOURCE;
    ASSERT_GE(staged.size(), 2u) << "no " << kGuide << " in the release";
    EXPECT_EQ(staged[0], 0xFF);
    EXPECT_EQ(staged[1], 0xFE);
    ASSERT_EQ(staged.size() % 2, 0u);
    std::u16string wide;
    for (std::size_t i = 2; i + 1 < staged.size(); i += 2) wide += static_cast<char16_t>(staged[i] | staged[i + 1] << 8);
    std::string expected;
    for (const unsigned char c : source) {
        if (c == '\n') expected += '\r';
        expected += static_cast<char>(c);
    }
    EXPECT_EQ(Utf16ToUtf8(wide), expected);
}

// The setup program and the uninstaller it writes declare system dpi awareness (NSIS's ManifestDPIAware), in
// the form Windows XP SP3 accepts: Vista and later draw their pages sharp at any dpi.
TEST_F(Setup, TheSetupProgramAndItsUninstallerAreDpiAware) {
    const std::string aware = "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>"
                              "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>";
    for (const fs::path& exe : {fs::path(Target().program), fs::path(Target().program).parent_path() / "uninstall.exe"}) {
        SCOPED_TRACE(exe.string());
        std::string error;
        const auto resources = ReadResources(exe.string(), &error);
        ASSERT_TRUE(error.empty()) << error;
        std::vector<std::string> manifests;
        for (const auto& [key, bytes] : resources)
            if (key.type == 24 && key.name == 1) manifests.emplace_back(bytes.begin(), bytes.end());
        ASSERT_EQ(manifests.size(), 1u);
        EXPECT_NE(manifests[0].find(aware), std::string::npos) << manifests[0];
        EXPECT_EQ(manifests[0].find("dpiAwareness"), std::string::npos) << manifests[0];
    }
}

// The finish page offers the guide in a box of its own, unticked; ticked, "Готово" opens the guide in Notepad
// (the shell's program for .txt), which shows it as written, beside the switcher. The Start menu links it too.
TEST_F(Setup, TheFinishPageOpensThePlayersGuide) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    // Windows opens a .txt file as txtfile, with Notepad; Wine 8's prefix has txtfile but not the link to it.
    ASSERT_EQ(RunWindowsProgram("reg", {"add", "HKCR\\.txt", "/ve", "/d", "txtfile", "/f"}).exitCode, 0);
    const fs::path game = scratch_.Path() / "SAVRO II";
    MakeGame(game);
    std::unique_ptr<ChildProcess> setup;
    const std::optional<std::string> window = OpenFolderPage(setup, FolderArguments(OnDriveC(game)));
    ASSERT_TRUE(window.has_value()) << "the setup program's folder page did not show";
    SendKeys(*window, {"Return"});
    ASSERT_TRUE(PageShows(*window, "Русский перевод установлен"));
    const std::vector<std::string> finish = WindowTexts(*window);
    EXPECT_NE(std::find(finish.begin(), finish.end(), kGuideBox), finish.end()) << testing::PrintToString(finish);
    ExpectNothingClipped(WindowName(*window), kSetupFont, 96, "setup-finish-guide.png");
    EXPECT_TRUE(fs::exists(StartMenuFolder() / "Руководство игрока.lnk"));
    ASSERT_EQ(RunProbe({"--tick", WindowName(*window), kGuideBox}), 0) << "the guide's box is not there to tick";

    SendKeys(*window, {"Return"});
    const RunResult ended = setup->Wait();
    EXPECT_FALSE(ended.timedOut);
    EXPECT_EQ(ended.exitCode, 0);
    const auto notepad = FindWindowNamed(kGuide);
    ASSERT_TRUE(notepad.has_value()) << "no window of " << kGuide << " opened";
    Screenshot("setup-guide-notepad.png");
    std::string shown;
    for (const std::string& text : WindowTexts(notepad->first)) shown += text;
    EXPECT_NE(shown.find("Русский перевод SAVRO II: руководство игрока||ЧТО ДЕЛАЕТ ПЕРЕВОД"), std::string::npos)
        << "Notepad shows: " << shown.substr(0, 300);
    EXPECT_EQ(RunProbe({"--close", notepad->second}), 0);
    EXPECT_TRUE(WindowGone(notepad->second));
    const std::optional<std::string> switcher = FindWindow(kSwitcherTitle);
    ASSERT_TRUE(switcher.has_value()) << "Finish did not start the switcher";
    // Closed as its close box would: the keyboard's focus may have stayed with Notepad's window.
    EXPECT_EQ(RunProbe({"--close", kSwitcherTitle}), 0);
    EXPECT_TRUE(WindowGone(kSwitcherTitle));
    SilentUninstall(game);
}

// HOME (and XDG_DATA_HOME) for the programs this test starts, put back when it ends.
class ScopedHome {
public:
    explicit ScopedHome(const fs::path& home) {
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
    }
    ~ScopedHome() {
        for (const auto& [name, value] : saved_) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The tests' Wine prefixes run without Wine's menu builder, which would copy every Start-menu link the setup
// program makes into the user's own desktop menu as a .desktop file, and leave it there after removal.
TEST_F(Setup, InstallAndRemovalLeaveNoDesktopMenuEntryOfTheUsers) {
    const fs::path game = scratch_.Path() / "SAVRO II", home = scratch_.Path() / "home";
    MakeGame(game);
    fs::create_directories(home);
    {
        ScopedHome scoped(home);
        ASSERT_EQ(SilentSetup(game).exitCode, 0);
        for (const std::string& shortcut : kShortcuts) EXPECT_TRUE(fs::exists(StartMenuFolder() / shortcut)) << shortcut;
        SilentUninstall(game);
        // The links go last, after the game's files; the copy that removes them may still be at it.
        const auto deadline = Clock::now() + std::chrono::seconds(60 * TimeScale());
        while (fs::exists(StartMenuFolder()) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(fs::exists(StartMenuFolder())) << TreeDifferences(ReadTree(StartMenuFolder()), {});
    std::vector<std::string> desktopFiles;
    std::error_code error;
    for (const fs::path& menu : {home / ".local/share/applications", home / ".config/menus"}) {
        for (auto it = fs::recursive_directory_iterator(menu, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error))
            if (it->path().extension() == ".desktop" || it->path().extension() == ".menu")
                desktopFiles.push_back(it->path().string());
    }
    EXPECT_TRUE(desktopFiles.empty()) << testing::PrintToString(desktopFiles);
}

// Declared dpi aware, the pages grow with the screen's dpi: at each, the welcome page (with its picture) and the
// folder page show every control inside the window and whole. Screenshots setup-welcome-dpi-N.png and
// setup-folder-dpi-N.png for N = 96, 144 and 192.
TEST_F(Setup, AtEveryDpiThePagesShowNothingClipped) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    const fs::path game = scratch_.Path() / "SAVRO II";
    MakeGame(game);
    for (const int dpi : {96, 144, 192}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        WineDpi screen(dpi);
        RunOptions options;
        options.discardOutput = true;
        options.timeoutSeconds = 180;
        std::vector<std::string> command = Target().launcher;
        command.push_back(Target().program);
        for (const std::string& word : FolderArguments(OnDriveC(game))) command.push_back(word);
        ChildProcess setup(command, options);
        const std::optional<std::string> window = FindWindow(kSetupCaption);
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(PageShows(*window, "Программа установит русский перевод SAVRO II"));
        ExpectNothingClipped(WindowName(*window), kSetupFont, dpi, "setup-welcome-dpi-" + std::to_string(dpi) + ".png");
        SendKeys(*window, {"Return"});
        ASSERT_TRUE(PageShows(*window, "Укажите папку, в которую установлена игра SAVRO II"));
        ExpectNothingClipped(WindowName(*window), kSetupFont, dpi, "setup-folder-dpi-" + std::to_string(dpi) + ".png");
        // Cancelled: the box asks whether to leave, and its default answer does.
        SendKeys(*window, {"Escape"});
        const std::optional<std::string> box = FindWindow(kSetupCaption, 60, {*window});
        ASSERT_TRUE(box.has_value()) << "no box asks whether to leave";
        SendKeys(*box, {"Return"});
        const RunResult ended = setup.Wait();
        EXPECT_FALSE(ended.timedOut);
        EXPECT_FALSE(fs::exists(game / layout::kTranslationFolder));
    }
}

TEST_F(Setup, PagesAskToCloseTheGameThenRetryInstalls) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    const fs::path game = scratch_.Path() / "Game Folder";
    MakeGame(game);
    const FileTree before = ReadTree(game);
    const fs::path talkTable = game / layout::kGameTalkTable;
    auto held = std::make_unique<HeldOpen>(talkTable);

    std::unique_ptr<ChildProcess> setup;
    const std::optional<std::string> window = OpenFolderPage(setup, FolderArguments(OnDriveC(game)));
    ASSERT_TRUE(window.has_value()) << "the setup program's folder page did not show";
    SendKeys(*window, {"Return"});

    const std::optional<std::string> box = FindWindow(kSetupCaption, 60, {*window});
    ASSERT_TRUE(box.has_value()) << "no message box";
    Screenshot("setup-file-in-use.png");
    const std::vector<std::string> texts = WindowTexts(*box);
    const auto says = [&texts](const std::string& words) {
        return std::any_of(texts.begin(), texts.end(),
                           [&words](const std::string& text) { return text.find(words) != std::string::npos; });
    };
    EXPECT_TRUE(says("«" + OnDriveC(talkTable) + "» занят")) << testing::PrintToString(texts);
    EXPECT_TRUE(says("Закройте игру")) << testing::PrintToString(texts);
    std::size_t toldToClose = 0;
    for (const std::string& text : texts)
        for (std::size_t at = text.find("Закройте"); at != std::string::npos; at = text.find("Закройте", at + 1))
            ++toldToClose;
    EXPECT_EQ(toldToClose, 1u) << "told twice to close the game: " << testing::PrintToString(texts);
    // Nothing saved or changed while the box waits.
    FileTree now = Without(ReadTree(game), layout::kTranslationFolder);
    now.erase(std::string(layout::kTranslationFolder) + "/");
    ExpectSameTree(now, before);
    EXPECT_FALSE(fs::exists(game / layout::kTranslationFolder / kBackup));

    held.reset();
    SendKeys(*box, {"Return"});  // "Повтор", the box's first button
    ASSERT_TRUE(PageShows(*window, "Русский перевод установлен"));
    FinishStartsTheSwitcher(*setup, *window, game);
    EXPECT_TRUE(UninstallEntry().has_value());
}

// Runs the uninstaller that lies in folder silently, as NSIS runs it: from a copy in another folder, told with
// "_?=" where it lies. So its exit status comes back, which the copy NSIS makes itself would not hand on.
RunResult Uninstall(const fs::path& folder) {
    TempDir copy(Target().driveC + "/setup");
    fs::copy_file(folder / kUninstaller, copy.Path() / "Un.exe");
    std::vector<std::string> args = {"/S"};
    for (const std::string& word : FolderArguments(OnDriveC(folder), "_?=")) args.push_back(word);
    return RunWindowsProgram(OnDriveC(copy.Path() / "Un.exe"), args);
}

std::string ToString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

fs::path JournalOf(const fs::path& game) {
    return game / layout::kTranslationFolder / kBackup / kJournalName;
}

// A journal's text less its last line, the check sum of what comes before it, and with it again.
std::string WithoutCheck(const std::string& journal) {
    return journal.substr(0, journal.rfind("check "));
}
std::string Checked(const std::string& body) {
    Sha256 sum;
    sum.Add(body);
    return body + "check " + sum.HexDigest() + "\n";
}

// The installed game as it is: its tree, its registration, its Start-menu links.
struct Installed {
    FileTree tree;
    std::optional<std::map<std::string, std::string>> entry;
    bool links = false;
};
Installed Look(const fs::path& game) {
    bool links = true;
    for (const std::string& shortcut : kShortcuts) links = links && fs::exists(StartMenuFolder() / shortcut);
    return {ReadTree(game), UninstallEntry(), links};
}
void ExpectUnchanged(const fs::path& game, const Installed& before) {
    const Installed now = Look(game);
    ExpectSameTree(now.tree, before.tree);
    EXPECT_TRUE(now.entry.has_value() && now.entry == before.entry) << "the registration changed";
    EXPECT_TRUE(now.links) << "the Start-menu links are gone";
}

// A game folder whose path leaves no room for the release's deepest files is refused before anything is written;
// the deepest that fits installs, switches and goes back byte for byte, and one character more is refused.
TEST_F(Setup, AGameFolderTooDeepIsRefusedUntouchedAndTheDeepestThatFitsGoesBack) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    int made = 0;
    // The sample game in a folder whose path on C: is exactly `units` characters long.
    const auto gameOf = [&](std::size_t units) {
        fs::path game = scratch_.Path() / ("g" + std::to_string(made++));
        std::size_t have = OnDriveC(game).size();
        while (have < units) {
            const std::size_t segment = std::min<std::size_t>(60, units - have - 1);
            game /= std::string(segment, 'a');
            have += 1 + segment;
        }
        EXPECT_EQ(OnDriveC(game).size(), units);
        MakeGame(game);
        return game;
    };
    const auto refused = [&](std::size_t units) {
        const fs::path game = gameOf(units);
        const FileTree before = ReadTree(game);
        const RunResult run = SilentSetup(game);
        ExpectSameTree(ReadTree(game), before);
        EXPECT_FALSE(UninstallEntry().has_value());
        fs::remove_all(game);
        return run.exitCode == kPathTooLong;
    };
    // Installed and removed again: whether it fitted.
    const auto fits = [&](std::size_t units) {
        const fs::path game = gameOf(units);
        const FileTree before = ReadTree(game);
        const RunResult run = SilentSetup(game);
        if (run.exitCode != 0) {
            EXPECT_EQ(run.exitCode, kPathTooLong) << units;
            ExpectSameTree(ReadTree(game), before);
            return false;
        }
        EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0) << units;
        ExpectSameTree(ReadTree(game), before);
        return true;
    };
    for (const std::size_t units : {200, 229, 245, 259}) EXPECT_TRUE(refused(units)) << units;

    // The deepest that fits, found from both sides: the sample's deepest file is 38 characters below
    // Translation, so room is left above 150 characters.
    std::size_t low = 150, high = 200;
    ASSERT_TRUE(fits(low));
    while (high - low > 1) {
        const std::size_t middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    EXPECT_TRUE(refused(low + 1));
    const fs::path game = gameOf(low);
    const FileTree before = ReadTree(game);
    ASSERT_EQ(SilentSetup(game).exitCode, 0);
    const fs::path switcher = game / layout::kTranslationFolder / layout::kSwitcherName;
    std::vector<std::string> command = Target().launcher;
    command.insert(command.end(), {Target().probe, std::to_string(kFemale), std::to_string(kRes1024), OnDriveC(switcher)});
    const RunResult switched = RunProcess(command);
    EXPECT_EQ(switched.exitCode, 0) << switched.out << switched.err;
    EXPECT_EQ(switched.out.find("MESSAGE"), std::string::npos) << switched.out;
    EXPECT_TRUE(ReadFileBytes((game / layout::kGameTalkTable).string()) ==
                ReadFileBytes((game / layout::kTranslationFolder / TalkTableFor(kFemale)).string()));
    EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0);
    ExpectSameTree(ReadTree(game), before);
    std::printf("deepest game folder that fits: %zu characters\n", low);
}

// The accidents that lost a player's originals: each arranges the game (and what lies beside it) as the player
// has it, then installs and uninstalls through the accident. At the end the game is as it was before, byte for
// byte, nothing beside it changed, and nothing of the setup is registered.
TEST_F(Setup, APlayersAccidentsLoseNoOriginal) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    using Steps = std::function<void(const fs::path& game, const fs::path& outside)>;
    const Steps nothing = [](const fs::path&, const fs::path&) {};
    const Steps installAndUninstall = [](const fs::path& game, const fs::path&) {
        ASSERT_EQ(SilentSetup(game).exitCode, 0);
        EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0);
    };
    const auto linkedAfterInstall = [](const std::string& folder) -> Steps {
        return [folder](const fs::path& game, const fs::path& outside) {
            ASSERT_EQ(SilentSetup(game).exitCode, 0);
            const fs::path moved = outside.parent_path() / "Перенесённая";
            fs::rename(game / folder, moved);
            fs::create_directory_symlink(moved, game / folder);
            const Installed installed = Look(game);
            const FileTree there = ReadTree(moved), beside = ReadTree(outside);
            RunResult run = Uninstall(game / layout::kTranslationFolder);
            EXPECT_NE(run.exitCode, 0);
            run = SilentSetup(game);
            EXPECT_NE(run.exitCode, 0);
            ExpectUnchanged(game, installed);
            ExpectSameTree(ReadTree(moved), there);
            ExpectSameTree(ReadTree(outside), beside);
            fs::remove(game / folder);
            fs::rename(moved, game / folder);
            EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0);
        };
    };
    const std::string translationName = layout::kTranslationFolder;
    // A damaged or hostile journal stops the uninstaller and the setup alike before they change anything; put
    // right, it lets the removal finish.
    const auto refusedJournal = [](std::function<std::string(const std::string& journal)> damage) -> Steps {
        return [damage](const fs::path& game, const fs::path& outside) {
            ASSERT_EQ(SilentSetup(game).exitCode, 0);
            const std::string journal = ToString(ReadFileBytes(JournalOf(game).string()));
            ASSERT_TRUE(WriteFileBytes(JournalOf(game).string(), ToBytes(damage(journal))));
            const Installed installed = Look(game);
            const FileTree beside = ReadTree(outside);
            RunResult run = Uninstall(game / layout::kTranslationFolder);
            EXPECT_EQ(run.exitCode, kJournalRefused) << run.out << run.err;
            run = SilentSetup(game);
            EXPECT_EQ(run.exitCode, kJournalRefused) << run.out << run.err;
            ExpectUnchanged(game, installed);
            ExpectSameTree(ReadTree(outside), beside);
            ASSERT_TRUE(WriteFileBytes(JournalOf(game).string(), ToBytes(journal)));
            EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0);
        };
    };
    // The journal as written, its GUI archive's line naming another path, and its check sum made again.
    const auto namingInstead = [](const std::string& path) {
        return [path](const std::string& journal) {
            const std::string archive = std::string(layout::kTexturePacks) + "\\" + layout::kGuiArchive;
            std::string body = WithoutCheck(journal);
            const std::size_t at = body.find(" " + archive + "\n");
            return at == std::string::npos ? body : Checked(body.replace(at + 1, archive.size(), path));
        };
    };
    const struct {
        const char* what;
        Steps arrange;
        Steps act;
    } cases[] = {
        {"the game holds its talk table during the removal, then is closed; installed and removed again", nothing,
         [](const fs::path& game, const fs::path&) {
             ASSERT_EQ(SilentSetup(game).exitCode, 0);
             const Installed installed = Look(game);
             {
                 const HeldOpen held(game / layout::kGameTalkTable);
                 const RunResult run = Uninstall(game / layout::kTranslationFolder);
                 EXPECT_EQ(run.exitCode, kFileInUse) << run.out << run.err;
             }
             ExpectUnchanged(game, installed);
             ASSERT_EQ(SilentSetup(game).exitCode, 0);
             EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0);
         }},
        {"a saved copy is gone: the removal keeps its uninstaller, and finishes once the copy is back", nothing,
         [](const fs::path& game, const fs::path&) {
             ASSERT_EQ(SilentSetup(game).exitCode, 0);
             const fs::path translation = game / layout::kTranslationFolder;
             const fs::path saved = translation / kBackup / layout::kTexturePacks / layout::kGuiArchive;
             const Bytes copy = ReadFileBytes(saved.string());
             fs::remove(saved);
             // The switcher's fonts appended to the game's archive, as a choice leaves it.
             Bytes patched = copy;
             const Bytes fonts = Data("appended fonts", 90);
             patched.insert(patched.end(), fonts.begin(), fonts.end());
             ASSERT_TRUE(WriteFileBytes((game / layout::kTexturePacks / layout::kGuiArchive).string(), patched));
             const RunResult run = Uninstall(translation);
             EXPECT_EQ(run.exitCode, kInstallFailed) << run.out << run.err;
             EXPECT_TRUE(fs::exists(translation / kUninstaller));
             EXPECT_TRUE(UninstallEntry().has_value());
             for (const std::string& shortcut : kShortcuts) EXPECT_TRUE(fs::exists(StartMenuFolder() / shortcut));
             ASSERT_TRUE(WriteFileBytes(saved.string(), copy));
             EXPECT_EQ(Uninstall(translation).exitCode, 0);
         }},
        {"a Translation folder with the player's notes, readme and edited talk table",
         [&translationName](const fs::path& game, const fs::path&) {
             WriteTree(game / translationName, {{"notes.txt", Data("the player's notes", 50)},
                                                {"readme.txt", Data("the player's readme", 60)},
                                                {layout::kTalkTableMale, Data("the player's edit", 300)}});
         },
         installAndUninstall},
        {"the uninstaller copied into a folder of the player's and started there", nothing,
         [](const fs::path& game, const fs::path& outside) {
             ASSERT_EQ(SilentSetup(game).exitCode, 0);
             const fs::path folder = outside / "Мои файлы";
             fs::copy_file(game / layout::kTranslationFolder / kUninstaller, folder / kUninstaller);
             const Installed installed = Look(game);
             const FileTree mine = ReadTree(folder);
             const RunResult run = Uninstall(folder);
             EXPECT_EQ(run.exitCode, kNotAGameFolder) << run.out << run.err;
             ExpectSameTree(ReadTree(folder), mine);
             ExpectUnchanged(game, installed);
             fs::remove(folder / kUninstaller);
             EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0);
         }},
        {"a journal cut in half", nothing,
         refusedJournal([](const std::string& journal) { return journal.substr(0, journal.size() / 2); })},
        {"a journal emptied", nothing, refusedJournal([](const std::string&) { return std::string(); })},
        {"a journal of garbage", nothing,
         refusedJournal([](const std::string&) { return ToString(Data("garbage", 400)); })},
        {"a journal whose count was raised, its check left", nothing,
         refusedJournal([](const std::string& journal) {
             std::string body = WithoutCheck(journal);
             const std::size_t count = body.rfind("count ");
             return body.substr(0, count) + "count 2000000000\n" + journal.substr(journal.rfind("check "));
         })},
        {"a journal naming a file beside the game, with a sound check", nothing,
         refusedJournal(namingInstead("..\\Рядом\\notes.txt"))},
        {"a journal naming a path the release does not change, with a sound check", nothing,
         refusedJournal(namingInstead("Saves\\slot1.sav"))},
        // Their saved copies are read-only too, and go with the backup all the same.
        {"read-only originals",
         [](const fs::path& game, const fs::path&) {
             for (const fs::path& file : {game / layout::kGameTalkTable,
                                          game / layout::kTexturePacks / layout::kGuiArchive})
                 fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                 fs::perm_options::remove);
         },
         [](const fs::path& game, const fs::path&) {
             const auto readOnly = [](const fs::path& file) {
                 return fs::exists(file) && (fs::status(file).permissions() & fs::perms::owner_write) == fs::perms::none;
             };
             ASSERT_EQ(SilentSetup(game).exitCode, 0);
             EXPECT_TRUE(readOnly(game / layout::kTranslationFolder / kBackup / layout::kGameTalkTable));
             EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0);
             EXPECT_TRUE(readOnly(game / layout::kGameTalkTable));
         }},
        {"a backup of the earlier setup program's, with no journal",
         [&translationName](const fs::path& game, const fs::path&) {
             WriteTree(game / translationName / kBackup, {{"backup.ini", Data("an earlier list", 80)},
                                                          {layout::kGameTalkTable, Data("a saved talk table", 300)}});
         },
         [](const fs::path& game, const fs::path&) {
             const RunResult run = SilentSetup(game);
             EXPECT_EQ(run.exitCode, kJournalRefused) << run.out << run.err;
         }},
        {"a folder link in Translation under a name of the player's",
         [&translationName](const fs::path& game, const fs::path& outside) {
             fs::create_directories(game / translationName);
             fs::create_directory_symlink(outside, game / translationName / "ссылка");
         },
         [&translationName, installAndUninstall](const fs::path& game, const fs::path& outside) {
             installAndUninstall(game, outside);
             EXPECT_TRUE(fs::is_symlink(game / translationName / "ссылка"));
         }},
        // Windows moves the link itself aside; Wine would move the folder it points to, so the link stays and
        // the install stops there, undone.
        {"a folder link in Translation under the name of a release's folder",
         [&translationName](const fs::path& game, const fs::path& outside) {
             fs::create_directories(game / translationName);
             fs::create_directory_symlink(outside, game / translationName / layout::kTextureSet800);
         },
         [&translationName](const fs::path& game, const fs::path&) {
             const RunResult run = SilentSetup(game);
             EXPECT_EQ(run.exitCode, kInstallFailed) << run.out << run.err;
             EXPECT_TRUE(fs::is_symlink(game / translationName / layout::kTextureSet800));
         }},
        {"the font folder a link to a folder beside the game",
         [](const fs::path& game, const fs::path& outside) {
             fs::create_directory_symlink(outside, game / layout::kTexturePacks / layout::kInstalledFontFolder);
         },
         [installAndUninstall](const fs::path& game, const fs::path& outside) {
             installAndUninstall(game, outside);
             EXPECT_TRUE(fs::is_symlink(game / layout::kTexturePacks / layout::kInstalledFontFolder));
         }},
        // A folder above what the runs change, made a link to a folder beside the game after the install (a
        // standard user's junction where the game folder is everyone's): the removal and a setup stop before
        // they change anything, where the link points too; the folder back in place, the removal finishes.
        {"TexturePacks made a link to a folder beside the game after the install", nothing,
         linkedAfterInstall(layout::kTexturePacks)},
        {"the backup's TexturePacks made a link to a folder beside the game after the install", nothing,
         linkedAfterInstall(std::string(layout::kTranslationFolder) + "/" + kBackup + "/" + layout::kTexturePacks)},
        // Any user may make the setup's mutex first; one of another user's does not stop a setup or a removal.
        {"the setup's mutex made first by another user", nothing,
         [](const fs::path& game, const fs::path&) {
             const std::unique_ptr<HeldOpen> squatted = HeldOpen::Mutex("Global\\Savro2RussianTranslationSetup");
             ASSERT_EQ(SilentSetup(game).exitCode, 0);
             EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0);
         }},
        {"two setups started at once, twice over", nothing,
         [](const fs::path& game, const fs::path&) {
             for (int round = 0; round < 2; ++round) {
                 SCOPED_TRACE(round);
                 RunOptions options;
                 options.timeoutSeconds = 180;
                 std::vector<std::string> command = Target().launcher;
                 command.push_back(Target().program);
                 command.push_back("/S");
                 for (const std::string& word : FolderArguments(OnDriveC(game))) command.push_back(word);
                 ChildProcess first(command, options), second(command, options);
                 const int statuses[] = {first.Wait().exitCode, second.Wait().exitCode};
                 for (const int status : statuses) EXPECT_TRUE(status == 0 || status == kAlreadyRunning) << status;
                 EXPECT_TRUE(statuses[0] == 0 || statuses[1] == 0);
                 EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0);
             }
         }},
        {"the setup program in the game's Translation folder, run silently without a folder",
         [&translationName](const fs::path& game, const fs::path&) {
             fs::create_directories(game / translationName);
             fs::copy_file(Target().program, game / translationName / "setup-test.exe");
         },
         [&translationName](const fs::path& game, const fs::path&) {
             const RunResult run = RunWindowsProgram(OnDriveC(game / translationName / "setup-test.exe"), {"/S"});
             ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
             EXPECT_TRUE(fs::exists(game / translationName / kUninstaller));
             EXPECT_TRUE(fs::exists(game / translationName / layout::kSwitcherName));
             EXPECT_EQ(Uninstall(game / translationName).exitCode, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir scratch(Target().driveC + "/setup");
        const fs::path game = scratch.Path() / "Игры" / "SAVRO II", outside = scratch.Path() / "Игры" / "Рядом";
        MakeGame(game);
        WriteTree(outside, {{"notes.txt", Data("beside the game", 40)}, {"Мои файлы/письмо.txt", Data("mine", 30)}});
        c.arrange(game, outside);
        const FileTree before = ReadTree(game), beside = ReadTree(outside);
        c.act(game, outside);
        ExpectSameTree(ReadTree(game), before);
        ExpectSameTree(ReadTree(outside), beside);
        EXPECT_FALSE(UninstallEntry().has_value());
        EXPECT_FALSE(fs::exists(StartMenuFolder()));
        Unregister();
    }
}

// The setup program of a newer release, which make_test_setup.sh makes beside the one under test: the same
// installer, its first version number one higher.
std::string NewerSetup() { return (fs::path(Target().program).parent_path() / "setup-newer.exe").string(); }
std::string NewerVersion() {
    const std::string version = PRODUCT_VERSION_TEXT;
    const std::size_t dot = version.find('.');
    return std::to_string(std::stoi(version.substr(0, dot)) + 1) + version.substr(dot);
}

// A copy of the setup program in a folder of downloads beside the game, run from there: no game folder.
std::string SetupFromElsewhere(const fs::path& scratch, const std::string& program = Target().program) {
    const fs::path folder = scratch / "Загрузки";
    fs::create_directories(folder);
    fs::copy_file(program, folder / "setup-test.exe", fs::copy_options::overwrite_existing);
    return OnDriveC(folder / "setup-test.exe");
}

// Whether one of texts holds words.
bool AnyHolds(const std::vector<std::string>& texts, const std::string& words) {
    return std::any_of(texts.begin(), texts.end(),
                       [&words](const std::string& text) { return text.find(words) != std::string::npos; });
}

// The progress lists, line by line; GAME stands for the game folder as Windows shows it. The setup program's up
// to the box that asks to close the game (its talk table held), and the uninstaller's whole.
const std::vector<std::string> kSetupStepsHeld = {
    "Папка игры: GAME",
    "Проверка папки перевода",
    "Копирование файлов перевода",
    "Сохранение файлов игры и установка перевода",
    "Файл «GAME\\dialog.tlk» занят другой программой. Закройте игру и программу выбора перевода и повторите. "
    "Ничего не изменено.",
};
const std::vector<std::string> kUninstallSteps = {
    "Папка игры: GAME",
    "Удалено: Translation\\TexturePacks800",
    "Удалено: Translation\\TexturePacks1024",
    "Удалено: Translation\\player-guide-ru.txt",
    "Удалено: Translation\\langtoggle.exe",
    "Удалено: Translation\\dialog_russian_male.tlk",
    "Удалено: Translation\\dialog_russian_female.tlk",
    // The uninstaller last: until everything else is back, the player can run it again.
    "Удалено: Translation\\uninstall.exe",
    "Игра возвращена в прежний вид.",
    "Ярлыки в меню «Пуск» и запись в списке установленных программ удалены",
    "Готово",
};

// The lines of the progress list of the window (apply_probe reads the list view's items).
std::vector<std::string> ListedSteps(const std::string& id) { return ProbedLines(id, "ITEM "); }

// A setup program started without /D=, from a folder that is no game's, takes the folder an earlier install
// registered, while that is still a game folder.
TEST_F(Setup, SilentSetupWithoutAFolderTakesTheEarlierInstallsFolder) {
    const struct {
        const char* what;
        bool installed;  // else the registration names a folder that no longer holds the game
        int status;
    } cases[] = {
        {"installed there, its switcher lost since: repaired", true, 0},
        {"the registered folder is no game folder", false, kNotAGameFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir scratch(Target().driveC + "/setup");
        const fs::path game = scratch.Path() / "Игры" / "SAVRO II";
        MakeGame(game);
        const FileTree before = ReadTree(game);
        const fs::path translation = game / layout::kTranslationFolder;
        const fs::path registered = c.installed ? game : scratch.Path() / "Old Game";
        if (c.installed) {
            ASSERT_EQ(SilentSetup(game).exitCode, 0);
            fs::remove(translation / layout::kSwitcherName);
        } else {
            fs::create_directories(registered);
            for (const auto& [name, value] : std::map<std::string, std::string>{
                     {"InstallLocation", OnDriveC(registered)}, {"DisplayVersion", PRODUCT_VERSION_TEXT}})
                ASSERT_EQ(RunWindowsProgram("reg", {"add", kUninstallKey, "/v", name, "/d", value, "/f"}).exitCode, 0);
        }
        const FileTree gameThen = ReadTree(game), registeredThen = ReadTree(registered);
        const RunResult run = RunWindowsProgram(SetupFromElsewhere(scratch.Path()), {"/S"});
        EXPECT_EQ(run.exitCode, c.status) << run.out << run.err;
        if (c.installed) {
            EXPECT_TRUE(fs::exists(translation / layout::kSwitcherName));
            EXPECT_EQ(Uninstall(translation).exitCode, 0);
            ExpectSameTree(ReadTree(game), before);
        } else {
            ExpectSameTree(ReadTree(game), gameThen);
            ExpectSameTree(ReadTree(registered), registeredThen);
        }
        Unregister();
    }
}

// Starts a setup program with its pages: its window once the welcome page is up, none when it did not show.
std::optional<std::string> OpenWelcomePage(std::unique_ptr<ChildProcess>& setup, const std::string& program,
                                           const std::string& caption, const std::vector<std::string>& args) {
    RunOptions options;
    options.discardOutput = true;
    options.timeoutSeconds = 180;
    std::vector<std::string> command = Target().launcher;
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    setup = std::make_unique<ChildProcess>(command, options);
    const std::optional<std::string> window = FindWindow(caption);
    if (!window || !PageShows(*window, "Программа установит русский перевод SAVRO II")) return std::nullopt;
    return window;
}

// The welcome page names the install it finds, with its version; the folder page starts in its folder; going on
// repairs or updates it.
TEST_F(Setup, PagesNameTheEarlierInstallAndStartInItsFolder) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    const std::string version = PRODUCT_VERSION_TEXT;
    const struct {
        const char* what;
        std::string program, caption;
        std::string says;  // on the welcome page; GAME stands for the game folder
        const char* screenshot;
        const char* button;  // the folder page's, which starts the work
        const char* finished;
    } cases[] = {
        {"the same release again: repaired", Target().program, kSetupCaption,
         "Этот перевод, версия " + version + ", уже установлен в папку «GAME». Установка исправит его",
         "setup-welcome-same-version.png", "Исправить", "Русский перевод исправлен"},
        {"a newer release: it updates", NewerSetup(), kProduct + " " + NewerVersion(),
         "В папке «GAME» установлен перевод версии " + version + ". Установка обновит его до версии " +
             NewerVersion() + ";",
         "setup-welcome-update.png", "Обновить", "Русский перевод обновлён"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir scratch(Target().driveC + "/setup");
        const fs::path game = scratch.Path() / "Game Folder";
        MakeGame(game);
        const FileTree before = ReadTree(game);
        ASSERT_EQ(SilentSetup(game).exitCode, 0);

        std::unique_ptr<ChildProcess> setup;
        const std::optional<std::string> window =
            OpenWelcomePage(setup, SetupFromElsewhere(scratch.Path(), c.program), c.caption, {});
        ASSERT_TRUE(window.has_value()) << "the welcome page did not show";
        std::string says = c.says;
        says.replace(says.find("GAME"), 4, OnDriveC(game));
        const std::vector<std::string> welcome = WindowTexts(*window);
        EXPECT_TRUE(AnyHolds(welcome, says)) << testing::PrintToString(welcome);
        Screenshot(c.screenshot);
        SendKeys(*window, {"Return"});
        ASSERT_TRUE(PageShows(*window, "Укажите папку, в которую установлена игра SAVRO II"));
        const std::vector<std::string> folderPage = WindowTexts(*window);
        EXPECT_NE(std::find(folderPage.begin(), folderPage.end(), OnDriveC(game)), folderPage.end())
            << testing::PrintToString(folderPage);
        EXPECT_NE(std::find(folderPage.begin(), folderPage.end(), c.button), folderPage.end())
            << testing::PrintToString(folderPage);
        SendKeys(*window, {"Return"});
        ASSERT_TRUE(PageShows(*window, c.finished));
        FinishStartsTheSwitcher(*setup, *window, game);
        const std::optional<std::map<std::string, std::string>> entry = UninstallEntry();
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->at("DisplayVersion"), c.program == Target().program ? version : NewerVersion());
        EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0);
        ExpectSameTree(ReadTree(game), before);
        Unregister();
    }
}

// A first install finds the game where the system's records have it: a Steam library (Steam's key and its
// libraryfolders.vdf), GOG's entry, another program's entry in the list of programs. One found fills the folder
// page; two are offered on a page of their own; none leaves the field empty with a line that says what to
// choose, and a folder chosen just above the game is taken down to it.
TEST_F(Setup, AFirstInstallFindsTheGameWhereTheSystemsRecordsHaveIt) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    const std::string steamKey = "HKCU\\Software\\Valve\\Steam";
    const std::string gogKey = "HKLM\\Software\\GOG.com\\Games\\1207658891";
    const std::string otherKey = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SAVRO II Deluxe";
    enum Record { kSteam = 1, kGog = 2, kOther = 4 };
    const struct {
        const char* what;
        int records;
        const char* found;  // the folder the folder page starts with: "steam", "gog", "other" or "" for none
    } cases[] = {
        {"a game in a Steam library", kSteam, "steam"},
        {"a game GOG installed", kGog, "gog"},
        {"another program's entry names the game", kOther, "other"},
        {"two games found: the second chosen from the list", kGog | kSteam, "steam"},
        {"nothing found", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir scratch(Target().driveC + "/setup");
        const std::map<std::string, fs::path> games = {
            {"steam", scratch.Path() / "Library" / "steamapps" / "common" / "SAVRO II"},
            {"gog", scratch.Path() / "GOG Games" / "SAVRO II"},
            {"other", scratch.Path() / "Deluxe" / "SAVRO II"}};
        for (const auto& [name, game] : games) MakeGame(game);
        // Steam writes its own folder with forward slashes, and the library's escaped in the vdf.
        std::string steam = OnDriveC(scratch.Path() / "Steam"), library = OnDriveC(scratch.Path() / "Library");
        std::replace(steam.begin(), steam.end(), '\\', '/');
        std::string escaped;
        for (char ch : library) escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        WriteTree(scratch.Path() / "Steam" / "steamapps",
                  {{"libraryfolders.vdf", BytesOf("\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + escaped +
                                                  "\"\n\t}\n}\n")}});
        const auto add = [](const std::string& key, const std::string& name, const std::string& value) {
            ASSERT_EQ(RunWindowsProgram("reg", {"add", key, "/v", name, "/d", value, "/f"}).exitCode, 0) << key;
        };
        if (c.records & kSteam) add(steamKey, "SteamPath", steam);
        if (c.records & kGog) add(gogKey, "path", OnDriveC(games.at("gog")));
        if (c.records & kOther) add(otherKey, "InstallLocation", OnDriveC(games.at("other")));

        std::unique_ptr<ChildProcess> setup;
        const std::optional<std::string> window =
            OpenWelcomePage(setup, SetupFromElsewhere(scratch.Path()), kSetupCaption, {});
        ASSERT_TRUE(window.has_value()) << "the welcome page did not show";
        SendKeys(*window, {"Return"});
        if (std::string(c.what).rfind("two", 0) == 0) {
            ASSERT_TRUE(PageShows(*window, "Выберите папку игры, в которую установить перевод"));
            Screenshot("setup-games-found.png");
            SendKeys(*window, {"Down", "Return"});
        }
        ASSERT_TRUE(PageShows(*window, "Укажите папку, в которую установлена игра SAVRO II"));
        const std::vector<std::string> folderPage = WindowTexts(*window);
        const fs::path game = *c.found ? games.at(c.found) : scratch.Path() / "Deluxe" / "SAVRO II";
        if (*c.found) {
            EXPECT_NE(std::find(folderPage.begin(), folderPage.end(), OnDriveC(game)), folderPage.end())
                << testing::PrintToString(folderPage);
        } else {
            EXPECT_TRUE(AnyHolds(folderPage, "Игра не найдена там, куда её ставят программы установки и библиотеки "
                                             "игр. Нажмите «Обзор ...» и выберите папку игры."))
                << testing::PrintToString(folderPage);
            Screenshot("setup-no-game-found.png");
            // The folder above the game, as a player browsing might stop: taken down to the game, and installed.
            const FileTree before = ReadTree(game);
            SendKeys(*window, {"Home", "shift+End"});
            TypeText(*window, OnDriveC(game.parent_path()));
            SendKeys(*window, {"Return"});
            ASSERT_TRUE(PageShows(*window, "Русский перевод установлен"));
            FinishStartsTheSwitcher(*setup, *window, game);
            EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0);
            ExpectSameTree(ReadTree(game), before);
            Unregister();
        }
        if (*c.found) {
            SendKeys(*window, {"Escape"});
            const std::optional<std::string> box = FindWindow(kSetupCaption, 60, {*window});
            ASSERT_TRUE(box.has_value()) << "no box asks whether to leave";
            SendKeys(*box, {"Return"});
            EXPECT_FALSE(setup->Wait().timedOut);
        }
        for (const std::string& key : {steamKey, gogKey, otherKey}) RunWindowsProgram("reg", {"delete", key, "/f"});
    }
}

// An older release over a newer one: a silent run refuses with its own status, the pages ask first, and "Нет"
// (the box's default) changes nothing.
TEST_F(Setup, AnOlderReleaseOverANewerOneAsksFirstAndSilentlyChangesNothing) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    const fs::path game = scratch_.Path() / "Игры" / "SAVRO II";
    MakeGame(game);
    const FileTree before = ReadTree(game);
    std::vector<std::string> args = {"/S"};
    for (const std::string& word : FolderArguments(OnDriveC(game))) args.push_back(word);
    RunResult run = RunWindowsProgram(NewerSetup(), args);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const Installed installed = Look(game);
    ASSERT_TRUE(installed.entry.has_value());
    EXPECT_EQ(installed.entry->at("DisplayVersion"), NewerVersion());

    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
    } silent[] = {
        {"into its folder", Target().program, args},
        {"from elsewhere, without a folder", SetupFromElsewhere(scratch_.Path()), {"/S"}},
    };
    for (const auto& c : silent) {
        SCOPED_TRACE(c.what);
        run = RunWindowsProgram(c.program, c.args);
        EXPECT_EQ(run.exitCode, kNewerInstalled) << run.out << run.err;
        ExpectUnchanged(game, installed);
    }

    RunOptions options;
    options.discardOutput = true;
    options.timeoutSeconds = 180;
    std::vector<std::string> command = Target().launcher;
    command.push_back(Target().program);
    for (const std::string& word : FolderArguments(OnDriveC(game))) command.push_back(word);
    ChildProcess setup(command, options);
    const std::optional<std::string> box = FindWindow(kSetupCaption);
    ASSERT_TRUE(box.has_value()) << "no message box";
    const std::vector<std::string> texts = WindowTexts(*box);
    EXPECT_TRUE(AnyHolds(texts, "В папке «" + OnDriveC(game) + "» установлен более новый русский перевод SAVRO II, версия " +
                                    NewerVersion() + "."))
        << testing::PrintToString(texts);
    EXPECT_TRUE(AnyHolds(texts, "Заменить его более старым, версией " + std::string(PRODUCT_VERSION_TEXT) + "?"))
        << testing::PrintToString(texts);
    Screenshot("setup-older-over-newer.png");
    SendKeys(*box, {"Return"});
    const RunResult ended = setup.Wait();
    EXPECT_FALSE(ended.timedOut);
    EXPECT_EQ(ended.exitCode, kNewerInstalled);
    EXPECT_TRUE(WindowGone(kSetupCaption));
    ExpectUnchanged(game, installed);

    EXPECT_EQ(Uninstall(game / layout::kTranslationFolder).exitCode, 0);
    ExpectSameTree(ReadTree(game), before);
}

// The way for a script (docs/release.md, "Without the pages; the exit statuses"): a copy of the uninstaller outside the game, run with /S and _?= naming
// the Translation folder, returns once the removal has ended, with its status; the copy is then deleted, and
// nothing else was left beside it.
TEST_F(Setup, ASilentUninstallFromACopyReturnsWhenTheRemovalHasEndedWithItsStatus) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    const struct {
        const char* what;
        bool held;
        int status;
    } cases[] = {
        {"removed", false, 0},
        {"the game holds its talk table", true, kFileInUse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir scratch(Target().driveC + "/setup");
        const fs::path game = scratch.Path() / "Игры" / "SAVRO II";
        MakeGame(game);
        const FileTree before = ReadTree(game);
        ASSERT_EQ(SilentSetup(game).exitCode, 0);
        const fs::path translation = game / layout::kTranslationFolder;
        const Installed installed = Look(game);
        const fs::path copy = scratch.Path() / "Временная" / "uninstall-copy.exe";
        fs::create_directories(copy.parent_path());
        fs::copy_file(translation / kUninstaller, copy);
        std::unique_ptr<HeldOpen> held;
        if (c.held) held = std::make_unique<HeldOpen>(game / layout::kGameTalkTable);
        std::vector<std::string> args = {"/S"};
        for (const std::string& word : FolderArguments(OnDriveC(translation), "_?=")) args.push_back(word);
        const RunResult run = RunWindowsProgram(OnDriveC(copy), args);
        // Judged the moment it returns: no waiting for anything else.
        EXPECT_EQ(run.exitCode, c.status) << run.out << run.err;
        if (c.status == 0) {
            ExpectSameTree(ReadTree(game), before);
            EXPECT_FALSE(UninstallEntry().has_value());
            EXPECT_FALSE(fs::exists(StartMenuFolder()));
        } else {
            ExpectUnchanged(game, installed);
        }
        EXPECT_FALSE(UninstallerCopyRunning());
        fs::remove(copy);
        EXPECT_TRUE(fs::is_empty(copy.parent_path()));
        held.reset();
        if (c.held) {
            EXPECT_EQ(Uninstall(translation).exitCode, 0);
            ExpectSameTree(ReadTree(game), before);
        }
        Unregister();
    }
}

// The progress lists in the player's words: the setup's up to a file the game holds, and the uninstaller's
// whole, read back from their windows line by line. GAME stands for the game folder as Windows shows it.
TEST_F(Setup, ProgressListsSpeakThePlayersWords) {
    if (Target().probe.empty()) GTEST_SKIP() << "needs --probe=";
    const fs::path game = scratch_.Path() / "Game Folder";
    MakeGame(game);
    const FileTree before = ReadTree(game);
    const std::string shown = OnDriveC(game);
    const auto expand = [&shown](std::vector<std::string> lines) {
        for (std::string& line : lines)
            for (std::size_t at; (at = line.find("GAME")) != std::string::npos;) line.replace(at, 4, shown);
        return lines;
    };
    const auto expectSteps = [](const std::vector<std::string>& now, const std::vector<std::string>& expected) {
        EXPECT_EQ(now, expected) << testing::PrintToString(now);
        for (const std::string& line : now)
            for (const char* internal : {".setup-new", ".setup-old", "(absent)", "(file)", "journal", "Temp"})
                EXPECT_EQ(line.find(internal), std::string::npos) << line;
    };

    // The setup program, stopped by the talk table held open.
    {
        auto held = std::make_unique<HeldOpen>(game / layout::kGameTalkTable);
        std::unique_ptr<ChildProcess> setup;
        const std::optional<std::string> window = OpenFolderPage(setup, FolderArguments(shown));
        ASSERT_TRUE(window.has_value()) << "the setup program's folder page did not show";
        Screenshot("setup-folder-page.png");
        SendKeys(*window, {"Return"});
        const std::optional<std::string> box = FindWindow(kSetupCaption, 60, {*window});
        ASSERT_TRUE(box.has_value()) << "no message box";
        expectSteps(ListedSteps(*window), expand(kSetupStepsHeld));
        Screenshot("setup-steps-held.png");
        held.reset();
        SendKeys(*box, {"Return"});
        ASSERT_TRUE(PageShows(*window, "Русский перевод установлен"));
        FinishStartsTheSwitcher(*setup, *window, game);
    }

    // The uninstaller, from a copy as a script runs it, with its pages: its list stays once it is done.
    const fs::path translation = game / layout::kTranslationFolder;
    TempDir copy(Target().driveC + "/setup");
    fs::copy_file(translation / kUninstaller, copy.Path() / "Un.exe");
    RunOptions options;
    options.discardOutput = true;
    options.timeoutSeconds = 180;
    std::vector<std::string> command = Target().launcher;
    command.push_back(OnDriveC(copy.Path() / "Un.exe"));
    for (const std::string& word : FolderArguments(OnDriveC(translation), "_?=")) command.push_back(word);
    ChildProcess uninstaller(command, options);
    // MUI adds a blank to the caption of each page after the first.
    const std::string caption = kSetupCaption + ": удаление";
    const std::optional<std::string> window = FindWindow(caption);
    ASSERT_TRUE(window.has_value()) << "the uninstaller's welcome page did not show";
    ASSERT_TRUE(PageShows(*window, "Программа удалит русский перевод SAVRO II"));
    SendKeys(*window, {"Return"});
    ASSERT_TRUE(PageShows(*window, "Русский перевод будет удалён из папки игры"));
    SendKeys(*window, {"Return"});
    const auto deadline = Clock::now() + std::chrono::seconds(60 * TimeScale());
    std::vector<std::string> steps;
    while (Clock::now() < deadline && fs::exists(translation)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    while (Clock::now() < deadline) {
        steps = ListedSteps(*window);
        if (!steps.empty() && steps.back() == "Готово") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    Screenshot("uninstall-steps.png");
    expectSteps(steps, expand(kUninstallSteps));
    SendKeys(*window, {"Return"});
    ASSERT_TRUE(PageShows(*window, "Перевод удалён, файлы игры вернулись"));
    SendKeys(*window, {"Return"});
    const RunResult ended = uninstaller.Wait();
    EXPECT_EQ(ended.exitCode, 0);
    ExpectSameTree(ReadTree(game), before);
}

}  // namespace

// Registered before main's RUN_ALL_TESTS: gtest owns and deletes it.
static testing::Environment* const kDisplay = testing::AddGlobalTestEnvironment(new VirtualDisplay);

// Releases without a manifest could have had Windows redirect the switcher's writes under Program Files into the
// user's VirtualStore, where they would shadow what the uninstaller puts back: it removes those copies of every
// path it restores, and nothing else there.
TEST_F(Setup, UninstallRemovesTheUsersVirtualStoreCopiesOfWhatItPutsBack) {
    const fs::path game = scratch_.Path() / "SAVRO II";
    MakeGame(game);
    ASSERT_EQ(SilentSetup(game).exitCode, 0);
    fs::path localAppData;
    for (const auto& user : fs::directory_iterator(fs::path(Target().driveC) / "users"))
        if (user.path().filename() != "Public" && fs::is_directory(user.path() / "AppData" / "Local"))
            localAppData = user.path() / "AppData" / "Local";
    ASSERT_FALSE(localAppData.empty()) << "no user's AppData\\Local in the prefix";
    const fs::path store = localAppData / "VirtualStore" / fs::relative(game, Target().driveC);
    const std::string packs = layout::kTexturePacks;
    WriteTree(store, {{layout::kGameTalkTable, Data("a redirected talk table", 40)},
                      {packs + "/" + layout::kInstalledFontFolder + "/fnt_default", Data("a redirected font", 30)},
                      {packs + "/gui_800.ini", Data("a redirected gui_800.ini", 20)},
                      {"player's notes.txt", Data("not the translation's", 20)}});

    SilentUninstall(game);
    EXPECT_FALSE(fs::exists(store / layout::kGameTalkTable));
    EXPECT_FALSE(fs::exists(store / packs / layout::kInstalledFontFolder));
    EXPECT_FALSE(fs::exists(store / packs / "gui_800.ini"));
    EXPECT_TRUE(fs::exists(store / "player's notes.txt"));
    fs::remove_all(localAppData / "VirtualStore");
}
