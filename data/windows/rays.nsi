; The rays installer: rays.exe under Program Files with a Start-menu
; shortcut, rays.scr where the Screen Saver settings find it, and an
; uninstaller in the list of installed programs that takes all of it away.
; makensis -DVERSION=1.00 -DARCH=x86_64|i686 -DBIN_DIR=... -DOUT_FILE=... rays.nsi
; Silent with /S, as every NSIS installer.
; The installer is of the program's own architecture: a 64-bit one runs
; where 32-bit programs may not (Wine without its 32-bit half).
!if ${ARCH} == x86_64
  Target amd64-unicode
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel admin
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
; (On 32-bit Windows there is none, and turning it off does nothing.)
!macro ScreenSaverDir
  !if ${ARCH} != x86_64
    ${DisableX64FSRedirection}
  !endif
!macroend
!macro RedirectionBack
  !if ${ARCH} != x86_64
    ${EnableX64FSRedirection}
  !endif
!macroend

; Shortcuts for every user; a 64-bit installer writes the registry's
; 64-bit view.
Function .onInit
  SetShellVarContext all
!if ${ARCH} == x86_64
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
