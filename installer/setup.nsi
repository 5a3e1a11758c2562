; installer/setup.nsi: the players' setup program. Built by scripts/make_setup.sh, which defines
;   TRANSLATION         the staged Translation folder to install
;   BACKUP_PROGRAM      the backup program (backup/), of the same build as the release's other programs
;   PATHS_FILE          every path the release can change, relative to the game folder, one a line (UTF-8), for it
;   OUT_FILE, VERSION, TRANSLATION_FOLDER, SWITCHER, GAME_TALK_TABLE, GUI_ARCHIVE, ICON
;   WIZARD_IMAGE        the welcome and finish pages' picture, a BMP of 164 x 314, 24-bit
;   PLAYER_GUIDE        the players' guide in Translation, which the finish page offers to open
;   BACKUP_NAME, UNINSTALLER, STAGE_NEW_NAME   the names it keeps in Translation for its own
;   PUBLISHER           (optional) for Windows' list of programs
;   URL                 (optional) the team's page, for Windows' list of programs
;   SIGN                (optional) the command that signs an executable, given its path
;   TARGET_AMD64        (optional) a 64-bit build, for the tests under a 64-bit-only Wine
;
; The backup program saves the game's originals and puts them back, journalled, and deletes only what it made;
; this script keeps the pages, the progress list, the registration and the Start menu, and shows its outcome.
; Install: recover what a killed run left, stage the release in Translation\.setup-new with the uninstaller, and
; have the backup program save the originals and move the stage in; register only once that succeeded.
; Uninstall, from the game's Translation folder only: have it put everything back; unregister only once
; everything is back. Only one setup or uninstaller runs at a time (a named mutex).

Unicode true
!ifdef TARGET_AMD64
    Target amd64-unicode
!endif
SetCompressor /SOLID lzma
; Files get the time they are installed: the installer stores no file time, so the same files give the same bytes.
SetDateSave off
RequestExecutionLevel admin
; Windows draws the pages at the screen's own dpi, sharp, rather than stretching a 96 dpi bitmap of them.
ManifestDPIAware true
ShowInstDetails show
ShowUninstDetails show
OutFile "${OUT_FILE}"
!ifdef SIGN
    !finalize '${SIGN} "%1"' = 0
    !uninstfinalize '${SIGN} "%1"' = 0
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include TextFunc.nsh
!include WordFunc.nsh
!include nsDialogs.nsh

!define PRODUCT "Русский перевод SAVRO II"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Savro2RussianTranslation"
!define BACKUP "${TRANSLATION_FOLDER}\${BACKUP_NAME}"
!define STAGE_NEW "${TRANSLATION_FOLDER}\${STAGE_NEW_NAME}"
; The backup program's journal in the backup folder (backup/originals.h, kJournalName).
!define JOURNAL "journal.txt"
!define BACKUP_EXE "gamebackup.exe"
; One setup or uninstaller at a time, in every session.
!define MUTEX "Global\Savro2RussianTranslationSetup"
; Exit statuses of a silent run (docs/release.md, "Without the pages; the exit statuses"). 2 to 5 are the backup program's own as well.
!define NOT_A_GAME_FOLDER 2
!define INSTALL_FAILED 3
!define FILE_IN_USE 4
!define JOURNAL_REFUSED 5
!define ALREADY_RUNNING 6
; The setup program's own: a newer release is installed, and a silent run does not replace it with an older one.
!define NEWER_INSTALLED 7
!define PATH_TOO_LONG 8
; The backup program's own status for a game folder whose path is too long for the release's files.
!define BACKUP_PATH_TOO_LONG 6

; Windows' own texts on the pages say "Установка $(^Name)" and the like: the name reads in the genitive there.
Name "русского перевода SAVRO II"
Caption "${PRODUCT} ${VERSION}"
UninstallCaption "${PRODUCT} ${VERSION}: удаление"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка русского перевода SAVRO II"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
!ifdef PUBLISHER
    VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
    VIAddVersionKey /LANG=1049 "LegalCopyright" "${PUBLISHER}"
!else
    VIAddVersionKey /LANG=1049 "LegalCopyright" "${PRODUCT}"
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_IMAGE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WIZARD_IMAGE}"

!define MUI_WELCOMEPAGE_TITLE "Установка русского перевода SAVRO II"
; $Earlier names an earlier install, when there is one, and asks to close the game (.onInit).
Var Earlier
Var InstallButton    ; the folder page's button, and the finish page's title and first line: install, repair
Var FinishTitle      ; or update
Var FinishText
Var FolderHint       ; the folder page's line when no game was found (FindGames)
!define MUI_WELCOMEPAGE_TEXT "Программа установит русский перевод SAVRO II в папку игры.$\r$\n$\r$\nПеред установкой \
она сохранит файлы игры, которые перевод меняет; при удалении перевода они вернутся на место в том виде, \
в каком были до установки.$Earlier"
!insertmacro MUI_PAGE_WELCOME

