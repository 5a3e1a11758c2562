// switcher/platform_win32.h: the switcher's platform on Windows: the shell's file operations, the C
// runtime's process start, and the application's message box.
#pragma once

#include <windows.h>

#include "apply_choice.h"

class Win32Platform : public Platform {
public:
    // owner owns the shell's progress window and the message boxes.
    explicit Win32Platform(HWND owner) : owner_(owner) {}

    char Separator() const override { return '\\'; }
    bool CopyPath(const std::string& from, const std::string& to) override;
    void DeletePath(const std::string& path) override;
    void SetCurrentDir(const std::string& path) override;
    int RunPatcher() override;
    void ShowMessage(const char* textCp1251) override;

private:
    HWND owner_;
};

// The running program's full path as GetModuleFileNameA reports it, however long.
std::string OwnModulePath();
