// switcher/winui/message_box.cpp
#include "message_box.h"

#include "own_module.h"
#include "utf16_win32.h"

int AfxMessageBox(HWND owner, const char* textCp1251, UINT type) {
    constexpr UINT kCp1251 = 1251;
    const std::wstring text = ToUtf16(textCp1251, kCp1251);
    // Plain MB_OK is 0 and gets the exclamation mark; MB_YESNO | MB_ICONQUESTION already has icon
    // bits and stays unchanged.
    if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
    return MessageBoxW(owner, text.c_str(), AppTitle().c_str(), type);
}
