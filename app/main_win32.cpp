// The entry point: the program is its main window.
#include <windows.h>

#include "app/form1.h"
#include "common/system_dll.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/,
                   int nShowCmd) {
  // Before anything else: from here on no DLL comes from the program's folder (a Downloads
  // folder, as a rule) or the current one, only from the system folder. Where Windows lacks
  // this (Windows 7 without KB2533623), the DLLs that the program binds itself (comdlg32,
  // shell32, ole32, oleaut32) still come from the system folder by their full names, but the
  // DLLs that the Open dialog and the shell load by bare name are looked for beside the program
  // first. What was loaded before this line, the program's imports, Windows takes from the
  // system folder as known DLLs.
  kw::RestrictDllSearchToSystemFolder();
  return kw::RunForm1(hInstance, nShowCmd);
}
