// switcher/switcher_app.h: the application: runs the choice dialog once, then ends.
#pragma once

#include "winui/app.h"

class SwitcherApp : public CWinApp {
public:
    ~SwitcherApp() override = default;
    const MessageMap* GetMessageMap() const override;
    // Without arguments the dialog; with "--apply GENDER RESOLUTION" (how the switcher runs itself as
    // administrator) the choice installed without a window, its messages in boxes of their own.
    BOOL InitInstance() override;
    // 0; with --apply, 1 when a message was shown, 2 when the arguments were not understood.
    int ExitInstance() override { return exitStatus_; }
    void ReportFailure() override;

private:
    int exitStatus_ = 0;
};