; Several game folders found on a first install: the player picks one (FindGames).
Page custom ShowFoundGames LeaveFoundGames

; The game's own folder, not a new one to install into.
!define MUI_PAGE_HEADER_TEXT "Папка игры"
!define MUI_PAGE_HEADER_SUBTEXT "Выберите папку, в которую установлена игра."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Укажите папку, в которую установлена игра SAVRO II: в ней лежат файлы \
${GAME_TALK_TABLE} и ${GUI_ARCHIVE}.$FolderHint"
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Папка игры"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowFolderPage
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckChosenFolder
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_TEXT "Установка перевода"
!define MUI_PAGE_HEADER_SUBTEXT "Подождите: перевод устанавливается в папку игры."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Перевод установлен"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Файлы перевода на месте."
; A failed install is undone, a cancelled one changed nothing: the stock "не полностью" would say otherwise.
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Перевод не установлен"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "Игра осталась такой, какой была до установки."
!insertmacro MUI_PAGE_INSTFILES
; The page has taken them; MUI leaves these two defined (it unsets ABORTWARNING names instead).
!undef MUI_INSTFILESPAGE_ABORTHEADER_TEXT
!undef MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT

; A repair or an update says so, on the folder page's button too (NameEarlierInstall sets the words).
!define MUI_FINISHPAGE_TITLE "$FinishTitle"
!define MUI_FINISHPAGE_TEXT "$FinishText$\r$\n$\r$\nСменить пол персонажа и разрешение \
экрана можно в любое время: пункт «Выбор перевода» в меню «Пуск». Пункт «Удалить перевод» там же удалит \
перевод и вернёт игру в прежний вид."
; Both started with the player's own rights, through the desktop's shell (see AsThePlayer).
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartSwitcherAsThePlayer
!define MUI_FINISHPAGE_RUN_TEXT "Выбрать пол персонажа и разрешение сейчас"
; The text is longer than the box MUI leaves above a check box by default.
!define MUI_FINISHPAGE_TEXT_LARGE
; Left unticked: "Готово" opens the switcher, and the guide only when asked for.
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION OpenGuideAsThePlayer
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Открыть руководство игрока"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "Русский перевод будет удалён из папки игры, а файлы игры, которые он менял, \
вернутся в тот вид, в каком были до его установки."
!define MUI_WELCOMEPAGE_TITLE "Удаление русского перевода SAVRO II"
!define MUI_WELCOMEPAGE_TEXT "Программа удалит русский перевод SAVRO II из папки игры и вернёт файлы игры, \
которые он менял, в тот вид, в каком они были до его установки.$\r$\n$\r$\nЗакройте игру перед тем, как продолжить."
!insertmacro MUI_UNPAGE_WELCOME
!define MUI_PAGE_HEADER_TEXT "Удаление русского перевода"
!define MUI_PAGE_HEADER_SUBTEXT "Перевод будет удалён из папки игры."
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_TEXT "Удаление перевода"
!define MUI_PAGE_HEADER_SUBTEXT "Подождите: файлы игры возвращаются на место."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Перевод удалён"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Файлы игры вернулись на место."
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Удаление не закончено"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "Что с игрой и что делать дальше, сказано в списке."
!insertmacro MUI_UNPAGE_INSTFILES
!undef MUI_INSTFILESPAGE_ABORTHEADER_TEXT
!undef MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT
; The list of what was put back stays until the player goes on: it is the removal's only account.
!define MUI_UNFINISHPAGE_NOAUTOCLOSE
!define MUI_FINISHPAGE_TITLE "Русский перевод удалён"
!define MUI_FINISHPAGE_TEXT "Перевод удалён, файлы игры вернулись в тот вид, в каком были до его установки."
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "Russian"
; The browse dialog of the folder page asks for the game's folder, not for a new one to install into.
LangString ^DirBrowseText ${LANG_RUSSIAN} "Выберите папку, в которую установлена игра SAVRO II:"

Var Status         ; the backup program's exit status
Var Report         ; the lines it reported, for a message box
Var Line
Var ReportFile
Var MadeTranslation  ; " --made-translation" when this run made the Translation folder
Var EarlierFolder    ; the game folder an earlier install registered, while it is one
Var EarlierVersion
Var BaseSize         ; the section's own size in KiB: what the release brings
Var FoundFolders     ; the game folders the backup program found, "|" between them (no path holds one)
Var FoundCount
Var FoundList        ; the list on the page that offers them

