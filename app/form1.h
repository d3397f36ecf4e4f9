// The main window, Form1, and the program's start-up. Beside platform.h (the Windows services
// of the handlers) this is what app/ offers.
//
// The window is built in plain Win32 in form1.cpp, for Windows builds only. The wording of the
// run-time's error report is portable, so that the unit tests can read it.
#pragma once

#include <string>
#include <string_view>

#include "common/common.h"

namespace kw {

// The prompt of the report that ends the program when an error leaves a handler:
// "Run-time error 'N':", an empty line, and the description.
inline std::string RunTimeErrorPrompt(Long number, std::string_view description) {
  return "Run-time error '" + std::to_string(number) + "':\n\n" + std::string(description);
}

// Runs the program: creates Form1 hidden with its four controls (Command2, Command1, Label2,
// Label1), fills Label1 with the help text, shows the window centred on the work area with the
// focus on Command2, and runs the message loop until the window is closed. The window is laid
// out in twips at the DPI of its monitor, and again when it moves to a monitor of another DPI.
// `instance` is the module's HINSTANCE, `showCommand` WinMain's nCmdShow.
//
// Returns 0 once the window has been closed, or 1 when the window cannot be created. It does
// not return when the program ends otherwise: after a successful repair the process exits with
// 0; when an error leaves a handler, the run-time's report is shown in a message box captioned
// "Keelwright" and the process exits with the error's number (a kw::RunTimeError), 7 for an
// allocation failure or 51 for any other exception.
int RunForm1(void* instance, int showCommand);

}  // namespace kw
