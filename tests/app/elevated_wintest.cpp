// An elevated run, as users start the program: from the folder they downloaded it to, with
// administrator rights. Checked from outside, on the program as built.
//
// Planting. The marker DLL (kw_plant_marker.dll) is copied beside a copy of the program under
// the names of DLLs that the Open dialog and the shell load while the program runs, and the
// program is started from that folder with Wine told to take the dialog's own DLLs from the
// program's folder first, as Windows does for any DLL that is not a known one. A repair button
// is pressed, the dialog cancelled and the link clicked: no marker may appear. The control
// program, which loads comdlg32 and shell32 as the program once did, must leave a marker under
// the same conditions, or the test could not see a load at all.
//
// The web link. Where the program is elevated it hands the address to the desktop's shell, so
// that the browser starts as the signed-in user; where it is not, or the shell does not offer
// that, it calls ShellExecuteA itself. The recorder that stands in for the browser notes which
// process started it, the desktop's explorer.exe or the program, and whether it runs elevated.
// Each route is required where it is the one to take: the shell's where the session's desktop
// offers it, the program's own where the shell is put out of reach on purpose (its ShellWindows
// class treated as one that nothing implements) or the program runs unelevated.
//
// What Wine shows differently from Windows, and what it cannot show:
// - Wine 8 gives every process of a prefix a full administrator token
//   (TokenElevationTypeFull), explorer.exe too, so what the shell starts is elevated as well;
//   Wine 10, like Windows with UAC, gives what it starts from Unix, the desktop's shell among
//   it, a limited token linked to a full one, and a program whose manifest asks for it the full
//   one: there the browser that the shell starts must be unelevated, the program elevated.
// - The unelevated program: CreateProcessAsUser with the limited token. Windows refuses that for
//   a program whose manifest requires administrator (ERROR_ELEVATION_REQUIRED) unless
//   __COMPAT_LAYER=RunAsInvoker is set, so it is set. Wine 8 starts it unelevated; Wine 10
//   elevates it all the same, so there that start is reported as skipped.
// - Wine's explorer.exe registers the desktop's ShellWindows object when it starts, through the
//   RpcSs service, which Wine starts on demand. While the services of a new prefix are still
//   starting, it cannot start RpcSs (error 1055, the service database is locked): the
//   registration fails, and for the life of that explorer.exe no process reaches the desktop's
//   shell. A test session (scripts/wine-session.sh) therefore starts its prefix anew once it is
//   made, and the tests run only in a session's prefix: a desktop without the shell fails them.
// - Wine takes WINEDLLOVERRIDES from its own start-up environment only (in the environment
//   block of CreateProcess it has no effect), so the load order is set per program in the
//   registry instead (HKEY_CURRENT_USER\Software\Wine\AppDefaults\NAME.exe\DllOverrides).
#include <windows.h>
#include <exdisp.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/resource.h"
#include "tests/support/wintest_support.h"

namespace {

using kwtest::kWaitMs;

constexpr char kCaption[] = "Keelwright";
constexpr char kAddress[] = "http://corvane.test/";
constexpr DWORD kDialogWaitMs = 5000;  // a planted DLL may keep a dialog from opening at all
constexpr DWORD kSettleMs = 1000;      // for what must not happen

std::string Lower(std::string text) {
  CharLowerA(text.data());
  return text;
}

std::string Join(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) {
    joined += (joined.empty() ? "" : ", ") + item;
  }
  return joined.empty() ? "none" : joined;
}

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

// This process's environment with the variables of `set` ("NAME=value") replaced or added, as
// an ANSI environment block for CreateProcessA.
std::string EnvironmentWith(const std::vector<std::string>& set) {
  const auto name = [](const std::string& entry) {
    return Lower(entry.substr(0, entry.find('=', 1) + 1));  // "=C:=..." entries keep their '='
  };
  std::string block;
  char* strings = GetEnvironmentStringsA();
  for (const char* entry = strings; *entry != '\0'; entry += lstrlenA(entry) + 1) {
    if (std::none_of(set.begin(), set.end(),
                     [&](const std::string& s) { return name(s) == name(entry); })) {
      block += std::string(entry) + '\0';
    }
  }
  FreeEnvironmentStringsA(strings);
  for (const std::string& s : set) {
    block += s + '\0';
  }
  return block + '\0';
}

