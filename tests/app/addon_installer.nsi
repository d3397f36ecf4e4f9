; An add-on installer of the kind that FS9 and FSX add-ons ship, built with NSIS for the tests:
; it finds FSX's folder through SetupPath, the folder its own setup writes with a closing
; backslash, and installs below it; FS9 through EXE Path, which its readers end with "\...".
; It refuses, with exit code 3 (FSX) or 4 (FS9), where a value does not lead to the simulator's
; program. makensis -DPAYLOAD=FILE -DOUTFILE=EXE addon_installer.nsi
Unicode true
Name "Keelwright Add-on Check"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SilentInstall silent
InstallDir "$PROGRAMFILES\Keelwright Add-on Check"
InstallDirRegKey HKLM "SOFTWARE\Microsoft\Microsoft Games\Flight Simulator\10.0" "SetupPath"

Section
  ReadRegStr $0 HKLM "SOFTWARE\Microsoft\Microsoft Games\Flight Simulator\10.0" "SetupPath"
  IfFileExists "$0fsx.exe" fsx_found
    SetErrorLevel 3
    Abort
  fsx_found:
  ReadRegStr $1 HKLM "SOFTWARE\Microsoft\Microsoft Games\Flight Simulator\9.0" "EXE Path"
  IfFileExists "$1\fs9.exe" fs9_found
    SetErrorLevel 4
    Abort
  fs9_found:
  SetOutPath "$INSTDIR\Keelwright Check"
  File "/oname=keelwright-check.txt" "${PAYLOAD}"
SectionEnd
