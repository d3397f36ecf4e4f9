// The Windows services of the repair and of the window's handlers: message box, file search,
// ending the program and opening the web link. Windows builds only.
#pragma once

#include "repair/repair.h"

namespace kw {

// The real platform for RepairRegistryPath: the advapi32 registry, the system's ANSI code
// page, FindFirstFileA, MessageBoxA owned by `owner` (an HWND, or null), and ExitProcess.
class WindowsPlatform : public RepairPlatform {
 public:
  explicit WindowsPlatform(void* owner = nullptr) : owner_(owner) {}
  Registry& registry() override;
  const AnsiCodec& codec() override;
  std::string ResolveName(const std::string& ansiName) override;
  std::string FindFirstMatch(const std::string& ansiName) override;
  void ShowMessage(StringView prompt, StringView caption) override;
  [[noreturn]] void EndProgram() override;

 private:
  void* owner_;
};

// GetFullPathNameA on `ansiName`, then GetLongPathNameA on its result: the full, canonical
// name in its long form. Where the ANSI functions refuse the name or its full form for its
// length (MAX_PATH characters or more), their wide forms resolve it, and the name comes back
// with the \\?\ prefix that they need. Empty when that fails, as when nothing of that name
// exists.
std::string ResolveFileName(const std::string& ansiName);

// FindFirstFileA on `ansiName` (FindFirstFileW with the \\?\ prefix on a name of MAX_PATH
// characters or more): the first match's name, or empty when nothing matches, the match is a
// folder or marked hidden or system, or the search fails. The handle is closed.
std::string FindOrdinaryFile(const std::string& ansiName);

// Opens the web address: where this process is elevated, through the desktop's shell
// (OpenThroughDesktopShell), so that the browser does not start elevated too; where it is not,
// or that fails, ShellExecuteA(owner, "open", address, "", "", SW_SHOWNORMAL) from shell32,
// loaded from the system folder at the first call. No result is examined and nothing is shown;
// nothing happens when shell32 cannot be had.
void OpenWebAddress(void* owner, StringView address);

// Whether this process runs elevated (TokenElevation); false when that cannot be read.
bool ProcessIsElevated();

// Hands `address` to the shell that runs the desktop: its own IShellDispatch2::ShellExecute
// with the arguments of the ShellExecuteA call above (operation "open", no parameters, no
// folder, SW_SHOWNORMAL), so that what it starts runs as the signed-in user. ole32 and
// oleaut32 are loaded from the system folder at the first call; COM is initialised on the
// calling thread for the call only. Returns false when any step fails (no shell runs the
// desktop, or it does not offer the way); the address was then not handed over.
bool OpenThroughDesktopShell(StringView address);

}  // namespace kw