using kwtest::Child;

// Whether the program started as `child` runs elevated: 1 or 0, or -1 when it cannot be read.
int Elevated(const Child& child) { return kwtest::ProcessElevated(child.pid()); }

// The main window of the program started as `child`, or null after a failure.
HWND WaitForMainWindow(const Child& child) {
  HWND window = kwtest::WaitForWindow(child.pid(), nullptr, kCaption);
  EXPECT_NE(window, nullptr) << "no window captioned " << kCaption << " in " << kWaitMs << " ms";
  return window;
}

// Cancels the Open dialog of process `pid` once it shows; false when none shows in time.
bool CancelOpenDialog(DWORD pid) {
  HWND dialog = kwtest::WaitForWindow(pid, "#32770", "Open", kDialogWaitMs);
  return dialog != nullptr && kwtest::CancelDialog(dialog) && kwtest::WaitForGone(dialog);
}

// The notification that a click on the link sends to its window.
void ClickLink(HWND window) {
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_LABEL2, STN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_LABEL2)));
}

// Ends the program started as `child` by closing its window `window`.
void Close(const Child& child, HWND window) {
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.ExitCode(), 0u) << "exit code after closing the window (" << STILL_ACTIVE
                                  << ": still running)";
}

// ---- Planting -------------------------------------------------------------------------------

// The names planted. Each DLL that, planted alone beside the program as it was before it
// restricted its DLL search, ran its code in it under the load order below (Wine 8, both
// builds, FSX button, Cancel, link): the Open dialog's comdlg32 and the shell's shell32, and
// what they and the first window load by name. And oleaut32, which the link's way through the
// desktop's shell loads itself. Left out, as outside the program's reach: the DLLs that Wine
// loads before the program's first line runs (its imports and theirs), msimg32, which Wine's
// own DLLs delay-load with a search of their own, and the DLLs that COM loads by their full
// registered names (ieframe, actxprxy) and what those import: none of these ran beside the
// program before the change either.
const char* const kPlanted[] = {
    "comdlg32.dll", "shell32.dll",  "uxtheme.dll",  "comctl32.dll", "shlwapi.dll",
    "shcore.dll",   "compstui.dll", "winspool.drv", "oleaut32.dll",
};

// The DLLs that Wine is told to take from the program's folder first, where it would take them
// from its system folder unless told otherwise (Windows takes any DLL that is not a known one
// from the program's folder): the Open dialog's own, and oleaut32.
const std::vector<std::string> kNativeFirst = {
    "comdlg32", "shell32", "uxtheme", "comctl32", "shlwapi", "winspool.drv", "compstui", "oleaut32",
};

// A scratch folder with a copy of a program and, beside it, the marker DLL under `names`; the
// markers go into a folder of their own inside it. Nothing is copied into a folder that was
// there already (ours() is false, and the test has failed).
class PlantedFolder {
 public:
  PlantedFolder(const std::string& program, const std::vector<std::string>& names)
      : dir_("keelwright-planted"), markers_(dir_.AddFolder("markers")) {
    program_ = dir_.path() + program.substr(program.find_last_of('\\'));
    if (!dir_.ours()) {
      return;
    }
    EXPECT_TRUE(CopyFileA(program.c_str(), program_.c_str(), FALSE))
        << "copying " << program << ": error " << GetLastError();
    const std::string marker = kwtest::WindowsPath(KW_MARKER_DLL);
    for (const std::string& name : names) {
      const std::string planted = dir_.path() + "\\" + name;
      EXPECT_TRUE(CopyFileA(marker.c_str(), planted.c_str(), FALSE))
          << "planting " << planted << ": error " << GetLastError();
    }
  }

  [[nodiscard]] bool ours() const { return dir_.ours(); }
  [[nodiscard]] const std::string& folder() const { return dir_.path(); }
  [[nodiscard]] const std::string& program() const { return program_; }
  // The environment of a run: this process's, with the markers going into their folder.
  [[nodiscard]] std::string Environment() const {
    return EnvironmentWith({"KW_MARKER_DIR=" + markers_});
  }

