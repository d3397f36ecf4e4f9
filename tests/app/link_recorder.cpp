// Stands in for the web browser in the tests of the web link: the http protocol's open command
// is pointed here for a test, as
//   kw_link_recorder.exe "RECORD FOLDER" "%1"
// Each run writes a file of its own into RECORD FOLDER, named after its process id, with four
// lines: the address it was given, the process id of the process that started it, that
// process's program name (as the process list names it), and 1 or 0 as this process runs
// elevated or not (TokenElevation; -1 when it cannot be read). The file appears whole: it is
// written under another name first and then renamed.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "tests/support/token_elevation.h"

namespace {

// The id and program name of the process that started this one; 0 and "" when not found.
std::pair<DWORD, std::string> Parent() {
  std::pair<DWORD, std::string> parent{0, ""};
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return parent;
  }
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) {
      parent.first = entry.th32ParentProcessID;
    }
  }
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (parent.first != 0 && entry.th32ProcessID == parent.first) {
      parent.second = entry.szExeFile;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

// This process's TokenElevation: 1 or 0, or -1 when it cannot be read.
int Elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return -1;
  }
  const int elevated = kwtest::TokenElevated(token);
  CloseHandle(token);
  return elevated;
}

}  // namespace

int WINAPI WinMain(HINSTANCE /*hInstance*/, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/,
                   int /*nShowCmd*/) {
  if (__argc != 3) {
    return 2;
  }
  const std::string record =
      std::string(__argv[1]) + "\\" + std::to_string(GetCurrentProcessId()) + ".txt";
  const auto [pid, name] = Parent();
  const std::string text = std::string(__argv[2]) + "\n" + std::to_string(pid) + "\n" + name +
                           "\n" + std::to_string(Elevated()) + "\n";
  const std::string partial = record + ".partial";
  HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return 1;
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return ok && MoveFileExA(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
