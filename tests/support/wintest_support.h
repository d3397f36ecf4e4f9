// What the Windows-side tests share: finding and driving the windows of a process (dialogs,
// message boxes), helper threads with time-outs, and scratch registry keys and folders that
// must be absent before use and are removed after it (one that is there already is left alone,
// and the test fails).
//
// The tests change the prefix they run in, so the test program runs only in a Wine prefix that
// a test session made (scripts/wine-session.sh marks it with the file that
// cmake/throwaway-prefix.sh names): anywhere else, such as the prefix that holds a simulator, or
// Windows itself, it says why and exits with the refusal's status named there before any test
// runs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "registry/registry.h"
#include "tests/support/token_elevation.h"

namespace kwtest {

inline constexpr DWORD kWaitMs = 15000;

// The bitness of this build of the tests: 32 or 64.
inline constexpr int kBits = sizeof(void*) == 4 ? 32 : 64;

// The Keelwright.exe of `bits` (32 or 64) that the tests run, as a full Windows path:
// KW_PROGRAM_WIN32 or KW_PROGRAM_WIN64 when set (make test points them at the programs of the
// release zips), else this build's program, or the other preset's in the build tree.
std::string ProgramPath(int bits);
// `path` as a full Windows path: a rooted Unix path (of the build tree) lands on Wine's current
// drive, Z:. Unchanged when it cannot be made full.
std::string WindowsPath(const std::string& path);
// Whether this system runs 64-bit programs: a 64-bit process, or a 32-bit one under WoW64.
bool SystemIs64Bit();
// Why 32-bit programs cannot run here, where the Wine session (scripts/wine-session.sh) found
// that this machine's kernel runs none (KW_32BIT_REFUSED); null where they run.
const char* ThirtyTwoBitRefused();
// The builds whose programs run here, 32 and 64: the 32-bit one where 32-bit programs run, the
// 64-bit one on a 64-bit system.
std::vector<int> BuildsThatRunHere();
// Whether HKEY_LOCAL_MACHINE\SOFTWARE has a 32-bit and a 64-bit view. Only a 64-bit system
// has two; on a 32-bit one both view flags reach the only view.
inline bool TwoRegistryViews() { return SystemIs64Bit(); }

// The major version of the Wine that runs the tests (8, 10, ...); 0 on Windows.
int WineMajorVersion();

// Whether this process is per-monitor DPI aware, as it makes itself before its first window.
// The tests read the program's windows as they are: Windows, and Wine from version 10, scale the
// coordinates and pixels of another process's per-monitor window to 96 DPI for a caller that is
// not DPI aware (Wine 8 treats every process as aware).
bool PerMonitorAware();

// The visible top-level windows of process `pid` (0: this process), optionally of class `cls`.
std::vector<HWND> TopWindows(DWORD pid, const char* cls = nullptr);
// Waits up to `timeoutMs` for a visible top-level window of `pid` (0: this process) of class
// `cls` (null: any) and, when `title` is given, with exactly that caption. Null on time-out, and
// at once when process `pid` has ended.
HWND WaitForWindow(DWORD pid, const char* cls, const char* title, DWORD timeoutMs = kWaitMs);
// Waits until `hwnd` is gone. False on time-out.
bool WaitForGone(HWND hwnd, DWORD timeoutMs = kWaitMs);

// Text in UTF-8, the form in which the tests hold names in any script, to and from UTF-16.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

std::string WindowText(HWND hwnd);  // WM_GETTEXT, so it works across processes
std::string ClassName(HWND hwnd);

// The Open or Save As dialog: puts `name` (UTF-8) into its file-name box and presses OK, or presses
// Cancel. They return false when a control is not found or does not answer in time.
bool TypeFileNameAndConfirm(HWND dialog, const std::string& name);
bool CancelDialog(HWND dialog);
// The prompt of a standard message box, in UTF-8.
std::string MessageBoxText(HWND box);
// What a message box offers besides its prompt: its visible buttons by their ids, in the order
// of the box's children, and whether it shows an icon: "OK; no icon" for the boxes of the
// program, "OK, Cancel; an icon" for another.
std::string MessageBoxOffers(HWND box);
// Presses a dialog or window button with BM_CLICK.
void Click(HWND button);

// The start of an image mapped by LoadLibraryExA; the handle's low bits only mark a
// resource-only mapping.
const BYTE* MappedBase(HMODULE module);
// The DLLs named by the ordinary and the delay-load import tables of a mapped image, 32-bit or
// 64-bit, in lower case; `machine`, when given, receives IMAGE_FILE_HEADER.Machine.
std::vector<std::string> ImportedDlls(const BYTE* base, WORD* machine = nullptr);

// Runs `commandLine` with its standard output (and errors) captured, and waits up to kWaitMs for
// it to end; one that has not ended by then is ended, with what it printed so far.
struct Captured {
  DWORD exitCode = 0;  // (DWORD)-1 when it could not be started or did not end in time
  std::string output;
};
Captured RunCaptured(const std::string& commandLine);

// A process started by a test, ended if it still runs and released when the object goes.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // Starts `exe` (a full path) with `arguments`, in `folder` (empty: this process's), with the
  // environment block `environment` (empty: this process's) and the primary token `token`
  // (null: this process's). 0, or the error of CreateProcess.
  DWORD Start(const std::string& exe, const std::string& arguments = "",
              const std::string& folder = "", const std::string& environment = "",
              HANDLE token = nullptr);