  // The planted DLLs that the copy of the program loaded, by name. A marker left by another
  // process (one that the program started) goes into `others` as "name (program)".
  [[nodiscard]] std::vector<std::string> LoadedByProgram(std::vector<std::string>* others) const {
    std::vector<std::string> loaded;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((markers_ + "\\*.loaded").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
      return loaded;
    }
    do {
      std::ifstream in(markers_ + "\\" + data.cFileName, std::ios::binary);
      const std::string by{std::istreambuf_iterator<char>(in), {}};
      std::string name = Lower(data.cFileName);
      name.resize(name.size() - std::string(".loaded").size());
      if (Lower(by) == Lower(program_)) {
        loaded.push_back(name);
      } else {
        others->push_back(name + " (" + by + ")");
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
    std::sort(loaded.begin(), loaded.end());
    return loaded;
  }

 private:
  kwtest::ScratchDir dir_;
  std::string markers_;
  std::string program_;
};

// Wine told to take `names` from the program's folder first, for programs named `exe` only,
// while the object lives: each name set to "native,builtin" under the key DllOverrides of
// HKEY_CURRENT_USER\Software\Wine\AppDefaults\EXE, as WINEDLLOVERRIDES=NAME=n,b does for
// every program. The key of `exe` must be absent at the start, and is removed at the end; one
// that is there already is not the test's: it is left alone, unchanged, the test fails, and
// ours() says so.
class NativeFirst {
 public:
  NativeFirst(const std::string& exe, const std::vector<std::string>& names)
      : key_("Software\\Wine\\AppDefaults\\" + exe) {
    HKEY there = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, &there) == ERROR_SUCCESS) {
      const kw::OpenKey owner = kwtest::Owned(there);
      ours_ = false;
      ADD_FAILURE() << "HKEY_CURRENT_USER\\" << key_
                    << " exists already: the test needs it absent, and leaves a key that it did "
                       "not make alone";
      return;
    }
    HKEY key = nullptr;
    status_ = RegCreateKeyExA(HKEY_CURRENT_USER, (key_ + "\\DllOverrides").c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr);
    const kw::OpenKey owner = kwtest::Owned(key);
    static constexpr char kOrder[] = "native,builtin";
    for (const std::string& name : names) {
      if (status_ == ERROR_SUCCESS) {
        status_ = RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(kOrder), sizeof kOrder);
      }
    }
  }
  NativeFirst(const NativeFirst&) = delete;
  NativeFirst& operator=(const NativeFirst&) = delete;
  ~NativeFirst() {
    if (ours_) {
      RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str());
    }
  }
  [[nodiscard]] bool ours() const { return ours_; }
  [[nodiscard]] LONG status() const { return status_; }

 private:
  std::string key_;
  bool ours_ = true;
  LONG status_ = ERROR_SUCCESS;
};

// Whether the address, and nothing else, was opened exactly once.
bool OpenedOnce(const std::vector<kwtest::LinkRecorder::Opened>& openings) {
  return openings.size() == 1 && openings[0].address == kAddress;
}

// What a planted run showed: whether the dialog showed, the runs of the recorder until the
// program had ended and none ran any more, and the planted DLLs that the program loaded.
struct PlantedRun {
  bool dialog = false;
  std::vector<kwtest::LinkRecorder::Opened> openings;
  std::vector<std::string> loaded;
  std::vector<std::string> others;
};

