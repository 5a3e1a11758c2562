// tests/support/x_display.h: Windows programs' windows under Wine on a virtual X display, driven with xdotool
// as a person would: the display itself, finding a window by its name, keys, clicks at a dialog control, and
// screenshots. Shared by the drivers that run a program's dialogs (the switcher's, the setup program's).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "pe_resources.h"
#include "process.h"
#include "target.h"
#include "temp_dir.h"

inline std::string Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> command = {"/usr/bin/xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    RunOptions options;
    options.timeoutSeconds = 20;
    return RunProcess(command, options).out;
}

// The visible X windows, each with its name.
inline std::vector<std::pair<std::string, std::string>> VisibleWindows() {
    std::vector<std::pair<std::string, std::string>> windows;
    std::istringstream ids(Xdotool({"search", "--onlyvisible", "--name", "."}));
    for (std::string id; ids >> id;) {
        std::string name = Xdotool({"getwindowname", id});
        while (!name.empty() && name.back() == '\n') name.pop_back();
        windows.emplace_back(id, name);
    }
    return windows;
}

// The visible X window whose name is exactly `name`, other than those in `except`, waiting up to `seconds` (0:
// looking once) for it to appear.
inline std::optional<std::string> FindWindow(const std::string& name, int seconds = 60,
                                             const std::vector<std::string>& except = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * TimeScale());
    for (;;) {
        for (const auto& [id, windowName] : VisibleWindows())
            if (windowName == name && std::find(except.begin(), except.end(), id) == except.end()) return id;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

struct Size {
    int width = 0, height = 0;
};

inline Size WindowSize(const std::string& id) {
    Size size;
    std::istringstream lines(Xdotool({"getwindowgeometry", "--shell", id}));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("WIDTH=", 0) == 0) size.width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) size.height = std::atoi(line.c_str() + 7);
    }
    return size;
}

// Keys go to the window under focus; without a window manager the window must be focused first.
inline void SendKeys(const std::string& window, const std::vector<std::string>& keys) {
    Xdotool({"windowfocus", "--sync", window});
    std::vector<std::string> args = {"key"};
    args.insert(args.end(), keys.begin(), keys.end());
    Xdotool(args);
}

inline void TypeText(const std::string& window, const std::string& text) {
    Xdotool({"windowfocus", "--sync", window});
    Xdotool({"type", "--delay", "20", text});
}

// Clicks the middle of a control: its rectangle in the template, scaled by the window's client size over the
// template's size (on a bare X display the window is the client area).
inline void ClickControl(const std::string& window, const Size& size, const DialogTemplate& dialog, std::int32_t id) {
    const DialogControl* control = dialog.Control(id);
    if (control == nullptr || dialog.width <= 0 || dialog.height <= 0) {
        ADD_FAILURE() << "no control " << id << " in the dialog template";
        return;
    }
    const int px = (2 * control->x + control->width) * size.width / (2 * dialog.width);
    const int py = (2 * control->y + control->height) * size.height / (2 * dialog.height);
    Xdotool({"mousemove", "--window", window, std::to_string(px), std::to_string(py), "click", "1"});
}

// The whole display as a PNG in the artifacts folder (--artifacts=), under name; nothing without one.
inline void Screenshot(const std::string& name) {
    if (Target().artifacts.empty()) return;
    const std::string file = Target().artifacts + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    RunProcess({"/bin/sh", "-c", "xwd -root -silent | convert xwd:- \"$0\"", file});
}

// Xvfb on a display of its own, and Wine's server restarted on it, for the whole test program.
class VirtualDisplay : public testing::Environment {
public:
    void SetUp() override {
        // Xvfb takes the first free display itself and writes its number to descriptor 3 once it accepts
        // clients: no lock files to guess from, no race with another server starting.
        dir_ = std::make_unique<TempDir>();
        const std::string numberFile = *dir_ / "display";
        RunOptions options;
        options.discardOutput = true;
        options.timeoutSeconds = 3600;
        xvfb_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c",
                                     "exec /usr/bin/Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>\"$0\"",
                                     numberFile},
            options);
        std::string number;
        for (int i = 0; i < 200 * TimeScale(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const Bytes text = ReadFileBytes(numberFile);
            number.assign(text.begin(), text.end());
            if (!number.empty() && number.back() == '\n') break;
        }
        if (number.empty() || number.back() != '\n') {
            // A failure here would only skip every case, and a skipped run counts as no failure.
            std::fprintf(stderr, "Xvfb did not start: no dialog case can run\n");
            std::exit(1);
        }
        number.pop_back();
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        RestartWine();
    }
    void TearDown() override {
        // Leave Wine as the next tests expect it: a fresh server, and nothing holding on to this display.
        ::unsetenv("DISPLAY");
        RestartWine();
        if (xvfb_) {
            xvfb_->Kill(SIGTERM);
            xvfb_->Wait();
        }
    }
    static void RestartWine() { RunProcess({Target().launcher[0], "--setup"}); }

private:
    std::unique_ptr<TempDir> dir_;  // made in SetUp: a listing of the cases starts no server and makes nothing
    std::unique_ptr<ChildProcess> xvfb_;
};