  [[nodiscard]] DWORD pid() const { return info_.dwProcessId; }
  [[nodiscard]] DWORD threadId() const { return info_.dwThreadId; }
  [[nodiscard]] HANDLE process() const { return info_.hProcess; }
  // The exit code once the process has ended, waiting up to `waitMs`; STILL_ACTIVE if it has not.
  [[nodiscard]] DWORD ExitCode(DWORD waitMs = kWaitMs) const;

 private:
  PROCESS_INFORMATION info_{};
};

// True once the thread of `window` has handled a sent message, that is, waits in a message loop
// again (its own, or that of a dialog or message box it shows).
bool Idle(HWND window);

// Runs `work` on a new thread. Join waits at most `timeoutMs` and tells whether it ended; so
// does the destructor, which then lets a thread that is still running go on alone. The thread
// owns `work`, so `work` must own what it uses (copies, or a std::shared_ptr to state that the
// test reads only after a successful Join), never the stack of the test that started it.
class HelperThread {
 public:
  explicit HelperThread(std::function<void()> work);
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  ~HelperThread();
  bool Join(DWORD timeoutMs = kWaitMs);

 private:
  static DWORD WINAPI Run(void* work);
  HANDLE thread_ = nullptr;
};

// A registry key below HKEY_LOCAL_MACHINE in the 32-bit view that the test needs absent at
// the start: removed with everything below it when the test is done. A key that is there
// already is not the test's to remove: it is left alone, the test fails, and ours() says so,
// for the test to stop before it writes there.
class ScratchKey {
 public:
  explicit ScratchKey(std::string path);
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;
  ~ScratchKey();
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] bool ours() const { return ours_; }

 private:
  std::string path_;
  bool ours_ = true;
};

// `key`, opened by a test through advapi32 itself, in the owner that the program uses: closed
// with RegCloseKey when the owner goes. A null key owns nothing.
inline kw::OpenKey Owned(HKEY key) {
  return {kw::Advapi32Registry(), reinterpret_cast<kw::KeyHandle>(key)};
}

// Deletes `path` below HKEY_LOCAL_MACHINE (32-bit view) and everything under it.
void DeleteKeyTree(const std::string& path);
// The process that runs the desktop's shell: that of the shell's window, or of the desktop
// window where there is none (Wine 8, whose explorer.exe owns the desktop window); 0 if none.
DWORD DesktopShellProcess();
// Whether the token of process `pid` is elevated: 1 or 0; -1 when it cannot be read.
int ProcessElevated(DWORD pid);

