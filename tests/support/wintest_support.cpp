/*
 * Gives the Windows-side tests their helpers. They locate the program builds, find and wait on
 * top-level windows, drive file dialogs and read message boxes, and list the DLLs a mapped PE
 * image imports. Child processes run either with captured output or held open, and scratch
 * registry keys, temporary folders and long paths remove only what they made. Two namespace-scope
 * initializers run at program start: one asks for per-monitor DPI awareness, and the other ends
 * the process unless the prefix carries the session's marker file. LinkRecorder points the http
 * open command in both registry views at a recorder program and restores the saved commands when
 * it is destroyed. The recorder's runs leave text files, which Openings and Remaining read and
 * delete.
 */
#include "tests/support/wintest_support.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "common/system_dll.h"

namespace kwtest {

namespace {

// Collect gets this state through its LPARAM; a null cls accepts any class.
struct Search {
  DWORD pid;
  const char* cls;
  std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // The class name is compared exactly, so case matters; hidden windows never match.
  if (pid == s->pid && IsWindowVisible(hwnd) && (s->cls == nullptr || ClassName(hwnd) == s->cls)) {
    s->found.push_back(hwnd);
  }
  // Returning TRUE keeps EnumWindows going over every top-level window.
  return TRUE;
}

// Everything below a folder, then the folder.
void RemoveTree(const std::string& path) {
  std::string list = path;
  list.append(2, '\0');  // SHFileOperation wants a double-NUL list
  SHFILEOPSTRUCTA op{};
  op.wFunc = FO_DELETE;
  op.pFrom = list.c_str();
  op.fFlags = FOF_NO_UI;
  // A missing path is left alone. Attributes are reset only on the folder's direct entries, not on
  // entries further down.
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // Hidden and system files are deleted too, once their attributes are plain again.
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        SetFileAttributesA((path + "\\" + data.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
      } while (FindNextFileA(h, &data));
      FindClose(h);
    }
    SHFileOperationA(&op);
  }
}

// Made while the program starts, before any test makes a window. Wine 8 knows no second version
// of per-monitor awareness and has made every process aware of the first already.
const bool kPerMonitorAware = [] {
  using Set = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using Get = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using Awareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const auto set = kw::LoadedFunction<Set>("user32.dll", "SetProcessDpiAwarenessContext");
  const auto get = kw::LoadedFunction<Get>("user32.dll", "GetThreadDpiAwarenessContext");
  const auto awareness =
      kw::LoadedFunction<Awareness>("user32.dll", "GetAwarenessFromDpiAwarenessContext");
  // If any of the three is missing, the process is left as it is and false is reported.
  if (set == nullptr || get == nullptr || awareness == nullptr) {
    return false;
  }
  // Version 2 is tried first, and version 1 only when it is refused. Either version reads back as
  // DPI_AWARENESS_PER_MONITOR_AWARE.
  if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) == FALSE) {
    set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  }
  return awareness(get()) == DPI_AWARENESS_PER_MONITOR_AWARE;
}();

// Before any test: the prefix is one that a test session made, or nothing runs.
const bool kInThrowawayPrefix = [] {
  // KW_PREFIX_MARKER is a file path; its presence marks a prefix a test session made.
  if (GetFileAttributesA(KW_PREFIX_MARKER) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  std::fputs(
      "kw_win_tests: not running here. The tests write and remove both simulators' registry "
      "keys and change the http protocol's command and display settings of the Wine prefix "
      "they run in, so they run only in a throwaway prefix that their session made, marked "
      "with " KW_PREFIX_MARKER
      "; this one has no such file. Run them with make "
      "test, or with ctest and no WINEPREFIX exported.\n",
      stderr);
  // This runs during static initialization, so no test starts; the exit status is
  // KW_REFUSED_STATUS.
  ExitProcess(KW_REFUSED_STATUS);
}();

}  // namespace

bool PerMonitorAware() { return kPerMonitorAware; }

int WineMajorVersion() {
  const auto version = kw::LoadedFunction<const char*(CDECL*)()>("ntdll.dll", "wine_get_version");
  // atoi takes the leading number, so "8.0" gives 8. The result is 0 when ntdll has no such
  // export.
  return version != nullptr ? std::atoi(version()) : 0;
}

