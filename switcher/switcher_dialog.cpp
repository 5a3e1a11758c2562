// switcher/switcher_dialog.cpp
#include "switcher_dialog.h"

#ifdef LANGTOGGLE_FAILURE_PROBE
#include <new>
#endif

#include "apply_choice.h"
#include "icon_position.h"
#include "platform_win32.h"
#include "winui/app.h"

// Shows the two radio groups and, on OK, hands the choice to ApplyChoice. UpdateData moves the
// numbers between the controls and the two members by way of DoDataExchange; a button's position
// in its group is its number, cast as it stands to Gender or Resolution. The application object
// must exist before the dialog is built, since the icon is loaded through it.
SwitcherDialog::SwitcherDialog(CWnd* parent) : CDialog(IDD_SWITCHER, parent) {
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

const MessageMap* SwitcherDialog::GetMessageMap() const {
    static const MessageMapEntry entries[] = {
        OnMessage(WM_PAINT, &SwitcherDialog::OnPaint),
        OnMessage(WM_QUERYDRAGICON, &SwitcherDialog::OnQueryDragIcon),
    };
    static const MessageMap map{CDialog::GetMessageMap(), entries, 2};
    return &map;
}

void SwitcherDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // The exchange starts at this button and stops at the next sibling with WS_GROUP; with the
    // second button checked, m_gender becomes 1, with none checked -1.
    DDX_Radio(pDX, IDC_MALE, m_gender);
    DDX_Radio(pDX, IDC_RES_800, m_resolution);
}

BOOL SwitcherDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    // The base call has already run an exchange with the members still at -1, which checks no
    // button, so the defaults need the second exchange below.
    m_gender = kMale;
    m_resolution = kRes800;
    UpdateData(FALSE);
    return TRUE;  // the focus goes to the first tab stop, OK
}

void SwitcherDialog::OnOK() {
    UpdateData(TRUE);
#ifdef LANGTOGGLE_FAILURE_PROBE
    // The test build only: fails below OnOK on request, as running out of memory while building the paths
    // would, so the dialog test sees what the framework makes of it.
    if (GetEnvironmentVariableW(L"LANGTOGGLE_THROW_ON_OK", nullptr, 0) != 0) throw std::bad_alloc();
#endif
    Win32Platform platform(m_hWnd);
    // The dialog closes after this returns, so its window can still own the messages shown
    // meanwhile.
    ApplyChoice(static_cast<Gender>(m_gender), static_cast<Resolution>(m_resolution), OwnPathUtf8(), platform);
    CDialog::OnOK();
}

void SwitcherDialog::OnPaint() {
    if (!IsIconic(m_hWnd)) {
        Default();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT client;
    GetClientRect(m_hWnd, &client);
    const IconPosition at = CenteredIcon(client.right - client.left, client.bottom - client.top,
                                         GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    DrawIcon(dc.GetSafeHdc(), at.x, at.y, m_hIcon);
}

// HandleMessage returns this handle as the dialog procedure's own result, not through
// DWLP_MSGRESULT.
HCURSOR SwitcherDialog::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }
