; The per-user installer: no administrator rights, the program under the
; user's local programs folder (where config.json beside it stays writable),
; a Start-menu entry, silent with /S.  The uninstaller removes what was
; installed and leaves config.json and the record of the last clean, so
; settings and the undo survive a reinstall.  Neither runs while chatsweep
; does: its files would be half replaced, or left behind.
;
; tools/package-windows runs makensis with VERSION, OUTFILE, ICON, LICENSE,
; PUBLISHER and HOMEPAGE (the project's, from CMake), and INSTALL_FILES and
; REMOVE_FILES, lists of the File and Delete lines for the program folder.

Unicode true
; Debian's makensis builds 32-bit installers by default; the program is a
; 64-bit one, and so is its installer (a Wine without 32-bit support runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
; Sharp at 150 % and 200 %.
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\chatsweep"
; Held by chatsweep.exe while it runs (platform/windows/runningmark.cpp).
!define RUNNING_MUTEX "Local\chatsweep-running"

Name "chatsweep ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\chatsweep"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "chatsweep"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "chatsweep setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}. GPL-3.0-or-later."

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\chatsweep.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString RunningText ${LANG_SIMPCHINESE} "chatsweep 正在运行。请先关闭 chatsweep，然后再试。"
LangString RunningText ${LANG_ENGLISH} "chatsweep is running. Close it first, then try again."

; Ends the installer or uninstaller, with exit status 2, while chatsweep
; runs; said in a message box, or in the exit status alone when silent.
!macro RefuseWhileRunning
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 != 0
        System::Call 'kernel32::CloseHandle(p r0)'
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(RunningText)" /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
!macroend

Function .onInit
    !insertmacro RefuseWhileRunning
FunctionEnd

Function un.onInit
    !insertmacro RefuseWhileRunning
FunctionEnd

Section "chatsweep"
    SetShellVarContext current
    ; An upgrade: the version before removes its own files first, by its own
    ; list, in place (_?= keeps it from running on from a copy, so this
    ; waits for it).  It leaves config.json and the clean record.
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
        ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR' $0
        ${If} $0 != 0
            DetailPrint "The installed version could not be removed ($0)."
            SetErrorLevel 3
            Abort
        ${EndIf}
        Delete "$INSTDIR\uninstall.exe"
    ${EndIf}
    !include "${INSTALL_FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\chatsweep.lnk" "$INSTDIR\chatsweep.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "chatsweep"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\chatsweep.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; In kilobytes, as the list of installed apps shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    ; Only what was installed: config.json, the record of the last clean,
    ; and the folder holding them, stay.
    !include "${REMOVE_FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\chatsweep.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