std::string ProgramPath(int bits) {
  // The environment variable wins for either width. Otherwise the own width uses KW_EXE_PATH and
  // the other width uses the build tree; for example, a 64-bit test asking for 32 gets
  // KW_SOURCE_DIR/build/win32/app/Keelwright.exe.
  const char* set = std::getenv(bits == 32 ? "KW_PROGRAM_WIN32" : "KW_PROGRAM_WIN64");
  std::string path = KW_EXE_PATH;
  if (set != nullptr && *set != '\0') {
    path = set;
  } else if (bits != kBits) {
    path = KW_SOURCE_DIR "/build/win" + std::to_string(bits) + "/app/Keelwright.exe";
  }
  return WindowsPath(path);
}

std::string WindowsPath(const std::string& path) {
  // A rooted Unix path lands on Wine's current drive, Z: for the build tree.
  char full[MAX_PATH] = {};
  const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  // n counts characters without the NUL, and n >= MAX_PATH means the buffer was too small; in both
  // failure cases the input comes back unchanged.
  return n > 0 && n < MAX_PATH ? std::string(full, n) : path;
}

const char* ThirtyTwoBitRefused() {
  const char* refused = std::getenv("KW_32BIT_REFUSED");
  // An empty variable counts as unset; the text is returned so a test can show the reason.
  return refused != nullptr && *refused != '\0' ? refused : nullptr;
}

std::vector<int> BuildsThatRunHere() {
  std::vector<int> builds;
  // The 32-bit build runs unless it is refused; the 64-bit build runs only on a 64-bit system.
  if (ThirtyTwoBitRefused() == nullptr) {
    builds.push_back(32);
  }
  if (SystemIs64Bit()) {
    builds.push_back(64);
  }
  return builds;
}

bool SystemIs64Bit() {
  if (kBits == 64) {
    return true;
  }
  BOOL wow64 = FALSE;
  // A 32-bit process on a 64-bit system reports WOW64.
  return IsWow64Process(GetCurrentProcess(), &wow64) != FALSE && wow64 != FALSE;
}

std::vector<HWND> TopWindows(DWORD pid, const char* cls) {
  // pid 0 stands for the calling process.
  Search s{pid == 0 ? GetCurrentProcessId() : pid, cls, {}};
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND WaitForWindow(DWORD pid, const char* cls, const char* title, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  // A process that has ended, by a crash say, shows no window any more: no use waiting on.
  const HANDLE process = pid != 0 ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr;
  HWND found = nullptr;
  // The loop stops when a window is found, when the process has ended, or when the time runs out;
  // with timeoutMs 0 it may not search at all.
  for (bool ended = false; found == nullptr && !ended && GetTickCount64() < end;) {
    for (HWND hwnd : TopWindows(pid, cls)) {
      if (title == nullptr || WindowText(hwnd) == title) {
        found = hwnd;
        break;
      }
    }
    if (process != nullptr) {
      // This wait on the process doubles as the 50 ms pause between searches.
      ended = WaitForSingleObject(process, 50) == WAIT_OBJECT_0;
    } else {
      Sleep(50);
    }
  }
  if (process != nullptr) {
    CloseHandle(process);
  }
  return found;
}

bool WaitForGone(HWND hwnd, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  // A handle that is already gone returns true at once.
  while (IsWindow(hwnd)) {
    if (GetTickCount64() >= end) {
      return false;
    }
    Sleep(50);
  }
  return true;
}

std::wstring Wide(const std::string& utf8) {
  // UTF-16 never needs more units than UTF-8 has bytes, so this size suffices. The result is cut
  // to the count written, which is empty on failure.
  std::wstring out(utf8.size(), L'\0');
  out.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                                          static_cast<int>(utf8.size()), out.data(),
                                                          static_cast<int>(out.size()))));
  return out;
}

std::string Utf8(const std::wstring& wide) {
  // Each UTF-16 unit yields at most three UTF-8 bytes; a surrogate pair (two units) yields four.
  std::string out(wide.size() * 3, '\0');
  out.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                          static_cast<int>(out.size()), nullptr, nullptr)));
  return out;
}

std::string WindowText(HWND hwnd) {
  char text[4096] = {};
  DWORD_PTR copied = 0;
  // The time-out and SMTO_ABORTIFHUNG keep a hung window from blocking the test; copied stays 0 on
  // failure, giving an empty string.
  SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  return std::string(text, copied);
}

std::string ClassName(HWND hwnd) {
  char name[256] = {};
  const int n = GetClassNameA(hwnd, name, sizeof name);
  return std::string(name, n > 0 ? n : 0);
}

bool TypeFileNameAndConfirm(HWND dialog, const std::string& name) {
  // The file-name box: a combo box (cmb13) in the Explorer-style dialog, an edit (edt1) in the
  // older one.
  constexpr int kCmb13 = 0x47C;
  constexpr int kEdt1 = 0x480;
  // The Explorer-style box is tried first.
  HWND box = GetDlgItem(dialog, kCmb13);
  if (box == nullptr) {
    box = GetDlgItem(dialog, kEdt1);
  }
  HWND ok = GetDlgItem(dialog, IDOK);
  if (box == nullptr || ok == nullptr) {
    return false;
  }
  const std::wstring wide = Wide(name);
  DWORD_PTR result = 0;
  // The wide message carries a non-ASCII name intact.
  if (SendMessageTimeoutW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                          SMTO_ABORTIFHUNG, kWaitMs, &result) == 0) {
    return false;
  }
  // The click is posted, so true means only that it was queued, not that the dialog closed.
  Click(ok);
  return true;
}

bool CancelDialog(HWND dialog) {
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  if (cancel == nullptr) {
    return false;
  }
  Click(cancel);
  return true;
}

std::string MessageBoxText(HWND box) {
  constexpr int kPromptId = 0xFFFF;  // the static control of a standard message box
  HWND prompt = GetDlgItem(box, kPromptId);
  wchar_t text[4096] = {};
  DWORD_PTR copied = 0;
  if (prompt == nullptr ||
      SendMessageTimeoutW(prompt, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, 5000, &copied) == 0) {
    return {};
  }
  return Utf8(std::wstring(text, copied));
}

std::string MessageBoxOffers(HWND box) {
  const struct {
    int id;
    const char* name;
  } kButtons[] = {{IDOK, "OK"},
                  {IDCANCEL, "Cancel"},
                  {IDABORT, "Abort"},
                  {IDRETRY, "Retry"},
                  {IDIGNORE, "Ignore"},
                  {IDYES, "Yes"},
                  {IDNO, "No"},
                  {IDHELP, "Help"},
                  {IDTRYAGAIN, "Try Again"},
                  {IDCONTINUE, "Continue"}};
  std::string buttons;
  bool icon = false;
  // Children are visited in z-order, and buttons are listed in that order, unknown ids as numbers;
  // for example "OK, Cancel; an icon".
  for (HWND c = GetWindow(box, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) {
      continue;  // Wine makes every button of its template and hides those not asked for
    }
    const std::string cls = ClassName(c);
    if (_stricmp(cls.c_str(), "Button") == 0) {
      const int id = GetDlgCtrlID(c);
      const auto* known = std::find_if(std::begin(kButtons), std::end(kButtons),
                                       [&](const auto& b) { return b.id == id; });
      buttons += (buttons.empty() ? "" : ", ") +
                 (known != std::end(kButtons) ? std::string(known->name) : std::to_string(id));
    } else if (_stricmp(cls.c_str(), "Static") == 0 &&
               (GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      // Wine keeps the icon's control, empty and of no size, in a box without an icon.
      RECT r{};
      GetClientRect(c, &r);
      // An icon counts only when the control has an icon handle and a non-empty client area.
      icon = icon || (SendMessageA(c, STM_GETICON, 0, 0) != 0 && !IsRectEmpty(&r));
    }
  }
  return (buttons.empty() ? "no button" : buttons) + (icon ? "; an icon" : "; no icon");
}

// PostMessageA returns without waiting for the button to act.
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

const BYTE* MappedBase(HMODULE module) {
  // Clears the low two bits of the handle, which a module mapped as data carries as flags, to
  // reach the image's first byte.
  return reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(module) & ~ULONG_PTR{3});
}

