; The itembench installer, for all users of a 64-bit Windows:
;   makensis -INPUTCHARSET UTF8 -DVERSION=<x.y> -DFILES=<package-files.nsh>
;            -DOUTFILE=<setup.exe> -DHAS_BENCH=<1|0> -DCOMPRESSOR=<zlib|lzma> itembench.nsi
; FILES (made by StagePackage.cmake) holds the macros that install the
; package's files and remove exactly those again. Silent: setup.exe /S /D=<folder>,
; uninstall.exe /S.
Unicode true
!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\itembench"
!define START_MENU "$SMPROGRAMS\itembench"
!include "${FILES}"

Name "itembench ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\itembench"
InstallDirRegKey HKLM "Software\itembench" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID ${COMPRESSOR}

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; The 64-bit view of the registry and the Start menu of all users, in both
; halves, so that the uninstaller finds what the installer wrote.
!macro AllUsers64
  SetRegView 64
  SetShellVarContext all
!macroend
Function .onInit
  !insertmacro AllUsers64
FunctionEnd
Function un.onInit
  !insertmacro AllUsers64
FunctionEnd

Section "itembench"
  !insertmacro InstallFiles
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${START_MENU}"
!if ${HAS_BENCH} == 1
  ; The bench window without a console window behind it.
  CreateShortcut "${START_MENU}\itembench.lnk" "$INSTDIR\itembenchw.exe"
!endif
  CreateShortcut "${START_MENU}\Руководство автора модулей.lnk" "$INSTDIR\docs"
  CreateShortcut "${START_MENU}\Удалить itembench.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "Software\itembench" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "itembench ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "itembench"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !insertmacro RemoveFiles
  Delete "${START_MENU}\itembench.lnk"
  Delete "${START_MENU}\Руководство автора модулей.lnk"
  Delete "${START_MENU}\Удалить itembench.lnk"
  RMDir "${START_MENU}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\itembench"

  ; The uninstaller itself goes last, so that its going says all is done.
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
