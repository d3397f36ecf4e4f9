// The main window, Form1, and the program's start-up. Beside platform.h (the Windows services
// of the handlers) this is what app/ offers.
//
// app/ is the Windows program and is built only for Windows. Its sources that call Windows end
// in _win32 (form1_win32.cpp, main_win32.cpp, platform_win32.cpp, desktop_shell_win32.cpp);
// terminate.cpp is plain C++ that replaces a piece of the GNU run-time in this program only.
#pragma once

namespace kw {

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
