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
// the size that it needs when the buffer is too small (GetFullPathName, GetLongPathName).
// Empty when it fails; `error`, when given, then receives GetLastError.
template <typename Char, typename Call>
std::basic_string<Char> Filled(Call call, DWORD* error = nullptr) {
  std::basic_string<Char> out(MAX_PATH, Char{});
  for (int tries = 0; tries < 3; ++tries) {  // a name can change between two calls
    const DWORD length = call(out.data(), static_cast<DWORD>(out.size()));
    if (length == 0) {
      if (error != nullptr) {
        *error = GetLastError();
      }
      return {};
    }
    if (length < out.size()) {
      out.resize(length);
      return out;
    }
    out.assign(length, Char{});
  }
  return {};
}

// Between the ANSI code page and the wide text of the W functions, by the program's own codec.
std::wstring Wide(const std::string& ansi) {
  const String text = SystemAnsi().FromAnsi(ansi);
  return {text.begin(), text.end()};
}

std::string Ansi(const std::wstring& wide) {
  return SystemAnsi().ToAnsi(
      StringView(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

// A full name with the \\?\ prefix that lets the wide functions take it at any length.
std::wstring LongForm(const std::wstring& full) {
  if (full.rfind(L"\\\\?\\", 0) == 0) {
    return full;
  }
  return full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

// The ANSI functions take names of fewer than MAX_PATH characters; a name that is longer, or
// that resolves to one, is resolved with the wide functions and comes back with the prefix
// \\?\ that they need, which the repair drops.
std::string ResolveLongFileName(const std::string& ansiName) {
  const std::wstring name = Wide(ansiName);
  const std::wstring full = Filled<wchar_t>([&](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(name.c_str(), size, buffer, nullptr);
  });
  if (full.empty()) {
    return {};
  }
  const std::wstring prefixed = LongForm(full);
  return Ansi(Filled<wchar_t>([&](wchar_t* buffer, DWORD size) {
    return GetLongPathNameW(prefixed.c_str(), buffer, size);
  }));
}

}  // namespace

std::string ResolveFileName(const std::string& ansiName) {
  DWORD error = ERROR_SUCCESS;
  const std::string full = Filled<char>(
      [&](char* buffer, DWORD size) {
        return GetFullPathNameA(ansiName.c_str(), size, buffer, nullptr);
      },
      &error);
  if (full.empty()) {
    return error == ERROR_FILENAME_EXCED_RANGE ? ResolveLongFileName(ansiName) : std::string();
  }
  std::string resolved = Filled<char>(
      [&](char* buffer, DWORD size) { return GetLongPathNameA(full.c_str(), buffer, size); },
      &error);
  if (resolved.empty() && error == ERROR_FILENAME_EXCED_RANGE) {
    return ResolveLongFileName(full);
  }
  return resolved;
}

std::string FindOrdinaryFile(const std::string& ansiName) {
  constexpr DWORD kNotOrdinary =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const std::wstring wide = Wide(ansiName);
  if (wide.size() >= MAX_PATH) {
    WIN32_FIND_DATAW data{};
    const FindHandle find(FindFirstFileW(LongForm(wide).c_str(), &data));
    if (!find.valid() || (data.dwFileAttributes & kNotOrdinary) != 0) {
      return {};
    }
    return Ansi(data.cFileName);
  }
  WIN32_FIND_DATAA data{};
  const FindHandle find(FindFirstFileA(ansiName.c_str(), &data));
  if (!find.valid() || (data.dwFileAttributes & kNotOrdinary) != 0) {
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
