// switcher/winui/dialog.cpp
#include "dialog.h"

#include "app.h"

namespace {

bool IsRadioButton(HWND control) {
    wchar_t className[16];
    if (!GetClassNameW(control, className, 16) || lstrcmpiW(className, L"Button") != 0) return false;
    const LONG kind = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

}  // namespace

void DDX_Radio(CDataExchange* pDX, int firstId, int& value) {
    const HWND first = GetDlgItem(pDX->m_pDlgWnd->m_hWnd, firstId);
    if (pDX->m_bSaveAndValidate) value = -1;
    int index = 0;
    // Sibling order is template order (docs: GetWindow, GW_HWNDNEXT).
    for (HWND control = first; control; control = GetWindow(control, GW_HWNDNEXT)) {
        if (control != first && (GetWindowLongW(control, GWL_STYLE) & WS_GROUP)) break;
        if (!IsRadioButton(control)) continue;
        if (pDX->m_bSaveAndValidate) {
            if (SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            SendMessageW(control, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

INT_PTR CDialog::DoModal() {
    const HINSTANCE instance = AfxGetApp() ? AfxGetApp()->m_hInstance : GetModuleHandleW(nullptr);
    m_failed = false;
    const INT_PTR result =
        DialogBoxParamW(instance, MAKEINTRESOURCEW(m_templateId), m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr,
                        &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (!m_failed) return result;
    AfxReportFailure();
    return IDABORT;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

const MessageMap* CDialog::GetMessageMap() const {
    static const MessageMap map{CCmdTarget::GetMessageMap(), nullptr, 0};
    return &map;
}

void CDialog::CenterOnScreen() {
    RECT window;
    GetWindowRect(m_hWnd, &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    const int width = window.right - window.left, height = window.bottom - window.top;
    SetWindowPos(m_hWnd, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    static_cast<void>(lParam);
    if (message == WM_INITDIALOG) {
        // A dialog without an owner opens in the middle of the screen.
        if (!GetWindow(m_hWnd, GW_OWNER)) CenterOnScreen();
        return OnInitDialog();
    }
    if (message == WM_COMMAND) {
        const UINT id = LOWORD(wParam);
        // Command 1 comes from OK and Enter, command 2 from Cancel, Escape and the close box.
        if (id == IDOK) {
            OnOK();
            return TRUE;
        }
        if (id == IDCANCEL) {
            OnCancel();
            return TRUE;
        }
    }
    // F1: the standard Help command, for the dialog or else the application.
    if (message == WM_HELP) {
        message = WM_COMMAND;
        wParam = ID_HELP;
    }
    const UINT commandId = message == WM_COMMAND ? LOWORD(wParam) : 0;
    LRESULT result = 0;
    m_defaultWanted = false;
    const bool handled = Dispatch(message, commandId, result) ||
                         (message == WM_COMMAND && AfxGetApp() && AfxGetApp()->Dispatch(message, commandId, result));
    if (!handled || m_defaultWanted) return FALSE;
    // A few messages take the dialog procedure's own return value as their result (docs: DialogProc).
    if (message == WM_QUERYDRAGICON) return static_cast<INT_PTR>(result);
    SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<CDialog*>(lParam)->m_hWnd = window;
    }
    CDialog* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!dialog) return FALSE;
    INT_PTR result = FALSE;
    // Called by the system, whose frames between here and the message loop are not built to be unwound by
    // an exception: none may leave. The dialog is ended and its own code not called again; the platform's
    // default handling closes it, and DoModal has the failure told.
    if (!dialog->m_failed) {
        try {
            result = dialog->HandleMessage(message, wParam, lParam);
        } catch (...) {
            dialog->m_failed = true;
            ::EndDialog(window, IDABORT);
            result = FALSE;
        }
    }
    if (message == WM_NCDESTROY) dialog->m_hWnd = nullptr;
    return result;
}
