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
//   apply_probe --window-layout CAPTION FACE POINTS
//                                        (Windows) prints "DPI <n>" (the screen's), "WINDOW <l,t,r,b>" and
//                                        "SCREEN <w,h>" in pixels, then for each visible control of the window
//                                        captioned CAPTION "CONTROL <id>|<class>|<style, hex>|<l,t,r,b in its
//                                        parent's client area>|<that area's w,h>|<its text on one line: w,h>|
//                                        <its text wrapped to its width: h>|<check box w>|<text>", as a
//                                        dpi-aware program sees it; the text measured in the dialog's font, FACE
//                                        at POINTS
//   apply_probe --tick CAPTION TEXT      (Windows) ticks the check box TEXT of the visible window CAPTION
//   apply_probe --close CAPTION          (Windows) asks the visible window captioned CAPTION to close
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
#include <sddl.h>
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
std::wstring ControlText(HWND control) {
    wchar_t text[2048] = L"";
    DWORD_PTR length = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &length);
    return text;
}

BOOL CALLBACK PrintText(HWND control, LPARAM) {
    std::string line;
    for (char c : FromUtf16(ControlText(control)))
        if (c != '\r') line += c == '\n' ? '|' : c;
    std::printf("TEXT %s\n", line.c_str());
    wchar_t className[64] = L"";
    GetClassNameW(control, className, 64);
    if (std::wstring(className) == L"SysListView32") PrintListItems(control);
    return TRUE;
}

// Measures in the dialog's font, made here by its name and size: the window's own font handle belongs to its
// process (and Wine answers WM_GETFONT from another with none). A control with a larger font of its own (a page's
// bold title) is measured too small, which can only miss a clipped text, never report one that is not.
BOOL CALLBACK PrintLayout(HWND control, LPARAM dialogFont) {
    if (!IsWindowVisible(control)) return TRUE;
    const HWND parent = GetParent(control);
    RECT client{}, rect{};
    GetClientRect(parent, &client);
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    const std::wstring text = ControlText(control);
    wchar_t className[64] = L"";
    GetClassNameW(control, className, 64);
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(dialogFont));
    // Mnemonic ampersands take no room, as the control draws them.
    RECT oneLine{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), -1, &oneLine, DT_CALCRECT | DT_SINGLELINE);
    RECT wrapped{0, 0, rect.right - rect.left, 0};
    DrawTextW(dc, text.c_str(), -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    const long lineWidth = oneLine.right, lineHeight = oneLine.bottom, wrappedHeight = wrapped.bottom;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    std::string line;
    for (char c : FromUtf16(text))
        if (c != '\r') line += c == '\n' ? '|' : c;
    std::printf("CONTROL %d|%s|%lx|%ld,%ld,%ld,%ld|%ld,%ld|%ld,%ld|%ld|%d|%s\n", GetDlgCtrlID(control),
                FromUtf16(className).c_str(), static_cast<unsigned long>(GetWindowLongW(control, GWL_STYLE)),
                rect.left, rect.top, rect.right, rect.bottom, client.right, client.bottom, lineWidth, lineHeight,
                wrappedHeight, GetSystemMetrics(SM_CXMENUCHECK), line.c_str());
    return TRUE;
}

struct ControlSearch {
    std::wstring text;
    HWND found = nullptr;
};

BOOL CALLBACK FindControl(HWND control, LPARAM data) {
    ControlSearch& search = *reinterpret_cast<ControlSearch*>(data);
    if (ControlText(control) != search.text) return TRUE;
    search.found = control;
    return FALSE;
}

// Measured in pixels, not in the 96 dpi units Windows would show a program that is not aware of the dpi;
// looked up by name, since Windows XP lacks the call.
void BeDpiAware() {
    using SetAware = BOOL(WINAPI*)();
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto set = user32 ? reinterpret_cast<SetAware>(
                                  reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetProcessDPIAware")))
                            : nullptr;
    if (set) set();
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

#ifdef _WIN32
namespace {
// Makes the file ready, then waits until the test has removed it: what the caller holds meanwhile stays held.
bool SignalThenWait(const std::wstring& ready) {
    const HANDLE signal = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (signal == INVALID_HANDLE_VALUE) return false;
    CloseHandle(signal);
    while (GetFileAttributesW(ready.c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(50);
    return true;
}
}  // namespace
#endif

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
    if (arguments.size() == 4 && arguments[1] == "--squat-mutex") {
        // A mutex of the name made first by someone else, as a standard user could: owned by the Users group,
        // and open to all. Held until the file READY is gone.
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BUD:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                                  nullptr))
            return 1;
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        const HANDLE mutex = CreateMutexW(&attributes, FALSE, ToUtf16(arguments[2]).c_str());
        LocalFree(descriptor);
        if (!mutex) return 1;
        if (!SignalThenWait(ToUtf16(arguments[3]))) return 1;
        CloseHandle(mutex);
        return 0;
    }
    if (arguments.size() == 4 && arguments[1] == "--hold") {
        const HANDLE held = CreateFileW(ToUtf16(arguments[2]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (held == INVALID_HANDLE_VALUE) return 1;
        if (!SignalThenWait(ToUtf16(arguments[3]))) return 1;
        CloseHandle(held);
        return 0;
    }
    if (arguments.size() == 3 && arguments[1] == "--window-text") {
        const HWND window = FindVisibleWindow(arguments[2]);
        if (!window) return 1;
        EnumChildWindows(window, PrintText, 0);
        return 0;
    }
    if (arguments.size() == 5 && arguments[1] == "--window-layout") {
        BeDpiAware();
        const HWND window = FindVisibleWindow(arguments[2]);
        if (!window) return 1;
        const HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        std::printf("DPI %d\n", dpi);
        ReleaseDC(nullptr, screen);
        const HFONT font = CreateFontW(-MulDiv(std::atoi(arguments[4].c_str()), dpi, 72), 0, 0, 0, FW_NORMAL, FALSE,
                                       FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, ToUtf16(arguments[3]).c_str());
        RECT rect{};
        GetWindowRect(window, &rect);
        std::printf("WINDOW %ld,%ld,%ld,%ld\n", rect.left, rect.top, rect.right, rect.bottom);
        std::printf("SCREEN %d,%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        EnumChildWindows(window, PrintLayout, reinterpret_cast<LPARAM>(font));
        DeleteObject(font);
        return 0;
    }
    if (arguments.size() == 4 && arguments[1] == "--tick") {
        const HWND window = FindVisibleWindow(arguments[2]);
        ControlSearch search{ToUtf16(arguments[3])};
        if (window) EnumChildWindows(window, FindControl, reinterpret_cast<LPARAM>(&search));
        if (!search.found) return 1;
        DWORD_PTR state = 0;
        SendMessageTimeoutW(search.found, BM_SETCHECK, BST_CHECKED, 0, SMTO_ABORTIFHUNG, 5000, &state);
        SendMessageTimeoutW(search.found, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
        return state == BST_CHECKED ? 0 : 1;
    }
    if (arguments.size() == 3 && arguments[1] == "--close") {
        const HWND window = FindVisibleWindow(arguments[2]);
        return window && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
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
