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
  std::string FindFirstMatch(const std::string& ansiName) override;
  void ShowMessage(StringView prompt, StringView caption) override;
  [[noreturn]] void EndProgram() override;

 private:
  void* owner_;
};

// FindFirstFileA on `ansiName`: the first match's name, or empty when nothing matches, the
// match is a folder or marked hidden or system, or the search fails. The handle is closed.
std::string FindOrdinaryFile(const std::string& ansiName);

// ShellExecuteA(owner, "open", address, "", "", SW_SHOWNORMAL), from shell32 loaded from the
// system folder at the first call; the result is not examined, and nothing happens when
// shell32 cannot be had.
void OpenWebAddress(void* owner, StringView address);

}  // namespace kw