std::vector<std::string> ImportedDlls(const BYTE* base, WORD* machine) {
  // The file header and the optional header's Magic sit at the same offsets in the 32-bit and
  // 64-bit forms, so reading them as 32-bit is enough to tell which form this is.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  if (machine != nullptr) {
    *machine = nt->FileHeader.Machine;
  }
  // The data directories end the optional header, which is longer in a 64-bit image.
  const IMAGE_DATA_DIRECTORY* dirs =
      nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC
          ? reinterpret_cast<const IMAGE_NT_HEADERS64*>(nt)->OptionalHeader.DataDirectory
          : nt->OptionalHeader.DataDirectory;
  std::vector<std::string> names;
  // Each list ends at a descriptor whose name field is 0.
  if (const DWORD rva = dirs[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress; rva != 0) {
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + rva); d->Name != 0;
         ++d) {
      // emplace_back returns the new string, which CharLowerA lowercases in place.
      CharLowerA(names.emplace_back(reinterpret_cast<const char*>(base + d->Name)).data());
    }
  }
  if (const DWORD rva = dirs[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress; rva != 0) {
    for (auto* d = reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(base + rva);
         d->DllNameRVA != 0; ++d) {
      CharLowerA(names.emplace_back(reinterpret_cast<const char*>(base + d->DllNameRVA)).data());
    }
  }
  return names;
}

Captured RunCaptured(const std::string& commandLine) {
  // An exit code of -1 remains when the start fails or the child has not ended in time.
  Captured result{static_cast<DWORD>(-1), {}};
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) {
    return result;
  }
  // Only the write end is inherited by the child.
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::string command = commandLine;
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  CloseHandle(write);  // the child holds the only write end now: the pipe breaks when it ends
  if (started) {
    // Only what is there is read, so that no read waits past the time-out.
    const ULONGLONG end = GetTickCount64() + kWaitMs;
    char buffer[4096];
    DWORD available = 0;
    // PeekNamedPipe fails once the pipe is broken and drained, which ends the loop.
    while (PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr)) {
      DWORD n = 0;
      if (available > 0 &&
          ReadFile(read, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr)) {
        result.output.append(buffer, n);
      } else if (available == 0 && WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
        break;  // ended, and all it wrote is read
      } else if (GetTickCount64() >= end) {
        TerminateProcess(process.hProcess, static_cast<UINT>(-1));
        break;
      } else {
        Sleep(20);
      }
    }
    // The child gets up to kWaitMs more to end; the exit code is read only if it did.
    if (WaitForSingleObject(process.hProcess, kWaitMs) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &result.exitCode);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(read);
  return result;
}

Child::~Child() {
  if (info_.hProcess != nullptr) {
    TerminateProcess(info_.hProcess, 1);  // fails, harmlessly, once the program has ended
    // Waits for the process to go before its handles are closed.
    WaitForSingleObject(info_.hProcess, kWaitMs);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
}

DWORD Child::Start(const std::string& exe, const std::string& arguments, const std::string& folder,
                   const std::string& environment, HANDLE token) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // The program path is quoted so spaces in it do not split the command line.
  std::string command = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
  // A non-empty environment must be a block of NUL-ended strings closed by an extra NUL; an empty
  // one makes the child inherit this process's environment.
  auto* block = environment.empty() ? nullptr : const_cast<char*>(environment.data());
  const char* in = folder.empty() ? nullptr : folder.c_str();
  const BOOL started = token == nullptr
                           ? CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                            block, in, &startup, &info_)
                           : CreateProcessAsUserA(token, exe.c_str(), command.data(), nullptr,
                                                  nullptr, FALSE, 0, block, in, &startup, &info_);
  // Returns 0 on success and the system error code otherwise.
  return started ? 0 : GetLastError();
}

DWORD Child::ExitCode(DWORD waitMs) const {
  if (WaitForSingleObject(info_.hProcess, waitMs) != WAIT_OBJECT_0) {
    return STILL_ACTIVE;  // still running, or never started
  }
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

bool Idle(HWND window) {
  DWORD_PTR result = 0;
  // SendMessageTimeout returns only after the window's thread handles WM_NULL, so true means that
  // thread reached its message loop within kWaitMs.
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &result) != 0;
}

HelperThread::HelperThread(std::function<void()> work) {
  // The work is moved to the heap so it outlives the constructor. Run takes it over only when the
  // thread exists; otherwise owned frees it here.
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  thread_ = CreateThread(nullptr, 0, Run, owned.get(), 0, nullptr);
  if (thread_ != nullptr) {
    owned.release();  // NOLINT(bugprone-unused-return-value): the thread's now
  }
}

