// backup/install_records_win32.cpp
// First, as everywhere on Windows here: the interface is read before <windows.h> makes macros of its names.
#include "install_records_win32.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "utf16_win32.h"

namespace {

// Both views of a 64-bit Windows, each once; a 32-bit Windows ignores the flags and reads its one view twice,
// which the search's own de-duplication absorbs.
constexpr REGSAM kViews[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};

class Key {
public:
    Key(HKEY root, const std::wstring& path, REGSAM view) {
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    bool Open() const { return key_ != nullptr; }

    std::vector<std::wstring> Subkeys() const {
        std::vector<std::wstring> names;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD length = 256;
            const LONG result = RegEnumKeyExW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (result == ERROR_MORE_DATA) continue;
            if (result != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        return names;
    }

    // A string value, its %VARIABLES% expanded; empty when there is none.
    std::wstring Text(const wchar_t* name) const {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0 || size > 64 * 1024)
            return {};
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value[0]), &size) != ERROR_SUCCESS)
            return {};
        value.resize(wcsnlen(value.c_str(), value.size()));
        if (type == REG_EXPAND_SZ) {
            const DWORD needed = ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
            std::wstring expanded(needed, L'\0');
            if (needed && ExpandEnvironmentStringsW(value.c_str(), &expanded[0], needed) == needed) {
                expanded.resize(needed - 1);
                value = expanded;
            }
        }
        // Some installers write the folder quoted.
        if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
        return value;
    }

private:
    HKEY key_ = nullptr;
};

// value of every subkey of path, in every view of each root.
std::vector<std::string> ValuesOfSubkeys(const std::vector<HKEY>& roots, const std::wstring& path, const wchar_t* value) {
    std::vector<std::string> found;
    for (HKEY root : roots)
        for (REGSAM view : kViews) {
            const Key parent(root, path, view);
            if (!parent.Open()) continue;
            for (const std::wstring& name : parent.Subkeys()) {
                const Key entry(root, path + L"\\" + name, view);
                const std::wstring text = entry.Open() ? entry.Text(value) : std::wstring();
                if (!text.empty()) found.push_back(FromUtf16(text));
            }
        }
    return found;
}

std::string WithBackslashes(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

}  // namespace

std::vector<std::string> RegistryInstallRecords::ProgramFolders() {
    return ValuesOfSubkeys({HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER},
                           L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", L"InstallLocation");
}

std::vector<std::string> RegistryInstallRecords::SteamFolders() {
    std::vector<std::string> folders;
    // The user's key names the running Steam's folder (with forward slashes); the machine's, where it was set up.
    for (REGSAM view : kViews) {
        for (const auto& [root, value] : {std::pair<HKEY, const wchar_t*>{HKEY_CURRENT_USER, L"SteamPath"},
                                          std::pair<HKEY, const wchar_t*>{HKEY_LOCAL_MACHINE, L"InstallPath"}}) {
            const Key key(root, L"Software\\Valve\\Steam", view);
            const std::wstring folder = key.Open() ? key.Text(value) : std::wstring();
            if (!folder.empty()) folders.push_back(WithBackslashes(FromUtf16(folder)));
        }
    }
    return folders;
}

std::vector<std::string> RegistryInstallRecords::GogFolders() {
    return ValuesOfSubkeys({HKEY_LOCAL_MACHINE}, L"Software\\GOG.com\\Games", L"path");
}
