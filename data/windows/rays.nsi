; The rays installer: rays.exe under Program Files with a Start-menu
; shortcut, rays.scr where the Screen Saver settings find it, and an
; uninstaller in the list of installed programs that takes all of it away.
; makensis -DVERSION=1.00 -DARCH=x86_64|i686 -DBIN_DIR=... -DOUT_FILE=... rays.nsi
; Silent with /S, as every NSIS installer.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
!include LogicLib.nsh
!include x64.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\rays"

Name "rays ${VERSION}"
OutFile "${OUT_FILE}"
!if ${ARCH} == x86_64
  InstallDir "$PROGRAMFILES64\rays"
!else
  InstallDir "$PROGRAMFILES\rays"
!endif

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Screen savers are listed from System32. A 32-bit installer on 64-bit
; Windows would see SysWOW64 there: the redirection is off for those files.
!macro ScreenSaverDir
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
  ${EndIf}
!macroend
!macro RedirectionBack
  ${If} ${RunningX64}
    ${EnableX64FSRedirection}
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext all
!if ${ARCH} == x86_64
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "This rays is for 64-bit Windows; take the i686 installer." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
!endif
FunctionEnd

Function un.onInit
  SetShellVarContext all
!if ${ARCH} == x86_64
  SetRegView 64
!endif
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "${BIN_DIR}\rays.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  !insertmacro ScreenSaverDir
  SetOutPath "$SYSDIR"
  File "${BIN_DIR}\rays.scr"
  !insertmacro RedirectionBack
  SetOutPath "$INSTDIR"

  CreateShortcut "$SMPROGRAMS\rays.lnk" "$INSTDIR\rays.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "rays"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\rays.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\rays.lnk"
  !insertmacro ScreenSaverDir
  Delete "$SYSDIR\rays.scr"
  !insertmacro RedirectionBack
  Delete "$INSTDIR\rays.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
