; Per-user installer of Vaultrix for Windows x86-64, made by scripts/windows/package.sh, which
; defines VERSION, FILES and UNINSTALL_FILES (the install and removal lists written from the
; deployed folder), LICENSE, ICON and OUTFILE.
; An x86-64 installer for x86-64 programs (it also runs where no 32-bit subsystem is, as under
; a 64-bit-only Wine).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define APP "Vaultrix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vaultrix"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
; The user's own program folder: no administrator rights needed.
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "Software\VELD\Vaultrix installation" "InstallDir"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TEXT "This installs ${APP} ${VERSION} for you alone, without administrator rights.$\r$\n$\r$\nYour key pairs are not part of the program: they stay in your user settings (HKEY_CURRENT_USER\Software\VELD\Vaultrix), and uninstalling ${APP} keeps them."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!define MUI_WELCOMEPAGE_TEXT "This removes the program ${APP} from your computer.$\r$\n$\r$\nYour key pairs are kept: they are in your user settings, not in the program folder, and a photo encrypted for them can still be decrypted after ${APP} is installed again. To delete a key pair, delete it in the key manager of ${APP} before uninstalling."
!insertmacro MUI_UNPAGE_WELCOME
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "Vaultrix"
    !include "${FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\vaultrix.exe" "" "$INSTDIR\vaultrix.exe" 0
    WriteRegStr HKCU "Software\VELD\Vaultrix installation" "InstallDir" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "VELD"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vaultrix.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly the installed files. The key store (HKCU\Software\VELD\Vaultrix), its lock and
; any copy of a damaged store (%LOCALAPPDATA%\VELD) and the settings (%APPDATA%\ORG_NAME) are the
; user's data and stay: losing a key pair loses every photo encrypted for it.
Section "Uninstall"
    !include "${UNINSTALL_FILES}"
    Delete "$SMPROGRAMS\${APP}.lnk"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\VELD\Vaultrix installation"
SectionEnd
