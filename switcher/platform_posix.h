// switcher/platform_posix.h: the switcher's platform on Linux and other POSIX hosts, for development and
// tests: the shell's copy and delete on a case-sensitive file system made to find names as the game's does.
#pragma once

#include "apply_choice.h"

class PosixPlatform : public Platform {
public:
    char Separator() const override { return '/'; }
    bool CopyPath(const std::string& from, const std::string& to) override;
    void DeletePath(const std::string& path) override;
    bool RemoveLink(const std::string& path) override;
    bool RemoveLinksInTheWay(const std::string& folder, const std::string& destination) override;
    bool SetCurrentDir(const std::string& path) override;
    int RunPatcher(const std::vector<std::string>& arguments, const std::string& shipped) override;
    std::optional<std::uint64_t> FileSize(const std::string& path) override;
    std::optional<std::vector<FileUnder>> FilesUnder(const std::string& folder) override;
    // A line on standard error, in UTF-8.
    void ShowMessage(const char* textCp1251) override;
    // No prompt for more rights here: a choice is made with the rights the program has, as the tests run it.
    bool RunsAsAdministrator() override;
    bool WriteRefused(const std::string& folder) override;
    bool CanAskForAdministratorRights() override { return false; }
    bool OnlyAdministratorsCanChange(const std::string& path) override;
    bool ApplyAsAdministrator(Gender, Resolution) override { return false; }
};
