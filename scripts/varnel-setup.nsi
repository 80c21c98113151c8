; The Windows installer. For all users (as administrator) it puts the programs into
; Program Files\Varnel, for the current user alone (no administrator rights needed) into
; %LOCALAPPDATA%\Programs\Varnel, or wherever Varnel was installed before; with a Start Menu
; shortcut, an "Open with" entry for text files, an entry under installed apps, the folder on the
; PATH if wanted (the default), and an uninstaller that removes exactly that again. One copy is
; installed at a time: an installation in another folder is uninstalled first.
; Command line (besides NSIS's own /S):
;   /D=FOLDER               install into FOLDER, a full path; quoted or not
;   /AllUsers /CurrentUser  install for all users, or for the current user alone
;   /Path /NoPath           add the folder to the PATH, or leave the PATH as it is
;   /AllowDowngrade         replace a newer version without asking
; Without these, an update keeps what the copy it replaces was installed with.
; One installer or uninstaller runs at a time; another one started meanwhile waits in its wizard,
; or under /S fails with exit status 2.
; Neither the installer nor the uninstaller changes anything while one of the installed programs
; runs or a file is in use: it names them and asks for them to be closed (under /S: exit status 2,
; the message on the standard error).
; Built by the Windows build (cmake/windows-dist.cmake), which passes VERSION, VERSION_QUAD,
; VERSION_MAJOR, VERSION_MINOR, PUBLISHER, COPYRIGHT, LICENSE_NAME, DIST (the folder holding the
; programs), LICENSE (the licence file, CR LF), SETUP_PATH and SETUP_FILES (the helpers for the
; PATH and for the installed files), PICTURE_96, PICTURE_144 and PICTURE_192 (the welcome and
; finish pages' picture for each scale), OUTFILE, and WITH_WINDOWS and ICON when varnel.exe is
; among the programs.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestDPIAwareness "PerMonitorV2,System"

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include nsDialogs.nsh
!include Sections.nsh
!include WordFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel"
; Held by the installer or the uninstaller that runs, for every user and session.
!define TURN_MUTEX "Global\VarnelSetup"
; Set by the installer for the uninstaller of the copy it replaces, which runs in its turn.
!define TURN_VARIABLE "VARNEL_SETUP_TURN"
!define OPEN_WITH_KEY "Software\Classes\Applications\varnel.exe"
; What the uninstaller removes; uninstall.exe goes last, once they have gone.
!define INSTALLED_FILES "varnel.exe cat2fxi.exe fxi2cat.exe LICENSE.txt"

Name "Varnel ${VERSION}"
BrandingText "Varnel ${VERSION}"
OutFile "${OUTFILE}"
; Administrators install for all users, anyone else for themselves.
RequestExecutionLevel highest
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

Var IsAdmin ; 1 for an administrator
Var AllUsers ; 1 when installed for all users, 0 for the current user
Var PathScope ; the PATH changed: system or user
Var DirGiven ; 1 when /D gave the folder
Var AllUsersLocation ; where Varnel is installed for all users, if it is
Var UserLocation ; where it is installed for the current user, if it is
Var AllUsersFolder ; where it installs for all users
Var UserFolder ; where it installs for the current user
Var UpdateText ; the welcome page's last words, on the copy it updates
Var DirectoryText ; the folder page's words
Var Turn ; the mutex that gives this installer or uninstaller its turn
Var AllUsersButton
Var UserButton

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE_96}"
!define MUI_CUSTOMFUNCTION_GUIINIT PictureForScale
; Cancel is offered only before anything is written.
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "Nothing has been installed or changed. Quit Varnel Setup?"
!define MUI_UNABORTWARNING
!define MUI_UNABORTWARNING_TEXT "Nothing has been removed: Varnel stays installed. Quit the uninstaller?"

!define MUI_WELCOMEPAGE_TITLE "Welcome to Varnel ${VERSION}"
!ifdef WITH_WINDOWS
  !define MUI_WELCOMEPAGE_TEXT "Varnel converts the program text of Casio calculators between CAT text and FXI text, in place: in its window, or with the commands cat2fxi and fxi2cat.$\r$\n$\r$\n$UpdateText"
!else
  !define MUI_WELCOMEPAGE_TEXT "Varnel converts the program text of Casio calculators between CAT text and FXI text, in place, with the commands cat2fxi and fxi2cat.$\r$\n$\r$\n$UpdateText"
!endif
!insertmacro MUI_PAGE_WELCOME
; The licence asks for nothing to be agreed to.
!define MUI_PAGE_HEADER_TEXT "License"
!define MUI_PAGE_HEADER_SUBTEXT "Varnel is free software under the ${LICENSE_NAME} License."
!define MUI_LICENSEPAGE_TEXT_TOP "Press Page Down to see the rest of the license."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The license says what you may do with Varnel; it asks for no agreement. Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
Page custom UsersPage UsersPageLeave
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "$DirectoryText"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!ifdef WITH_WINDOWS
  !define MUI_FINISHPAGE_RUN "$INSTDIR\varnel.exe"
  !define MUI_FINISHPAGE_RUN_TEXT "Run Varnel"
!endif
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!macro SHARED_FUNCTIONS un
; Ends with exit status 2 after saying why ($R0): in a message box, or, run silently, on the
; standard error where there is one.
Function ${un}Fail
  ${If} ${Silent}
    System::Call 'kernel32::GetStdHandle(i -12) p .r0'
    ${If} $0 != 0
    ${AndIf} $0 != -1
      FileWrite $0 "$R0$\r$\n"
    ${EndIf}
  ${Else}
    MessageBox MB_OK|MB_ICONSTOP "$R0"
  ${EndIf}
  SetErrorLevel 2
  Quit
FunctionEnd

; Waits until no installed program runs from the folder $R1 and none of its files there ($R4) is in
; use ($R2 check), or removes them all (remove) once none is: the user closes what holds them and
; retries, or cancels; a silent run fails at once. Nothing has been changed in that folder then.
Function ${un}FilesFree
  ${Do}
    nsExec::ExecToStack '"$PLUGINSDIR\setup_files.exe" $R2 "$R1" $R4'
    Pop $0
    Pop $1
    ${If} $0 == 0
      Return
    ${ElseIf} $0 != 1
      StrCpy $R0 "Varnel's files in $R1 could not be checked."
      Call ${un}Fail
    ${EndIf}
    StrCpy $R0 "Varnel's files in $R1 are in use: one of its programs runs from there, or another program has them open.$\r$\n$1Close those programs and try again. Nothing was changed."
    ${If} ${Silent}
      Call ${un}Fail
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R0" IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
FunctionEnd

; Waits for its turn, for two installers at once would each install a copy and put it on PATH:
; the user retries once the other one has ended, or cancels; a silent run fails at once. The turn
; lasts until the process ends.
Function ${un}TakeTurn
  ReadEnvStr $0 ${TURN_VARIABLE}
  ${If} $0 == 1
    Return
  ${EndIf}
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${TURN_MUTEX}") p .s'
  Pop $Turn
  ${If} $Turn == 0
    StrCpy $R0 "Varnel Setup could not tell whether another installer of Varnel runs: nothing was changed."
    Call ${un}Fail
  ${EndIf}
  ${Do}
    ; 0 when taken, 0x80 when the one that held it ended without letting go.
    System::Call 'kernel32::WaitForSingleObject(p $Turn, i 0) i .r0'
    ${If} $0 == 0
    ${OrIf} $0 == 128
      Return
    ${EndIf}
    StrCpy $R0 "Another installer or uninstaller of Varnel is running. Let it finish first: nothing was changed."
    ${If} ${Silent}
      Call ${un}Fail
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Another installer or uninstaller of Varnel is running.$\r$\nRetry once it has finished, or Cancel: nothing has been changed." IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
FunctionEnd

Function ${un}Helpers
  InitPluginsDir
  File "/oname=$PLUGINSDIR\setup_files.exe" "${SETUP_FILES}"
  File "/oname=$PLUGINSDIR\setup_path.exe" "${SETUP_PATH}"
FunctionEnd

; The registry, the shortcut and the PATH of all users ($AllUsers 1) or of the current user.
Function ${un}UseScope
  ${If} $AllUsers == 1
    SetShellVarContext all
    StrCpy $PathScope system
  ${Else}
    SetShellVarContext current
    StrCpy $PathScope user
  ${EndIf}
FunctionEnd

Function ${un}CheckAdmin
  UserInfo::GetAccountType
  Pop $0
  StrCpy $IsAdmin 0
  ${If} $0 == "Admin"
    StrCpy $IsAdmin 1
  ${EndIf}
FunctionEnd
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

; Sets the mode for $AllUsers, and the folder, unless /D gave it: the mode's.
Function UseMode
  Call UseScope
  ${If} $DirGiven == 1
    Return
  ${ElseIf} $AllUsers == 1
    StrCpy $INSTDIR $AllUsersFolder
  ${Else}
    StrCpy $INSTDIR $UserFolder
  ${EndIf}
FunctionEnd

; The welcome and finish pages load their picture from this file: the one drawn for the scale of
; the display, which the pages would otherwise stretch.
Function PictureForScale
  System::Call 'user32::GetDpiForWindow(p $HWNDPARENT) i .r0'
  ${If} $0 == "error"
    System::Call 'user32::GetDC(p 0) p .r1'
    System::Call 'gdi32::GetDeviceCaps(p r1, i 88) i .r0' ; LOGPIXELSX
    System::Call 'user32::ReleaseDC(p 0, p r1)'
  ${EndIf}
  ${If} $0 > 144
    File "/oname=$PLUGINSDIR\modern-wizard.bmp" "${PICTURE_192}"
  ${ElseIf} $0 > 96
    File "/oname=$PLUGINSDIR\modern-wizard.bmp" "${PICTURE_144}"
  ${EndIf}
FunctionEnd

; Each choice with the folder it installs into and what it needs.
Function UsersPage
  !insertmacro MUI_HEADER_TEXT "Choose Users" "Choose for whom to install Varnel."
  nsDialogs::Create 1018
  Pop $0
  StrCpy $1 $AllUsersFolder
  StrCpy $2 $UserFolder
  ${If} $DirGiven == 1
    StrCpy $1 $INSTDIR
    StrCpy $2 $INSTDIR
  ${EndIf}
  ${NSD_CreateRadioButton} 0 0 100% 12u "For &anyone who uses this computer"
  Pop $AllUsersButton
  ${NSD_CreateLabel} 12u 13u -12u 20u "Installs into $1, for every user of this computer. Needs administrator rights."
  Pop $0
  ${NSD_CreateRadioButton} 0 40u 100% 12u "Only for &me"
  Pop $UserButton
  ${NSD_CreateLabel} 12u 53u -12u 20u "Installs into $2, for your user account alone. Needs no administrator rights."
  Pop $0
  ${If} $IsAdmin != 1
    EnableWindow $AllUsersButton 0
    ${NSD_CreateLabel} 0 84u 100% 20u "You are not an administrator: to install Varnel for all users, run Setup as an administrator."
    Pop $0
  ${EndIf}
  ${If} $AllUsers == 1
    ${NSD_Check} $AllUsersButton
  ${Else}
    ${NSD_Check} $UserButton
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function UsersPageLeave
  ${NSD_GetState} $AllUsersButton $0
  StrCpy $AllUsers 0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $AllUsers 1
  ${EndIf}
  Call UseMode
FunctionEnd

; Uninstalls the installation in the folder $R1 (all users $R3 1, or the current user) unless it
; is the one being installed, so that one copy stays, and the PATH names one folder of Varnel.
Function RemoveOtherInstallation
  ${If} $R1 == ""
  ${OrIf} $R1 == $INSTDIR
    Return
  ${EndIf}
  StrCpy $R2 check
  StrCpy $R4 "${INSTALLED_FILES}"
  Call FilesFree
  ${If} ${FileExists} "$R1\uninstall.exe"
    ; Run in its folder, the uninstaller waits and tells how it went, and leaves itself behind.
    System::Call 'kernel32::SetEnvironmentVariableW(w "${TURN_VARIABLE}", w "1")'
    ExecWait '"$R1\uninstall.exe" /S _?=$R1' $0
    System::Call 'kernel32::SetEnvironmentVariableW(w "${TURN_VARIABLE}", p 0)'
    ${If} $0 != 0
      StrCpy $R0 "Varnel is installed in $R1 as well, and could not be uninstalled from there (exit status $0). Uninstall it, then install again."
      Call Fail
    ${EndIf}
    Delete "$R1\uninstall.exe"
    RMDir "$R1"
  ${ElseIf} ${FileExists} "$R1\*.exe"
    StrCpy $R0 "Varnel is installed in $R1 as well, without its uninstaller. Delete that folder, then install again."
    Call Fail
  ${Else}
    ; Its entry outlived the folder.
    ${If} $R3 == 1
      DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${Else}
      DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ${EndIf}
  ${EndIf}
  ; An entry for the folder that the user made stays on PATH with it; with the folder gone, it
  ; goes too.
  ${IfNot} ${FileExists} "$R1\*.*"
    StrCpy $0 user
    ${If} $R3 == 1
      StrCpy $0 system
    ${EndIf}
    nsExec::Exec '"$PLUGINSDIR\setup_path.exe" remove $0 "$R1"'
    Pop $0
  ${EndIf}
FunctionEnd

; Waits until no file of Varnel is in use in the folder to install into and in the folder of any
; copy that is installed.
Function InstalledFilesFree
  StrCpy $R1 $INSTDIR
  StrCpy $R2 check
  StrCpy $R4 "${INSTALLED_FILES} uninstall.exe"
  Call FilesFree
  StrCpy $R4 "${INSTALLED_FILES}"
  ${ForEach} $R3 0 1 + 1
    StrCpy $R1 $UserLocation
    ${If} $R3 == 1
      StrCpy $R1 $AllUsersLocation
    ${EndIf}
    ${If} $R1 != ""
    ${AndIf} $R1 != $INSTDIR
      Call FilesFree
    ${EndIf}
  ${Next}
FunctionEnd

Section "Varnel" SectionPrograms
  SectionIn RO
  ; Every folder first, so that nothing changes unless everything can.
  Call InstalledFilesFree
  StrCpy $R1 $AllUsersLocation
  StrCpy $R3 1
  Call RemoveOtherInstallation
  StrCpy $R1 $UserLocation
  StrCpy $R3 0
  Call RemoveOtherInstallation
  Call UseScope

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
  WriteRegStr SHCTX "${OPEN_WITH_KEY}" "FriendlyAppName" "Varnel"
  WriteRegStr SHCTX "${OPEN_WITH_KEY}\shell\open\command" "" '"$INSTDIR\varnel.exe" "%1"'
  WriteRegStr SHCTX "${OPEN_WITH_KEY}\SupportedTypes" ".txt" ""
!endif

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Varnel"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallDate" "$2$1$0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
!ifdef WITH_WINDOWS
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\varnel.exe"
!endif
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddToPath" 0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The uninstaller takes out only an entry that this section put in. AddToPath keeps the choice
; for the next update.
Section "Add to the PATH" SectionPath
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddToPath" 1
  nsExec::Exec '"$PLUGINSDIR\setup_path.exe" add $PathScope "$INSTDIR"'
  Pop $0
  ${If} $0 == 0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 1
  ${ElseIf} $0 != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "The PATH could not be changed." /SD IDOK
  ${EndIf}
SectionEnd

; The copy installed for these users (HKLM or HKCU), if there is one: its folder in $R5 ("" for
; none), its version in $R6, and in $R7 1 when its folder is on PATH by its choice, else 0. A copy
; that did not record that choice made it exactly when it added its folder.
!macro INSTALLED_COPY ROOT
  ReadRegStr $R5 ${ROOT} "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $R6 ${ROOT} "${UNINSTALL_KEY}" "DisplayVersion"
  ClearErrors
  ReadRegDWORD $R7 ${ROOT} "${UNINSTALL_KEY}" "AddToPath"
  ${If} ${Errors}
    ReadRegDWORD $R7 ${ROOT} "${UNINSTALL_KEY}" "AddedToPath"
    IntOp $R7 $R7 & 1
  ${EndIf}
!macroend

; Refuses a folder ($1) that is no full path (X:\FOLDER or \\SERVER\SHARE\...), or one
; with a character that a folder's name cannot have, with the message $R0.
Function CheckFolder
  System::Call 'kernel32::GetFullPathNameW(w r1, i ${NSIS_MAX_STRLEN}, w .r2, p 0)'
  StrLen $3 $1
  ${If} $2 != $1
  ${OrIf} $3 < 4
    Call Fail
  ${EndIf}
  ${ForEach} $2 0 $3 + 1
    StrCpy $4 $1 1 $2
    ${If} $4 == ":"
    ${AndIf} $2 != 1
      Call Fail
    ${EndIf}
    ${If} $4 == "*"
    ${OrIf} $4 == "?"
    ${OrIf} $4 == "<"
    ${OrIf} $4 == ">"
    ${OrIf} $4 == "|"
    ${OrIf} $4 == '"'
      Call Fail
    ${EndIf}
  ${Next}
FunctionEnd

; The folder that /D= gives, in $INSTDIR, with $DirGiven 1. NSIS itself takes it only unquoted
; and a full path, and otherwise leaves it out, which would install into another folder: here the
; switch or the folder may be quoted, and a folder that cannot be is refused.
Function FolderGiven
  StrCpy $DirGiven 0
  System::Call 'kernel32::GetCommandLineW() w .r0'
  ${WordFind} $0 " /D=" "E-1}" $1
  ${If} ${Errors}
    ; "/D=FOLDER"
    ${WordFind} $0 ' "/D=' "E-1}" $1
    ${If} ${Errors}
      Return
    ${EndIf}
    StrCpy $1 '"$1'
  ${EndIf}
  ; /D="FOLDER": up to the closing quote; /D=FOLDER: the rest of the command line.
  StrCpy $2 $1 1
  ${If} $2 == '"'
    StrCpy $1 $1 "" 1
    ${WordFind} $1 '"' "E+1{" $1
    ${If} ${Errors}
      StrCpy $R0 "The folder given with /D= has no closing quote. Nothing was changed."
      Call Fail
    ${EndIf}
  ${EndIf}
  StrCpy $R0 "The folder given with /D= is not a full path to a folder: $1. Give one such as /D=C:\Tools\Varnel. Nothing was changed."
  ${Do}
    StrCpy $2 $1 1 -1
    ${If} $2 != " "
    ${AndIf} $2 != "\"
      ${ExitDo}
    ${EndIf}
    StrCpy $1 $1 -1
  ${Loop}
  Call CheckFolder
  StrCpy $INSTDIR $1
  StrCpy $DirGiven 1
FunctionEnd

!ifdef WITH_WINDOWS
  !define PROGRAMS_TEXT "The window varnel.exe and the commands cat2fxi and fxi2cat, with a Start Menu shortcut, Varnel under Open with for text files, and an uninstaller."
!else
  !define PROGRAMS_TEXT "The commands cat2fxi and fxi2cat, with an uninstaller."
!endif
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionPrograms} "${PROGRAMS_TEXT}"
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionPath} "Adds Varnel's folder to the PATH, so that cat2fxi and fxi2cat run in any new Command Prompt."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  SetRegView 64
  Call TakeTurn
  Call CheckAdmin
  Call FolderGiven
  ReadRegStr $AllUsersLocation HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $UserLocation HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ; Each mode installs where Varnel is installed in it, or into its own place.
  StrCpy $AllUsersFolder "$PROGRAMFILES64\Varnel"
  ${If} $AllUsersLocation != ""
    StrCpy $AllUsersFolder $AllUsersLocation
  ${EndIf}
  SetShellVarContext current
  StrCpy $UserFolder "$LOCALAPPDATA\Programs\Varnel"
  ${If} $UserLocation != ""
    StrCpy $UserFolder $UserLocation
  ${EndIf}

  ; For whom: as told, else as installed before, else all users for an administrator.
  ${GetParameters} $R1
  StrCpy $AllUsers $IsAdmin
  ${If} $AllUsersLocation != ""
    StrCpy $AllUsers 1
  ${ElseIf} $UserLocation != ""
    StrCpy $AllUsers 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R1 "/AllUsers" $0
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R1 "/CurrentUser" $0
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
  ${EndIf}
  ${If} $AllUsers == 1
  ${AndIf} $IsAdmin != 1
    StrCpy $R0 "Installing Varnel for all users needs administrator rights: run the installer as an administrator, or with /CurrentUser to install it for yourself."
    Call Fail
  ${EndIf}
  Call UseMode

  ; The copy this one replaces: the one for these users, else the other one.
  ${If} $AllUsers == 1
    !insertmacro INSTALLED_COPY HKLM
    ${If} $R5 == ""
      !insertmacro INSTALLED_COPY HKCU
    ${EndIf}
  ${Else}
    !insertmacro INSTALLED_COPY HKCU
    ${If} $R5 == ""
      !insertmacro INSTALLED_COPY HKLM
    ${EndIf}
  ${EndIf}
  StrCpy $UpdateText "Click Next to continue."
  StrCpy $DirectoryText "Setup will install Varnel in the following folder. To install it in another folder, click Browse and choose one. Click Install to start the installation."
  ${If} $R5 != ""
    StrCpy $UpdateText "Varnel $R6 is installed in $R5: Setup will update it, keeping the choices it was installed with.$\r$\n$\r$\nClick Next to continue."
    StrCpy $DirectoryText "Varnel $R6 is installed in $R5. Installed into the same folder, it is updated; into another one, the copy there is removed. Click Install to start."
  ${EndIf}

  ; PATH as that copy has it, unless a switch says otherwise.
  StrCpy $0 1
  ${If} $R5 != ""
    StrCpy $0 $R7
  ${EndIf}
  ClearErrors
  ${GetOptions} $R1 "/Path" $1
  ${IfNot} ${Errors}
    StrCpy $0 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R1 "/NoPath" $1
  ${IfNot} ${Errors}
    StrCpy $0 0
  ${EndIf}
  ${If} $0 == 0
    !insertmacro UnselectSection ${SectionPath}
  ${EndIf}

  ; A newer version is replaced only when the user agrees, or /AllowDowngrade says so.
  ClearErrors
  ${GetOptions} $R1 "/AllowDowngrade" $0
  ${If} ${Errors}
    ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    ReadRegStr $3 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
    ${ForEach} $4 2 3 + 1
      ${If} $4 == 2
        StrCpy $5 $2
      ${Else}
        StrCpy $5 $3
      ${EndIf}
      ${If} $5 != ""
        ${VersionCompare} $5 "${VERSION}" $6
        ${If} $6 == 1
          ${IfNot} ${Silent}
            MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "Varnel $5, a newer version, is installed. Replace it with the older Varnel ${VERSION}?$\r$\n$\r$\nNo leaves it as it is: nothing is changed." IDYES downgrade
            SetErrorLevel 2
            Quit
          ${EndIf}
          StrCpy $R0 "Varnel $5 is installed, newer than Varnel ${VERSION}: nothing was changed. To install the older version over it, run the installer with /AllowDowngrade."
          Call Fail
          downgrade:
        ${EndIf}
      ${EndIf}
    ${Next}
  ${EndIf}

  ; Before any page: nothing is written while a program of Varnel runs.
  Call Helpers
  Call InstalledFilesFree