// Starts the copy of Keelwright in `planted`, presses the FSX button, cancels the dialog,
// clicks the link and closes the window.
PlantedRun RunKeelwright(const PlantedFolder& planted, const kwtest::LinkRecorder& recorder) {
  PlantedRun run;
  {
    Child program;
    const DWORD error =
        program.Start(planted.program(), "", planted.folder(), planted.Environment());
    EXPECT_EQ(error, 0u) << "CreateProcessA(" << planted.program() << ")";
    HWND window = error == 0 ? WaitForMainWindow(program) : nullptr;
    if (window != nullptr) {
      kwtest::Click(GetDlgItem(window, IDC_COMMAND2));
      run.dialog = CancelOpenDialog(program.pid());
      EXPECT_TRUE(kwtest::Idle(window)) << "the program did not come back to its message loop";
      ClickLink(window);
      run.openings = recorder.Openings();
      Close(program, window);
      const auto later = recorder.Remaining();
      run.openings.insert(run.openings.end(), later.begin(), later.end());
    }
  }
  run.loaded = planted.LoadedByProgram(&run.others);
  return run;
}

// Starts the copy of the control program in `planted`, cancels its dialog if it shows one, and
// waits until it has opened the address and ended.
PlantedRun RunControl(const PlantedFolder& planted, const kwtest::LinkRecorder& recorder) {
  PlantedRun run;
  {
    Child control;
    const DWORD error =
        control.Start(planted.program(), kAddress, planted.folder(), planted.Environment());
    EXPECT_EQ(error, 0u) << "CreateProcessA(" << planted.program() << ")";
    if (error == 0) {
      run.dialog = CancelOpenDialog(control.pid());
      run.openings = recorder.Openings(kDialogWaitMs);
      EXPECT_NE(control.ExitCode(), static_cast<DWORD>(STILL_ACTIVE)) << "the control did not end";
      const auto later = recorder.Remaining();
      run.openings.insert(run.openings.end(), later.begin(), later.end());
    }
  }
  run.loaded = planted.LoadedByProgram(&run.others);
  return run;
}

TEST(ElevatedPlanting, NoDllBesideTheProgramIsLoadedButTheControlLoadsOne) {
  const kwtest::LinkRecorder recorder;  // so that no browser starts
  ASSERT_EQ(recorder.status(), ERROR_SUCCESS) << "pointing the http command at the recorder";
  const std::vector<std::string> names(std::begin(kPlanted), std::end(kPlanted));
  const struct {
    const char* name;
    std::string program;
    bool control;
  } programs[] = {
      {"Keelwright", kwtest::ProgramPath(kwtest::kBits), false},
      {"control", kwtest::WindowsPath(KW_CONTROL_EXE), true},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    const PlantedFolder planted(p.program, names);
    ASSERT_TRUE(planted.ours()) << "the planted folder is one that the test did not make";
    const NativeFirst order(planted.program().substr(planted.program().find_last_of('\\') + 1),
                            kNativeFirst);
    ASSERT_TRUE(order.ours()) << "the load order's key is one that the test did not make";
    ASSERT_EQ(order.status(), ERROR_SUCCESS) << "setting the load order";
    const PlantedRun run =
        p.control ? RunControl(planted, recorder) : RunKeelwright(planted, recorder);
    std::cout << "[" << kwtest::kBits << "-bit " << p.name << "] dialog shown: " << run.dialog
              << ", runs of the recorder: " << run.openings.size()
              << ", planted DLLs loaded: " << Join(run.loaded)
              << "; by other processes: " << Join(run.others) << "\n";
    if (p.control) {
      EXPECT_FALSE(run.loaded.empty())
          << "the control loaded none of the planted DLLs, so the test cannot see a load";
    } else {
      EXPECT_EQ(Join(run.loaded), "none") << "planted DLLs that ran in the program";
      EXPECT_TRUE(run.dialog) << "the Open dialog did not show";
      EXPECT_TRUE(OpenedOnce(run.openings))
          << "the link did not open " << kAddress
          << " exactly once, by the program's end: " << run.openings.size()
          << " runs of the recorder"
          << (run.openings.empty() ? "" : ", the first with " + run.openings[0].address);
    }
  }
}

// ---- The web link ---------------------------------------------------------------------------

