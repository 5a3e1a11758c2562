// switcher/platform_win32.h: the switcher's platform on Windows: the shell's file operations, the C
// runtime's process start, and the application's message box, all with UTF-16 paths.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "apply_choice.h"
#include "utf16_win32.h"

class Win32Platform : public Platform {
public:
    // owner owns the shell's progress window and the message boxes.
    explicit Win32Platform(HWND owner) : owner_(owner) {}

    char Separator() const override { return '\\'; }
    bool CopyPath(const std::string& from, const std::string& to) override;
    void DeletePath(const std::string& path) override;
    bool RemoveLink(const std::string& path) override;
    bool RemoveLinksInTheWay(const std::string& folder, const std::string& destination) override;
    bool SetCurrentDir(const std::string& path) override;
    int RunPatcher(const std::vector<std::string>& arguments, const std::string& shipped) override;
    std::optional<std::uint64_t> FileSize(const std::string& path) override;
    std::optional<std::vector<FileUnder>> FilesUnder(const std::string& folder) override;
    void ShowMessage(const char* textCp1251) override;
    bool RunsAsAdministrator() override;
    bool WriteRefused(const std::string& folder) override;
    bool CanAskForAdministratorRights() override;
    bool OnlyAdministratorsCanChange(const std::string& path) override;
    bool ApplyAsAdministrator(Gender gender, Resolution resolution) override;

private:
    HWND owner_;
};

// The command line of the switcher run to install a choice without its window:
//   langtoggle.exe --apply male|female 800|1024
// The arguments for a choice, and the choice read back from the program's arguments (without its name).
std::wstring ApplyArguments(Gender gender, Resolution resolution);
bool ReadApplyArguments(const std::vector<std::wstring>& arguments, Gender& gender, Resolution& resolution);

// The running program's full path in its long form, in UTF-8.
std::string OwnPathUtf8();
