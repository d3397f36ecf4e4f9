// A DLL that only tells that it was loaded: when a process maps it, it creates the file
// "<its own file name>.loaded" in the folder named by the environment variable KW_MARKER_DIR,
// holding the full name of that process's program. Without the variable it does nothing.
//
// It exports nothing and uses kernel32 alone (no C run-time), so planted under the name of any
// other DLL it runs no code but this, whatever it was loaded for.
#include <windows.h>

// The part of `path` after its last backslash or slash.
static const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') {
      base = p + 1;
    }
  }
  return base;
}

static void LeaveMarker(HINSTANCE self) {
  char marker[MAX_PATH + 1];
  char own[MAX_PATH];
  char program[MAX_PATH];
  const DWORD folder = GetEnvironmentVariableA("KW_MARKER_DIR", marker, MAX_PATH);
  const DWORD ownLength = GetModuleFileNameA(self, own, MAX_PATH);
  const DWORD programLength = GetModuleFileNameA(NULL, program, MAX_PATH);
  const char* name = BaseName(own);
  if (folder == 0 || folder >= MAX_PATH || ownLength == 0 || ownLength >= MAX_PATH ||
      programLength == 0 || programLength >= MAX_PATH ||
      folder + 1 + lstrlenA(name) + 7 >= MAX_PATH) {
    return;
  }
  lstrcatA(marker, "\\");
  lstrcatA(marker, name);
  lstrcatA(marker, ".loaded");
  HANDLE file =
      CreateFileA(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, program, programLength, &written, NULL);
    CloseHandle(file);
  }
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    LeaveMarker(self);
  }
  return TRUE;
}
