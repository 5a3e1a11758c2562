// switcher/winui/message_box.cpp
#include "message_box.h"

std::wstring AppTitle() {
    // The path can be longer than MAX_PATH; grow until it is not cut.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return L"";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot != 0) name.resize(dot);
    return name;
}

int AfxMessageBox(HWND owner, const char* textCp1251, UINT type) {
    constexpr UINT kCp1251 = 1251;
    const int length = MultiByteToWideChar(kCp1251, 0, textCp1251, -1, nullptr, 0);
    std::wstring text(length > 0 ? static_cast<std::size_t>(length) : 1, L'\0');
    MultiByteToWideChar(kCp1251, 0, textCp1251, -1, text.data(), length);
    if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
    return MessageBoxW(owner, text.c_str(), AppTitle().c_str(), type);
}
