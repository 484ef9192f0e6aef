; SPDX-FileCopyrightText: 2026 команда Цифролова
;
; SPDX-License-Identifier: GPL-3.0-or-later

; The Windows installer. scripts/windows runs makensis with
;   /DVERSION=1.0.2 /DDIST=<the laid-out folder> /DOUTFILE=<setup.exe>
;   /DFILES=<files.nsh> /DREMOVE=<remove.nsh> /DSIZE_KB=<the folder's KiB>
; where files.nsh installs each file of the folder by name and remove.nsh
; deletes exactly those files and then their folders, if empty: the
; uninstaller removes what the installer put there and nothing else. The
; user's settings live in the roaming application-data folder, which neither
; touches.

; A 64-bit installer for a 64-bit program: 32-bit Windows, which could not
; run the program, refuses it at once instead of installing it.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

; The pages, buttons and messages in Russian, as the program speaks: NSIS's
; own translation, whose captions read "Установка Цифролов" and
; "Удаление Цифролов".
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"

!define NAME "Цифролов"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tsifrolov"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tsifrolov"
InstallDirRegKey HKLM "${KEY}" "InstallLocation"
Icon "${DIST}\tsifrolov.ico"
UninstallIcon "${DIST}\tsifrolov.ico"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${NAME}"
VIAddVersionKey /LANG=0 "FileDescription" "${NAME} ${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "GPL-3.0-or-later"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
    SetShellVarContext all
    !include "${FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\tsifrolov.exe" "" "$INSTDIR\tsifrolov.ico" 0
    WriteRegStr HKLM "${KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\tsifrolov.ico"
    WriteRegStr HKLM "${KEY}" "Publisher" "команда Цифролова"
    WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
    ; What "Programs and Features" shows as the size, in KiB: the files of
    ; the folder that scripts/windows laid out, which is what this installs.
    WriteRegDWORD HKLM "${KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${NAME}.lnk"
    !include "${REMOVE}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${KEY}"
SectionEnd
