// tests/support/window_layout.h: a program's window at the screen dpi Wine is told to play, read back by
// apply_probe --window-layout (as a dpi-aware program sees it, in pixels): where each visible control lies in its
// dialog, and whether its text fits it, measured in the dialog's font. Shared by the switcher's dialog test and the
// setup program's.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "target.h"
#include "x_display.h"

// Wine (8) takes the screen's dpi from the user's LogPixels (HKCU\Control Panel\Desktop) when a program starts;
// the server restarts so no program of the old dpi lingers.
inline void SetWineDpi(int dpi) {
    std::vector<std::string> command = Target().launcher;
    command.insert(command.end(), {"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                                   "/d", std::to_string(dpi), "/f"});
    RunOptions options;
    options.discardOutput = true;
    const RunResult set = RunProcess(command, options);
    ASSERT_EQ(set.exitCode, 0) << "reg add LogPixels " << dpi;
    VirtualDisplay::RestartWine();
}

// The dpi back at Windows' default when the scope ends, however the test ends.
class WineDpi {
public:
    explicit WineDpi(int dpi) { SetWineDpi(dpi); }
    ~WineDpi() { SetWineDpi(96); }
    WineDpi(const WineDpi&) = delete;
    WineDpi& operator=(const WineDpi&) = delete;
};

struct ControlLayout {
    int id = 0;
    std::string windowClass;
    unsigned long style = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // in its parent's client area
    int parentWidth = 0, parentHeight = 0;         // that client area
    int lineWidth = -1, lineHeight = -1;           // its text on one line, in the dialog's font (-1: not read)
    int wrappedHeight = -1;                        // its text wrapped to its width
    int checkWidth = 0;                            // a check box's or radio button's box
    std::string text;
};

struct WindowLayout {
    int dpi = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // on the screen
    int screenWidth = 0, screenHeight = 0;
    std::vector<ControlLayout> controls;
};

// The font a dialog template names, for the text of the controls that have their dialog's font.
struct DialogFont {
    std::string face;
    int points = 8;
};

// Reads the visible window captioned `caption`; dpi stays 0 when it could not be read.
inline WindowLayout ReadWindowLayout(const std::string& caption, const DialogFont& font) {
    WindowLayout layout;
    std::vector<std::string> command = Target().launcher;
    command.insert(command.end(), {Target().probe, "--window-layout", caption, font.face, std::to_string(font.points)});
    std::istringstream lines(RunProcess(command).out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("DPI ", 0) == 0) layout.dpi = std::atoi(line.c_str() + 4);
        if (line.rfind("WINDOW ", 0) == 0)
            std::sscanf(line.c_str() + 7, "%d,%d,%d,%d", &layout.left, &layout.top, &layout.right, &layout.bottom);
        if (line.rfind("SCREEN ", 0) == 0)
            std::sscanf(line.c_str() + 7, "%d,%d", &layout.screenWidth, &layout.screenHeight);
        if (line.rfind("CONTROL ", 0) != 0) continue;
        std::vector<std::string> fields;
        std::istringstream parts(line.substr(8));
        for (std::string field; fields.size() < 8 && std::getline(parts, field, '|');) fields.push_back(field);
        std::string rest;
        std::getline(parts, rest, '\0');
        if (fields.size() < 8) continue;
        ControlLayout c;
        c.id = std::atoi(fields[0].c_str());
        c.windowClass = fields[1];
        c.style = std::strtoul(fields[2].c_str(), nullptr, 16);
        std::sscanf(fields[3].c_str(), "%d,%d,%d,%d", &c.left, &c.top, &c.right, &c.bottom);
        std::sscanf(fields[4].c_str(), "%d,%d", &c.parentWidth, &c.parentHeight);
        std::sscanf(fields[5].c_str(), "%d,%d", &c.lineWidth, &c.lineHeight);
        c.wrappedHeight = std::atoi(fields[6].c_str());
        c.checkWidth = std::atoi(fields[7].c_str());
        c.text = rest;
        layout.controls.push_back(c);
    }
    return layout;
}

// What of a control would not show whole: a part outside its dialog, or text wider or taller than the room the
// control gives it. Empty when all of it shows.
inline std::vector<std::string> ClippedParts(const ControlLayout& c) {
    std::vector<std::string> clipped;
    std::ostringstream where;
    where << c.windowClass << " " << c.id << " \"" << c.text << "\" at " << c.left << "," << c.top << "," << c.right
          << "," << c.bottom;
    // A line or frame without text may run over the edge on purpose (NSIS's etched lines do); it only has to show.
    const bool decoration = c.windowClass == "Static" && c.text.empty();
    if (decoration ? c.right <= 0 || c.bottom <= 0 || c.left >= c.parentWidth || c.top >= c.parentHeight
                   : c.left < 0 || c.top < 0 || c.right > c.parentWidth || c.bottom > c.parentHeight)
        clipped.push_back(where.str() + " lies outside its dialog's " + std::to_string(c.parentWidth) + " x " +
                          std::to_string(c.parentHeight));
    if (c.text.empty()) return clipped;
    const int width = c.right - c.left, height = c.bottom - c.top;
    if (c.lineWidth < 0) return clipped;  // not read: ExpectNothingClipped counts the controls measured
    int roomWidth = -1, roomHeight = height;  // -1: wrapped, judged by height
    if (c.windowClass == "Button") {
        switch (c.style & 0xF) {
        case 0x7: roomWidth = width - 8; break;                                   // BS_GROUPBOX: caption inset
        case 0x2: case 0x3: case 0x4: case 0x5: case 0x6: case 0x9:               // check boxes, radio buttons
            roomWidth = (c.style & 0x2000) ? -1 : width - c.checkWidth - 2;        // BS_MULTILINE wraps
            break;
        default: roomWidth = (c.style & 0x2000) ? -1 : width - 4; break;         // push buttons
        }
    } else if (c.windowClass == "Static") {
        const unsigned long type = c.style & 0x1F;
        if ((c.style & 0xC000) != 0) return clipped;  // drawn with an ellipsis on purpose
        if (type == 0xB || type == 0xC) {
            roomWidth = width;  // SS_SIMPLE, SS_LEFTNOWORDWRAP
        } else if (type > 2) {
            return clipped;  // icons, bitmaps, frames
        }
    } else {
        return clipped;  // edit boxes, lists, progress bars: their text scrolls
    }
    if (roomWidth >= 0 && (c.lineWidth > roomWidth || c.lineHeight > roomHeight))
        clipped.push_back(where.str() + ": its text needs " + std::to_string(c.lineWidth) + " x " +
                          std::to_string(c.lineHeight) + " px, the control gives " + std::to_string(roomWidth) +
                          " x " + std::to_string(roomHeight));
    if (roomWidth < 0 && c.wrappedHeight > roomHeight)
        clipped.push_back(where.str() + ": its text wrapped needs " + std::to_string(c.wrappedHeight) +
                          " px of height, the control gives " + std::to_string(roomHeight));
    return clipped;
}

// Reads the window captioned `caption` at `dpi`: Wine plays it, nothing of any control is clipped, and the
// whole window lies on the screen. Leaves a screenshot under `shot`.
inline void ExpectNothingClipped(const std::string& caption, const DialogFont& font, int dpi,
                                 const std::string& shot) {
    SCOPED_TRACE(caption + " at " + std::to_string(dpi) + " dpi");
    Screenshot(shot);
    const WindowLayout layout = ReadWindowLayout(caption, font);
    ASSERT_EQ(layout.dpi, dpi) << "Wine did not take LogPixels " << dpi;
    ASSERT_FALSE(layout.controls.empty()) << "no control read";
    EXPECT_TRUE(layout.left >= 0 && layout.top >= 0 && layout.right <= layout.screenWidth &&
                layout.bottom <= layout.screenHeight)
        << "the window " << layout.left << "," << layout.top << "," << layout.right << "," << layout.bottom
        << " leaves the " << layout.screenWidth << " x " << layout.screenHeight << " screen";
    int measured = 0;
    for (const ControlLayout& control : layout.controls) {
        if (control.lineWidth >= 0) ++measured;
        for (const std::string& clipped : ClippedParts(control)) ADD_FAILURE() << clipped;
    }
    EXPECT_GT(measured, 0) << "no control's text was measured";
}
