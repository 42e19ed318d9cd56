; The Windows installer: a per-user install (no administrator rights) of veltrin.exe with a
; Start menu entry, "Open with" for .md and .markdown, an uninstaller that removes all of it,
; and a check for the Microsoft Edge WebView2 Runtime. Built by `make windows-installer`:
;   makensis -DVERSION=... -DSOURCE_DIR=... -DOUTFILE=... windows/installer.nsi
; An optional -DLOADER_DLL=path adds WebView2Loader.dll beside the program.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"

!define APP_ID "com.orvanta.veltrin"
!define PROGID "com.orvanta.veltrin.md"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define WEBVIEW2_STATE "SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WINDOW_CLASS "com.orvanta.veltrin.main"

Name "veltrin"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\veltrin"
RequestExecutionLevel user
BrandingText "veltrin ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "veltrin"
VIAddVersionKey /LANG=1033 "CompanyName" "orvanta"
VIAddVersionKey /LANG=1033 "FileDescription" "veltrin setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "orvanta"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!define MUI_ICON "${SOURCE_DIR}\generated\veltrin.ico"
!define MUI_UNICON "${SOURCE_DIR}\generated\veltrin.ico"
!define MUI_FINISHPAGE_TITLE "veltrin is installed"
; The large text area: the note about Pandoc needs more room than the small one beside the
; checkbox.
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_TEXT "veltrin is in the Start menu and in the $\"Open with$\" list of .md and .markdown files.$\r$\n$\r$\nTo export to Word, OpenDocument and RTF, put pandoc.exe (from pandoc.org, not included) beside veltrin.exe in$\r$\n$INSTDIR"
!define MUI_FINISHPAGE_RUN "$INSTDIR\veltrin.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Whether a WebView2 Runtime is installed, found as veltrin finds it: the version folder its
; updater records (EBWebView, 32-bit view) per machine, then per user, from 86.0.616.0 on and
; with its library there. Sets $0 to the folder, or "".
Function FindWebView2
  SetRegView 32
  ReadRegStr $0 HKLM "${WEBVIEW2_STATE}" "EBWebView"
  Call CheckWebView2Folder
  ${If} $0 == ""
    ReadRegStr $0 HKCU "${WEBVIEW2_STATE}" "EBWebView"
    Call CheckWebView2Folder
  ${EndIf}
  SetRegView 64
FunctionEnd

; Empties $0 unless it is a usable runtime's version folder.
Function CheckWebView2Folder
  ${If} $0 == ""
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$0\EBWebView\x64\EmbeddedBrowserWebView.dll"
    StrCpy $0 ""
    Return
  ${EndIf}
  ${GetFileName} "$0" $1
  ${VersionCompare} "$1" "86.0.616.0" $2
  ${If} $2 == 2
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

; A running veltrin keeps its program file: asks to close it first (a silent run gives up).
!macro WaitForClosedVeltrin un
Function ${un}WaitForClosedVeltrin
  check:
  FindWindow $0 "${WINDOW_CLASS}"
  IntCmp $0 0 0 running running
  IfFileExists "$INSTDIR\veltrin.exe" 0 done
  ClearErrors
  FileOpen $1 "$INSTDIR\veltrin.exe" a
  IfErrors running
  FileClose $1
  Goto done
  running:
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "veltrin is running. Close it (save your documents first), then choose Retry." /SD IDCANCEL IDRETRY check
  SetErrorLevel 3
  Quit
  done:
FunctionEnd
!macroend
!insertmacro WaitForClosedVeltrin ""
!insertmacro WaitForClosedVeltrin "un."

Function .onInit
  SetRegView 64
  ; An upgrade goes where the installed copy is, and never replaces a newer one silently.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 == 1
      MessageBox MB_YESNO|MB_ICONEXCLAMATION "veltrin $0 is installed, which is newer than this setup's ${VERSION}.$\r$\n$\r$\nReplace it with the older version?" /SD IDNO IDYES replace_newer
      SetErrorLevel 4
      Quit
      replace_newer:
    ${EndIf}
  ${EndIf}
  Call FindWebView2
  ${If} $0 == ""
    MessageBox MB_YESNO|MB_ICONEXCLAMATION \
      "veltrin needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. veltrin will not start without it.$\r$\n$\r$\nInstall the Evergreen WebView2 Runtime from https://developer.microsoft.com/microsoft-edge/webview2/ (before or after this setup).$\r$\n$\r$\nInstall veltrin now?" \
      /SD IDYES IDYES +2
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  Call un.WaitForClosedVeltrin
FunctionEnd

Section "veltrin"
  SetRegView 64
  Call WaitForClosedVeltrin
  SetOutPath "$INSTDIR"
  File "${SOURCE_DIR}\veltrin.exe"
  !ifdef LOADER_DLL
    File "${LOADER_DLL}"
  !endif
  WriteUninstaller "$INSTDIR\uninstall.exe"
  DetailPrint "Pandoc is not included: put pandoc.exe in $INSTDIR to export to Word, OpenDocument and RTF."

  CreateShortCut "$SMPROGRAMS\veltrin.lnk" "$INSTDIR\veltrin.exe"

  ; "Open with" for .md and .markdown, for this user.
  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "Markdown document"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\veltrin.exe,0"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\veltrin.exe" "%1"'
  WriteRegStr HKCU "Software\Classes\.md\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKCU "Software\Classes\.markdown\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKCU "Software\Classes\Applications\veltrin.exe" "FriendlyAppName" "veltrin"
  WriteRegStr HKCU "Software\Classes\Applications\veltrin.exe\SupportedTypes" ".md" ""
  WriteRegStr HKCU "Software\Classes\Applications\veltrin.exe\SupportedTypes" ".markdown" ""
  WriteRegStr HKCU "Software\Classes\Applications\veltrin.exe\shell\open\command" "" '"$INSTDIR\veltrin.exe" "%1"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "veltrin"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "orvanta"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\veltrin.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ; The size Apps & features shows, in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; Explorer reads the new associations at once.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  SetRegView 64
  Delete "$INSTDIR\veltrin.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The per-user programs folder, when the install made it and nothing else is in it.
  RMDir "$LOCALAPPDATA\Programs"
  Delete "$SMPROGRAMS\veltrin.lnk"
  ; The web view's own data (its cache), made when the program first ran; the recovery
  ; copies' folder goes only when no unsaved work is left in it.
  RMDir /r "$LOCALAPPDATA\veltrin\WebView2"
  RMDir "$LOCALAPPDATA\veltrin\recovery"
  RMDir "$LOCALAPPDATA\veltrin"

  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  DeleteRegKey HKCU "Software\Classes\Applications\veltrin.exe"
  DeleteRegValue HKCU "Software\Classes\.md\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\.md\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\.md"
  DeleteRegValue HKCU "Software\Classes\.markdown\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\.markdown\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\.markdown"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Parent keys the install had to create (a fresh profile has none of them), when empty.
  DeleteRegKey /ifempty HKCU "Software\Classes\Applications"
  DeleteRegKey /ifempty HKCU "Software\Classes"
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