// The limited token of this logon, as a primary token for CreateProcessAsUser: this process's
// own where it is the limited one (Windows with UAC, Wine 10), else the one linked to it (Wine 8,
// where this process is elevated); null when there is none.
class LimitedToken {
 public:
  LimitedToken() {
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &own)) {
      return;
    }
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    GetTokenInformation(own, TokenElevationType, &type, sizeof type, &size);
    TOKEN_LINKED_TOKEN linked{};
    if (type == TokenElevationTypeLimited) {
      DuplicateTokenEx(own, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary,
                       &primary_);
    } else if (GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size)) {
      DuplicateTokenEx(linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                       TokenPrimary, &primary_);
      CloseHandle(linked.LinkedToken);
    }
    CloseHandle(own);
  }
  LimitedToken(const LimitedToken&) = delete;
  LimitedToken& operator=(const LimitedToken&) = delete;
  ~LimitedToken() {
    if (primary_ != nullptr) {
      CloseHandle(primary_);
    }
  }
  [[nodiscard]] HANDLE get() const { return primary_; }

 private:
  HANDLE primary_ = nullptr;
};

// Who started the recorder, for the messages: "explorer.exe (pid 32, elevated 0)".
std::string Starter(const kwtest::LinkRecorder::Opened& opened) {
  return opened.parentName + " (pid " + std::to_string(opened.parent) + "; the recorder's " +
         "TokenElevation " + std::to_string(opened.elevated) + ")";
}

std::string Describe(const std::vector<kwtest::LinkRecorder::Opened>& openings) {
  std::string text;
  for (const auto& opened : openings) {
    text += (text.empty() ? "" : "; ") + opened.address + " by " + Starter(opened);
  }
  return text.empty() ? "nothing" : text;
}

// Whether the desktop's shell offers the way to its ShellExecute, asked without the program's
// code: the desktop's ShellWindows object, found through the system's own GUIDs, and the
// desktop's window in it. A desktop that has just started may take a moment to register it.
// Empty when offered, else what failed.
std::string DesktopShellMissing() {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::string missing;
  const ULONGLONG end = GetTickCount64() + kDialogWaitMs;
  do {
    IShellWindows* windows = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                  IID_IShellWindows, reinterpret_cast<void**>(&windows));
    if (SUCCEEDED(hr)) {
      VARIANT where{};
      where.vt = VT_I4;
      where.lVal = CSIDL_DESKTOP;
      VARIANT root{};
      LONG hwnd = 0;
      IDispatch* desktop = nullptr;
      hr = windows->FindWindowSW(&where, &root, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, &desktop);
      if (desktop != nullptr) {
        desktop->Release();
      }
      windows->Release();
      missing = hr == S_OK ? "" : "IShellWindows::FindWindowSW(SWC_DESKTOP): " + Hex(hr);
    } else {
      missing = "CoCreateInstance(CLSID_ShellWindows, CLSCTX_LOCAL_SERVER): " + Hex(hr);
    }
  } while (!missing.empty() && GetTickCount64() < end && (Sleep(250), true));
  if (SUCCEEDED(init)) {
    CoUninitialize();
  }
  return missing;
}

