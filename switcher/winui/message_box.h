// switcher/winui/message_box.h: the application's own path, its title, and its message box.
#pragma once

#include <windows.h>

#include <string>

// The running program's full path in its long form, however long: started as "...\TRANSL~1\LANGTO~1.EXE",
// it is "...\Translation\langtoggle.exe". Empty if the system cannot tell.
std::wstring OwnModulePath();

// The executable's file name without its folder and its last extension: "langtoggle" as installed.
std::wstring AppTitle();

// A modal box owned by `owner` (disabled meanwhile), captioned with the application title. The text is code
// page 1251 whatever the system's code page, so it reads right on a Windows of any language. Without an icon
// in `type`, the exclamation mark is shown. Returns the button the user pressed.
int AfxMessageBox(HWND owner, const char* textCp1251, UINT type = MB_OK);