; ---- Shared by the installer and the uninstaller ----

; Whether FOLDER is a game folder: Pop gives "" if it is, else the Russian list of what is missing. The caller's
; registers are as they were.
!macro GameFolderCheck UN
Function ${UN}GameFolderCheck
    Exch $0
    Push $1
    StrCpy $1 ""
    ${If} $0 == ""
        StrCpy $1 "Папка не выбрана."
    ${ElseIf} ${FileExists} "$0\${TRANSLATION_FOLDER}\${BACKUP_NAME}\${JOURNAL}"
        ; The setup's journal: a removal killed while it put a game file back leaves that file missing, and
        ; the next run finishes it.
    ${Else}
        ${IfNot} ${FileExists} "$0\${GAME_TALK_TABLE}"
        ${OrIf} ${FileExists} "$0\${GAME_TALK_TABLE}\*.*"
            StrCpy $1 "$1$\r$\n    нет файла ${GAME_TALK_TABLE}"
        ${EndIf}
        ${IfNot} ${FileExists} "$0\${GUI_ARCHIVE}"
        ${OrIf} ${FileExists} "$0\${GUI_ARCHIVE}\*.*"
            StrCpy $1 "$1$\r$\n    нет файла ${GUI_ARCHIVE}"
        ${EndIf}
    ${EndIf}
    Exch $1
    Exch
    Pop $0
FunctionEnd
!macroend
!insertmacro GameFolderCheck ""
!insertmacro GameFolderCheck "un."

; A second setup or uninstaller, while one runs, is told so and changes nothing. Any user may make a mutex of
; this name first, to keep every setup and uninstaller from running: only one whose owner is the administrators,
; the system or this program's own user (or one whose owner cannot be told) stands for a running setup. Past one
; of another's, the backup program's lock still keeps two runs off the same game.
!macro TakeMutex
    System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${MUTEX}") p .r0 ?e'
    Pop $1
    ${If} $1 == 183  ; ERROR_ALREADY_EXISTS: the handle stays open until this program ends
        StrCpy $2 1
        ; GetSecurityInfo(SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION)
        System::Call 'advapi32::GetSecurityInfo(p r0, i 6, i 1, *p .r3, p 0, p 0, p 0, *p .r4) i .r5'
        ${If} $5 == 0
            ${If} $3 <> 0
                ; WinBuiltinAdministratorsSid, WinLocalSystemSid
                System::Call 'advapi32::IsWellKnownSid(p r3, i 26) i .r6'
                System::Call 'advapi32::IsWellKnownSid(p r3, i 22) i .r7'
                ${If} $6 = 0
                ${AndIf} $7 = 0
                    StrCpy $2 0
                    ; The user of this program's token (TOKEN_QUERY, TokenUser)
                    System::Call 'kernel32::GetCurrentProcess() p .r6'
                    System::Call 'advapi32::OpenProcessToken(p r6, i 8, *p .r7) i .r8'
                    ${If} $8 <> 0
                        System::Alloc 256
                        Pop $9
                        System::Call 'advapi32::GetTokenInformation(p r7, i 1, p r9, i 256, *i .r8) i .r6'
                        ${If} $6 <> 0
                            System::Call '*$9(p .r8)'
                            System::Call 'advapi32::EqualSid(p r3, p r8) i .r6'
                            ${If} $6 <> 0
                                StrCpy $2 1
                            ${EndIf}
                        ${EndIf}
                        System::Free $9
                        System::Call 'kernel32::CloseHandle(p r7)'
                    ${EndIf}
                ${EndIf}
            ${EndIf}
            System::Call 'kernel32::LocalFree(p r4)'
        ${EndIf}
        ${If} $2 == 1
            MessageBox MB_OK|MB_ICONEXCLAMATION "Уже идёт установка или удаление русского перевода SAVRO II. \
Дождитесь, пока она закончится; ничего не изменено." /SD IDOK
            SetErrorLevel ${ALREADY_RUNNING}
            Abort
        ${EndIf}
    ${EndIf}
!macroend

; The backup program and the paths it may change, into the plugins folder, which goes when this program ends.
!macro UnpackBackup
    InitPluginsDir
    ; The setup's own helpers are not the player's business: the list shows the translation's steps.
    SetDetailsPrint none
    File "/oname=$PLUGINSDIR\${BACKUP_EXE}" "${BACKUP_PROGRAM}"
    File "/oname=$PLUGINSDIR\paths.txt" "${PATHS_FILE}"
    SetDetailsPrint both
    StrCpy $ReportFile "$PLUGINSDIR\report.txt"
!macroend

