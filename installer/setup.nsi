; installer/setup.nsi: the players' setup program. Built by scripts/make_setup.sh, which defines
;   TRANSLATION         the staged Translation folder to install
;   PATHS_FILE          the game paths the translation can change, relative, one a line (UTF-16LE)
;   OUT_FILE, VERSION, TRANSLATION_FOLDER, SWITCHER, GAME_TALK_TABLE, GUI_ARCHIVE, ICON
;   BACKUP_NAME, UNINSTALLER, STAGE_NEW_NAME, STAGE_OLD_NAME   the names it keeps in Translation for its own
;   PUBLISHER           (optional) for Windows' list of programs
;   SIGN                (optional) the command that signs an executable, given its path
;   TARGET_AMD64        (optional) a 64-bit build, for the tests under a 64-bit-only Wine
;
; Install: check the folder is the game's; back up every game path not backed up before (Translation\Backup,
; listed in backup.ini: what was a file, a folder, or absent), so the backup always holds the game as it was
; before the first install; then stage the new Translation beside the old, swap them, write the uninstaller and
; register it. A failure at any point undoes this run's changes. Uninstall: put every backed-up path back, delete
; what was absent, remove Translation, the Start-menu folder and the registry entry.

Unicode true
!ifdef TARGET_AMD64
    Target amd64-unicode
!endif
SetCompressor /SOLID lzma
; Files get the time they are installed: the installer stores no file time, so the same files give the same bytes.
SetDateSave off
RequestExecutionLevel admin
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
!include WordFunc.nsh
!include TextFunc.nsh

!define PRODUCT "Русский перевод SAVRO II"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Savro2RussianTranslation"
!define BACKUP "${TRANSLATION_FOLDER}\${BACKUP_NAME}"
!define BACKUP_LIST "${BACKUP}\backup.ini"
!define STAGE_NEW "${TRANSLATION_FOLDER}\${STAGE_NEW_NAME}"
!define STAGE_OLD "${TRANSLATION_FOLDER}\${STAGE_OLD_NAME}"
; Exit status of a silent run that installed nothing.
!define NOT_A_GAME_FOLDER 2
!define INSTALL_FAILED 3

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

!define MUI_WELCOMEPAGE_TITLE "Установка русского перевода SAVRO II"
!define MUI_WELCOMEPAGE_TEXT "Программа установит русский перевод SAVRO II в папку игры.$\r$\n$\r$\nПеред установкой \
она сохранит файлы игры, которые перевод меняет; при удалении перевода они вернутся на место в том виде, \
в каком были до установки.$\r$\n$\r$\nЗакройте игру перед тем, как продолжить."
!insertmacro MUI_PAGE_WELCOME

!define MUI_PAGE_HEADER_SUBTEXT "Выберите папку, в которую установлена игра."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Укажите папку, в которую установлена игра SAVRO II: в ней лежат файлы \
${GAME_TALK_TABLE} и ${GUI_ARCHIVE}."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Папка игры"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckChosenFolder
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES

!define MUI_FINISHPAGE_TITLE "Русский перевод установлен"
!define MUI_FINISHPAGE_TEXT "Перевод установлен в папку игры.$\r$\n$\r$\nВыбрать пол персонажа и разрешение \
экрана можно в любое время программой ${SWITCHER} из папки ${TRANSLATION_FOLDER} в папке игры (она есть и в меню «Пуск»). \
Удалить перевод и вернуть игру в прежний вид можно в «Установке и удалении программ»."
!define MUI_FINISHPAGE_RUN "$INSTDIR\${TRANSLATION_FOLDER}\${SWITCHER}"
!define MUI_FINISHPAGE_RUN_TEXT "Выбрать пол персонажа и разрешение сейчас"
; The text is longer than the box MUI leaves above a check box by default.
!define MUI_FINISHPAGE_TEXT_LARGE
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "Русский перевод будет удалён из папки игры, а файлы игры, которые он менял, \
вернутся в тот вид, в каком были до его установки."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"

