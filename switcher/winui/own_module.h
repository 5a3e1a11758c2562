// switcher/winui/own_module.h: the running program's own path and the application title taken from it.
#pragma once

#include <string>

// The running program's full path in its long form, however long: started as "...\TRANSL~1\LANGTO~1.EXE",
// it is "...\Translation\langtoggle.exe". Empty if the system cannot tell.
std::wstring OwnModulePath();

// The executable's file name without its folder and its last extension: "langtoggle" as installed.
std::wstring AppTitle();