; Runs the backup program: Push its arguments after the command; its exit status is in $Status ("error" when it
; could not start), each line it reported in the details list and in $Report.
!macro RunBackup UN
Function ${UN}RunBackup
    Exch $0
    SetDetailsPrint none
    Delete $ReportFile
    SetDetailsPrint both
    nsExec::Exec '"$PLUGINSDIR\${BACKUP_EXE}" $0 --report "$ReportFile"'
    Pop $Status
    StrCpy $Report ""
    ClearErrors
    FileOpen $0 $ReportFile r
    ${IfNot} ${Errors}
        FileReadWord $0 $Line  ; the byte order mark
        ${Do}
            ClearErrors
            FileReadUTF16LE $0 $Line
            ${If} ${Errors}
                ${ExitDo}
            ${EndIf}
            ${${UN}TrimNewLines} "$Line" $Line
            ${If} $Line != ""
                DetailPrint "$Line"
                ${If} $Report == ""
                    StrCpy $Report "$Line"
                ${Else}
                    StrCpy $Report "$Report$\r$\n$Line"
                ${EndIf}
            ${EndIf}
        ${Loop}
        FileClose $0
    ${EndIf}
    ${If} $Status == "error"
        StrCpy $Report "Не удалось запустить программу ${BACKUP_EXE}, которая хранит копии файлов игры."
        DetailPrint "$Report"
    ${EndIf}
    Pop $0
FunctionEnd
!macroend
!insertmacro RunBackup ""
!insertmacro RunBackup "un."

; ---- Installer ----

Function .onInit
    SetShellVarContext all
    !insertmacro TakeMutex
    SectionGetSize 0 $BaseSize
    ; An earlier install, as its entry in the list of programs has it, while its folder is still a game's.
    ReadRegStr $EarlierFolder HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $EarlierVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $EarlierFolder != ""
        Push $EarlierFolder
        Call GameFolderCheck
        Pop $0
        ${If} $0 != ""
            StrCpy $EarlierFolder ""
        ${EndIf}
    ${EndIf}
    ; A silent run takes its folder from /D= and installs only into a game folder; so does one whose folder is
    ; not given, from the folder of the earlier install, else from the game folder the setup program lies in (or
    ; in whose Translation folder); an interactive run starts from that, or empty.
    ${If} $INSTDIR == ""
    ${AndIf} $EarlierFolder != ""
        StrCpy $INSTDIR $EarlierFolder
    ${EndIf}
    ${If} $INSTDIR == ""
        Push $EXEDIR
        Call GameFolderCheck
        Pop $0
        ${If} $0 == ""
            StrCpy $INSTDIR $EXEDIR
        ${Else}
            ${GetFileName} $EXEDIR $1
            ${GetParent} $EXEDIR $2
            Push $2
            Call GameFolderCheck
            Pop $0
            ${If} $1 == "${TRANSLATION_FOLDER}"
            ${AndIf} $0 == ""
                StrCpy $INSTDIR $2
            ${EndIf}
        ${EndIf}
    ${EndIf}
    ; A first install: the game where the list of programs, GOG or a Steam library has it.
    ${If} $INSTDIR == ""
        Call FindGames
    ${EndIf}
    ${If} ${Silent}
        Push $INSTDIR
        Call GameFolderCheck
        Pop $0
        ${If} $0 != ""
            SetErrorLevel ${NOT_A_GAME_FOLDER}
            Abort
        ${EndIf}
        Call CheckPathLength
        ${If} $Status == ${BACKUP_PATH_TOO_LONG}
            SetErrorLevel ${PATH_TOO_LONG}
            Abort
        ${ElseIf} $Status != 0
            SetErrorLevel ${INSTALL_FAILED}
            Abort
        ${EndIf}
    ${EndIf}
    Call NameEarlierInstall
FunctionEnd

