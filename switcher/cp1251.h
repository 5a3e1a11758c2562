// switcher/cp1251.h: code page 1251 text as UTF-8, for hosts that show messages in UTF-8.
#pragma once

#include <string>

std::string Cp1251ToUtf8(const std::string& text);
