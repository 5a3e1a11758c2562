// switcher/winui/own_module.cpp
#include "own_module.h"

#include <windows.h>

#include <algorithm>

namespace {

// Calls fill(buffer, room) with more room until the answer fits; fill returns the length it wrote, or the
// room it needs (GetLongPathNameW), or a full buffer when it cut the answer (GetModuleFileNameW).
template <typename Fill>
std::wstring GrowUntilItFits(Fill fill) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = fill(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0) return {};
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(std::max<std::size_t>(text.size() * 2, length + 1));
    }
}

}  // namespace

std::wstring OwnModulePath() {
    const std::wstring path =
        GrowUntilItFits([](wchar_t* buffer, DWORD room) { return GetModuleFileNameW(nullptr, buffer, room); });
    if (path.empty()) return path;
    // Started through its 8.3 name, the program would neither find its own folder nor read its own title.
    const std::wstring longPath = GrowUntilItFits(
        [&path](wchar_t* buffer, DWORD room) { return GetLongPathNameW(path.c_str(), buffer, room); });
    return longPath.empty() ? path : longPath;
}

std::wstring AppTitle() {
    const std::wstring path = OwnModulePath();
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot != 0) name.resize(dot);
    return name;
}