; The welcome page's lines on an earlier install: the same release is repaired, an older one updated. A newer
; one is replaced only when the player says so; a silent run leaves it (the list of programs holds one entry,
; which would name the older release).
Function NameEarlierInstall
    StrCpy $Earlier ""
    StrCpy $InstallButton "Установить"
    StrCpy $FinishTitle "Русский перевод установлен"
    StrCpy $FinishText "Перевод установлен в папку игры."
    ${If} $EarlierFolder == ""
    ${OrIf} $EarlierVersion == ""
        StrCpy $Earlier "$\r$\n$\r$\nЗакройте игру перед тем, как продолжить."
        Return
    ${EndIf}
    ${VersionCompare} "$EarlierVersion" "${VERSION}" $0
    ${If} $0 == 0
        StrCpy $InstallButton "Исправить"
        StrCpy $FinishTitle "Русский перевод исправлен"
        StrCpy $FinishText "Файлы перевода снова на месте."
        StrCpy $Earlier "$\r$\n$\r$\nЭтот перевод, версия $EarlierVersion, уже установлен в папку «$EarlierFolder». \
Установка исправит его: вернёт на место его файлы; копии файлов игры, сделанные при первой установке, \
останутся прежними."
    ${ElseIf} $0 == 2
        StrCpy $InstallButton "Обновить"
        StrCpy $FinishTitle "Русский перевод обновлён"
        StrCpy $FinishText "Перевод обновлён до версии ${VERSION}."
        StrCpy $Earlier "$\r$\n$\r$\nВ папке «$EarlierFolder» установлен перевод версии $EarlierVersion. Установка \
обновит его до версии ${VERSION}; копии файлов игры, сделанные при первой установке, останутся прежними."
    ${Else}
        StrCpy $Earlier "$\r$\n$\r$\nВ папке «$EarlierFolder» установлен более новый перевод, версия \
$EarlierVersion. Установка заменит его более старым, версией ${VERSION}."
        MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "В папке «$EarlierFolder» установлен более новый русский \
перевод SAVRO II, версия $EarlierVersion.$\r$\n$\r$\nЗаменить его более старым, версией ${VERSION}? «Нет» закроет \
установку; ничего не изменено." /SD IDNO IDYES older_over_newer
        SetErrorLevel ${NEWER_INSTALLED}
        Abort
        older_over_newer:
    ${EndIf}
    StrCpy $Earlier "$Earlier$\r$\n$\r$\nЗакройте игру перед тем, как продолжить."
FunctionEnd

; The space the folder page asks for: the release, and its backup of the game's files that it replaces (the
; talk table, the GUI archive and the font folder as the game has them; what a texture set brings is at most its
; own size, counted once more). A game whose backup was made already keeps it and needs no second one.
Function EstimateSpace
    StrCpy $0 $BaseSize
    ${IfNot} ${FileExists} "$INSTDIR\${BACKUP}\${JOURNAL}"
        IntOp $0 $0 + $BaseSize
        ${GetSize} "$INSTDIR" "/M=${GAME_TALK_TABLE} /S=0K /G=0" $1 $2 $3
        ${IfNot} ${Errors}
            IntOp $0 $0 + $1
        ${EndIf}
        ${GetParent} "$INSTDIR\${GUI_ARCHIVE}" $4
        ${GetFileName} "$INSTDIR\${GUI_ARCHIVE}" $5
        ${GetSize} "$4" "/M=$5 /S=0K /G=0" $1 $2 $3
        ${IfNot} ${Errors}
            IntOp $0 $0 + $1
        ${EndIf}
    ${EndIf}
    SectionSetSize 0 $0
FunctionEnd

Function ShowFolderPage
    Call EstimateSpace
    GetDlgItem $0 $HWNDPARENT 1
    SendMessage $0 ${WM_SETTEXT} 0 "STR:$InstallButton"
FunctionEnd

Function .onVerifyInstDir
    Call EstimateSpace
FunctionEnd

Function CheckChosenFolder
    Push $INSTDIR
    Call GameFolderCheck
    Pop $0
    ${If} $0 != ""
        ; A folder chosen above the game: the one game folder just inside it.
        Push 'find --chosen "$INSTDIR"'
        Call FindGameFolders
        ${If} $FoundCount == 1
            StrCpy $INSTDIR $FoundFolders
            ; The page reads its field again when it is left: the field says the game's folder too.
            FindWindow $1 "#32770" "" $HWNDPARENT
            GetDlgItem $1 $1 1019
            SendMessage $1 ${WM_SETTEXT} 0 "STR:$INSTDIR"
            Push $INSTDIR
            Call GameFolderCheck
            Pop $0
        ${EndIf}
    ${EndIf}
    ${If} $0 != ""
        MessageBox MB_OK|MB_ICONEXCLAMATION "В папке «$INSTDIR» нет игры SAVRO II:$0$\r$\n$\r$\nВыберите папку, \
в которую установлена игра." /SD IDOK
        Abort
    ${EndIf}
    Call CheckPathLength
    ${If} $Status == ${BACKUP_PATH_TOO_LONG}
        MessageBox MB_OK|MB_ICONEXCLAMATION "$Report$\r$\n$\r$\nПеревод можно установить только в папку игры с \
более коротким путём." /SD IDOK
        Abort
    ${ElseIf} $Status != 0
        MessageBox MB_OK|MB_ICONSTOP "$Report" /SD IDOK
        Abort
    ${EndIf}
FunctionEnd

