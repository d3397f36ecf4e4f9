// The control of the planting tests: what the program did before it restricted its DLL search.
// It shows the Open dialog and opens the address given on its command line, with comdlg32 and
// shell32 loaded by their bare names and the DLL search left as the system sets it. A DLL
// planted beside it is loaded; a test that sees no marker here could not see one anywhere.
#include <windows.h>
#include <commdlg.h>

namespace {

template <typename F>
F Find(HMODULE module, const char* name) {
  return module == nullptr
             ? nullptr
             : reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

// Exit code: 1 when the dialog could be shown, plus 2 when ShellExecuteA could be called.
int WINAPI WinMain(HINSTANCE /*hInstance*/, HINSTANCE /*hPrevInstance*/, LPSTR lpCmdLine,
                   int /*nShowCmd*/) {
  int reached = 0;
  using ShowFunction = BOOL(WINAPI*)(OPENFILENAMEA*);
  if (const auto show = Find<ShowFunction>(LoadLibraryA("comdlg32.dll"), "GetOpenFileNameA")) {
    char file[MAX_PATH] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.lpstrFilter = "FSX Executable (FSX.EXE)\0fsX.exe\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    show(&ofn);
    reached |= 1;
  }
  using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
  if (const auto open = Find<ShellExecuteFunction>(LoadLibraryA("shell32.dll"), "ShellExecuteA")) {
    open(nullptr, "open", lpCmdLine, "", "", SW_SHOWNORMAL);
    reached |= 2;
  }
  return reached;
}
