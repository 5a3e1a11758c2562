// switcher/winui/message_box.h: the application's message box.
#pragma once

#include <windows.h>

// A modal box owned by `owner` (disabled meanwhile), captioned with the application title. The text is code
// page 1251 whatever the system's code page, so it reads right on a Windows of any language. Without an icon
// in `type`, the exclamation mark is shown. Returns the button the user pressed.
int AfxMessageBox(HWND owner, const char* textCp1251, UINT type = MB_OK);