HelperThread::~HelperThread() {
  if (thread_ != nullptr) {
    // Waits at most kWaitMs for the thread to finish.
    WaitForSingleObject(thread_, kWaitMs);
    CloseHandle(thread_);  // a thread still running keeps running, with what it owns
  }
}

bool HelperThread::Join(DWORD timeoutMs) {
  return thread_ != nullptr && WaitForSingleObject(thread_, timeoutMs) == WAIT_OBJECT_0;
}

DWORD WINAPI HelperThread::Run(void* work) {
  // The function is deleted after it returns, on the new thread.
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
  (*owned)();
  return 0;
}

ScratchKey::ScratchKey(std::string path) : path_(std::move(path)) {
  HKEY key = nullptr;
  // The key is looked up in the 32-bit view. Finding it clears ours_, so the destructor leaves a
  // foreign key alone.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) ==
      ERROR_SUCCESS) {
    const kw::OpenKey owner = Owned(key);
    ours_ = false;
    ADD_FAILURE() << "HKEY_LOCAL_MACHINE\\" << path_
                  << " exists already (32-bit view): the test needs it absent, and leaves a key "
                     "that it did not make alone";
  }
}

ScratchKey::~ScratchKey() {
  if (ours_) {
    DeleteKeyTree(path_);
  }
}

DWORD DesktopShellProcess() {
  HWND shell = GetShellWindow();
  DWORD pid = 0;
  // Without a shell window, the desktop window's process stands in.
  GetWindowThreadProcessId(shell != nullptr ? shell : GetDesktopWindow(), &pid);
  return pid;
}

int ProcessElevated(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  HANDLE token = nullptr;
  // Returns -1 when the process or its token cannot be opened; whatever was opened is closed
  // either way.
  const bool opened = process != nullptr && OpenProcessToken(process, TOKEN_QUERY, &token) != FALSE;
  const int elevated = opened ? TokenElevated(token) : -1;
  if (token != nullptr) {
    CloseHandle(token);
  }
  if (process != nullptr) {
    CloseHandle(process);
  }
  return elevated;
}

void DeleteKeyTree(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  {
    const kw::OpenKey owner = Owned(key);
    // With a null subkey, the key's subkeys and values are removed but not the key itself, which
    // the next call removes in the 32-bit view.
    RegDeleteTreeA(key, nullptr);
  }  // closed before the key itself goes
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_32KEY, 0);
}

LONG ReadValue(const std::string& path, const std::string& name, REGSAM view, DWORD* type,
               std::string* data) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key);
  if (status != ERROR_SUCCESS) {
    return status;
  }
  const kw::OpenKey owner = Owned(key);
  DWORD size = 0;
  // The first query gets the size and the second fills the buffer; the result is then cut to the
  // size actually written.
  status = RegQueryValueExA(key, name.c_str(), nullptr, type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    data->assign(size, '\0');
    status = RegQueryValueExA(key, name.c_str(), nullptr, type,
                              reinterpret_cast<BYTE*>(data->data()), &size);
    data->resize(size);
  }
  return status;
}

LONG ReadText(const std::string& path, const std::string& name, REGSAM view, DWORD* type,
              std::string* text) {
  HKEY key = nullptr;
  // The wide calls read non-ASCII names and text as UTF-16, which the caller receives as UTF-8.
  LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(path).c_str(), 0, KEY_READ | view, &key);
  if (status != ERROR_SUCCESS) {
    return status;
  }
  const kw::OpenKey owner = Owned(key);
  const std::wstring value = Wide(name);
  DWORD size = 0;
  status = RegQueryValueExW(key, value.c_str(), nullptr, type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    // size is in bytes; one trailing NUL, as REG_SZ data usually stores, is dropped below.
    std::wstring data(size / sizeof(wchar_t), L'\0');
    status = RegQueryValueExW(key, value.c_str(), nullptr, type,
                              reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size / sizeof(wchar_t));
    if (!data.empty() && data.back() == L'\0') {
      data.pop_back();
    }
    *text = Utf8(data);
  }
  return status;
}