// The desktop's ShellWindows object out of reach while the object lives: its class is treated
// as one that nothing implements (the TreatAs key of COM's emulation, in each registry view),
// so that CoCreateInstance fails as on a desktop without a shell. The keys that it made are
// removed when it goes; a TreatAs that was there already is left alone, and the test fails.
class DesktopShellOutOfReach {
 public:
  DesktopShellOutOfReach() {
    std::vector<REGSAM> views{KEY_WOW64_64KEY};
    if (kwtest::TwoRegistryViews()) {
      views.push_back(KEY_WOW64_32KEY);
    }
    for (const REGSAM view : views) {
      HKEY clsid = nullptr;
      DWORD made = 0;
      status_ = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kClass, 0, nullptr, 0, KEY_ALL_ACCESS | view,
                                nullptr, &clsid, &made);
      if (status_ != ERROR_SUCCESS) {
        return;
      }
      const kw::OpenKey owner = kwtest::Owned(clsid);
      HKEY treatAs = nullptr;
      DWORD madeTreatAs = 0;
      status_ = RegCreateKeyExA(clsid, "TreatAs", 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                                &treatAs, &madeTreatAs);
      if (status_ != ERROR_SUCCESS) {
        return;
      }
      const kw::OpenKey treatAsOwner = kwtest::Owned(treatAs);
      made_.push_back({view, made == REG_CREATED_NEW_KEY, madeTreatAs == REG_CREATED_NEW_KEY});
      if (madeTreatAs != REG_CREATED_NEW_KEY) {
        status_ = ERROR_ALREADY_EXISTS;
        return;
      }
      status_ = RegSetValueExA(treatAs, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kNobody),
                               sizeof kNobody);
    }
  }
  DesktopShellOutOfReach(const DesktopShellOutOfReach&) = delete;
  DesktopShellOutOfReach& operator=(const DesktopShellOutOfReach&) = delete;
  ~DesktopShellOutOfReach() {
    for (const Made& made : made_) {
      if (made.treatAs) {
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, (std::string(kClass) + "\\TreatAs").c_str(), made.view,
                        0);
      }
      if (made.clsid) {
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kClass, made.view, 0);
      }
    }
  }
  // ERROR_SUCCESS once the class is out of reach in every view, else the registry's status
  // (ERROR_ALREADY_EXISTS: a TreatAs of its own was there).
  [[nodiscard]] LONG status() const { return status_; }

 private:
  static constexpr char kClass[] =
      "SOFTWARE\\Classes\\CLSID\\{9BA05972-F6A8-11CF-A442-00A0C90A8F39}";
  static constexpr char kNobody[] = "{9BA05972-F6A8-11CF-A442-00A0C90A8F3A}";  // no class
  struct Made {
    REGSAM view;
    bool clsid;
    bool treatAs;
  };
  std::vector<Made> made_;
  LONG status_ = ERROR_SUCCESS;
};

// How the program is started for a click on its link, and what must open the address.
struct LinkStart {
  const char* name;
  HANDLE token;             // null: this process's
  std::string environment;  // the block for CreateProcess
  bool reachable;           // the desktop's shell
  int elevated;             // the program's TokenElevation
  bool throughShell;        // the desktop's explorer.exe opens it, else the program itself
};

// The desktop's shell: its process, whether it runs elevated, and whether it offers its
// ShellExecute (empty `missing`).
struct DesktopShell {
  DWORD pid = kwtest::DesktopShellProcess();
  int elevated = kwtest::ProcessElevated(pid);
  std::string missing = DesktopShellMissing();
};

// Starts the program as `start` says, clicks its link and checks that the address was opened
// exactly once, by whom `start` says, and that the program shows nothing. Returns why the start
// cannot be had here, for a skip; empty when it was checked.
std::string ClickTheLink(const LinkStart& start, const kwtest::LinkRecorder& recorder,
                         const DesktopShell& shell) {
  // Every session of the tests makes a desktop that offers the shell (scripts/wine-session.sh).
  EXPECT_EQ(shell.missing, "") << "the session's desktop offers no ShellWindows";
  if (!shell.missing.empty() && start.throughShell) {
    return {};
  }
  std::optional<DesktopShellOutOfReach> blocked;
  if (!start.reachable) {
    EXPECT_EQ(blocked.emplace().status(), ERROR_SUCCESS) << "putting ShellWindows out of reach";
  }
  const std::string exe = kwtest::ProgramPath(kwtest::kBits);
  Child program;
  const DWORD error = program.Start(exe, "", FolderOf(exe), start.environment, start.token);
  EXPECT_EQ(error, 0u) << "starting " << exe;
  HWND window = error == 0 ? WaitForMainWindow(program) : nullptr;
  if (window == nullptr) {
    return {};
  }
  if (start.token != nullptr && Elevated(program) == 1 && kwtest::WineMajorVersion() >= 10) {
    // Wine 10 elevates a program whose manifest asks for it whatever token it is started with,
    // and reads no __COMPAT_LAYER; the system decides that when it makes the process, before
    // the program's first line. So the unelevated program cannot be had there. Wine 8 starts
    // it unelevated, and Windows honours RunAsInvoker (and refuses the start without it):
    // there an elevated program is a failure, below.
    Close(program, window);
    return std::string(start.name) + ": Wine " + std::to_string(kwtest::WineMajorVersion()) +
           " elevates the program whatever token it is given";
  }
  EXPECT_EQ(Elevated(program), start.elevated) << "TokenElevation of the program";

  ClickLink(window);
  const auto openings = recorder.Openings();
  std::cout << "[" << kwtest::kBits << "-bit, " << start.name << "] program pid " << program.pid()
            << ", TokenElevation " << Elevated(program) << "; the desktop's shell pid " << shell.pid
            << ", TokenElevation " << shell.elevated << "; opened: " << Describe(openings) << "\n";
  EXPECT_EQ(openings.size(), 1u) << Describe(openings);
  if (openings.size() == 1) {
    const auto& opened = openings[0];
    EXPECT_EQ(opened.address, kAddress) << "address opened";
    if (start.throughShell) {
      EXPECT_EQ(Lower(opened.parentName), "explorer.exe") << Starter(opened);
      EXPECT_EQ(opened.parent, shell.pid) << "the desktop's shell is pid " << shell.pid;
      if (shell.elevated == 0) {
        EXPECT_EQ(opened.elevated, 0) << "opened by the shell, yet elevated: " << Starter(opened);
      }
    } else {
      EXPECT_EQ(opened.parent, program.pid()) << "started by " << Starter(opened);
    }
  }
  EXPECT_TRUE(kwtest::Idle(window)) << "the program did not come back to its message loop";
  Sleep(kSettleMs);
  EXPECT_EQ(kwtest::TopWindows(program.pid()).size(), 1u) << "top-level windows of the program";
  Close(program, window);
  EXPECT_EQ(Describe(recorder.Remaining()), "nothing") << "opened later, by the program's end";
  return {};
}

