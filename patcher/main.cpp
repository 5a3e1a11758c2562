// patcher/main.cpp: pakmendi, the entry point. Options, paths and the exit status are decided here.
#include <cstdio>
#include <cstring>
#include <string>
#ifdef _WIN32
#include <string.h>  // _strupr
#endif

#include "group.h"
#include "messages.h"
#include "os.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = -1;

enum class Mode { kNone, kExpand, kGroup };

void PrintUsage() { std::fputs(msg::kUsage, stdout); }

// Upper-cases letters a to z in place, as the C runtime's _strupr does in the "C" locale.
void UpperCase(char* text) {
#ifdef _WIN32
    _strupr(text);
#else
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
#endif
}

Mode ParseOption(char* option) {
    UpperCase(option);
    if (std::strcmp(option, "/E") == 0) return Mode::kExpand;
    if (std::strcmp(option, "/P") == 0) return Mode::kGroup;
    return Mode::kNone;
}

bool ResolvePath(const char* argument, bool isFolder, std::string& fullPath) {
    os::PathStatus status = os::FullPath(argument, fullPath);
    if (status == os::PathStatus::kOk && isFolder && fullPath.back() != os::kSeparator) {
        fullPath += os::kSeparator;
        if (!os::FitsMaxPath(fullPath.size())) status = os::PathStatus::kTooLong;
    }
    if (status == os::PathStatus::kOk) return true;
    std::printf(status == os::PathStatus::kTooLong ? msg::kPathTooLong : msg::kCantResolvePath, argument);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        PrintUsage();
        return kExitFailure;
    }
    const Mode mode = ParseOption(argv[1]);
    if (mode == Mode::kNone) {
        PrintUsage();
        return kExitFailure;
    }
    std::string folderPath;
    std::string archivePath;
    if (!ResolvePath(argv[3], true, folderPath) || !ResolvePath(argv[2], false, archivePath)) return kExitFailure;

    const bool done = mode == Mode::kGroup ? GroupFiles(archivePath, folderPath, stdout)
                                           : ExtractFiles(archivePath, folderPath, stdout);
    return done ? kExitOk : kExitFailure;
}
