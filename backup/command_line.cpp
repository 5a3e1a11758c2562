// backup/command_line.cpp
#include "command_line.h"

#include <cstdio>

#include "originals.h"
#include "path_lengths.h"

namespace {

constexpr char kUsage[] =
    "Usage: gamebackup recover|stage|install|restore GAME PATHS_FILE [--made-translation] [--virtual-store DIR] "
    "[--report FILE]\n"
    "       gamebackup check GAME PATHS_FILE --release RELEASE_FILE [--report FILE]\n"
    "       gamebackup find [--chosen FOLDER] [--report FILE]\n";

// UTF-8 to UTF-16LE; the text is ours and well formed.
std::string Utf16le(const std::string& text) {
    // Each character becomes one or two 16-bit units. "П" is D0 9F in UTF-8: the lead gives 0x10,
    // the next byte adds 0x1F, so the code is 0x41F and the bytes put out are 1F 04.
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::uint32_t code = lead;
        int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // The mask drops the length bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. An ASCII byte stays whole.
        if (extra) code = lead & (0x3F >> extra);
        ++i;
        // The bound on i keeps a sequence cut off at the end of the text from being read past it.
        for (; extra > 0 && i < text.size(); --extra, ++i) code = code << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
        auto unit = [&out](std::uint32_t value) {
            out += static_cast<char>(value & 0xFF);
            out += static_cast<char>(value >> 8);
        };
        if (code >= 0x10000) {
            // Past 0xFFFF a code takes two surrogates, ten bits in each: 0x1F600 less 0x10000 is
            // 0xF600, which gives 0xD83D and then 0xDE00.
            code -= 0x10000;
            unit(0xD800 | (code >> 10));
            unit(0xDC00 | (code & 0x3FF));
        } else {
            unit(code);
        }
    }
    return out;
}

// Keeps the whole report in memory, because ReplaceFile puts a whole file in place and adds
// nothing to an old one. It holds files by reference, so files must outlive it.
class PrintedReport : public BackupReport {
public:
    explicit PrintedReport(GameFiles& files, std::string file) : files_(files), file_(std::move(file)) {}
    // Standard output comes first and is flushed, so a line is out before the run's next step. A
    // report file that cannot be written does not stop the run; the next line tries again with all
    // the text so far.
    void Line(const std::string& text) override {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        text_ += Utf16le(text + "\r\n");
        // Written whole at each line, so that what a killed run said is there to show.
        if (!file_.empty()) files_.ReplaceFile(file_, text_);
    }
    // The file is there, if only with its byte order mark, when the run said nothing.
    void Begin() {
        if (!file_.empty()) files_.ReplaceFile(file_, text_);
    }

private:
    GameFiles& files_;
    std::string file_;
    std::string text_ = "\xFF\xFE";
};

// None when the file cannot be read whole or is over 1 MiB; an empty file gives an empty list,
// which is no failure. The release's list is read by the same rules.
std::optional<std::vector<std::string>> ReadPaths(GameFiles& files, const std::string& file) {
    const std::optional<std::string> text = files.ReadSmallFile(file, 1 << 20);
    if (!text) return std::nullopt;
    std::vector<std::string> paths;
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        // A last line without a line end still counts: in "a\r\nb" the first turn takes "a" and
        // goes on at 3, the second takes "b" and sets at to 5, past the size of 4, which ends the
        // loop.
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) paths.push_back(line);
        at = end + 1;
    }
    return paths;
}

}  // namespace

// Options may stand anywhere among the arguments, so all are gathered first and only then held
// against the command. Wrong usage is answered before a PrintedReport exists, so it goes to
// standard output alone and leaves the report file untouched.
int RunBackupCommand(const std::vector<std::string>& arguments, GameFiles& files, InstallRecords& records) {
    std::vector<std::string> positional;
    std::string report, virtualStore, release, chosen;
    bool madeTranslation = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--made-translation") {
            madeTranslation = true;
        } else if (argument == "--report" || argument == "--virtual-store" || argument == "--release" ||
                   argument == "--chosen") {
            if (i + 1 >= arguments.size()) {
                std::printf("%s", kUsage);
                return kBackupUsage;
            }
            (argument == "--report"    ? report
             : argument == "--release" ? release
             : argument == "--chosen"  ? chosen
                                       : virtualStore) = arguments[++i];
        } else {
            // An unknown option lands here too and adds to the count: "install GAME PATHS_FILE
            // --other" makes four, which gets the usage text.
            positional.push_back(argument);
        }
    }
    // Handled ahead of the count of three below, since this command takes neither GAME nor
    // PATHS_FILE.
    if (!positional.empty() && positional[0] == "find") {
        if (positional.size() != 1 || madeTranslation || !virtualStore.empty() || !release.empty()) {
            std::printf("%s", kUsage);
            return kBackupUsage;
        }
        PrintedReport printed(files, report);
        printed.Begin();
        std::vector<std::string> games;
        if (!chosen.empty()) {
            if (const std::optional<std::string> game = GameAtOrJustBelow(files, chosen)) games.push_back(*game);
        } else {
            games = FindGames(files, records);
        }
        for (const std::string& game : games) printed.Line(game);
        // With no game found the report has no lines, and the status alone tells the caller.
        return games.empty() ? kBackupNotTheGame : kBackupDone;
    }
    const bool check = !positional.empty() && positional[0] == "check";
    if (positional.size() != 3 ||
        (positional[0] != "install" && positional[0] != "restore" && positional[0] != "recover" &&
         positional[0] != "stage" && !check) ||
        (!virtualStore.empty() && positional[0] != "restore") ||
        (madeTranslation && (positional[0] == "restore" || check)) || (check != !release.empty()) || !chosen.empty()) {
        std::printf("%s", kUsage);
        return kBackupUsage;
    }
    PrintedReport printed(files, report);
    // Done before the path list is read, so that a report left by an earlier run is not taken for
    // this one's if reading fails.
    printed.Begin();
    const std::optional<std::vector<std::string>> paths = ReadPaths(files, positional[2]);
    if (!paths) {
        printed.Line("Не удалось прочитать список путей «" + positional[2] + "».");
        return kBackupUsage;
    }
    // A BackupRun keeps references to the request and the report, so both must live here until the
    // call below returns.
    BackupRequest request{positional[1], *paths, virtualStore, madeTranslation};
    if (check) {
        const std::optional<std::vector<std::string>> entries = ReadPaths(files, release);
        if (!entries) {
            printed.Line("Не удалось прочитать список файлов перевода «" + release + "».");
            return kBackupUsage;
        }
        return CheckPathLengths(files, request, *entries, printed);
    }
    if (positional[0] == "stage") return Stage(files, request, printed);
    if (positional[0] == "install") return Install(files, request, printed);
    if (positional[0] == "restore") return Restore(files, request, printed);
    // Only recover is left: the test above let five commands through, and the other four have
    // returned.
    return Recover(files, request, printed);
}
