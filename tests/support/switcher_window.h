// tests/support/switcher_window.h: one start of langtoggle's Windows build under Wine, its dialog on the virtual
// display driven as a person would. Controls are found by id in the dialog template read back from an
// executable, so a control moved in langtoggle.rc needs no change here.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resource.h"
#include "x_display.h"

inline const std::string kSwitcherTitle = "Русский перевод SAVRO II";
inline constexpr std::int32_t kOk = 1, kCancel = 2;  // IDOK, IDCANCEL

class SwitcherWindow {
public:
    // exe: the switcher on the host, whose dialog template places the controls.
    explicit SwitcherWindow(const std::string& exe) {
        std::string error;
        const std::optional<DialogTemplate> read = ReadDialogTemplate(exe, IDD_SWITCHER, &error);
        if (!read) ADD_FAILURE() << error;
        template_ = read.value_or(DialogTemplate{});
    }

    // Starts the program by the path Windows shows for it (in a desktop of Wine's own when asked), and waits
    // for its dialog; the X window, empty when none opened.
    std::string Open(const std::string& shownPath, bool virtualDesktop = false) {
        virtualDesktop_ = virtualDesktop;
        std::vector<std::string> command = Target().launcher;
        if (virtualDesktop) command.insert(command.end(), {"explorer", "/desktop=e2e,1024x768"});
        command.push_back(shownPath);
        RunOptions options;
        options.discardOutput = true;
        options.timeoutSeconds = 90;
        program_ = std::make_unique<ChildProcess>(command, options);
        const std::optional<std::string> window = FindWindow(kSwitcherTitle);
        EXPECT_TRUE(window.has_value()) << "the dialog did not open";
        window_ = window.value_or("");
        size_ = WindowSize(window_);
        return window_;
    }

    void Key(const std::string& key) { SendKeys(window_, {key}); }
    void Click(std::int32_t id) { ClickControl(window_, size_, template_, id); }

    // Wine draws the frame itself on its virtual desktop; the close box sits at the caption's right end.
    void ClickCloseBox() {
        Xdotool({"mousemove", "--window", window_, std::to_string(size_.width - 15), "12", "click", "1"});
    }

    // Waits for the program to end; true when it did.
    bool Ended() {
        const RunResult result = program_->Wait();
        program_.reset();
        if (virtualDesktop_) VirtualDisplay::RestartWine();
        exitCode_ = result.exitCode;
        return !result.timedOut;
    }

    int ExitCode() const { return exitCode_; }
    const Size& WindowSizeNow() const { return size_; }

private:
    DialogTemplate template_;
    bool virtualDesktop_ = false;
    std::unique_ptr<ChildProcess> program_;
    std::string window_;
    Size size_;
    int exitCode_ = -1;
};
