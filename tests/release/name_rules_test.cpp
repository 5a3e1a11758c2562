// tests/release/name_rules_test.cpp: the rules a payload's names must meet, each as a table of names.
#include <gtest/gtest.h>

#include <string>

#include "name_rules.h"

namespace {

// Each test runs one of four name rules, WindowsCaseKey, WindowsRefuses, IsUtf8 or IsJunk, over a
// table that pairs names with the answer expected. The tables share no state, so rows can be added
// or moved freely. Rows where the rule must say no matter as much as the others, since they catch
// a rule that has grown too wide. This first test never looks at a key itself, only at whether two
// names get equal ones.
TEST(NameRules, CaseTwinsAreThoseWindowsUpperCasingMakesEqual) {
    const struct {
        const char* what;
        // Where a row gives bytes as escapes, keep them: an editor that normalises text would turn
        // a plain U+212B into Å and make both columns the same.
        const char* a;
        const char* b;
        // The false rows hold the key to one-to-one upper-casing. U+212B and Å (U+00C5) share a
        // small letter but are both capitals, so they stay different, while ς and σ meet in Σ.
        bool twins;
    } cases[] = {
        {"ASCII", "FNT_Title", "fnt_title", true},
        {"ASCII, other letters", "fnt_a", "fnt_b", false},
        {"Latin-1", "Élan", "élan", true},
        {"Latin-1 ÿ, whose capital is in Latin Extended-A", "ÿ.txt", "Ÿ.txt", true},
        {"Latin-1 ligature", "Ærø", "æRØ", true},
        {"Latin Extended-A", "Łódź", "łÓDŹ", true},
        {"Latin Extended-A", "Ştefan", "ştefan", true},
        {"Latin Extended-B digraph", "Ǆemal", "ǆemal", true},
        {"Latin Extended Additional", "Ẁales", "ẁales", true},
        {"Greek", "Ωmega", "ωmega", true},
        {"Greek with tonos", "Άλφα", "άλφα", true},
        {"Greek final sigma", "ς", "σ", true},
        {"Greek Extended", "ᾀ", "ᾈ", true},
        {"Cyrillic", "Шрифты.txt", "шрифты.txt", true},
        {"Cyrillic Ё", "Ёж", "ёж", true},
        {"Ukrainian Ґ", "Ґанок", "ґанок", true},
        {"historic Cyrillic", "Ѣ", "ѣ", true},
        {"Cyrillic Supplement", "Ӂ", "ӂ", true},
        {"Armenian", "Աբ", "աԲ", true},
        {"Georgian", "Ⴀ", "ⴀ", true},
        {"Glagolitic", "Ⰰ", "ⰰ", true},
        {"fullwidth", "Ａx", "ａx", true},
        {"fullwidth against ASCII", "Ａx", "Ax", false},
        // One to one: a letter whose capital is two letters stays apart from them.
        {"ß is not SS", "straße", "STRASSE", false},
        {"ß is not ss", "ß", "ss", false},
        {"the fi ligature", "ﬁle", "FILE", false},
        // Surrogates stay as they are: letters beyond the Basic Multilingual Plane never fold.
        {"Deseret", "𐐀", "𐐨", false},
        // Upper-casing, not folding to lower case: these signs are capitals already.
        {"the Angstrom sign", "\xE2\x84\xAB", "Å", false},
        {"the Kelvin sign", "\xE2\x84\xAA", "K", false},
        {"dotted capital I", "İ", "i", false},
        {"no normalisation", "é", "e\xCC\x81", false},
        {"bytes that are not UTF-8 stand for themselves", "\xCF\xF0\xE8", "\xEF\xF0\xE8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowsCaseKey(c.a) == WindowsCaseKey(c.b), c.twins) << c.a << " / " << c.b;
    }
}

// A device name counts in any case and with an extension, even with a blank before the dot, as in
// "nul .txt". COM and LPT take one digit, so COM10 is held; the superscripts ¹, ² and ³ count as
// digits and ⁴ does not.
TEST(NameRules, NamesWindowsCannotHold) {
    const struct {
        const char* name;
        const char* why;  // nullptr: Windows holds it
    } cases[] = {
        {"con", "a device name on Windows"},
        {"CON.txt", "a device name on Windows"},
        {"Aux", "a device name on Windows"},
        {"nul .txt", "a device name on Windows"},
        {"COM1", "a device name on Windows"},
        {"lpt9.log", "a device name on Windows"},
        {"COM¹", "a device name on Windows"},
        {"com²", "a device name on Windows"},
        {"Com³.dat", "a device name on Windows"},
        {"LPT¹", "a device name on Windows"},
        {"lpt².txt", "a device name on Windows"},
        {"LpT³", "a device name on Windows"},
        {"CONIN$", "a device name on Windows"},
        {"conout$", "a device name on Windows"},
        {"CONIN$.txt", "a device name on Windows"},
        {"a:b.txt", "a character Windows forbids"},
        {"why?", "a character Windows forbids"},
        {"back\\slash", "a character Windows forbids"},
        {"tab\there", "a character Windows forbids"},
        {"end.", "a trailing dot or blank, which Windows drops"},
        {"end ", "a trailing dot or blank, which Windows drops"},
        {"COM⁴", nullptr},
        {"COM10", nullptr},
        {"COM", nullptr},
        {"console.txt", nullptr},
        {"CONIN", nullptr},
        {"conout$x", nullptr},
        {"LPT¹x", nullptr},
        {" leading blank", nullptr},
        {"Шрифт.txt", nullptr},
    };
    for (const auto& c : cases) {
        const char* why = WindowsRefuses(c.name);
        // EXPECT_STREQ compares the text, not the pointers, and takes nullptr as equal to nullptr
        // alone, so a name refused for the wrong reason fails too.
        EXPECT_STREQ(why, c.why) << c.name;
    }
}

// Several refused rows sit just past a limit. F4 8F BF BF is U+10FFFF and passes, while F4 90 80
// 80 would be U+110000; C0 AF would decode to 0x2F, which must be written as one byte; ED A0 80
// would be U+D800, a surrogate.
TEST(NameRules, Utf8) {
    const struct {
        const char* what;
        // In a literal, \x takes every hex digit that follows, so a name that goes on with a digit
        // or a letter from a to f after an escape needs the literal split there.
        std::string name;
        bool utf8;
    } cases[] = {
        {"ASCII", "fnt_title", true},
        {"Cyrillic", "Шрифты", true},
        {"CJK", "日本語", true},
        {"beyond the Basic Multilingual Plane", "𐐀", true},
        {"the last code point", "\xF4\x8F\xBF\xBF", true},
        {"code page 1251", "\xCF\xF0\xE8", false},
        {"a stray continuation byte", "a\x80", false},
        {"a lead byte cut off", "a\xD0", false},
        {"a continuation missing in the middle", "\xE6\x97z", false},
        {"an overlong slash", "\xC0\xAF", false},
        {"an overlong three-byte form", "\xE0\x80\xAF", false},
        {"an encoded surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a five-byte form", "\xF8\x88\x80\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.name), c.utf8) << c.what;
}

// A suffix or a pair of marks needs a name beside it: "gui.ini.bak" is junk but ".bak" alone is
// not, and a single "#" cannot serve as both the first and the last mark.
TEST(NameRules, Junk) {
    const struct {
        const char* name;
        bool junk;
    } cases[] = {
        {"Thumbs.db", true},     {"THUMBS.DB", true},   {"ehthumbs.db", true}, {"desktop.ini", true},
        {".DS_Store", true},     {"__MACOSX", true},    {"._fnt_title", true}, {".git", true},
        {".gitignore", true},    {".svn", true},        {".hg", true},         {"gui.ini~", true},
        {"gui.ini.bak", true},   {".gui.ini.swp", true}, {"a.swo", true},      {"#gui.ini#", true},
        {"notes.txt", false},    {"git", false},        {"gui.bak.txt", false}, {".bak", false},
        {"#", false},            {"#a", false},         {"fnt_title", false},  {"Thumbs.db.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsJunk(c.name), c.junk) << c.name;
}

}  // namespace
