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

void PrintPath(const char* format, const std::string& path) { std::printf(format, os::Shown(path).c_str()); }

class ConsoleReporter : public Reporter {
public:
    explicit ConsoleReporter(Mode mode) : mode_(mode) {}

    void FileDone(const std::string& path) override { PrintPath(msg::kPathDone, path); }

    void FileSkipped(Skip why, const std::string& subject, const std::string& detail) override {
        switch (why) {
            case Skip::kPathTooLong:
                return PrintPath(msg::kPathTooLong, subject);
            case Skip::kAlreadyExists:
                PrintPath(msg::kAlreadyExists, subject);
                std::fflush(stdout);
                return os::WaitForKeyPressIfConsole();
            case Skip::kCantCreateFile:
                return PrintPath(msg::kCantCreateFile, subject);
            case Skip::kCantWriteFile:
                return PrintPath(msg::kCantWriteFile, subject);
            case Skip::kEntryOutsideArchive:
                // The name as stored, in the system code page already.
                std::printf(msg::kEntryOutsideArchive, subject.c_str(), os::Shown(detail).c_str());
                return;
        }
    }

    void Failed(Failure kind, const std::string& subject, const std::string& detail) override {
        switch (kind) {
            case Failure::kCantOpenArchive:
                return PrintPath(mode_ == Mode::kGroup ? msg::kCantOpenArchive : msg::kCantOpenArchiveForExtraction,
                                 subject);
            case Failure::kArchiveInUse:
                return PrintPath(msg::kArchiveInUse, subject);
            case Failure::kBrokenArchive:
                std::printf(msg::kBrokenArchive, os::Shown(subject).c_str(), detail.c_str());
                return;
            case Failure::kCantReadArchive:
                return PrintPath(msg::kCantReadArchive, subject);
            case Failure::kCantWriteArchive:
                return PrintPath(msg::kCantWriteArchive, subject);
            case Failure::kCantFlushArchive:
                return PrintPath(msg::kCantFlushArchive, subject);
            case Failure::kCantRestoreArchive:
                return PrintPath(msg::kCantRestoreArchive, subject);
            case Failure::kArchiveTooLarge:
                std::printf(msg::kArchiveTooLarge, os::Shown(subject).c_str(), os::Shown(detail).c_str());
                return;
            case Failure::kOutOfMemory:
                return PrintPath(msg::kOutOfMemory, subject);
            case Failure::kCantReadFile:
                return PrintPath(msg::kCantReadFile, subject);
            case Failure::kFileChanged:
                return PrintPath(msg::kFileChanged, subject);
        }
    }

private:
    Mode mode_;
};

bool ResolvePath(const std::string& argument, bool isFolder, std::string& fullPath) {
    os::PathStatus status = os::FullPath(argument, fullPath);
    if (status == os::PathStatus::kOk && isFolder && fullPath.back() != os::kSeparator) {
        fullPath += os::kSeparator;
        if (!os::FitsMaxPath(fullPath)) status = os::PathStatus::kTooLong;
    }
    if (status == os::PathStatus::kOk) return true;
    PrintPath(status == os::PathStatus::kTooLong ? msg::kPathTooLong : msg::kCantResolvePath, argument);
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
    std::string folderPath;
    std::string archivePath;
    if (!ResolvePath(args[2], true, folderPath) || !ResolvePath(args[1], false, archivePath)) return kExitFailure;

    os::TreatFileSizeLimitAsWriteFailure();
    ConsoleReporter reporter(mode);
    const bool done = mode == Mode::kGroup ? GroupFiles(archivePath, folderPath, reporter)
                                           : ExtractFiles(archivePath, folderPath, reporter);
    return done ? kExitOk : kExitFailure;
}

}  // namespace

#ifdef _WIN32
// The command line in UTF-16, as the runtime splits it for main, so no letter is lost to the code page.
int wmain(int argc, wchar_t** argv) { return Run(os::Arguments(argc, argv)); }
#else
int main(int argc, char** argv) { return Run(os::Arguments(argc, argv)); }
#endif
