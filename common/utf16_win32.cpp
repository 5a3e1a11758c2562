// common/utf16_win32.cpp
#include "utf16_win32.h"

std::wstring ToUtf16(const std::string& text, UINT codePage) {
    // Both conversion functions of Windows fail on a length of zero, so empty text is answered
    // here.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // Without a buffer the call only measures. As the length is passed explicitly, no terminator
    // is counted: the three bytes of "abc" give 3.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], length);
    return wide;
}

std::string FromUtf16(const std::wstring& text, UINT codePage) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), size, &bytes[0], length, nullptr, nullptr);
    return bytes;
}
