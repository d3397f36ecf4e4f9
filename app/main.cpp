// The entry point: the program is its main window.
#include <windows.h>

#include "app/form1.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  return kw::RunForm1(instance, showCommand);
}
