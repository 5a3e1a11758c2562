// switcher/switcher_app.cpp
#include "switcher_app.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "messages_cp1251.h"
#include "platform_win32.h"
#include "switcher_dialog.h"
#include "winui/message_box.h"

// Starts the program in one of two ways. Without arguments it opens the choice dialog; with
// arguments, they must form the --apply command, and that choice is installed without the dialog.
// Either way InitInstance returns FALSE, so WinMain skips the message loop and takes the exit
// status from ExitInstance. The global object registers itself in CWinApp's constructor, before
// WinMain asks for it.
SwitcherApp theApp;

const MessageMap* SwitcherApp::GetMessageMap() const {
    static const MessageMapEntry entries[] = {OnCommand(ID_HELP, &CWinApp::OnHelp)};
    static const MessageMap map{CWinApp::GetMessageMap(), entries, 1};
    return &map;
}

namespace {

// The run as administrator that the dialog's run started: it never asks again, and counts what it showed.
class ApplyingPlatform : public Win32Platform {
public:
    ApplyingPlatform() : Win32Platform(nullptr) {}
    bool CanAskForAdministratorRights() override { return false; }
    void ShowMessage(const char* textCp1251) override {
        // InitInstance turns this count into the exit status: 0 shown gives 0, one or more gives
        // 1.
        ++shown;
        Win32Platform::ShowMessage(textCp1251);
    }
    int shown = 0;
};

std::vector<std::wstring> ProgramArguments() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    // Word 0 is the program's name and is skipped: "langtoggle.exe --apply male 800" gives three
    // arguments. If the split fails, words is null and the list stays empty, which opens the
    // dialog.
    for (int i = 1; words && i < count; ++i) arguments.push_back(words[i]);
    if (words) LocalFree(words);
    return arguments;
}

}  // namespace

BOOL SwitcherApp::InitInstance() {
    const std::vector<std::wstring> arguments = ProgramArguments();
    if (!arguments.empty()) {
        Gender gender = kMale;
        Resolution resolution = kRes800;
        if (!ReadApplyArguments(arguments, gender, resolution)) {
            exitStatus_ = 2;
            return FALSE;
        }
        ApplyingPlatform platform;
        ApplyChoice(gender, resolution, OwnPathUtf8(), platform);
        exitStatus_ = platform.shown ? 1 : 0;
        return FALSE;
    }
    Enable3dControlsStatic();
    SwitcherDialog dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    // No message loop of its own: the program ends when the dialog has closed.
    return FALSE;
}

void SwitcherApp::ReportFailure() { AfxMessageBox(nullptr, msg::kUnexpectedFailure); }
