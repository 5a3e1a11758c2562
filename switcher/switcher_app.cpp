// switcher/switcher_app.cpp
#include "switcher_app.h"

#include "messages_cp1251.h"
#include "switcher_dialog.h"
#include "winui/message_box.h"

SwitcherApp theApp;

const MessageMap* SwitcherApp::GetMessageMap() const {
    static const MessageMapEntry entries[] = {OnCommand(ID_HELP, &CWinApp::OnHelp)};
    static const MessageMap map{CWinApp::GetMessageMap(), entries, 1};
    return &map;
}

BOOL SwitcherApp::InitInstance() {
    Enable3dControlsStatic();
    SwitcherDialog dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    // No message loop of its own: the program ends when the dialog has closed.
    return FALSE;
}

void SwitcherApp::ReportFailure() { AfxMessageBox(nullptr, msg::kUnexpectedFailure); }
