// The Windows services of the repair and of the window's handlers: message box, file search,
// ending the program and opening the web link. Windows builds only.
#pragma once

#include "repair/repair.h"

namespace kw {

// The real platform for RepairRegistryPath: the advapi32 registry, the ANSI code page,
// ResolveFileName, FindOrdinaryFile, MessageBoxA owned by `owner` (an HWND, or null), and
// ExitProcess.
class WindowsPlatform : public RepairPlatform {
 public:
  explicit WindowsPlatform(void* owner = nullptr) : owner_(owner) {}
  Registry& registry() override;
  const AnsiCodec& codec() override;
  std::string ResolveName(const std::string& ansiName) override;
  std::string FindFirstMatch(const std::string& ansiName) override;
  // WideCharToMultiByte's count in the system locale's ANSI code page (GetLocaleInfoW); the
  // UTF-16 count where that cannot be had.
  std::size_t SystemCodePageBytes(StringView name) override;
  void ShowMessage(StringView prompt, StringView caption) override;
  [[noreturn]] void EndProgram() override;

 private:
  void* owner_;
};

// GetFullPathNameW on `ansiName`, then GetLongPathNameW on its result: the full, canonical name
// in its long form, in the ANSI code page. A full name of MAX_PATH characters or more is asked
// for behind the \\?\ prefix, which it then keeps. Empty when that fails, as when nothing of
// that name exists.
std::string ResolveFileName(const std::string& ansiName);

// FindFirstFileW on `ansiName` (behind the \\?\ prefix where it has MAX_PATH characters or more):
// the first match's name, or empty when nothing matches, the match is a folder or marked hidden
// or system, or the search fails. The handle is closed.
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
