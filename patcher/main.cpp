// patcher/main.cpp: pakmendi, the entry point. Options and paths are decided here, and this is the one place
// that prints: it turns what the modes report into the texts of messages.h and the exit status.
#include <cstdio>
#include <string>
#include <vector>

#include "ascii_case.h"
#include "extract.h"
#include "group.h"
#include "messages.h"
#include "os.h"
#ifdef _WIN32
#include "dll_search_win32.h"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = -1;

enum class Mode { kNone, kExpand, kGroup };

void PrintUsage() { std::fputs(msg::kUsage, stdout); }

// The option is compared without letter case, as the runtime's _strupr upper-cases a to z only.
Mode ParseOption(const std::string& option) {
    if (EqualIgnoringAsciiCase(option, "/E")) return Mode::kExpand;
    if (EqualIgnoringAsciiCase(option, "/P")) return Mode::kGroup;
    return Mode::kNone;
}

// The text of a problem: the status says what went wrong, and for reading and writing, whether it was the
// archive or another file. The archive that cannot be opened reads as each mode's classic text.
const char* TextOf(const Problem& problem, Mode mode) {
    const bool archive = problem.about == About::kArchive;
    switch (problem.status) {
        case Status::kCantOpen:
            return mode == Mode::kGroup ? msg::kCantOpenArchive : msg::kCantOpenArchiveForExtraction;
        case Status::kInUse:
            return msg::kArchiveInUse;
        case Status::kPathTooLong:
            return msg::kPathTooLong;
        case Status::kCantResolve:
            return msg::kCantResolvePath;
        case Status::kBroken:
            return msg::kBrokenArchive;
        case Status::kEntryOutside:
            return msg::kEntryOutsideArchive;
        case Status::kCantRead:
            return archive ? msg::kCantReadArchive : msg::kCantReadFile;
        case Status::kCantWrite:
            return archive ? msg::kCantWriteArchive : msg::kCantWriteFile;
        case Status::kCantFlush:
            return msg::kCantFlushArchive;
        case Status::kCantRestore:
            return msg::kCantRestoreArchive;
        case Status::kNeedsRunAgain:
            return msg::kArchiveNeedsRunAgain;
        case Status::kChanged:
            return msg::kFileChanged;
        case Status::kTooLarge:
            return msg::kArchiveTooLarge;
        case Status::kOutOfMemory:
            return msg::kOutOfMemory;
        case Status::kExists:
            return msg::kAlreadyExists;
        case Status::kCantCreate:
            return msg::kCantCreateFile;
        case Status::kOk:
            break;
    }
    return "";
}

class ConsoleReporter : public Reporter {
public:
    explicit ConsoleReporter(Mode mode) : mode_(mode) {}

    void FileDone(const std::string& path) override { std::printf(msg::kPathDone, os::Shown(path).c_str()); }
    void Skipped(const Problem& problem) override { Print(problem); }
    void Failed(const Problem& problem) override { Print(problem); }

private:
    void Print(const Problem& problem) {
        // An entry's name is printed as stored: its bytes are in the system code page already. The detail
        // is a path too, except for a broken archive's reason. A text with one %s leaves the second alone.
        const std::string path = problem.about == About::kEntry ? problem.path : os::Shown(problem.path);
        const std::string detail = problem.status == Status::kBroken ? problem.detail : os::Shown(problem.detail);
        std::printf(TextOf(problem, mode_), path.c_str(), detail.c_str());
        if (problem.status == Status::kExists) {
            std::fflush(stdout);
            os::WaitForKeyPressIfConsole();
        }
    }

    Mode mode_;
};

bool ResolvePath(const std::string& argument, bool isFolder, std::string& fullPath, Reporter& reporter) {
    Status status = os::FullPath(argument, fullPath);
    if (status == Status::kOk && isFolder && fullPath.back() != os::kSeparator) {
        fullPath += os::kSeparator;
        if (!os::FitsMaxPath(fullPath)) status = Status::kPathTooLong;
    }
    if (status == Status::kOk) return true;
    reporter.Failed({status, isFolder ? About::kFile : About::kArchive, argument, {}});
    return false;
}

}  // namespace

namespace {

int Run(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        PrintUsage();
        return kExitFailure;
    }
    const Mode mode = ParseOption(args[0]);
    if (mode == Mode::kNone) {
        PrintUsage();
        return kExitFailure;
    }
    ConsoleReporter reporter(mode);
    std::string folderPath;
    std::string archivePath;
    if (!ResolvePath(args[2], true, folderPath, reporter) || !ResolvePath(args[1], false, archivePath, reporter))
        return kExitFailure;

    os::TreatWriteSignalsAsFailures();
    const bool done = mode == Mode::kGroup ? GroupFiles(archivePath, folderPath, reporter)
                                           : ExtractFiles(archivePath, folderPath, reporter);
    return done ? kExitOk : kExitFailure;
}

}  // namespace

#ifdef _WIN32
// The command line in UTF-16, as the runtime splits it for main, so no letter is lost to the code page.
int wmain(int argc, wchar_t** argv) {
    LoadDllsFromSystemOnly();
    os::OpenMissingStandardStreams();
    return Run(os::Arguments(argc, argv));
}
#else
int main(int argc, char** argv) {
    os::OpenMissingStandardStreams();
    return Run(os::Arguments(argc, argv));
}
#endif
