; The Windows installer of Quorvex (makensis, Debian's nsis), made by
; scripts/build-windows.sh, which passes:
;   /DVERSION=1.0.0 /DSTAGE=<folder with the files> /DOUTFILE=<installer> /DICON=<quorvex.ico>
; A 64-bit installer for the 64-bit programs: quorvex.exe (the window) and
; quorvex-cli.exe, with Start-menu entries, an uninstaller and an entry in
; "Apps & features". Chinese or English, as the system's language is.
;
; Two ways to install, chosen on the installer's second page or on its command line:
;   /CURRENTUSER  for the current user alone: %LOCALAPPDATA%\Programs\Quorvex, the
;                 user's Start menu and an uninstall entry under HKCU; no administrator
;                 rights. The default, unless Quorvex is installed for all users already.
;   /ALLUSERS     for every user: Program Files, the common Start menu, HKLM. It needs
;                 administrator rights: the installer starts itself again elevated (one
;                 UAC prompt); silent (/S) it must be started elevated, or it ends with 740.
; /D=FOLDER (last on the line, as always with NSIS) picks another folder.
; Exit codes: 0 installed, 1 cancelled, 2 refused (a Quorvex program is running
; from the folder, or a file could not be written), 740 needs elevation.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; Elevation only when all users are chosen: the current user's install needs none.
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "nsDialogs.nsh"
!include "WinMessages.nsh"

!define PRODUCT "Quorvex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvex"
!define MENU_WINDOW "Quorvex 参数设置工具.lnk"
!define MENU_README "Quorvex 使用说明.lnk"
!define MENU_UNINSTALL "卸载 Quorvex.lnk"
!define ERROR_ELEVATION_REQUIRED 740

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=0 "CompanyName" "The Quorvex developers"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 The Quorvex developers, MIT License"

; "user" (current user) or "machine" (all users).
Var Mode
; 1 once the folder came from /D or the folder page: a change of mode keeps it.
Var FolderChosen
Var Elevated
Var ModeUser
Var ModeMachine

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\quorvex.exe"
!define MUI_FINISHPAGE_NOREBOOTSUPPORT

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenRestartedElevated
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
Page custom ModePageShow ModePageLeave
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString NEEDS_X64 ${LANG_SIMPCHINESE} "Quorvex 需要 64 位 Windows。"
LangString NEEDS_X64 ${LANG_ENGLISH} "Quorvex needs 64-bit Windows."
LangString MODE_TITLE ${LANG_SIMPCHINESE} "安装方式"
LangString MODE_TITLE ${LANG_ENGLISH} "Installation type"
LangString MODE_SUBTITLE ${LANG_SIMPCHINESE} "为谁安装 Quorvex？"
LangString MODE_SUBTITLE ${LANG_ENGLISH} "Who is Quorvex for?"
LangString MODE_USER ${LANG_SIMPCHINESE} "仅为我安装（不需要管理员权限）"
LangString MODE_USER ${LANG_ENGLISH} "Only for me (no administrator rights needed)"
LangString MODE_USER_NOTE ${LANG_SIMPCHINESE} "装到 $LOCALAPPDATA\Programs\Quorvex，只有当前用户的开始菜单里有它。"
LangString MODE_USER_NOTE ${LANG_ENGLISH} "Into $LOCALAPPDATA\Programs\Quorvex; only this user's Start menu shows it."
LangString MODE_MACHINE ${LANG_SIMPCHINESE} "为这台电脑的所有用户安装（需要管理员权限）"
LangString MODE_MACHINE ${LANG_ENGLISH} "For all users of this computer (needs administrator rights)"
LangString MODE_MACHINE_NOTE ${LANG_SIMPCHINESE} "装到 $PROGRAMFILES64\Quorvex。Windows 会请求管理员权限。"
LangString MODE_MACHINE_NOTE ${LANG_ENGLISH} "Into $PROGRAMFILES64\Quorvex. Windows asks for administrator rights."
LangString ELEVATION_FAILED ${LANG_SIMPCHINESE} "没有取得管理员权限，无法为所有用户安装。$\r$\n$\r$\n请选择“仅为我安装”，或请管理员来安装。"
LangString ELEVATION_FAILED ${LANG_ENGLISH} "Administrator rights were not granted, so Quorvex cannot be installed for all users.$\r$\n$\r$\nChoose $\"Only for me$\", or ask an administrator to install it."
LangString UN_ELEVATION_FAILED ${LANG_SIMPCHINESE} "Quorvex 是为所有用户安装的，卸载需要管理员权限。"
LangString UN_ELEVATION_FAILED ${LANG_ENGLISH} "Quorvex is installed for all users: removing it needs administrator rights."
LangString RUNNING ${LANG_SIMPCHINESE} "Quorvex 正在运行，不能覆盖或删除它：$\r$\n$\r$\n$R9$\r$\n$\r$\n请先关闭 Quorvex 窗口，并结束正在运行的 quorvex-cli（命令行窗口里按 Ctrl+C），然后点击“重试”。点击“取消”则什么都不改。"
LangString RUNNING ${LANG_ENGLISH} "Quorvex is running and cannot be replaced or removed:$\r$\n$\r$\n$R9$\r$\n$\r$\nClose the Quorvex window and end any quorvex-cli that is running (Ctrl+C in its console), then click Retry. Cancel changes nothing."
LangString RUNNING_ABORTED ${LANG_SIMPCHINESE} "Quorvex 正在运行：没有做任何改动。"
LangString RUNNING_ABORTED ${LANG_ENGLISH} "Quorvex is running: nothing was changed."

; Whether this process holds administrator rights (an elevated token, or no UAC).
!macro CHECK_ELEVATED
  UserInfo::GetAccountType
  Pop $0
  !ifdef IMITATE_STANDARD_USER
    ; Test builds only: Wine gives every program administrator rights.
    StrCpy $0 "User"
  !endif
  ${If} $0 == "Admin"
    StrCpy $Elevated 1
  ${Else}
    StrCpy $Elevated 0
  ${EndIf}
!macroend

; Appends ${path} to $R9 (one a line) when it is running. Windows refuses to
; open a running program's file for writing; a file that is absent, or that
; opens, does not run. Opening with "a" changes nothing in the file.
!macro RUNNING_FILE path
  ${If} ${FileExists} "${path}"
    ClearErrors
    FileOpen $0 "${path}" a
    ${If} ${Errors}
      ${If} $R9 != ""
        StrCpy $R9 "$R9$\r$\n"
      ${EndIf}
      StrCpy $R9 "$R9${path}"
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend

!macro RUNNING_PROGRAMS un
; $R9 := the programs of $INSTDIR that are running ("" when none).
Function ${un}RunningPrograms
  Push $0
  StrCpy $R9 ""
  !insertmacro RUNNING_FILE "$INSTDIR\quorvex.exe"
  !insertmacro RUNNING_FILE "$INSTDIR\quorvex-cli.exe"
  Pop $0
FunctionEnd

; Until no program of $INSTDIR runs, or the user cancels (silent: at once).
Function ${un}RefuseWhileRunning
  ${Do}
    Call ${un}RunningPrograms
    ${If} $R9 == ""
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONSTOP "$(RUNNING)" /SD IDCANCEL IDRETRY retry
    DetailPrint "$(RUNNING_ABORTED)"
    SetErrorLevel 2
    Abort "$(RUNNING_ABORTED)"
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro RUNNING_PROGRAMS ""
!insertmacro RUNNING_PROGRAMS "un."

Function SetModeDefaults
  ${If} $Mode == "machine"
    SetShellVarContext all
    ${If} $FolderChosen != 1
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${EndIf}
  ${Else}
    SetShellVarContext current
    ${If} $FolderChosen != 1
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Starts this installer again with administrator rights for all users and ends
; this one; stays (with a message) when the prompt was declined.
Function RestartElevated
  ${GetParameters} $0
  ; NSIS takes /D= only last on the line and without quotes: it goes last again.
  StrCpy $1 "/ALLUSERS /ELEVATED"
  ${If} $FolderChosen == 1
    StrCpy $1 "$1 /D=$INSTDIR"
  ${EndIf}
  ClearErrors
  ExecShell "runas" "$EXEPATH" "$1"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(ELEVATION_FAILED)"
    Abort
  ${EndIf}
  Quit
FunctionEnd

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "$(NEEDS_X64)" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  !insertmacro CHECK_ELEVATED
  ${GetParameters} $R0
  StrCpy $FolderChosen 0
  ${If} $INSTDIR != ""
    StrCpy $FolderChosen 1
  ${EndIf}

  ; The mode: the command line's, else that of an existing install for all users, else the current user.
  StrCpy $Mode "user"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $1 == ""
    StrCpy $Mode "machine"
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $2
  ${IfNot} ${Errors}
    StrCpy $Mode "machine"
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CURRENTUSER" $2
  ${IfNot} ${Errors}
    StrCpy $Mode "user"
  ${EndIf}
  ; An update goes where the install of that mode already is.
  ${If} $FolderChosen != 1
    ${If} $Mode == "machine"
    ${AndIf} $0 != ""
      StrCpy $INSTDIR $0
      StrCpy $FolderChosen 1
    ${ElseIf} $Mode == "user"
    ${AndIf} $1 != ""
      StrCpy $INSTDIR $1
      StrCpy $FolderChosen 1
    ${EndIf}
  ${EndIf}
  Call SetModeDefaults

  ${If} ${Silent}
  ${AndIf} $Mode == "machine"
  ${AndIf} $Elevated != 1
    ; A silent install cannot ask: the caller elevates it.
    SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
    Quit
  ${EndIf}
  ${If} $Elevated != 1
    ClearErrors
    ${GetOptions} $R0 "/ELEVATED" $2
    ${IfNot} ${Errors}
      ; Started again for elevation, and still without rights: no loop.
      MessageBox MB_OK|MB_ICONEXCLAMATION "$(ELEVATION_FAILED)"
      StrCpy $Mode "user"
      StrCpy $FolderChosen 0
      Call SetModeDefaults
    ${EndIf}
  ${EndIf}
FunctionEnd

; Started again elevated for all users: the licence was accepted and the mode chosen.
Function SkipWhenRestartedElevated
  ClearErrors
  ${GetOptions} $R0 "/ELEVATED" $2
  ${IfNot} ${Errors}
  ${AndIf} $Elevated == 1
    Abort
  ${EndIf}
FunctionEnd

Function ModePageShow
  Call SkipWhenRestartedElevated
  !insertmacro MUI_HEADER_TEXT "$(MODE_TITLE)" "$(MODE_SUBTITLE)"
  nsDialogs::Create 1018
  Pop $0
  ; The notes name the current user's folder, whatever the mode chosen so far.
  SetShellVarContext current
  ${NSD_CreateRadioButton} 0 8u 100% 12u "$(MODE_USER)"
  Pop $ModeUser
  ${NSD_CreateLabel} 12u 22u 95% 20u "$(MODE_USER_NOTE)"
  Pop $0
  ${NSD_CreateRadioButton} 0 52u 100% 12u "$(MODE_MACHINE)"
  Pop $ModeMachine
  ${NSD_CreateLabel} 12u 66u 95% 20u "$(MODE_MACHINE_NOTE)"
  Pop $0
  ${If} $Mode == "machine"
    SetShellVarContext all
    ${NSD_Check} $ModeMachine
  ${Else}
    ${NSD_Check} $ModeUser
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $ModeMachine $0
  StrCpy $1 $Mode
  ${If} $0 == ${BST_CHECKED}
    StrCpy $Mode "machine"
  ${Else}
    StrCpy $Mode "user"
  ${EndIf}
  ${If} $1 != $Mode
    ; The folder of the other mode's existing install is no choice for this one.
    StrCpy $FolderChosen 0
  ${EndIf}
  Call SetModeDefaults
  ${If} $Mode == "machine"
  ${AndIf} $Elevated != 1
    Call RestartElevated
  ${EndIf}
FunctionEnd

Function DirectoryLeave
  StrCpy $FolderChosen 1
FunctionEnd

; The window is offered to start only by an installer without administrator
; rights: started from an elevated one it would run elevated too.
Function FinishShow
  ${If} $Elevated == 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
FunctionEnd

Section "Quorvex"
  Call RefuseWhileRunning
  SetOutPath "$INSTDIR"
  File "${STAGE}\quorvex.exe"
  File "${STAGE}\quorvex-cli.exe"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Entries of an earlier version, with English names.
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${MENU_WINDOW}" "$INSTDIR\quorvex.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${MENU_README}" "$INSTDIR\README.txt"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${MENU_UNINSTALL}" "$INSTDIR\uninstall.exe"

  ; SHCTX is HKLM for all users and HKCU for the current user (SetShellVarContext).
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The Quorvex developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvex.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as "Apps & features" reads it.
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetRegView 64
  !insertmacro CHECK_ELEVATED
  ; The uninstall entry that names this folder says for whom it was installed;
  ; a folder that neither names (a copy) loses its files alone.
  StrCpy $Mode "none"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 == $INSTDIR
    StrCpy $Mode "user"
  ${ElseIf} $0 == $INSTDIR
    StrCpy $Mode "machine"
  ${EndIf}
  ${If} $Mode == "machine"
    SetShellVarContext all
    ${If} $Elevated != 1
      ${If} ${Silent}
        SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
        Quit
      ${EndIf}
      ${GetParameters} $R0
      ClearErrors
      ${GetOptions} $R0 "/ELEVATED" $2
      ${IfNot} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(UN_ELEVATION_FAILED)"
        Quit
      ${EndIf}
      ClearErrors
      ExecShell "runas" "$INSTDIR\uninstall.exe" "/ELEVATED"
      ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(UN_ELEVATION_FAILED)"
      ${EndIf}
      Quit
    ${EndIf}
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.RefuseWhileRunning
  ${If} $Mode != "none"
    Delete "$SMPROGRAMS\${PRODUCT}\${MENU_WINDOW}"
    Delete "$SMPROGRAMS\${PRODUCT}\${MENU_README}"
    Delete "$SMPROGRAMS\${PRODUCT}\${MENU_UNINSTALL}"
    RMDir "$SMPROGRAMS\${PRODUCT}"
  ${EndIf}
  Delete "$INSTDIR\quorvex.exe"
  Delete "$INSTDIR\quorvex-cli.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${If} $Mode == "machine"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${ElseIf} $Mode == "user"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
