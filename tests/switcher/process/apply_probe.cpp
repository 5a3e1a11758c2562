// tests/switcher/process/apply_probe.cpp: a test program, never shipped, that runs ApplyChoice the way the dialog's
// OK does, with the system's real platform, except that each message is printed instead of shown in a box:
//   apply_probe GENDER RESOLUTION OWN_PATH
//   apply_probe GENDER RESOLUTION        (Windows) its own path, taken as langtoggle takes it
//   apply_probe --short-path PATH        (Windows) prints the 8.3 form of PATH
//   apply_probe --window-text CAPTION    (Windows) prints "TEXT <text>" for each control of the visible
//                                        window captioned CAPTION, as another program reads it, and
//                                        "ITEM <text>" for each line of a list view among them
//   apply_probe --window-elevation CAPTION (Windows) prints "ELEVATION default|full|limited": the token of
//                                        the process that shows the visible window captioned CAPTION
//   apply_probe --hold PATH READY        (Windows) opens PATH sharing nothing, as a program busy with it would,
//                                        writes the file READY, and keeps PATH open until READY is removed
// prints "MESSAGE <text in UTF-8, its line break as |>" for every message, in order; on Windows the first
// line is "CAPTION <the title its message boxes would carry>".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cp1251.h"
#ifdef _WIN32
#include "platform_win32.h"  // windows.h first: shellapi.h builds on it
#include "winui/own_module.h"

#include <commctrl.h>
#include <shellapi.h>

class SystemPlatform : public Win32Platform {
public:
    SystemPlatform() : Win32Platform(nullptr) {}
};
#else
#include "platform_posix.h"
using SystemPlatform = PosixPlatform;
#endif

namespace {

class PrintingPlatform : public SystemPlatform {
public:
    void ShowMessage(const char* textCp1251) override {
        std::string text = Cp1251ToUtf8(textCp1251);
        for (char& c : text)
            if (c == '\n') c = '|';
        std::printf("MESSAGE %s\n", text.c_str());
        std::fflush(stdout);  // the patcher writes to the same output
    }
};

#ifdef _WIN32
struct WindowSearch {
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK FindCaptioned(HWND window, LPARAM data) {
    WindowSearch& search = *reinterpret_cast<WindowSearch*>(data);
    wchar_t caption[256] = L"";
    if (!IsWindowVisible(window) || !GetWindowTextW(window, caption, 256) || search.caption != caption) return TRUE;
    search.found = window;
    return FALSE;
}

HWND FindVisibleWindow(const std::string& caption) {
    WindowSearch search{ToUtf16(caption)};
    EnumWindows(FindCaptioned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What kind of token the window's process holds: an administrator's full one, the limited one UAC gives him
// without asking, or a standard user's (default); empty when it cannot be read.
std::string ElevationOf(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id);
    HANDLE token = nullptr;
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    const bool read = process && OpenProcessToken(process, TOKEN_QUERY, &token) &&
                      GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size);
    if (token) CloseHandle(token);
    if (process) CloseHandle(process);
    if (!read) return "";
    switch (type) {
    case TokenElevationTypeDefault: return "default";
    case TokenElevationTypeFull: return "full";
    case TokenElevationTypeLimited: return "limited";
    }
    return "";
}

// A list view of another program reads its items into that program's memory: the request and its buffer are
// put there, and the text read back.
void PrintListItems(HWND list) {
    DWORD id = 0;
    GetWindowThreadProcessId(list, &id);
    const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
    if (!process) return;
    constexpr int kChars = 2048;
    char* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + kChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE));
    const LRESULT count = remote ? SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < count; ++i) {
        LVITEMW item{};
        item.iSubItem = 0;
        item.cchTextMax = kChars;
        item.pszText = reinterpret_cast<LPWSTR>(remote + sizeof(LVITEMW));
        std::vector<wchar_t> text(kChars + 1, L'\0');
        SIZE_T moved = 0;
        if (!WriteProcessMemory(process, remote, &item, sizeof item, &moved)) break;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote));
        if (!ReadProcessMemory(process, remote + sizeof(LVITEMW), text.data(), kChars * sizeof(wchar_t), &moved))
            break;
        std::printf("ITEM %s\n", FromUtf16(text.data()).c_str());
    }
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
}

// A control of another program answers WM_GETTEXT; GetWindowText would not ask it.
BOOL CALLBACK PrintText(HWND control, LPARAM) {
    wchar_t text[2048] = L"";
    DWORD_PTR length = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &length);
    std::string line;
    for (char c : FromUtf16(text))
        if (c != '\r') line += c == '\n' ? '|' : c;
    std::printf("TEXT %s\n", line.c_str());
    wchar_t className[64] = L"";
    GetClassNameW(control, className, 64);
    if (std::wstring(className) == L"SysListView32") PrintListItems(control);
    return TRUE;
}
#endif

// The arguments in UTF-8: on Windows from the UTF-16 command line, which holds letters of any script.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
    static_cast<void>(argc), static_cast<void>(argv);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; wide && i < count; ++i) arguments.push_back(FromUtf16(wide[i]));
    LocalFree(wide);
    return arguments;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = Arguments(argc, argv);
#ifdef _WIN32
    if (arguments.size() == 3 && arguments[1] == "--short-path") {
        const std::wstring path = ToUtf16(arguments[2]);
        std::wstring shortPath(32768, L'\0');
        shortPath.resize(GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size())));
        std::printf("%s\n", FromUtf16(shortPath).c_str());
        return shortPath.empty() ? 1 : 0;
    }
    if (arguments.size() == 4 && arguments[1] == "--hold") {
        const HANDLE held = CreateFileW(ToUtf16(arguments[2]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (held == INVALID_HANDLE_VALUE) return 1;
        const std::wstring ready = ToUtf16(arguments[3]);
        const HANDLE signal = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (signal == INVALID_HANDLE_VALUE) return 1;
        CloseHandle(signal);
        while (GetFileAttributesW(ready.c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(50);
        CloseHandle(held);
        return 0;
    }
    if (arguments.size() == 3 && arguments[1] == "--window-text") {
        const HWND window = FindVisibleWindow(arguments[2]);
        if (!window) return 1;
        EnumChildWindows(window, PrintText, 0);
        return 0;
    }
    if (arguments.size() == 3 && arguments[1] == "--window-elevation") {
        const HWND window = FindVisibleWindow(arguments[2]);
        const std::string elevation = window ? ElevationOf(window) : "";
        if (elevation.empty()) return 1;
        std::printf("ELEVATION %s\n", elevation.c_str());
        return 0;
    }
    std::printf("CAPTION %s\n", FromUtf16(AppTitle()).c_str());
    const std::string ownPath = arguments.size() == 3 ? OwnPathUtf8() : arguments.size() == 4 ? arguments[3] : "";
#else
    const std::string ownPath = arguments.size() == 4 ? arguments[3] : "";
#endif
    if (ownPath.empty()) {
        std::fputs("usage: apply_probe GENDER RESOLUTION OWN_PATH\n", stderr);
        return 2;
    }
    PrintingPlatform platform;
    ApplyChoice(static_cast<Gender>(std::atoi(arguments[1].c_str())),
                static_cast<Resolution>(std::atoi(arguments[2].c_str())), ownPath, platform);
    return 0;
}