ScratchDir::ScratchDir(const std::string& name) {
  char temp[MAX_PATH] = {};
  // The temporary path ends with a backslash, so name is appended directly.
  GetTempPathA(MAX_PATH, temp);
  path_ = std::string(temp) + name;
  if (GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES) {
    ours_ = false;
    ADD_FAILURE() << path_
                  << " exists already: the test needs it absent, and leaves a folder that it "
                     "did not make alone";
  } else {
    // The folder is created only when it was absent, so a folder that is not ours is never
    // touched.
    EXPECT_TRUE(CreateDirectoryA(path_.c_str(), nullptr))
        << "CreateDirectoryA(" << path_ << "): error " << GetLastError();
  }
  // The temporary folder may be given in its short (8.3) form.
  char full[MAX_PATH] = {};
  // Resolved after the create, since the long form exists only for a path that exists.
  const DWORD length = GetLongPathNameA(path_.c_str(), full, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    path_.assign(full, length);
  }
}

ScratchDir::~ScratchDir() {
  if (ours_) {
    RemoveTree(path_);
  }
}

std::string ScratchDir::AddFile(const std::string& name, DWORD attributes) const {
  std::string full = path_ + "\\" + name;
  // A folder that is not ours gets no new files; the path is still returned.
  if (!ours_) {
    return full;
  }
  // CREATE_ALWAYS truncates an existing file; attributes such as FILE_ATTRIBUTE_HIDDEN are set
  // afterwards.
  HANDLE h = CreateFileW(Wide(full).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
  }
  SetFileAttributesW(Wide(full).c_str(), attributes);
  return full;
}

std::string ScratchDir::AddFolder(const std::string& name) const {
  std::string full = path_ + "\\" + name;
  if (!ours_) {
    return full;
  }
  // Each level is created in turn: for "a\\b" it makes path_\\a, then the full path (substr with
  // npos). Errors for folders that already exist are ignored.
  for (std::size_t end = path_.size() + 1; end != std::string::npos;) {
    end = full.find('\\', end + 1);
    CreateDirectoryW(Wide(full.substr(0, end)).c_str(), nullptr);
  }
  return full;
}

LongPaths::~LongPaths() {
  // Undoing in reverse order of creation removes each file before its folder.
  for (std::size_t i = made_.size(); i-- > 0;) {  // deepest first
    (made_[i].folder ? RemoveDirectoryW : DeleteFileW)(made_[i].name.c_str());
  }
}

bool LongPaths::AddWithFsx(const std::string& path) {
  // The "\\\\?\\" prefix lifts the MAX_PATH limit. The search starts at 7 to skip "\\\\?\\" and
  // the "C:\\" root.
  const std::wstring folder = L"\\\\?\\" + Wide(path);
  // Each folder along the path that is not there yet, the last one always.
  for (std::size_t end = folder.find(L'\\', 7); end != std::wstring::npos;
       end = folder.find(L'\\', end + 1)) {
    const std::wstring above = folder.substr(0, end);
    // Folders that already existed are not recorded, so the destructor leaves them.
    if (GetFileAttributesW(above.c_str()) == INVALID_FILE_ATTRIBUTES) {
      if (!CreateDirectoryW(above.c_str(), nullptr)) {
        return false;
      }
      made_.push_back({above, true});
    }
  }
  // The last folder must be new; if it already exists, false is returned.
  if (!CreateDirectoryW(folder.c_str(), nullptr)) {
    return false;
  }
  made_.push_back({folder, true});
  const HANDLE file = CreateFileW((folder + L"\\FSX.EXE").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  CloseHandle(file);
  made_.push_back({folder + L"\\FSX.EXE", false});
  return true;
}

namespace {

constexpr char kHttpCommand[] = "SOFTWARE\\Classes\\http\\shell\\open\\command";

// Sets the default value of kHttpCommand in `view` to `command` (with its NUL), or removes it
// when `command` is empty.
LONG SetHttpCommand(REGSAM view, const std::string& command) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kHttpCommand, 0, nullptr, 0,
                                KEY_SET_VALUE | view, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    return status;
  }
  const kw::OpenKey owner = Owned(key);
  // The size includes the NUL the caller appended. An empty command deletes the default value,
  // which is how a value that was absent is restored.
  status = command.empty() ? RegDeleteValueA(key, nullptr)
                           : RegSetValueExA(key, nullptr, 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(command.data()),
                                            static_cast<DWORD>(command.size()));
  return status;
}

}  // namespace