Var BackupCount      ; entries in backup.ini
Var NewBackups       ; of them, the first one this run added (1-based); those after it are this run's
Var MadeTranslation  ; 1 when this run made the Translation folder
Var MadeBackup       ; 1 when this run made the Backup folder
Var OldAside         ; 1 while the old Translation's content lies in .setup-old
Var Swapped          ; 1 once the new Translation's content is in place
Var Failure          ; what went wrong, for the message
Var WasRegistered    ; 1 when an earlier install is registered: its entry and links stay if this run fails

; ---- Shared by the installer and the uninstaller ----

; Whether FOLDER is a game folder: Pop gives "" if it is, else the Russian list of what is missing.
Function GameFolderCheck
    Exch $0
    Push $1
    StrCpy $1 ""
    ${If} $0 == ""
        StrCpy $1 "Папка не выбрана."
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
    Pop $0
    Exch $1
FunctionEnd


; The key of PATH in backup.ini: the path itself, its "=" spelled "|", which no Windows name holds.
!macro BackupKey UN
Function ${UN}BackupKey
    Exch $0
    ${${UN}WordReplace} "$0" "=" "|" "+" $0
    StrCpy $0 "p$0"
    Exch $0
FunctionEnd
!macroend
!insertmacro BackupKey ""
!insertmacro BackupKey "un."

; Removes PATH, whatever it is: a file, or a folder with everything in it.
!macro RemovePath UN
Function ${UN}RemovePath
    Exch $0
    ${If} ${FileExists} "$0\*.*"
        RMDir /r "$0"
    ${Else}
        Delete "$0"
    ${EndIf}
    Pop $0
FunctionEnd
!macroend
!insertmacro RemovePath ""
!insertmacro RemovePath "un."

; ---- Installer ----

Function .onInit
    SetShellVarContext all
    ; A silent run takes its folder from /D= and installs only into a game folder; an interactive run starts
    ; from /D=, or from the game folder the setup program lies in (or in whose Translation folder), or empty.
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
    ${If} ${Silent}
        Push $INSTDIR
        Call GameFolderCheck
        Pop $0
        ${If} $0 != ""
            SetErrorLevel ${NOT_A_GAME_FOLDER}
            Abort
        ${EndIf}
    ${EndIf}
FunctionEnd

Function CheckChosenFolder
    Push $INSTDIR
    Call GameFolderCheck
    Pop $0
    ${If} $0 != ""
        MessageBox MB_OK|MB_ICONEXCLAMATION "В папке «$INSTDIR» нет игры SAVRO II:$0$\r$\n$\r$\nВыберите папку, \
в которую установлена игра." /SD IDOK
        Abort
    ${EndIf}
FunctionEnd

; Opens an ${If} that holds for a name in Translation that came with a release: not the setup's own entries.
!macro IfReleaseEntry NAME
    ${If} ${NAME} != "."
    ${AndIf} ${NAME} != ".."
    ${AndIf} ${NAME} != "${BACKUP_NAME}"
    ${AndIf} ${NAME} != "${STAGE_NEW_NAME}"
    ${AndIf} ${NAME} != "${STAGE_OLD_NAME}"
!macroend

; Stops the run with a message naming what failed; .onInstFailed then undoes this run's changes.
!macro Fail TEXT
    StrCpy $Failure "${TEXT}"
    DetailPrint "$Failure"
    MessageBox MB_OK|MB_ICONSTOP "$Failure$\r$\n$\r$\nИгра осталась такой, какой была до установки." /SD IDOK
    SetErrorLevel ${INSTALL_FAILED}
    Abort
!macroend

