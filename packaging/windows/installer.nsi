; The per-user Windows installer, built by scripts/build-windows.sh with makensis. It installs the
; program under %LOCALAPPDATA%\Programs, adds a Start-menu shortcut and an uninstaller registered
; for the user, and makes sure the WebView2 runtime is there (downloading Microsoft's bootstrapper
; only when it is missing).
;
; Modes: interactive (no switch); passive (/PASSIVE: progress shown, no questions, used by the
; program's updater); silent (/S). An installer started while the program runs (an update started
; as the program quits) waits for the program to end before it replaces it.
;
; Defines given by the build script: PRODUCT, VERSION (1.0.1), VERSION_QUAD (1.0.1.0), PUBLISHER,
; COPYRIGHT, IDENTIFIER, EXE_NAME (Pellora.exe), EXE_FILE (the stripped program), ICON_FILE,
; OUT_FILE.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; The program holds this named mutex while it runs (one instance per user).
!define RUNNING_MUTEX "Local\${IDENTIFIER}.single-instance"
; The Evergreen WebView2 runtime's client key: its "pv" value names the installed version.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}"

Var Passive

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipInPassiveMode
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipInPassiveMode
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function SkipInPassiveMode
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

Function .onInit
  StrCpy $Passive 0
  ${GetParameters} $R0
  ; The updater quotes every argument; the switch counts quoted or not.
  ${WordReplace} $R0 '"' '' '+' $R0
  ClearErrors
  ${GetOptions} $R0 "/PASSIVE" $R1
  ${IfNot} ${Errors}
    StrCpy $Passive 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

; Waits until no program of this user runs any more: the running program holds its mutex open, so
; the mutex can be opened exactly while it runs.
!macro WAIT_FOR_PROGRAM un
Function ${un}WaitForProgram
  StrCpy $R2 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $R2 == 0
      DetailPrint "Waiting for ${PRODUCT} to close..."
      StrCpy $R2 1
    ${EndIf}
    Sleep 500
  ${Loop}
FunctionEnd

; The program's file may stay locked a moment after its process is gone; a file still in use after
; a minute is an error.
Function ${un}RemoveProgramFile
  StrCpy $R3 0
  ${Do}
    Delete "$INSTDIR\${EXE_NAME}"
    ${IfNot} ${FileExists} "$INSTDIR\${EXE_NAME}"
      ${Break}
    ${EndIf}
    IntOp $R3 $R3 + 1
    ${If} $R3 >= 120
      MessageBox MB_ICONSTOP "$INSTDIR\${EXE_NAME} is in use and cannot be replaced." /SD IDOK
      SetErrorLevel 1
      Abort
    ${EndIf}
    Sleep 500
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAM ""
!insertmacro WAIT_FOR_PROGRAM "un."

; $1: a "pv" value; $0 becomes 1 when it names an installed runtime. An uninstalled runtime may
; leave its key behind, empty or with the version 0.0.0.0.
Function WebView2VersionCounts
  ${If} $1 != ""
  ${AndIf} $1 != "0.0.0.0"
    StrCpy $0 1
  ${EndIf}
FunctionEnd

Function WebView2Installed
  ; $0: 1 when a runtime is registered for the machine (in the 32-bit view of 64-bit Windows, or
  ; the native one of 32-bit Windows) or for the user. Either counts, whatever the others hold, as
  ; the program itself looks at all three.
  StrCpy $0 0
  ReadRegStr $1 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  Call WebView2VersionCounts
  ReadRegStr $1 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  Call WebView2VersionCounts
  ReadRegStr $1 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  Call WebView2VersionCounts
FunctionEnd

Section "WebView2 runtime"
  Call WebView2Installed
  ${If} $0 == 1
    Return
  ${EndIf}
  DetailPrint "Downloading the Microsoft Edge WebView2 runtime installer..."
  StrCpy $1 "$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe"
  InitPluginsDir
  System::Call 'urlmon::URLDownloadToFileW(p 0, w "${WEBVIEW2_BOOTSTRAPPER_URL}", w "$1", i 0, p 0) i .r2'
  ${If} $2 != 0
  ${OrIfNot} ${FileExists} "$1"
    MessageBox MB_ICONSTOP "${PRODUCT} needs the Microsoft Edge WebView2 runtime, which is not installed. Its installer could not be downloaded: this computer seems to have no network connection. Connect to the internet and run this setup again." /SD IDOK
    DetailPrint "The WebView2 runtime could not be downloaded: no network connection."
    SetErrorLevel 1
    Abort
  ${EndIf}
  DetailPrint "Installing the Microsoft Edge WebView2 runtime..."
  ExecWait '"$1" /silent /install' $2
  Call WebView2Installed
  ${If} $0 != 1
    MessageBox MB_ICONSTOP "The Microsoft Edge WebView2 runtime could not be installed (code $2)." /SD IDOK
    SetErrorLevel 1
    Abort
  ${EndIf}
SectionEnd

Section "${PRODUCT}"
  SetOutPath "$INSTDIR"
  Call WaitForProgram
  Call RemoveProgramFile
  File "/oname=${EXE_NAME}" "${EXE_FILE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The user's configuration folder (%APPDATA%\<identifier>) is the user's, not the program's: it
; stays, so a reinstall finds the windows where they were. The web data (%LOCALAPPDATA%\<identifier>:
; sign-ins, cookies, site storage) goes only when the user says so in the interactive uninstall;
; a silent or passive one keeps it.
Function un.onInit
  StrCpy $Passive 0
  ${GetParameters} $R0
  ${WordReplace} $R0 '"' '' '+' $R0
  ClearErrors
  ${GetOptions} $R0 "/PASSIVE" $R1
  ${IfNot} ${Errors}
    StrCpy $Passive 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.WaitForProgram
  Call un.RemoveProgramFile
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${IfNot} ${Silent}
  ${AndIf} $Passive != 1
  ${AndIf} ${FileExists} "$LOCALAPPDATA\${IDENTIFIER}\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION "Also remove ${PRODUCT}'s web data (sign-ins, cookies and site storage) from this computer?" /SD IDNO IDNO keep_web_data
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
    keep_web_data:
  ${EndIf}
SectionEnd