LinkRecorder::LinkRecorder() : dir_("keelwright-link"), records_(dir_.AddFolder("opened")) {
  if (!dir_.ours()) {
    // saved_ stays empty, so the destructor restores nothing.
    status_ = ERROR_ALREADY_EXISTS;  // the command is left as it is
    return;
  }
  // Both commands are read before either is set: on a 32-bit system both views are one key.
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    DWORD type = 0;
    std::string old;
    // An unreadable value is kept as empty, so restoring it deletes the value. A value that was
    // read keeps its stored NUL, which SetHttpCommand writes back.
    if (ReadValue(kHttpCommand, "", view, &type, &old) != ERROR_SUCCESS) {
      old.clear();
    }
    saved_.emplace_back(view, old);
  }
  const std::string command =
      "\"" + WindowsPath(KW_RECORDER_EXE) + "\" \"" + records_ + "\" \"%1\"" + '\0';
  for (const auto& [view, old] : saved_) {
    // A failure in either view is kept in status_, the later view's failure winning.
    if (const LONG status = SetHttpCommand(view, command); status != ERROR_SUCCESS) {
      status_ = status;
    }
  }
}

LinkRecorder::~LinkRecorder() {
  for (const auto& [view, old] : saved_) {
    // An empty saved value removes the command that was set.
    SetHttpCommand(view, old);
  }
}

namespace {

// The records in `folder` ("*.txt", a run each), oldest first, taken: each is removed once read.
std::vector<LinkRecorder::Opened> TakeRecords(const std::string& folder) {
  std::vector<std::pair<ULONGLONG, LinkRecorder::Opened>> found;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*.txt").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    return {};
  }
  do {
    const std::string path = folder + "\\" + data.cFileName;
    std::ifstream in(path, std::ios::binary);
    std::string parent;
    std::string elevated;
    LinkRecorder::Opened opened;
    // Each record has four lines: address, parent process id, parent name and elevation flag.
    std::getline(in, opened.address);
    std::getline(in, parent);
    std::getline(in, opened.parentName);
    std::getline(in, elevated);
    in.close();
    // Deleted as soon as it is read, so no later call returns it again.
    DeleteFileA(path.c_str());
    opened.parent = static_cast<DWORD>(std::strtoul(parent.c_str(), nullptr, 10));
    // A missing elevation line reads as -1.
    opened.elevated = elevated.empty() ? -1 : std::atoi(elevated.c_str());
    const ULONGLONG written =
        (ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    found.emplace_back(written, opened);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  // A stable sort keeps the directory's order among records with equal write times.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LinkRecorder::Opened> records;
  records.reserve(found.size());
  for (auto& [written, opened] : found) {
    records.push_back(std::move(opened));
  }
  return records;
}

}  // namespace

std::vector<LinkRecorder::Opened> LinkRecorder::Openings(DWORD firstMs, DWORD settleMs) const {
  const auto any = [&] {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((records_ + "\\*.txt").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
      return false;
    }
    FindClose(find);
    return true;
  };
  const ULONGLONG end = GetTickCount64() + firstMs;
  while (!any()) {
    if (GetTickCount64() >= end) {
      return {};
    }
    Sleep(50);
  }
  // After the first record appears, waiting settleMs lets runs that follow closely land in the
  // same batch.
  Sleep(settleMs);
  return TakeRecords(records_);
}

std::vector<LinkRecorder::Opened> LinkRecorder::Remaining(DWORD timeoutMs) const {
  const std::string path = KW_RECORDER_EXE;
  // If there is no separator, npos + 1 is 0 and the whole string is the name.
  const std::string exe = path.substr(path.find_last_of("/\\") + 1);
  const auto running = [&] {
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
      return -1;
    }
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
      // Program names are compared without regard to case.
      count += lstrcmpiA(entry.szExeFile, exe.c_str()) == 0 ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
  };
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  int count = running();
  // A count of -1 (unreadable list) also keeps the loop going until the time-out.
  while (count != 0 && GetTickCount64() < end) {
    Sleep(50);
    count = running();
  }
  EXPECT_EQ(count, 0) << "runs of " << exe << " still going after " << timeoutMs
                      << " ms (-1: the process list could not be read)";
  // The records are taken even when runs are still going.
  return TakeRecords(records_);
}

}  // namespace kwtest
