// common/utf16_win32.h: text between the programs' byte strings and the wide (UTF-16) calls of Windows.
#pragma once

#include <windows.h>

#include <string>

// Bytes in the given code page (UTF-8 unless told) to UTF-16; bytes the code page cannot read come out as the
// system converts them.
std::wstring ToUtf16(const std::string& text, UINT codePage = CP_UTF8);
// UTF-16 to bytes in the given code page (UTF-8 unless told); letters it cannot spell come out as the system
// converts them.
std::string FromUtf16(const std::wstring& text, UINT codePage = CP_UTF8);