FunctionEnd

Function un.onInit
  SetRegView 64
  Call un.TakeTurn
  Call un.CheckAdmin
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $AllUsers 1
  ${If} $0 == $INSTDIR
    StrCpy $AllUsers 0
  ${ElseIf} $IsAdmin != 1
    StrCpy $R0 "Varnel is installed for all users: uninstalling it needs administrator rights."
    Call un.Fail
  ${EndIf}
  Call un.UseScope

  ; Before any page: nothing is removed while a program of Varnel runs.
  Call un.Helpers
  StrCpy $R1 $INSTDIR
  StrCpy $R2 check
  StrCpy $R4 "${INSTALLED_FILES}"
  Call un.FilesFree
FunctionEnd

Section "Uninstall"
  ; All of the files or none: what stays keeps its shortcut, entries and uninstaller, for another
  ; run.
  StrCpy $R1 $INSTDIR
  StrCpy $R2 remove
  StrCpy $R4 "${INSTALLED_FILES}"
  Call un.FilesFree

  Delete "$SMPROGRAMS\Varnel.lnk"
  DeleteRegKey SHCTX "${OPEN_WITH_KEY}"
  ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 == 1
    nsExec::Exec '"$PLUGINSDIR\setup_path.exe" remove $PathScope "$INSTDIR"'
    Pop $0
  ${EndIf}
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
