; The Windows installer: puts the programs into Program Files\Varnel (or where Varnel was
; installed before), with a Start Menu shortcut, an "Open with" entry for text files, an entry
; under installed apps, the folder on the system PATH if wanted (the default), and an uninstaller
; that removes exactly that again. /S runs it silently. Neither installs nor removes a program
; that is running: Varnel's window is asked to be closed first (under /S: exit status 2).
; Built by the Windows build (cmake/windows-dist.cmake), which passes VERSION, VERSION_QUAD,
; PUBLISHER, COPYRIGHT, LICENSE_NAME, DIST (the folder holding the programs), LICENSE (the licence
; file), SETUP_PATH (the helper that changes PATH), OUTFILE, and WITH_WINDOWS and ICON when
; varnel.exe is among the programs.
Target amd64-unicode
SetCompressor /SOLID lzma

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include x64.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel"
!define OPEN_WITH_KEY "Software\Classes\Applications\varnel.exe"
; The window class of Varnel's windows (win32/window.cpp).
!define WINDOW_CLASS "VarnelForm"

Name "Varnel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Varnel"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails nevershow
ShowUninstDetails nevershow
; A file that cannot be written ends the installation instead of being skipped.
AllowSkipFiles off

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "Varnel"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Varnel ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}. License ${LICENSE_NAME}"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Waits until no Varnel window is open: the user closes it and retries, or cancels; a silent run
; fails at once. Either way nothing has been changed yet.
!macro WAIT_FOR_VARNEL un
Function ${un}WaitForVarnel
  ${Do}
    FindWindow $0 "${WINDOW_CLASS}"
    ${If} $0 == 0
      Return
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel 2
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Varnel is running. Close it, then choose Retry." IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_VARNEL ""
!insertmacro WAIT_FOR_VARNEL "un."

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Varnel" SectionPrograms
  SectionIn RO
  Call WaitForVarnel
  SetOutPath "$INSTDIR"
!ifdef WITH_WINDOWS
  File "${DIST}\varnel.exe"
!endif
  File "${DIST}\cat2fxi.exe"
  File "${DIST}\fxi2cat.exe"
  File "/oname=LICENSE.txt" "${LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

!ifdef WITH_WINDOWS
  ; Started from the Start Menu, the program's file dialog first opens in the user's documents,
  ; not among the installed files.
  StrCpy $OUTDIR "%USERPROFILE%\Documents"
  CreateShortcut "$SMPROGRAMS\Varnel.lnk" "$INSTDIR\varnel.exe"
  StrCpy $OUTDIR "$INSTDIR"

  ; Offered under "Open with" for text files, without taking any file type over.
  WriteRegStr HKLM "${OPEN_WITH_KEY}" "FriendlyAppName" "Varnel"
  WriteRegStr HKLM "${OPEN_WITH_KEY}\shell\open\command" "" '"$INSTDIR\varnel.exe" "%1"'
  WriteRegStr HKLM "${OPEN_WITH_KEY}\SupportedTypes" ".txt" ""
!endif

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Varnel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
!ifdef WITH_WINDOWS
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\varnel.exe"
!endif
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The uninstaller takes out only an entry that this section put in.
Section "Add the commands to the system PATH" SectionPath
  InitPluginsDir
  File "/oname=$PLUGINSDIR\setup_path.exe" "${SETUP_PATH}"
  nsExec::Exec '"$PLUGINSDIR\setup_path.exe" add "$INSTDIR"'
  Pop $0
  ${If} $0 == 0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AddedToPath" 1
  ${ElseIf} $0 != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "The system PATH could not be changed." /SD IDOK
  ${EndIf}
SectionEnd

; Removes a file and says whether it is gone; one that stays is named in $R9.
!macro REMOVE file
  Delete "${file}"
  ${If} ${FileExists} "${file}"
    StrCpy $R9 "$R9$\r$\n${file}"
  ${EndIf}
!macroend

Section "Uninstall"
  Call un.WaitForVarnel
  StrCpy $R9 ""
  !insertmacro REMOVE "$INSTDIR\varnel.exe"
  !insertmacro REMOVE "$INSTDIR\cat2fxi.exe"
  !insertmacro REMOVE "$INSTDIR\fxi2cat.exe"
  !insertmacro REMOVE "$INSTDIR\LICENSE.txt"
  ; What is left keeps its shortcut, entries and uninstaller, to be removed by another run.
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONSTOP \
      "These files could not be removed; close the programs that use them and uninstall again:$R9" \
      /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}

  Delete "$SMPROGRAMS\Varnel.lnk"
  DeleteRegKey HKLM "${OPEN_WITH_KEY}"
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 == 1
    InitPluginsDir
    File "/oname=$PLUGINSDIR\setup_path.exe" "${SETUP_PATH}"
    nsExec::Exec '"$PLUGINSDIR\setup_path.exe" remove "$INSTDIR"'
    Pop $0
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
