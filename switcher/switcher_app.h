// switcher/switcher_app.h: the application: runs the choice dialog once, then ends.
#pragma once

#include "winui/app.h"

class SwitcherApp : public CWinApp {
public:
    ~SwitcherApp() override = default;
    const MessageMap* GetMessageMap() const override;
    BOOL InitInstance() override;
    void ReportFailure() override;
};
