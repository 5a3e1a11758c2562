// switcher/platform_win32.cpp
#include "platform_win32.h"

#include <process.h>
#include <shellapi.h>

#include "winui/message_box.h"

namespace {

// One path followed by two zero bytes, the list form SHFileOperation reads (docs: SHFILEOPSTRUCTA, pFrom).
std::string PathList(const std::string& path) { return path + '\0' + '\0'; }

bool ShellOperation(HWND owner, UINT operation, const std::string& from, const std::string* to) {
    const std::string fromList = PathList(from);
    const std::string toList = to ? PathList(*to) : std::string();
    SHFILEOPSTRUCTA request{};
    request.hwnd = owner;
    request.wFunc = operation;
    request.pFrom = fromList.c_str();
    request.pTo = to ? toList.c_str() : nullptr;
    // 0x0410: answer every question with yes, show no error dialog; no FOF_ALLOWUNDO, so deletion is final.
    request.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI;
    // The result is not a GetLastError code; zero is success unless the user aborted.
    return SHFileOperationA(&request) == 0 && !request.fAnyOperationsAborted;
}

}  // namespace

bool Win32Platform::CopyPath(const std::string& from, const std::string& to) {
    return ShellOperation(owner_, FO_COPY, from, &to);
}

void Win32Platform::DeletePath(const std::string& path) { ShellOperation(owner_, FO_DELETE, path, nullptr); }

void Win32Platform::SetCurrentDir(const std::string& path) { SetCurrentDirectoryA(path.c_str()); }

int Win32Platform::RunPatcher() {
    // A name without a folder: _spawnl looks in the current directory only and adds no extension.
    const intptr_t status =
        _spawnl(_P_WAIT, "pakmendi.exe", "pakmendi.exe", "/p", "qelt_tex_gui.erf", "fonts", nullptr);
    return static_cast<int>(status);
}

void Win32Platform::ShowMessage(const char* textCp1251) { AfxMessageBox(owner_, textCp1251); }

std::string OwnModulePath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A full buffer means the path may have been cut.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}
