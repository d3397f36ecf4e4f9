// The entry point: the program is its main window.
#include <windows.h>

#include "app/form1.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/,
                   int nShowCmd) {
  return kw::RunForm1(hInstance, nShowCmd);
}
