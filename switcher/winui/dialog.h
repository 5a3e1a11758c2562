// switcher/winui/dialog.h: windows, modal dialogs from a template, radio-group data exchange, and the
// paint device context.
#pragma once

#include <windows.h>

#include "message_map.h"

class CWnd : public CCmdTarget {
public:
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    // Inside a handler: leave the message to the platform's default processing.
    void Default() { m_defaultWanted = true; }

    HWND m_hWnd = nullptr;

protected:
    bool m_defaultWanted = false;
};

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;  // TRUE: from the controls to the fields
};

// The radio group that starts at control firstId: that control and the ones after it in template order, up
// to the next control that starts a group. Only radio buttons count, from 0; a group box in between is
// skipped. To the controls: the button at `value` is checked and the others cleared (-1 clears them all).
// From the controls: the index of the checked button, or -1.
void DDX_Radio(CDataExchange* pDX, int firstId, int& value);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_templateId(templateId), m_pParentWnd(parent) {}

    // Runs the dialog until it ends: the value given to EndDialog, -1 when it could not be created, or IDABORT
    // when its own code failed with an exception, which ends it at once; the application has then told the
    // user (AfxReportFailure).
    virtual INT_PTR DoModal();
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void EndDialog(int result) { ::EndDialog(m_hWnd, result); }

    const MessageMap* GetMessageMap() const override;

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange*) {}

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void CenterOnScreen();
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    CWnd* m_pParentWnd;
    bool m_failed = false;  // an exception reached DialogProc: the dialog's own code runs no more
};

class CPaintDC {
public:
    explicit CPaintDC(CWnd* window) : m_hWnd(window->m_hWnd) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }
    ~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }

    HDC m_hDC;
    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};