; Runs the backup program's search: Push its arguments after "find"; the folders it found in $FoundFolders,
; "|" between them, and their number in $FoundCount.
Function FindGameFolders
    Exch $0
    Push $1
    !insertmacro UnpackBackup
    StrCpy $FoundFolders ""
    StrCpy $FoundCount 0
    SetDetailsPrint none
    Delete $ReportFile
    nsExec::Exec '"$PLUGINSDIR\${BACKUP_EXE}" $0 --report "$ReportFile"'
    Pop $1
    ClearErrors
    FileOpen $0 $ReportFile r
    ${IfNot} ${Errors}
        FileReadWord $0 $Line  ; the byte order mark
        ${Do}
            ClearErrors
            FileReadUTF16LE $0 $Line
            ${If} ${Errors}
                ${ExitDo}
            ${EndIf}
            ${TrimNewLines} "$Line" $Line
            ${If} $Line != ""
                ${If} $FoundCount == 0
                    StrCpy $FoundFolders "$Line"
                ${Else}
                    StrCpy $FoundFolders "$FoundFolders|$Line"
                ${EndIf}
                IntOp $FoundCount $FoundCount + 1
            ${EndIf}
        ${Loop}
        FileClose $0
    ${EndIf}
    SetDetailsPrint both
    Pop $1
    Pop $0
FunctionEnd

; On a first install: one game found fills the folder page, several are offered on a page of their own, none
; leaves a line on the folder page that says what to look for.
Function FindGames
    Push "find"
    Call FindGameFolders
    StrCpy $FolderHint ""
    ${If} $FoundCount == 1
        StrCpy $INSTDIR $FoundFolders
    ${ElseIf} $FoundCount == 0
        StrCpy $FolderHint "$\r$\n$\r$\nИгра не найдена там, куда её ставят программы установки и библиотеки игр. \
Нажмите «Обзор ...» и выберите папку игры."
    ${EndIf}
FunctionEnd

Function ShowFoundGames
    ${If} $FoundCount < 2
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "Папка игры" "Игра SAVRO II найдена в нескольких папках."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 24u "Выберите папку игры, в которую установить перевод. Другую папку можно будет \
указать на следующей странице."
    Pop $0
    ${NSD_CreateListBox} 0 28u 100% 110u ""
    Pop $FoundList
    ${For} $1 1 $FoundCount
        ${WordFind} "$FoundFolders" "|" "+$1" $2
        ${NSD_LB_AddString} $FoundList "$2"
    ${Next}
    SendMessage $FoundList ${LB_SETCURSEL} 0 0
    ; The arrow keys choose in the list, Enter goes on.
    ${NSD_SetFocus} $FoundList
    nsDialogs::Show
FunctionEnd

Function LeaveFoundGames
    ${NSD_LB_GetSelection} $FoundList $0
    ${If} $0 != ""
        StrCpy $INSTDIR $0
    ${EndIf}
FunctionEnd

; Whether every file the install writes into $INSTDIR has a path Windows opens, before anything is written there:
; the backup program's status in $Status, its lines in $Report.
Function CheckPathLength
    !insertmacro UnpackBackup
    SetDetailsPrint none
    File "/oname=$PLUGINSDIR\release.txt" "${RELEASE_FILES}"
    SetDetailsPrint both
    Push 'check "$INSTDIR" "$PLUGINSDIR\paths.txt" --release "$PLUGINSDIR\release.txt"'
    Call RunBackup
FunctionEnd

; Opens FILE as the player would from the desktop: explorer.exe hands it to the desktop's running shell, which
; holds the player's own rights. Started from here it would hold the setup's administrator token, and run as
; administrator what lies in a game folder that others may be able to change. On Windows XP the player's
; account is the setup's anyway.
Function AsThePlayer
    Exch $0
    Exec '"$WINDIR\explorer.exe" "$0"'
    Pop $0
FunctionEnd

Function StartSwitcherAsThePlayer
    Push "$INSTDIR\${TRANSLATION_FOLDER}\${SWITCHER}"
    Call AsThePlayer
FunctionEnd

Function OpenGuideAsThePlayer
    Push "$INSTDIR\${TRANSLATION_FOLDER}\${PLAYER_GUIDE}"
    Call AsThePlayer
FunctionEnd

; The backup program's command on this game folder, with the paths it may change.
!define BACKUP_ON_GAME '"$INSTDIR" "$PLUGINSDIR\paths.txt"'

; Stops a failed install: what the backup program did not take of the stage goes, the box names what went wrong
; (TEXT after the report), and a silent run ends with the status.
Function FailInstall
    Exch $0  ; what to add to the report
    Push $1
    StrCpy $1 $Status
    ${If} $1 != ${NOT_A_GAME_FOLDER}
    ${AndIf} $1 != ${FILE_IN_USE}
    ${AndIf} $1 != ${JOURNAL_REFUSED}
        StrCpy $1 ${INSTALL_FAILED}
    ${EndIf}
    StrCpy $0 "$Report$\r$\n$\r$\n$0"
    Push 'recover ${BACKUP_ON_GAME}$MadeTranslation'
    Call RunBackup
    MessageBox MB_OK|MB_ICONSTOP "$0" /SD IDOK
    SetErrorLevel $1
    Abort
