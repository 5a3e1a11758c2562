// switcher/switcher_dialog.h: the choice dialog, IDD_SWITCHER.
#pragma once

#include "resource.h"
#include "winui/dialog.h"

// Keeps the user's choice as two button indexes, which an exchange reads from the controls or
// shows in them.
class SwitcherDialog : public CDialog {
public:
    explicit SwitcherDialog(CWnd* parent = nullptr);
    ~SwitcherDialog() override = default;
    const MessageMap* GetMessageMap() const override;

    // At -1 no button is checked; OnInitDialog sets 0.
    int m_gender = -1;      // 0 "Мужской", 1 "Женский"
    int m_resolution = -1;  // 0 "800 x 600", 1 "1024 x 768"

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();

    HICON m_hIcon;
};
