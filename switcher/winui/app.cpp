// switcher/winui/app.cpp: the application object and the program's entry point.
#include "app.h"

#include <cstdlib>

#include "dll_search_win32.h"
#include "standard_handles_win32.h"

namespace {
CWinApp* theOnlyApp = nullptr;
bool failed = false;
}  // namespace

CWinApp::CWinApp() { theOnlyApp = this; }

CWinApp::~CWinApp() { theOnlyApp = nullptr; }

CWinApp* AfxGetApp() { return theOnlyApp; }

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconW(m_hInstance, MAKEINTRESOURCEW(id)); }

void AfxReportFailure() noexcept {
    if (failed) return;
    failed = true;
    try {
        if (theOnlyApp) theOnlyApp->ReportFailure();
    } catch (...) {
        // Nothing more can be said; the program ends all the same.
    }
}

int CWinApp::Run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return ExitInstance();
}

const MessageMap* CWinApp::GetMessageMap() const {
    static const MessageMapEntry entries[] = {OnCommand(ID_HELP, &CWinApp::OnHelp)};
    static const MessageMap map{CCmdTarget::GetMessageMap(), entries, 1};
    return &map;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    LoadDllsFromSystemOnly();
    // The runtime's own descriptors are left as they are: without a handle they pass none to the patcher,
    // which then prints to a console of its own.
    OpenMissingStandardHandles(false);
    CWinApp* app = AfxGetApp();
    if (!app) return EXIT_FAILURE;
    app->m_hInstance = instance;
    int status = EXIT_FAILURE;
    // The runtime would end the program without a word if an exception left WinMain.
    try {
        status = app->InitInstance() ? app->Run() : app->ExitInstance();
    } catch (...) {
        AfxReportFailure();
    }
    return failed ? EXIT_FAILURE : status;
}