FunctionEnd

Section "Install"
    SetShellVarContext all
    !insertmacro UnpackBackup
    ; The list shows the translation's steps in the player's words, not NSIS's own of its folders and files.
    SetDetailsPrint none
    SetOutPath "$TEMP"
    SetDetailsPrint both
    DetailPrint "Папка игры: $INSTDIR"

    ; 1. What a killed run left half done is finished or undone first.
    DetailPrint "Проверка папки перевода"
    Push 'recover ${BACKUP_ON_GAME}'
    Call RunBackup
    ${If} $Status != 0
        Push "Установка не начата; игра осталась такой, какой была."
        Call FailInstall
    ${EndIf}

    ; 2. The release and the uninstaller, staged whole beside what Translation holds. A Translation folder this
    ; run makes for the stage is the setup's, and goes with the translation. The backup program makes the stage
    ; (and that Translation) closed to all but administrators before anything is unpacked into it.
    StrCpy $MadeTranslation ""
    ${IfNot} ${FileExists} "$INSTDIR\${TRANSLATION_FOLDER}\*.*"
        StrCpy $MadeTranslation " --made-translation"
    ${EndIf}
    DetailPrint "Копирование файлов перевода"
    Push 'stage ${BACKUP_ON_GAME}$MadeTranslation'
    Call RunBackup
    ${If} $Status != 0
        StrCpy $Status ${INSTALL_FAILED}
        Push "Игра осталась такой, какой была до установки."
        Call FailInstall
    ${EndIf}
    SetDetailsPrint none
    SetOutPath "$INSTDIR\${STAGE_NEW}"
    File /r "${TRANSLATION}\*"
    ClearErrors
    WriteUninstaller "$INSTDIR\${STAGE_NEW}\${UNINSTALLER}"
    SetOutPath "$TEMP"
    SetDetailsPrint both
    ${If} ${Errors}
        StrCpy $Status ${INSTALL_FAILED}
        StrCpy $Report "Не удалось записать файл «$INSTDIR\${STAGE_NEW}\${UNINSTALLER}»."
        Push "Игра осталась такой, какой была до установки."
        Call FailInstall
    ${EndIf}

    ; 3. The originals saved, the stage moved in; a file the game holds stops it before anything changes.
    DetailPrint "Сохранение файлов игры и установка перевода"
    install_again:
        Push 'install ${BACKUP_ON_GAME}$MadeTranslation'
        Call RunBackup
        ${If} $Status == ${FILE_IN_USE}
            ; The report says what to close already.
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$Report$\r$\n$\r$\n«Повтор» попробует ещё раз, «Отмена» \
прервёт установку." /SD IDCANCEL IDRETRY install_again
        ${EndIf}
    ${If} $Status == ${FILE_IN_USE}
        Push "Установка отменена; ничего не изменено."
        Call FailInstall
    ${ElseIf} $Status == ${JOURNAL_REFUSED}
        Push "Ничего не изменено."
        Call FailInstall
    ${ElseIf} $Status != 0
        Push "Перевод не установлен."
        Call FailInstall
    ${EndIf}

    ; 4. Windows' list of programs, and the Start menu: written only once the translation is in, so a failed
    ; reinstall keeps the earlier install's.
    ; The Translation folder holds the backup too.
    ${GetSize} "$INSTDIR\${TRANSLATION_FOLDER}" "/S=0K" $0 $1 $2
    DetailPrint "Запись в список установленных программ"
    ClearErrors
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${TRANSLATION_FOLDER}\${SWITCHER}"
!ifdef PUBLISHER
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
!endif
!ifdef URL
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${URL}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "${URL}"
!endif
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\${TRANSLATION_FOLDER}\${UNINSTALLER}$\""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\${TRANSLATION_FOLDER}\${UNINSTALLER}$\" /S"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${If} ${Errors}
        ; The translation is in and its uninstaller works from Translation; only the list lacks it.
        DetailPrint "Не удалось записать в реестр программу удаления (HKLM\${UNINSTALL_KEY})."
        MessageBox MB_OK|MB_ICONEXCLAMATION "Перевод установлен, но записать его в список установленных программ \
не удалось. Удалить его можно программой «$INSTDIR\${TRANSLATION_FOLDER}\${UNINSTALLER}»." /SD IDOK
    ${EndIf}
    ; Links are a convenience: the translation works without them.
    SetDetailsPrint none
    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Выбор перевода.lnk" "$INSTDIR\${TRANSLATION_FOLDER}\${SWITCHER}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Удалить перевод.lnk" "$INSTDIR\${TRANSLATION_FOLDER}\${UNINSTALLER}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Руководство игрока.lnk" "$INSTDIR\${TRANSLATION_FOLDER}\${PLAYER_GUIDE}"
    SetDetailsPrint both
    DetailPrint "Ярлыки в меню «Пуск»: «Выбор перевода», «Руководство игрока» и «Удалить перевод»"