// Started elevated, as users start it (Wine 8: as every process of a prefix, this one too), the
// program hands the address to the desktop's shell, whose explorer.exe opens it. Where the shell
// runs unelevated (Wine 10, and Windows with UAC), what it opens is unelevated too, though the
// program is elevated.
TEST(ElevatedLink, ElevatedProgramHandsTheAddressToTheDesktopShell) {
  const kwtest::LinkRecorder recorder;
  ASSERT_EQ(recorder.status(), ERROR_SUCCESS) << "pointing the http command at the recorder";
  const DesktopShell shell;
  if (kwtest::WineMajorVersion() >= 10) {
    // Wine 10 gives what it starts from Unix, the desktop's shell among it, a limited token.
    EXPECT_EQ(shell.elevated, 0) << "TokenElevation of the desktop's shell, pid " << shell.pid;
  }
  const LinkStart start{"as users start it", nullptr, EnvironmentWith({}), true, 1, true};
  if (const std::string skip = ClickTheLink(start, recorder, shell); !skip.empty()) {
    GTEST_SKIP() << skip;
  }
}

// Where the desktop's shell is out of reach (its ShellWindows class put out of reach on
// purpose), or where the program runs unelevated (started with the limited token of this
// logon), the program opens the address itself.
TEST(ElevatedLink, WithoutTheDesktopShellTheProgramOpensTheAddressItself) {
  const kwtest::LinkRecorder recorder;
  ASSERT_EQ(recorder.status(), ERROR_SUCCESS) << "pointing the http command at the recorder";
  const LimitedToken limited;
  ASSERT_NE(limited.get(), nullptr) << "no limited token: error " << GetLastError();
  ASSERT_EQ(kwtest::TokenElevated(limited.get()), 0) << "TokenElevation of the limited token";
  const DesktopShell shell;
  const LinkStart starts[] = {
      {"elevated, the desktop's shell out of reach", nullptr, EnvironmentWith({}), false, 1, false},
      {"with a limited token", limited.get(), EnvironmentWith({"__COMPAT_LAYER=RunAsInvoker"}),
       true, 0, false},
  };
  std::string skipped;
  for (const LinkStart& start : starts) {
    SCOPED_TRACE(start.name);
    if (const std::string skip = ClickTheLink(start, recorder, shell); !skip.empty()) {
      skipped += (skipped.empty() ? "" : "; ") + skip;
    }
  }
  if (!skipped.empty()) {
    GTEST_SKIP() << skipped;
  }
}

}  // namespace
