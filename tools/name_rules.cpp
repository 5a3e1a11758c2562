// tools/name_rules.cpp: the rules a name in a team's payload must meet.
#include "name_rules.h"

#include <unicode/uchar.h>

#include <cstring>
#include <set>

#include "ascii_case.h"

namespace {

struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;  // 0: the bytes here are not UTF-8
};

Decoded DecodeUtf8(const std::string& text, std::size_t at) {
    const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned lead = byteAt(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t codePoint = 0, smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return {};
    }
    if (length > text.size() - at) return {};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byteAt(k) & 0xC0) != 0x80) return {};
        codePoint = codePoint << 6 | (byteAt(k) & 0x3F);
    }
    // Overlong forms would give one name two spellings; surrogates and values past U+10FFFF have none in UTF-16.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return {};
    return {codePoint, length};
}

// Windows' upper case of one UTF-16 code unit: Unicode's simple (one-to-one) uppercase mapping, which ICU
// keeps current. Surrogates have none.
char16_t UpcaseUnit(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
    const UChar32 upper = u_toupper(unit);
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

}  // namespace

std::u16string WindowsCaseKey(const std::string& name) {
    std::u16string key;
    for (std::size_t at = 0; at < name.size();) {
        const Decoded decoded = DecodeUtf8(name, at);
        if (decoded.length == 0) {
            // A stray byte becomes a lone low surrogate, which no UTF-8 name gives and nothing folds.
            key.push_back(static_cast<char16_t>(0xDC00 | static_cast<unsigned char>(name[at])));
            ++at;
            continue;
        }
        at += decoded.length;
        if (decoded.codePoint > 0xFFFF) {
            const char32_t offset = decoded.codePoint - 0x10000;
            key.push_back(static_cast<char16_t>(0xD800 | (offset >> 10)));
            key.push_back(static_cast<char16_t>(0xDC00 | (offset & 0x3FF)));
        } else {
            key.push_back(UpcaseUnit(static_cast<char16_t>(decoded.codePoint)));
        }
    }
    return key;
}

bool IsUtf8(const std::string& name) {
    for (std::size_t at = 0; at < name.size();) {
        const Decoded decoded = DecodeUtf8(name, at);
        if (decoded.length == 0) return false;
        at += decoded.length;
    }
    return true;
}

const char* WindowsRefuses(const std::string& name) {
    if (name.empty()) return "an empty name";
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"|?*\\", c)) return "a character Windows forbids";
    if (name.back() == '.' || name.back() == ' ') return "a trailing dot or blank, which Windows drops";
    std::string stem = FoldAsciiCase(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    // Windows also takes the superscript digits 1 to 3 (UTF-8 C2 B9, C2 B2, C2 B3) as port numbers.
    static const std::set<std::string> kDevices = {
        "con", "prn", "aux", "nul", "conin$", "conout$",
        "com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9",
        "com\xC2\xB9", "com\xC2\xB2", "com\xC2\xB3",
        "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9",
        "lpt\xC2\xB9", "lpt\xC2\xB2", "lpt\xC2\xB3"};
    if (kDevices.count(stem)) return "a device name on Windows";
    return nullptr;
}

bool IsJunk(const std::string& name) {
    if (name.empty()) return false;
    static const std::set<std::string> kNames = {"thumbs.db", "ehthumbs.db", "desktop.ini", ".ds_store", "__macosx",
                                                 ".git",      ".gitignore",  ".gitattributes", ".svn", ".hg"};
    const std::string folded = FoldAsciiCase(name);
    const auto endsWith = [&](const char* tail) {
        const std::size_t n = std::strlen(tail);
        return folded.size() > n && folded.compare(folded.size() - n, n, tail) == 0;
    };
    const bool editorBackup = folded.back() == '~' || endsWith(".bak") || endsWith(".swp") || endsWith(".swo") ||
                              (folded.size() > 2 && folded.front() == '#' && folded.back() == '#');
    const bool appleDouble = folded.compare(0, 2, "._") == 0;
    return kNames.count(folded) || editorBackup || appleDouble;
}