; Backs up one game path unless an earlier install did: Push the path, relative to the game folder.
Function BackUpPath
    Exch $0   ; the path
    Push $1
    Push $2
    Push $3
    Push $0
    Call BackupKey
    Pop $1
    ReadINIStr $2 "$INSTDIR\${BACKUP_LIST}" "state" "$1"
    ${If} $2 == ""
        ${If} ${FileExists} "$INSTDIR\$0\*.*"
            StrCpy $2 "folder"
            ; Copying the content of an empty folder would fail: only a folder with something in it is copied.
            FindFirst $3 $2 "$INSTDIR\$0\*"
            ${Do}
                ${If} $2 != "."
                ${AndIf} $2 != ".."
                    ${ExitDo}
                ${EndIf}
                FindNext $3 $2
            ${Loop}
            FindClose $3
            ClearErrors
            CreateDirectory "$INSTDIR\${BACKUP}\$0"
            ${If} $2 != ""
                CopyFiles /SILENT "$INSTDIR\$0\*.*" "$INSTDIR\${BACKUP}\$0"
            ${EndIf}
            ${If} ${Errors}
                !insertmacro Fail "Не удалось сохранить папку «$INSTDIR\$0» в «$INSTDIR\${BACKUP}»."
            ${EndIf}
            StrCpy $2 "folder"
        ${ElseIf} ${FileExists} "$INSTDIR\$0"
            StrCpy $2 "file"
            ${GetParent} "$INSTDIR\${BACKUP}\$0" $3
            CreateDirectory $3
            System::Call 'kernel32::CopyFileW(w "$INSTDIR\$0", w "$INSTDIR\${BACKUP}\$0", i 1) i .r3'
            ${If} $3 == 0
                !insertmacro Fail "Не удалось сохранить файл «$INSTDIR\$0» в «$INSTDIR\${BACKUP}»."
            ${EndIf}
        ${Else}
            StrCpy $2 "absent"
        ${EndIf}
        IntOp $BackupCount $BackupCount + 1
        ClearErrors
        WriteINIStr "$INSTDIR\${BACKUP_LIST}" "list" "$BackupCount" "$\"$0$\""
        WriteINIStr "$INSTDIR\${BACKUP_LIST}" "state" "$1" "$2"
        WriteINIStr "$INSTDIR\${BACKUP_LIST}" "list" "count" "$BackupCount"
        ${If} ${Errors}
            !insertmacro Fail "Не удалось записать список сохранённых файлов «$INSTDIR\${BACKUP_LIST}»."
        ${EndIf}
        DetailPrint "Сохранено: $0 ($2)"
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