// Reads value `name` of key `path` below HKEY_LOCAL_MACHINE in the view `view`
// (KEY_WOW64_32KEY or KEY_WOW64_64KEY). Returns the status; fills type and data.
LONG ReadValue(const std::string& path, const std::string& name, REGSAM view, DWORD* type,
               std::string* data);

// Reads the REG_SZ value `name` of key `path` below HKEY_LOCAL_MACHINE in the view `view` as
// UTF-16, whatever the code page of whoever wrote it, and gives it in UTF-8 without the NUL that
// ends it. Returns the status; fills type and text.
LONG ReadText(const std::string& path, const std::string& name, REGSAM view, DWORD* type,
              std::string* text);

// A fresh folder under the temporary folder that the test needs absent at the start, removed
// with its files when the test is done. A folder (or file) of that name that is there already
// is not the test's to remove: it is left alone, nothing is added to it, the test fails, and
// ours() says so. Names are in UTF-8; paths are given in their long form.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name);
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] bool ours() const { return ours_; }
  // Creates file `name` in the folder with the given attributes; returns its full path.
  std::string AddFile(const std::string& name, DWORD attributes = FILE_ATTRIBUTE_NORMAL) const;
  // Creates folder `name` ("A\\B" makes A, then B in it); returns its full path.
  std::string AddFolder(const std::string& name) const;

 private:
  std::string path_;
  bool ours_ = true;
};

// Folders, each with an empty FSX.EXE, of full names of any length (made with the wide
// functions and the long-path prefix), removed, deepest first, when the object goes.
class LongPaths {
 public:
  LongPaths() = default;
  LongPaths(const LongPaths&) = delete;
  LongPaths& operator=(const LongPaths&) = delete;
  ~LongPaths();
  // Makes the folder `path` (a full name, UTF-8), with the folders above it that are missing,
  // then FSX.EXE in it; false on failure.
  bool AddWithFsx(const std::string& path);

 private:
  struct Made {
    std::wstring name;  // with the long-path prefix
    bool folder;        // else a file
  };
  std::vector<Made> made_;  // in the order made
};

// The http protocol's open command, in both registry views, pointed at the test recorder
// (kw_link_recorder.exe) while the object lives, and put back as it was when it goes. The
// recorder stands in for the web browser: each time it runs it writes down the address it was
// given, which process started it and whether it runs elevated. Wine's ShellExecute reads the
// machine's classes only.
class LinkRecorder {
 public:
  struct Opened {
    std::string address;
    DWORD parent = 0;        // the process that started the recorder
    std::string parentName;  // its program, as the process list names it ("explorer.exe")
    int elevated = -1;       // the recorder's TokenElevation: 1 or 0; -1 when not read
  };

  LinkRecorder();
  LinkRecorder(const LinkRecorder&) = delete;
  LinkRecorder& operator=(const LinkRecorder&) = delete;
  ~LinkRecorder();
  // ERROR_SUCCESS once the command is in place in every view, else the registry's status.
  [[nodiscard]] LONG status() const { return status_; }
  // Every run of the recorder since the last call, oldest first: waits up to `firstMs` for the
  // first, then `settleMs` for any that follow it (an address opened twice). The records are
  // taken, so that the next call sees only later runs. Empty when nothing ran in time.
  [[nodiscard]] std::vector<Opened> Openings(DWORD firstMs = kWaitMs, DWORD settleMs = 1000) const;
  // The runs of the recorder not yet taken, once no recorder runs any more: for after whatever
  // could open the address has ended, to see that nothing opened it again later. Waits up to
  // `timeoutMs` for the recorders that still run to end; one that still runs then is a failure.
  [[nodiscard]] std::vector<Opened> Remaining(DWORD timeoutMs = kWaitMs) const;

 private:
  ScratchDir dir_;
  std::string records_;  // the folder the recorder writes into, a file a run
  LONG status_ = ERROR_SUCCESS;
  std::vector<std::pair<REGSAM, std::string>> saved_;  // each view's command with its NUL
};

}  // namespace kwtest
