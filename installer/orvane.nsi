; Orvane's setup program and uninstaller.
;
; Built by the build (installer/CMakeLists.txt), which defines on makensis's
; command line:
;   VERSION       the product version, e.g. 1.501
;   VERSION_QUAD  the same in four numbers for the version resource, e.g. 1.501.0.0
;   ARCH          i686 or x86_64: the kind of program packed and of setup made
;   STAGE         the folder holding the files to install, as in the zip
;   FILES         the generated list of those files (macros ORVANE_INSTALL_FILES
;                 and ORVANE_UNINSTALL_FILES)
;   ICON          the program's icon
;   OUTFILE       the setup program to write
;
; The program goes under Program Files, for the machine, and so do the entry
; of the installed-programs list (HKLM) and the setup's choices. What belongs
; to the user (the start at logon, the Start-menu folder, the language) the
; program registers itself at each user's first run (see the section).
; Silent use: setup.exe /S [/D=folder], uninstall.exe /S [/DELETEDATA]
; (without /DELETEDATA a silent uninstall keeps the user's data).

!ifdef VERSION & VERSION_QUAD & ARCH & STAGE & FILES & ICON & OUTFILE
!else
  !error "VERSION, VERSION_QUAD, ARCH, STAGE, FILES, ICON and OUTFILE must be defined"
!endif

Unicode true
!if "${ARCH}" == "x86_64"
  Target amd64-unicode
  !define PROGRAMS_FOLDER "$PROGRAMFILES64"
!else
  !define PROGRAMS_FOLDER "$PROGRAMFILES"
!endif

!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Orvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane"
!define PROGRAM_KEY "Software\Pellmark\Orvane"
!define MAKER_KEY "Software\Pellmark"
!define MENU_FOLDER "$SMPROGRAMS\Orvane"
!define SETUP_KEY "Software\Pellmark\Orvane\Setup"
!define EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\Orvane"
; The mutex every running orvane.exe holds, in the machine-wide namespace or
; the session's (src/model/product.cpp names it too).
!define RUNNING_SIGN "Pellmark.Orvane.Running"
!define SYNCHRONIZE 0x00100000
!define ERROR_ACCESS_DENIED 5
!define ERROR_INVALID_HANDLE 6

Name "Orvane"
OutFile "${OUTFILE}"
InstallDir "${PROGRAMS_FOLDER}\Orvane"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Orvane ${VERSION}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include "${FILES}"

Var DataFolder   ; the user's data folder, as orvane.exe finds it; "" when unknown
Var MakerFolder  ; the folder above it, shared with Pellmark's other programs
Var RunText      ; the label of the finish page's check box

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$RunText"
!define MUI_FINISHPAGE_RUN_FUNCTION runOrvane
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION showHelp
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(ReadHelpText)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_RESERVEFILE_LANGDLL

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Orvane"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "Pellmark"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Orvane ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (C) 2026 Pellmark"

; Texts. The shortcut names are file names: no characters that Windows refuses.
LangString ShortcutReview ${LANG_ENGLISH} "Orvane review"
LangString ShortcutReview ${LANG_FRENCH} "Revue Orvane"
LangString ShortcutStartupReview ${LANG_ENGLISH} "Startup review"
LangString ShortcutStartupReview ${LANG_FRENCH} "Examen du démarrage"
LangString ShortcutOptions ${LANG_ENGLISH} "Options"
LangString ShortcutOptions ${LANG_FRENCH} "Options"
LangString ShortcutHelp ${LANG_ENGLISH} "Help"
LangString ShortcutHelp ${LANG_FRENCH} "Aide"
LangString ShortcutUninstall ${LANG_ENGLISH} "Uninstall"
LangString ShortcutUninstall ${LANG_FRENCH} "Désinstaller"
LangString ReviewTip ${LANG_ENGLISH} "Check now what changed and review it"
LangString ReviewTip ${LANG_FRENCH} "Vérifier maintenant ce qui a changé et l'examiner"
LangString StartupReviewTip ${LANG_ENGLISH} "List everything that starts with Windows"
LangString StartupReviewTip ${LANG_FRENCH} "Lister tout ce qui démarre avec Windows"
LangString FirstSnapshotText ${LANG_ENGLISH} "Build the first snapshot now"
LangString FirstSnapshotText ${LANG_FRENCH} "Créer le premier instantané maintenant"
LangString RunChecksText ${LANG_ENGLISH} "Run the checks now"
LangString RunChecksText ${LANG_FRENCH} "Lancer les vérifications maintenant"
LangString ReadHelpText ${LANG_ENGLISH} "Read the help"
LangString ReadHelpText ${LANG_FRENCH} "Lire l'aide"
LangString OrvaneRunning ${LANG_ENGLISH} "Orvane is running. Wait until it has finished (close its windows), then click Retry."
LangString OrvaneRunning ${LANG_FRENCH} "Orvane est en cours d'exécution. Attendez qu'il ait terminé (fermez ses fenêtres), puis cliquez sur Réessayer."
LangString AskDeleteData ${LANG_ENGLISH} "Do you also want to delete your Orvane snapshot, settings and logs?$\r$\n$\r$\n$DataFolder$\r$\n$\r$\nAnswer No to keep them for a later installation."
LangString AskDeleteData ${LANG_FRENCH} "Voulez-vous aussi supprimer votre instantané, vos réglages et vos journaux Orvane ?$\r$\n$\r$\n$DataFolder$\r$\n$\r$\nRépondez Non pour les garder pour une installation ultérieure."

; The language files this setup brings, by installer language.
!define LANGUAGES_FOLDER "$INSTDIR\languages"
!define FRENCH_FILE "Orvane_fr.loc"

; $DataFolder := <AppData>\Pellmark\Orvane, with AppData taken as orvane.exe
; takes it: the variable of the environment first, else the shell's folder.
!macro DATA_FOLDER_FUNCTION UN
Function ${UN}findDataFolder
  ReadEnvStr $0 APPDATA
  ${If} $0 == ""
    SetShellVarContext current
    StrCpy $0 $APPDATA
  ${EndIf}
  ${If} $0 == ""
    StrCpy $MakerFolder ""
    StrCpy $DataFolder ""
  ${Else}
    StrCpy $MakerFolder "$0\Pellmark"
    StrCpy $DataFolder "$MakerFolder\Orvane"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro DATA_FOLDER_FUNCTION ""
!insertmacro DATA_FOLDER_FUNCTION "un."

; Whether Orvane runs, for any user: the setup runs with an administrator's
; rights, as another user when a standard user has typed an administrator's
; password, and that user's lock file lies in a data folder it does not see.
; So each orvane.exe holds a named mutex, the running sign, open to everyone
; for SYNCHRONIZE.
!macro NOT_RUNNING_FUNCTION UN
; $1 := 1 when the mutex name $0 is taken: opened, or refused for its
; security or because another kind of object has the name (someone may have
; taken it first: then the setup waits for nothing it could end, and says so).
Function ${UN}isNameTaken
  System::Call 'kernel32::OpenMutex(i ${SYNCHRONIZE}, i 0, t r0) p .r1 ?e'
  Pop $2
  ${If} $1 P<> 0
    System::Call 'kernel32::CloseHandle(p r1)'
    StrCpy $1 1
  ${ElseIf} $2 = ${ERROR_ACCESS_DENIED}
  ${OrIf} $2 = ${ERROR_INVALID_HANDLE}
    StrCpy $1 1
  ${Else}
    StrCpy $1 0
  ${EndIf}
FunctionEnd

; $1 := 1 while Orvane runs: the running sign, machine-wide or in this
; session (where a user not allowed to make machine-wide names has it); and
; for an earlier version, which has no sign, the lock file of this account's
; data folder, held open without delete sharing while it runs (a file left by
; a crash is deleted here, which is harmless).
Function ${UN}isOrvaneRunning
  StrCpy $0 "Global\${RUNNING_SIGN}"
  Call ${UN}isNameTaken
  ${If} $1 = 1
    Return
  ${EndIf}
  StrCpy $0 "${RUNNING_SIGN}"
  Call ${UN}isNameTaken
  ${If} $1 = 1
    Return
  ${EndIf}
  ${If} $DataFolder != ""
  ${AndIf} ${FileExists} "$DataFolder\orvane.tmp"
    ClearErrors
    Delete "$DataFolder\orvane.tmp"
    ${If} ${Errors}
      StrCpy $1 1
    ${EndIf}
  ${EndIf}
FunctionEnd

; Aborts (exit code 2 in silent mode) when the user gives up.
Function ${UN}checkNotRunning
  retry:
  Call ${UN}isOrvaneRunning
  ${If} $1 = 1
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(OrvaneRunning)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort
  ${EndIf}
FunctionEnd
!macroend
!insertmacro NOT_RUNNING_FUNCTION ""
!insertmacro NOT_RUNNING_FUNCTION "un."

; Forgets the language file chosen by this setup (the user's own choice of
; another file stays).
Function un.forgetOurLanguage
  ReadRegStr $0 HKCU "${PROGRAM_KEY}" "localizeFile"
  StrLen $1 "${LANGUAGES_FOLDER}\"
  StrCpy $2 $0 $1
  ${If} $2 == "${LANGUAGES_FOLDER}\"
    DeleteRegValue HKCU "${PROGRAM_KEY}" "localizeFile"
  ${EndIf}
FunctionEnd

Function .onInit
  ; An earlier version kept its entry of the installed-programs list in the
  ; installing user's HKCU: without /D an upgrade goes to its folder.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${AndIf} $INSTDIR == "${PROGRAMS_FOLDER}\Orvane"
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${EndIf}
  ${EndIf}
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Section "Orvane" SecProgram
  SectionIn RO
  SetShellVarContext current
  Call findDataFolder
  Call checkNotRunning

  SetOutPath "$INSTDIR"
  !insertmacro ORVANE_INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Event Log source "Orvane" of the Application log: Event Viewer and the
  ; collectors read the texts of its events from orvane.exe's message table.
  ; It needs the administrator's rights; without them the events are written
  ; all the same, with their bare texts.
  WriteRegExpandStr HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile" "$INSTDIR\orvane.exe"
  WriteRegDWORD HKLM "${EVENT_SOURCE_KEY}" "TypesSupported" 7

  ; What belongs to the user (the check at each logon, the Start menu, the
  ; language) is not written here: this setup runs with an administrator's
  ; rights, and when a standard user has typed an administrator's password,
  ; HKCU and the Start menu seen here are the administrator's. The choices
  ; are written down for the machine, and orvane.exe registers them for each
  ; user at that user's first run from this folder (model/userRegistration).
  DeleteRegKey HKLM "${SETUP_KEY}"
  WriteRegStr HKLM "${SETUP_KEY}" "InstallFolder" "$INSTDIR"
  ; Orvane takes a language file lying beside it without asking, so the
  ; files stay in a folder of their own and the choice is written down.
  ${If} $LANGUAGE == ${LANG_FRENCH}
    WriteRegStr HKLM "${SETUP_KEY}" "localizeFile" "${LANGUAGES_FOLDER}\${FRENCH_FILE}"
  ${EndIf}
  WriteRegStr HKLM "${SETUP_KEY}" "ShortcutReview" "$(ShortcutReview)"
  WriteRegStr HKLM "${SETUP_KEY}" "ReviewTip" "$(ReviewTip)"
  WriteRegStr HKLM "${SETUP_KEY}" "ShortcutStartupReview" "$(ShortcutStartupReview)"
  WriteRegStr HKLM "${SETUP_KEY}" "StartupReviewTip" "$(StartupReviewTip)"
  WriteRegStr HKLM "${SETUP_KEY}" "ShortcutOptions" "$(ShortcutOptions)"
  WriteRegStr HKLM "${SETUP_KEY}" "ShortcutHelp" "$(ShortcutHelp)"
  WriteRegStr HKLM "${SETUP_KEY}" "ShortcutUninstall" "$(ShortcutUninstall)"
  ; The entry of the installed-programs list, for the machine like the
  ; program (in the registry view of the setup's kind). An earlier version
  ; wrote it to the installing user's HKCU: that one goes.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
  ; For the uninstaller's language (MUI_UNGETLANGUAGE reads it back).
  WriteRegStr HKLM "${UNINSTALL_KEY}" "${MUI_LANGDLL_REGISTRY_VALUENAME}" $LANGUAGE
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Orvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Pellmark"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvane.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ${If} ${FileExists} "$DataFolder\Orvane.ini"
    StrCpy $RunText "$(RunChecksText)"
  ${Else}
    StrCpy $RunText "$(FirstSnapshotText)"
  ${EndIf}
SectionEnd

; The finish page's offer. Orvane is started through the shell so that it
; runs as the user, not with the setup's administrator rights: a snapshot
; taken with more rights than the later checks have would make them report
; files that they cannot read.
Function runOrvane
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\orvane.exe"'
FunctionEnd

; The help too: a browser started with the setup's rights would run as the
; administrator.
Function showHelp
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\help\index.html"'
FunctionEnd

; $1 := 1 when the folder $0 is a link (a reparse point: a junction or a
; symbolic link), 0 when it is not or does not exist.
Function un.isLink
  System::Call 'kernel32::GetFileAttributes(t r0) i .r1'
  ${If} $1 = -1
    StrCpy $1 0
    Return
  ${EndIf}
  IntOp $1 $1 & 0x400
  ${If} $1 <> 0
    StrCpy $1 1
  ${EndIf}
FunctionEnd

; Orvane's own files of its data folder, by name, and the folder when that
; leaves it empty. Never a recursive delete: the uninstaller runs with
; administrator rights, and a link planted in a folder the user can write
; would turn it against another folder (another user's data folder, whose
; snapshot lost would take in silently what came since). So nothing is
; deleted when the data folder or the maker's folder above it is such a link.
Function un.deleteOwnData
  ${IfNot} ${FileExists} "$DataFolder\*.*"
    Return
  ${EndIf}
  StrCpy $0 "$MakerFolder"
  Call un.isLink
  ${If} $1 = 1
    Return
  ${EndIf}
  StrCpy $0 "$DataFolder"
  Call un.isLink
  ${If} $1 = 1
    Return
  ${EndIf}
  Delete "$DataFolder\Orvane.ini"
  Delete "$DataFolder\Orvane.ini.new"
  Delete "$DataFolder\Orvane.ini.old*"
  Delete "$DataFolder\Orvane.log"
  Delete "$DataFolder\Orvane.debug.log"
  Delete "$DataFolder\orvane.log.*"
  Delete "$DataFolder\orvane.tmp"
  RMDir "$DataFolder"
FunctionEnd

Function un.onInit
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.findDataFolder
  Call un.checkNotRunning

  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  Delete "${MENU_FOLDER}\*.lnk"
  RMDir "${MENU_FOLDER}"
  Call un.forgetOurLanguage
  ; So that a later installation registers this user again.
  DeleteRegValue HKCU "${PROGRAM_KEY}" "userRegistration"

  ; The user's data only when asked: the question, or /DELETEDATA when silent.
  ${If} $DataFolder != ""
  ${AndIf} ${FileExists} "$DataFolder\*.*"
    ${un.GetParameters} $0
    ClearErrors
    ${un.GetOptions} $0 "/DELETEDATA" $1
    ${If} ${Errors}
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(AskDeleteData)" /SD IDNO IDYES deleteData
      Goto dataDone
    ${EndIf}
    deleteData:
    Call un.deleteOwnData
    RMDir "$MakerFolder"
    DeleteRegKey HKCU "${PROGRAM_KEY}"
    DeleteRegKey /ifempty HKCU "${MAKER_KEY}"
    dataDone:
  ${EndIf}

  ; The installed-programs entries of this installation: the machine's, and
  ; one an earlier version left in this user's HKCU.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
  ReadRegStr $0 HKLM "${SETUP_KEY}" "InstallFolder"
  ${If} $0 == "$INSTDIR"
    DeleteRegKey HKLM "${SETUP_KEY}"
    DeleteRegKey /ifempty HKLM "${PROGRAM_KEY}"
    DeleteRegKey /ifempty HKLM "${MAKER_KEY}"
  ${EndIf}
  ; The Event Log source, when it is this installation's.
  ReadRegStr $0 HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile"
  ${If} $0 == "$INSTDIR\orvane.exe"
    DeleteRegKey HKLM "${EVENT_SOURCE_KEY}"
  ${EndIf}
  !insertmacro ORVANE_UNINSTALL_FILES
  Delete "$INSTDIR\uninstall.exe"
  ; Last, so that the folder's going tells that the uninstaller is done.
  RMDir "$INSTDIR"
SectionEnd
