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

!define APP_ID "com.orvanta.veltrin"
!define PROGID "com.orvanta.veltrin.md"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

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
!define MUI_FINISHPAGE_TEXT "veltrin is in the Start menu and in the $\"Open with$\" list of .md and .markdown files.$\r$\n$\r$\nPandoc is not included. To export to Word, OpenDocument and RTF, put pandoc.exe (from pandoc.org) in the folder$\r$\n$INSTDIR$\r$\nbeside veltrin.exe."
!define MUI_FINISHPAGE_RUN "$INSTDIR\veltrin.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Whether a WebView2 Runtime is installed, as its updater records it: per machine (either
; registry view) or per user. Sets $0 to its version, or "".
Function FindWebView2
  SetRegView 64
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

Function .onInit
  SetRegView 64
  Call FindWebView2
  ${If} $0 == ""
    MessageBox MB_YESNO|MB_ICONEXCLAMATION \
      "veltrin needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. veltrin will not start without it.$\r$\n$\r$\nInstall the Evergreen WebView2 Runtime from https://developer.microsoft.com/microsoft-edge/webview2/ (before or after this setup).$\r$\n$\r$\nInstall veltrin now?" \
      /SD IDYES IDYES +2
    Abort
  ${EndIf}
FunctionEnd

Section "veltrin"
  SetRegView 64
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
  ; The web view's own data (its cache), made when the program first ran.
  RMDir /r "$LOCALAPPDATA\${APP_ID}"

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
