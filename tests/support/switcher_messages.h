// tests/support/switcher_messages.h: the switcher's messages as the tests expect them, taken from the bytes the
// program itself shows (switcher/messages_cp1251.h); tests/switcher/unit/apply_choice_test.cpp pins those to their text.
#pragma once

#include <string>

#include "cp1251.h"
#include "messages_cp1251.h"

// A message in UTF-8 on one line, its line break as '|', as apply_probe prints it.
inline std::string OneLine(const char* textCp1251) {
    std::string text = Cp1251ToUtf8(textCp1251);
    for (char& c : text)
        if (c == '\n') c = '|';
    return text;
}

inline const std::string kMessage1 = OneLine(msg::kTalkTableNotReplaced);
inline const std::string kMessage2 = OneLine(msg::kFontsNotReplaced);
inline const std::string kRefusal = OneLine(msg::kNotInTranslationFolder);