Section "Install"
    SetShellVarContext all
    StrCpy $MadeTranslation 0
    StrCpy $MadeBackup 0
    StrCpy $OldAside 0
    StrCpy $Swapped 0
    StrCpy $WasRegistered 0
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "UninstallString"
    ${If} $0 != ""
        StrCpy $WasRegistered 1
    ${EndIf}
    ${IfNot} ${FileExists} "$INSTDIR\${TRANSLATION_FOLDER}\*.*"
        StrCpy $MadeTranslation 1
    ${EndIf}
    ${IfNot} ${FileExists} "$INSTDIR\${BACKUP}\*.*"
        StrCpy $MadeBackup 1
    ${EndIf}
    ClearErrors
    CreateDirectory "$INSTDIR\${BACKUP}"
    ${If} ${Errors}
        !insertmacro Fail "Не удалось создать папку «$INSTDIR\${BACKUP}»."
    ${EndIf}

    ; 1. The originals. A new list is UTF-16 from its first byte, so Windows keeps every name in it whole.
    ${IfNot} ${FileExists} "$INSTDIR\${BACKUP_LIST}"
        ClearErrors
        FileOpen $0 "$INSTDIR\${BACKUP_LIST}" w
        FileWriteWord $0 0xFEFF
        FileClose $0
        ${If} ${Errors}
            !insertmacro Fail "Не удалось создать файл «$INSTDIR\${BACKUP_LIST}»."
        ${EndIf}
    ${EndIf}
    ReadINIStr $BackupCount "$INSTDIR\${BACKUP_LIST}" "list" "count"
    IntOp $BackupCount $BackupCount + 0
    IntOp $NewBackups $BackupCount + 1
    DetailPrint "Сохранение файлов игры в $INSTDIR\${BACKUP}"
    InitPluginsDir
    File "/oname=$PLUGINSDIR\paths.txt" "${PATHS_FILE}"
    ClearErrors
    FileOpen $4 "$PLUGINSDIR\paths.txt" r
    FileReadWord $4 $0  ; the byte order mark
    ${Do}
        ClearErrors
        FileReadUTF16LE $4 $0
        ${If} ${Errors}
            ${ExitDo}
        ${EndIf}
        ${TrimNewLines} "$0" $0
        ${If} $0 != ""
            Push $0
            Call BackUpPath
        ${EndIf}
    ${Loop}
    FileClose $4

    ; 2. The new Translation: staged in full beside the old content, then swapped in by renames.
    DetailPrint "Копирование перевода"
    RMDir /r "$INSTDIR\${STAGE_NEW}"
    RMDir /r "$INSTDIR\${STAGE_OLD}"
    SetOutPath "$INSTDIR\${STAGE_NEW}"
    File /r "${TRANSLATION}\*"
    ClearErrors
    WriteUninstaller "$INSTDIR\${STAGE_NEW}\${UNINSTALLER}"
    ${If} ${Errors}
        !insertmacro Fail "Не удалось записать файл «$INSTDIR\${STAGE_NEW}\${UNINSTALLER}»."
    ${EndIf}
    SetOutPath "$INSTDIR"
    CreateDirectory "$INSTDIR\${STAGE_OLD}"
    StrCpy $OldAside 1
    FindFirst $0 $1 "$INSTDIR\${TRANSLATION_FOLDER}\*"
    ${DoWhile} $1 != ""
        !insertmacro IfReleaseEntry $1
            ClearErrors
            Rename "$INSTDIR\${TRANSLATION_FOLDER}\$1" "$INSTDIR\${STAGE_OLD}\$1"
            ${If} ${Errors}
                FindClose $0
                !insertmacro Fail "Не удалось заменить «$INSTDIR\${TRANSLATION_FOLDER}\$1»: файл занят или нет прав на запись. \
Закройте программу выбора перевода и игру."
            ${EndIf}
        ${EndIf}
        FindNext $0 $1
    ${Loop}
    FindClose $0
    StrCpy $Swapped 1
    FindFirst $0 $1 "$INSTDIR\${STAGE_NEW}\*"
    ${DoWhile} $1 != ""
        ${If} $1 != "."
        ${AndIf} $1 != ".."
            ClearErrors
            Rename "$INSTDIR\${STAGE_NEW}\$1" "$INSTDIR\${TRANSLATION_FOLDER}\$1"
            ${If} ${Errors}
                FindClose $0
                !insertmacro Fail "Не удалось записать «$INSTDIR\${TRANSLATION_FOLDER}\$1»."
            ${EndIf}
        ${EndIf}
        FindNext $0 $1
    ${Loop}
    FindClose $0

    ; 3. Windows' list of programs, and the Start menu.
    ${GetSize} "$INSTDIR\${TRANSLATION_FOLDER}" "/S=0K" $0 $1 $2
    ClearErrors
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${TRANSLATION_FOLDER}\${SWITCHER}"
!ifdef PUBLISHER
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
!endif
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\${TRANSLATION_FOLDER}\${UNINSTALLER}$\""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\${TRANSLATION_FOLDER}\${UNINSTALLER}$\" /S"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${If} ${Errors}
        !insertmacro Fail "Не удалось записать в реестр программу удаления (HKLM\${UNINSTALL_KEY})."
    ${EndIf}
    ; Links are a convenience: the translation works without them.
    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Выбор перевода.lnk" "$INSTDIR\${TRANSLATION_FOLDER}\${SWITCHER}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Удалить перевод.lnk" "$INSTDIR\${TRANSLATION_FOLDER}\${UNINSTALLER}"

    RMDir /r "$INSTDIR\${STAGE_OLD}"
    RMDir /r "$INSTDIR\${STAGE_NEW}"
    StrCpy $OldAside 0
SectionEnd

