// tests/support/target.h: the executable under test, native or a Windows build run under Wine.
#pragma once

#include <string>
#include <vector>

struct ProgramTarget {
    std::vector<std::string> launcher;  // e.g. the wine64 loader; empty for a native program
    std::string program;
    std::string patcher;    // the patcher of the same build, for tests that install it (--patcher=)
    std::string driveC;     // the Wine prefix's drive C: on the host (--drive-c=)
    std::string artifacts;  // where tests leave screenshots (--artifacts=)
    std::string game;       // a game folder the caller made and checks itself, for the cases that take one (--game=)
    std::string failingProgram;  // a test build of the program that fails on request (--failing-program=)
    std::string probe;      // apply_probe of the same build, which also reads other programs' windows (--probe=)
    std::string release;    // the release folder whose Translation the setup program under test installs (--release=)
    std::string backup;     // the backup program of the same build (--backup=)
    bool windows = false;
    int codePage = 1251;    // the Wine prefix's ANSI code page, in which the programs print (--code-page=)

    char Separator() const { return windows ? '\\' : '/'; }
    // How the program prints an absolute host path: Wine maps the host's root to drive Z:.
    std::string Show(const std::string& hostPath) const;
    std::vector<std::string> Command(const std::vector<std::string>& args) const;
    // Standard output as the program writes it: a Windows program's text mode ends lines with CR LF.
    std::string Text(const std::string& lines) const;
};

const ProgramTarget& Target();
