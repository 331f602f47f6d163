; The rays installer: rays.exe under Program Files with a Start-menu
; shortcut, rays.scr where the Screen Saver settings find it, and an
; uninstaller in the list of installed programs that takes all of it away.
; makensis -DVERSION=1.00 -DARCH=x86_64|i686 -DBIN_DIR=... -DICON=... -DOUT_FILE=... rays.nsi
; Silent with /S, as every NSIS installer.
;
; A running rays (the program, the screen saver, its preview) holds its
; file: both the installer and the uninstaller first ask every rays of the
; session to end and wait a few seconds for the files. What is still held
; is replaced or deleted when Windows restarts, and then they say so, and
; end with status 3010 (ERROR_SUCCESS_REBOOT_REQUIRED), never with a plain
; success over a stale file.
; The installer is of the program's own architecture: a 64-bit one runs
; where 32-bit programs may not (Wine without its 32-bit half).
!if ${ARCH} == x86_64
  Target amd64-unicode
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel admin
!include LogicLib.nsh
!include x64.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\rays"
; The event every rays of the session waits on (src/window/win32/message_wait.h).
!define END_REQUEST "Local\rays-end-request"
!define SAVER_SETTINGS "Control Panel\Desktop"

Name "rays ${VERSION}"
OutFile "${OUT_FILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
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

; Whether the file $R0 is held by a running program: $R1 is 1 if so.
!macro DefineIsHeld UN
Function ${UN}IsHeld
  ; GENERIC_WRITE, no sharing, OPEN_EXISTING
  System::Call 'kernel32::CreateFileW(w R0, i 0x40000000, i 0, p 0, i 3, i 0, p 0) p .R2 ?e'
  Pop $R3
  StrCpy $R1 0
  ${If} $R2 != -1
    System::Call 'kernel32::CloseHandle(p R2)'
  ${ElseIf} $R3 <> 2 ; ERROR_FILE_NOT_FOUND
  ${AndIf} $R3 <> 3 ; ERROR_PATH_NOT_FOUND
    StrCpy $R1 1
  ${EndIf}
FunctionEnd
!macroend
!insertmacro DefineIsHeld ""
!insertmacro DefineIsHeld "un."

; Asks every rays of the session to end, and waits up to 5 s for its files.
!macro DefineEndRunningRays UN
Function ${UN}EndRunningRays
  ; EVENT_MODIFY_STATE | SYNCHRONIZE; no event, no rays running.
  System::Call 'kernel32::OpenEventW(i 0x00100002, i 0, w "${END_REQUEST}") p .R4'
  ${If} $R4 == 0
    Return
  ${EndIf}
  System::Call 'kernel32::SetEvent(p R4)'
  ${For} $R5 1 50
    StrCpy $R0 "$INSTDIR\rays.exe"
    Call ${UN}IsHeld
    StrCpy $R6 $R1
    !insertmacro ScreenSaverDir
    StrCpy $R0 "$SYSDIR\rays.scr"
    Call ${UN}IsHeld
    !insertmacro RedirectionBack
    ${If} $R6$R1 == 00
      ${Break}
    ${EndIf}
    Sleep 100
  ${Next}
  ; A rays started from now on runs again.
  System::Call 'kernel32::ResetEvent(p R4)'
  System::Call 'kernel32::CloseHandle(p R4)'
FunctionEnd
!macroend
!insertmacro DefineEndRunningRays ""
!insertmacro DefineEndRunningRays "un."

; A file of the program into the folder DIR: beside its old one first, then
; over it, or over it at the next restart when the old one is still held.
!macro PutInPlace FILE DIR
  File "/oname=${DIR}\${FILE}.new" "${BIN_DIR}\${FILE}"
  Delete "${DIR}\${FILE}"
  Rename /REBOOTOK "${DIR}\${FILE}.new" "${DIR}\${FILE}"
!macroend

; A file still held is replaced or deleted at the next restart: said, and
; the status says it too.
!macro TellAboutRestart WHAT
  ${If} ${RebootFlag}
    DetailPrint "A file in use is ${WHAT} when Windows restarts."
    MessageBox MB_OK|MB_ICONINFORMATION "rays was running: a file in use is ${WHAT} when Windows restarts." /SD IDOK
    SetErrorLevel 3010
  ${EndIf}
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

Section "rays" SectionRays
  Call EndRunningRays
  SetOutPath "$INSTDIR"
  !insertmacro PutInPlace rays.exe "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  !insertmacro ScreenSaverDir
  SetOutPath "$SYSDIR"
  !insertmacro PutInPlace rays.scr "$SYSDIR"
  !insertmacro RedirectionBack
  SetOutPath "$INSTDIR"

  CreateShortcut "$SMPROGRAMS\rays.lnk" "$INSTDIR\rays.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "rays"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "rays"
  ; In KB: the files this section puts in place.
  SectionGetSize ${SectionRays} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\rays.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  !insertmacro TellAboutRestart "replaced"
SectionEnd

Section "Uninstall"
  Call un.EndRunningRays
  Delete "$SMPROGRAMS\rays.lnk"
  !insertmacro ScreenSaverDir
  Delete /REBOOTOK "$SYSDIR\rays.scr"
  !insertmacro RedirectionBack
  Delete /REBOOTOK "$INSTDIR\rays.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; The user's saver no longer names a deleted file: none is chosen, as
  ; the Screen Saver settings' "(None)" leaves it.
  ReadRegStr $0 HKCU "${SAVER_SETTINGS}" "SCRNSAVE.EXE"
  ExpandEnvStrings $0 $0
  ${If} $0 == "$SYSDIR\rays.scr"
    DeleteRegValue HKCU "${SAVER_SETTINGS}" "SCRNSAVE.EXE"
    ; SPI_SETSCREENSAVEACTIVE off, saved and told to every program.
    System::Call 'user32::SystemParametersInfoW(i 17, i 0, p 0, i 3)'
  ${EndIf}
  !insertmacro TellAboutRestart "deleted"
SectionEnd
