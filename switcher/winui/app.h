// switcher/winui/app.h: the application object. The program defines exactly one, globally; the entry point
// (app.cpp) runs its InitInstance and, if that returns TRUE, a message loop. No exception leaves the
// framework's code for the system's: one that gets there ends the program, and the application tells the
// user (ReportFailure).
#pragma once

#include <windows.h>

#include "message_map.h"

class CWnd;

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int Run();
    virtual int ExitInstance() { return 0; }
    // Tells the user that the program ends through a fault of its own: an exception that reached the
    // framework's boundary with the system. Called at most once per run, once the window it came from has
    // closed. The framework itself has nothing to say.
    virtual void ReportFailure() {}

    // The application's icon at the system's standard icon size; shared, never released.
    HICON LoadIcon(UINT id) const;
    // Three-dimensional controls are the system's own since version 4.0, so there is nothing to turn on.
    void Enable3dControlsStatic() {}
    // The standard Help command: the program ships no help file, so there is nothing to show.
    void OnHelp() {}

    const MessageMap* GetMessageMap() const override;

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();

// Has the application report a failure (CWinApp::ReportFailure), the first time only; the program then ends
// with EXIT_FAILURE. Lets nothing through.
void AfxReportFailure() noexcept;

// The command id of the standard Help command.
constexpr UINT ID_HELP = 0xE146;
