#include <windows.h>

#include "app/platform.h"
#include "common/system_dll.h"

namespace kw {

namespace {

// Owns a search handle from FindFirstFileW.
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

// The program's text as the wide functions take it: UTF-16 either way.
const wchar_t* Wide(const String& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// What `call` writes into a buffer of `size` characters, when it returns the length written, or
// the size that it needs when the buffer is too small (GetFullPathNameW, GetLongPathNameW).
// Empty when it fails.
template <typename Call>
String Filled(Call call) {
  String out(MAX_PATH, u'\0');
  for (int tries = 0; tries < 3; ++tries) {  // a name can change between two calls
    const DWORD length =
        call(reinterpret_cast<wchar_t*>(out.data()), static_cast<DWORD>(out.size()));
    if (length == 0) {
      return {};
    }
    if (length < out.size()) {
      out.resize(length);
      return out;
    }
    out.assign(length, u'\0');
  }
  return {};
}

// A full name as the wide functions take it at any length: one of MAX_PATH characters or more
// behind the \\?\ prefix (\\?\UNC\ for a share), one with a prefix of its own (\\?\, or \\.\ of
// the device namespace) and any shorter one as it is. The pair of WithoutLongPathPrefix.
String WithLongPathPrefix(const String& full) {
  if (full.size() < MAX_PATH || full.rfind(u"\\\\?\\", 0) == 0 || full.rfind(u"\\\\.\\", 0) == 0) {
    return full;
  }
  return full.rfind(u"\\\\", 0) == 0 ? u"\\\\?\\UNC\\" + full.substr(2) : u"\\\\?\\" + full;
}

}  // namespace

// The wide functions take names of any length, where the ANSI ones stop at MAX_PATH characters,
// and they convert nothing: the names are converted here, by the program's own codec.
std::string ResolveFileName(const std::string& ansiName) {
  const String name = SystemAnsi().FromAnsi(ansiName);
  const String full = Filled([&](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(Wide(name), size, buffer, nullptr);
  });
  if (full.empty()) {
    return {};
  }
  const String asked = WithLongPathPrefix(full);
  return SystemAnsi().ToAnsi(Filled(
      [&](wchar_t* buffer, DWORD size) { return GetLongPathNameW(Wide(asked), buffer, size); }));
}

std::string FindOrdinaryFile(const std::string& ansiName) {
  constexpr DWORD kNotOrdinary =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  WIN32_FIND_DATAW data{};
  const FindHandle find(
      FindFirstFileW(Wide(WithLongPathPrefix(SystemAnsi().FromAnsi(ansiName))), &data));
  if (!find.valid() || (data.dwFileAttributes & kNotOrdinary) != 0) {
    return {};
  }
  const auto* found = reinterpret_cast<const char16_t*>(data.cFileName);
  return SystemAnsi().ToAnsi(StringView(found));
}

Registry& WindowsPlatform::registry() { return Advapi32Registry(); }

const AnsiCodec& WindowsPlatform::codec() { return SystemAnsi(); }

std::string WindowsPlatform::ResolveName(const std::string& ansiName) {
  return ResolveFileName(ansiName);
}

std::string WindowsPlatform::FindFirstMatch(const std::string& ansiName) {
  return FindOrdinaryFile(ansiName);
}

std::size_t WindowsPlatform::SystemCodePageBytes(StringView name) {
  // The system locale's ANSI code page; GetACP answers for this program, whose is UTF-8.
  DWORD codePage = 0;
  if (name.empty() ||
      GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                     reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(WCHAR)) == 0) {
    return name.size();
  }
  const int bytes =
      WideCharToMultiByte(codePage, 0, reinterpret_cast<const wchar_t*>(name.data()),
                          static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
  return bytes > 0 ? static_cast<std::size_t>(bytes) : name.size();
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
