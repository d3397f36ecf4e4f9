#include <windows.h>

#include "app/platform.h"
#include "common/system_dll.h"

namespace kw {

namespace {

// Owns a search handle from FindFirstFileA.
class FindHandle {
 public:
  explicit FindHandle(HANDLE h) : h_(h) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (h_ != INVALID_HANDLE_VALUE) {
      FindClose(h_);
    }
  }
  [[nodiscard]] bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// What `call` writes into a buffer of `size` characters, when it returns the length written, or
// the size that it needs when the buffer is too small (GetFullPathNameA, GetLongPathNameA).
// Empty when it fails.
template <typename Call>
std::string Filled(Call call) {
  std::string out(MAX_PATH, '\0');
  for (int tries = 0; tries < 3; ++tries) {  // a name can change between two calls
    const DWORD length = call(out.data(), static_cast<DWORD>(out.size()));
    if (length == 0) {
      return {};
    }
    if (length < out.size()) {
      out.resize(length);
      return out;
    }
    out.assign(length, '\0');
  }
  return {};
}

}  // namespace

std::string ResolveFileName(const std::string& ansiName) {
  const std::string full = Filled([&](char* buffer, DWORD size) {
    return GetFullPathNameA(ansiName.c_str(), size, buffer, nullptr);
  });
  if (full.empty()) {
    return {};
  }
  return Filled(
      [&](char* buffer, DWORD size) { return GetLongPathNameA(full.c_str(), buffer, size); });
}

std::string FindOrdinaryFile(const std::string& ansiName) {
  WIN32_FIND_DATAA data{};
  const FindHandle find(FindFirstFileA(ansiName.c_str(), &data));
  if (!find.valid()) {
    return {};
  }
  constexpr DWORD kNotOrdinary =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if ((data.dwFileAttributes & kNotOrdinary) != 0) {
    return {};
  }
  return data.cFileName;
}

Registry& WindowsPlatform::registry() { return Advapi32Registry(); }

const AnsiCodec& WindowsPlatform::codec() { return SystemAnsi(); }

std::string WindowsPlatform::ResolveName(const std::string& ansiName) {
  return ResolveFileName(ansiName);
}

std::string WindowsPlatform::FindFirstMatch(const std::string& ansiName) {
  return FindOrdinaryFile(ansiName);
}

void WindowsPlatform::ShowMessage(StringView prompt, StringView caption) {
  const std::string text = SystemAnsi().ToAnsi(prompt);
  const std::string title = SystemAnsi().ToAnsi(caption);
  MessageBoxA(static_cast<HWND>(owner_), text.c_str(), title.c_str(), MB_OK);
}

void WindowsPlatform::EndProgram() { ExitProcess(0); }

// shell32 is loaded when the link is first clicked, not at start-up: loading it and what it
// pulls in is a noticeable share of the program's start, and most runs never open the link.
void OpenWebAddress(void* owner, StringView address) {
  // ShellExecuteA from an elevated process starts the browser elevated when none runs yet: an
  // internet-facing program with administrator rights. The desktop's shell starts it as the
  // signed-in user instead.
  if (ProcessIsElevated() && OpenThroughDesktopShell(address)) {
    return;
  }
  using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
  static const SystemDll shell32("shell32.dll");  // kept for the life of the process
  static const auto shellExecute = shell32.Find<ShellExecuteFn>("ShellExecuteA");
  if (shellExecute == nullptr) {
    return;
  }
  const std::string file = SystemAnsi().ToAnsi(address);
  shellExecute(static_cast<HWND>(owner), "open", file.c_str(), "", "", SW_SHOWNORMAL);
}

}  // namespace kw