; Undoes this run: the new Translation content out and the old back, this run's backups and list entries gone.
Function .onInstFailed
    SetShellVarContext all
    SetOutPath "$TEMP"
    ${If} $Swapped == 1
        FindFirst $0 $1 "$INSTDIR\${TRANSLATION_FOLDER}\*"
        ${DoWhile} $1 != ""
            !insertmacro IfReleaseEntry $1
                Push "$INSTDIR\${TRANSLATION_FOLDER}\$1"
                Call RemovePath
            ${EndIf}
            FindNext $0 $1
        ${Loop}
        FindClose $0
        ${If} $WasRegistered == 0
            DeleteRegKey HKLM "${UNINSTALL_KEY}"
            RMDir /r "$SMPROGRAMS\${PRODUCT}"
        ${EndIf}
    ${EndIf}
    ${If} $OldAside == 1
        FindFirst $0 $1 "$INSTDIR\${STAGE_OLD}\*"
        ${DoWhile} $1 != ""
            ${If} $1 != "."
            ${AndIf} $1 != ".."
                Rename "$INSTDIR\${STAGE_OLD}\$1" "$INSTDIR\${TRANSLATION_FOLDER}\$1"
            ${EndIf}
            FindNext $0 $1
        ${Loop}
        FindClose $0
        RMDir "$INSTDIR\${STAGE_OLD}"
    ${EndIf}
    RMDir /r "$INSTDIR\${STAGE_NEW}"
    ${If} $MadeBackup == 1
        RMDir /r "$INSTDIR\${BACKUP}"
    ${Else}
        ; Entries past the count are ignored; their copies go.
        IntOp $2 $NewBackups - 1
        WriteINIStr "$INSTDIR\${BACKUP_LIST}" "list" "count" "$2"
        ${ForEach} $2 $NewBackups $BackupCount + 1
            ReadINIStr $3 "$INSTDIR\${BACKUP_LIST}" "list" "$2"
            Push $3
            Call BackupKey
            Pop $4
            DeleteINIStr "$INSTDIR\${BACKUP_LIST}" "state" "$4"
            DeleteINIStr "$INSTDIR\${BACKUP_LIST}" "list" "$2"
            Push "$INSTDIR\${BACKUP}\$3"
            Call RemovePath
        ${Next}
        FlushINI "$INSTDIR\${BACKUP_LIST}"
    ${EndIf}
    ${If} $MadeTranslation == 1
        RMDir /r "$INSTDIR\${TRANSLATION_FOLDER}"
    ${EndIf}
FunctionEnd

; ---- Uninstaller ----

Var Game

Function un.onInit
    SetShellVarContext all
    ; The uninstaller lies in GAME\Translation.
    ${GetParent} "$INSTDIR" $Game
FunctionEnd

; Puts one recorded path back: Push its index in backup.ini.
Function un.RestorePath
    Exch $0
    Push $1
    Push $2
    Push $3
    ReadINIStr $1 "$INSTDIR\${BACKUP_NAME}\backup.ini" "list" "$0"
    ${If} $1 != ""
        Push $1
        Call un.BackupKey
        Pop $2
        ReadINIStr $2 "$INSTDIR\${BACKUP_NAME}\backup.ini" "state" "$2"
        ${If} $2 == "file"
        ${OrIf} $2 == "folder"
        ${OrIf} $2 == "absent"
            Push "$Game\$1"
            Call un.RemovePath
            ${If} $2 != "absent"
                ClearErrors
                Rename "$INSTDIR\${BACKUP_NAME}\$1" "$Game\$1"
                ${If} ${Errors}
                    DetailPrint "Не удалось вернуть на место: $Game\$1"
                    MessageBox MB_OK|MB_ICONEXCLAMATION "Не удалось вернуть на место «$Game\$1». Сохранённая копия \
осталась в «$INSTDIR\${BACKUP_NAME}\$1»." /SD IDOK
                    StrCpy $Failure 1
                ${Else}
                    DetailPrint "Возвращено: $1"
                ${EndIf}
            ${Else}
                DetailPrint "Удалено: $1"
            ${EndIf}
            ; A copy that Windows redirected for a program without a manifest would shadow the original.
            StrCpy $3 $Game 1 1
            ${If} $3 == ":"
                SetShellVarContext current
                StrCpy $3 $Game "" 3
                Push "$LOCALAPPDATA\VirtualStore\$3\$1"
                Call un.RemovePath
                SetShellVarContext all
            ${EndIf}
        ${EndIf}
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

Section "Uninstall"
    StrCpy $Failure ""
    SetOutPath "$TEMP"
    ; Last recorded first, so a folder's content goes before the folder.
    ReadINIStr $0 "$INSTDIR\${BACKUP_NAME}\backup.ini" "list" "count"
    IntOp $0 $0 + 0
    ${ForEach} $1 $0 1 - 1
        Push $1
        Call un.RestorePath
    ${Next}
    ${If} $Failure == ""
        RMDir /r "$INSTDIR"
    ${Else}
        ; The copies that could not go back stay in Backup.
        Delete "$INSTDIR\${UNINSTALLER}"
    ${EndIf}
    RMDir /r "$SMPROGRAMS\${PRODUCT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
