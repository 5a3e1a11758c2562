// tests/switcher/apply_probe.cpp: a test program, never shipped, that runs ApplyChoice the way the dialog's
// OK does, with the system's real platform, except that each message is printed instead of shown in a box:
//   apply_probe GENDER RESOLUTION OWN_PATH
// prints "MESSAGE <text in UTF-8, its line break as |>" for every message, in order.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cp1251.h"
#ifdef _WIN32
#include "platform_win32.h"
using SystemPlatform = Win32Platform;
#define PLATFORM_ARGUMENTS nullptr
#else
#include "platform_posix.h"
using SystemPlatform = PosixPlatform;
#define PLATFORM_ARGUMENTS
#endif

namespace {

class PrintingPlatform : public SystemPlatform {
public:
    PrintingPlatform() : SystemPlatform(PLATFORM_ARGUMENTS) {}

    void ShowMessage(const char* textCp1251) override {
        std::string text = Cp1251ToUtf8(textCp1251);
        for (char& c : text)
            if (c == '\n') c = '|';
        std::printf("MESSAGE %s\n", text.c_str());
        std::fflush(stdout);  // the patcher writes to the same output
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: apply_probe GENDER RESOLUTION OWN_PATH\n", stderr);
        return 2;
    }
    PrintingPlatform platform;
    ApplyChoice(std::atoi(argv[1]), std::atoi(argv[2]), argv[3], platform);
    return 0;
}