SectionEnd

; ---- Uninstaller ----

Var Game
Var Store  ; the user's VirtualStore copy of the game folder, when the game folder has a drive letter

Function un.onInit
    SetShellVarContext all
    !insertmacro TakeMutex
    ; NSIS runs the uninstaller as a copy in the temporary folder, $INSTDIR naming the folder the uninstaller
    ; lies in: it acts only from the Translation folder of a game folder that holds the setup's journal.
    ${GetFileName} "$INSTDIR" $0
    ${GetParent} "$INSTDIR" $Game
    StrCpy $1 "no"
    ${If} $0 == "${TRANSLATION_FOLDER}"  ; in any letter case
        Push $Game
        Call un.GameFolderCheck
        Pop $1
    ${EndIf}
    ${If} $1 != ""
    ${OrIfNot} ${FileExists} "$INSTDIR\${BACKUP_NAME}\${JOURNAL}"
        MessageBox MB_OK|MB_ICONSTOP "Программа удаления лежит не в папке перевода игры SAVRO II («$INSTDIR»): \
там нет копий файлов игры. Удалять нечего; ничего не изменено." /SD IDOK
        SetErrorLevel ${NOT_A_GAME_FOLDER}
        Abort
    ${EndIf}
FunctionEnd

; Stops a removal that did not finish: the box and a silent run's status.
Function un.FailRemoval
    Exch $0  ; what to add to the report
    MessageBox MB_OK|MB_ICONSTOP "$Report$\r$\n$\r$\n$0" /SD IDOK
    Pop $0
    ${If} $Status != ${NOT_A_GAME_FOLDER}
    ${AndIf} $Status != ${FILE_IN_USE}
    ${AndIf} $Status != ${JOURNAL_REFUSED}
        StrCpy $Status ${INSTALL_FAILED}
    ${EndIf}
    SetErrorLevel $Status
    Abort
FunctionEnd

Section "Uninstall"
    SetDetailsPrint none
    SetOutPath "$TEMP"
    SetDetailsPrint both
    DetailPrint "Папка игры: $Game"
    !insertmacro UnpackBackup
    ; Releases without a manifest could have had Windows redirect the switcher's writes into the user's
    ; VirtualStore, where copies would hide what is put back: the backup program removes them too.
    StrCpy $Store ""
    StrCpy $0 $Game 1 1
    ${If} $0 == ":"
        SetShellVarContext current
        StrCpy $0 $Game "" 3
        StrCpy $Store "$LOCALAPPDATA\VirtualStore\$0"
        SetShellVarContext all
    ${EndIf}
    StrCpy $1 'restore "$Game" "$PLUGINSDIR\paths.txt"'
    ${If} $Store != ""
        StrCpy $1 '$1 --virtual-store "$Store"'
    ${EndIf}
    restore_again:
        Push $1
        Call un.RunBackup
        ${If} $Status == ${FILE_IN_USE}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$Report$\r$\n$\r$\n«Повтор» попробует ещё раз, «Отмена» \
прервёт удаление." /SD IDCANCEL IDRETRY restore_again
        ${EndIf}
    ${If} $Status == ${FILE_IN_USE}
        Push "Удаление отменено; ничего не изменено."
        Call un.FailRemoval
    ${ElseIf} $Status == ${JOURNAL_REFUSED}
        Push "Ничего не изменено: копии файлов игры остались в «$INSTDIR\${BACKUP_NAME}»."
        Call un.FailRemoval
    ${ElseIf} $Status != 0
        ; The uninstaller, its entry and its links stay, so that the player can finish the removal.
        Push "Файлы игры, которые не удалось вернуть, сохранены в «$INSTDIR\${BACKUP_NAME}». Закройте игру и \
запустите удаление перевода ещё раз: оно закончит работу."
        Call un.FailRemoval
    ${EndIf}
    SetDetailsPrint none
    Delete "$SMPROGRAMS\${PRODUCT}\Выбор перевода.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\Удалить перевод.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\Руководство игрока.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    SetDetailsPrint both
    DetailPrint "Ярлыки в меню «Пуск» и запись в списке установленных программ удалены"
SectionEnd
