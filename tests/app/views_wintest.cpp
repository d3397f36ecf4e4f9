// Where each build's repair lands, as the programs that read the value see it. On a 64-bit
// system the 32-bit program (no view flag) and the 64-bit program (KEY_WOW64_32KEY) write the
// same key, the one of the 32-bit view: `reg query KEY /reg:32` shows it, a 32-bit reader that
// opens the key without flags reads it, and nothing appears in the 64-bit view. On a 32-bit-only
// system (a WINEARCH=win32 prefix) the 32-bit program writes HKLM\SOFTWARE\...\10.0 itself,
// where a 32-bit simulator reads it: there is no Wow6432Node there.
//
// Every repair here is driven through the real window and Open dialog of the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/wintest_support.h"

namespace {

constexpr char kFsxKey[] = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0";
constexpr char kFs9Key[] = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\9.0";
constexpr char kSuffix[] =
    " successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
    "Simulator\\10.0\\SetupPath!";

// Starts `program`, presses its button `button` (the FSX one by default), confirms `exe` in the
// Open dialog and returns the message that the program shows then; presses OK and checks that
// the program ends with 0.
std::string RepairThroughTheWindow(const std::string& program, const std::string& exe,
                                   const char* button = "Repair FSX Registry Path") {
  kwtest::Child process;  // ended, if still running, on return
  if (const DWORD error = process.Start(program); error != 0) {
    ADD_FAILURE() << "CreateProcessA(" << program << "): " << error;
    return {};
  }
  std::string message;
  HWND window = kwtest::WaitForWindow(process.pid(), nullptr, "Keelwright");
  HWND pressed = window != nullptr ? FindWindowExA(window, nullptr, "Button", button) : nullptr;
  HWND dialog = nullptr;
  if (pressed != nullptr) {
    kwtest::Click(pressed);
    dialog = kwtest::WaitForWindow(process.pid(), "#32770", "Open");
  }
  HWND box = nullptr;
  if (dialog != nullptr && kwtest::TypeFileNameAndConfirm(dialog, exe)) {
    box = kwtest::WaitForWindow(process.pid(), "#32770", "Keelwright");
  }
  if (box != nullptr) {
    message = kwtest::MessageBoxText(box);
    EXPECT_EQ(kwtest::MessageBoxOffers(box), "OK; no icon") << program;
    kwtest::Click(GetDlgItem(box, IDOK));
  }
  EXPECT_NE(box, nullptr) << (window == nullptr    ? "no window"
                              : pressed == nullptr ? "no button " + std::string(button)
                              : dialog == nullptr  ? "no Open dialog"
                                                   : "no message box")
                          << " from " << program;
  EXPECT_EQ(process.ExitCode(), 0u)
      << "exit code of " << program << " (" << STILL_ACTIVE << ": still running)";
  return message;
}

// The data of SetupPath in the FSX key as `reg` (the full path of a reg.exe) prints it, asked
// with `flags` (such as "/reg:32", or none); "(not found: ...)" with what it printed otherwise.
std::string RegQuery(const std::string& reg, const std::string& key, const std::string& flags) {
  const kwtest::Captured run =
      kwtest::RunCaptured("\"" + reg + "\" query \"HKLM\\" + key + "\" /v SetupPath" +
                          (flags.empty() ? "" : " ") + flags);
  const std::string marker = "REG_SZ";
  const std::size_t line = run.output.find("SetupPath");
  const std::size_t type = line == std::string::npos ? line : run.output.find(marker, line);
  if (run.exitCode != 0 || type == std::string::npos) {
    return "(not found: exit code " + std::to_string(run.exitCode) + ", " + run.output + ")";
  }
  std::size_t start = run.output.find_first_not_of(' ', type + marker.size());
  start = start == std::string::npos ? run.output.size() : start;
  const std::size_t end = run.output.find_first_of("\r\n", start);
  return run.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string SystemFolder() {
  char path[MAX_PATH] = {};
  GetSystemDirectoryA(path, MAX_PATH);
  return path;
}

// The folder of the system's 32-bit programs: SysWOW64 on a 64-bit system, else System32.
std::string ThirtyTwoBitSystemFolder() {
  char path[MAX_PATH] = {};
  return GetSystemWow64DirectoryA(path, MAX_PATH) != 0 ? std::string(path) : SystemFolder();
}

TEST(Views, EachBuildsRepairLandsWhereThirtyTwoBitReadersLook) {
  const kwtest::ScratchKey fsx(kFsxKey);
  ASSERT_TRUE(fsx.ours());
  // The Wine session (scripts/wine-session.sh) says so where the machine's kernel runs no 32-bit
  // programs, and so no Wine of them: then the 32-bit program and the 32-bit reader are left
  // out, and the test ends as skipped, with the reason, once the 64-bit program is checked.
  const char* refused = kwtest::ThirtyTwoBitRefused();
  const bool runs32 = refused == nullptr;
  if (!kwtest::SystemIs64Bit()) {
    std::cout << "a 32-bit-only system: the 64-bit program cannot run here\n";
  }
  const std::string reg = SystemFolder() + "\\reg.exe";
  const std::string reg32 = ThirtyTwoBitSystemFolder() + "\\reg.exe";

  for (int bits : kwtest::BuildsThatRunHere()) {
    SCOPED_TRACE(std::to_string(bits) + "-bit program");
    kwtest::ScratchDir dir("keelwright-views-" + std::to_string(bits));
    const std::string message =
        RepairThroughTheWindow(kwtest::ProgramPath(bits), dir.AddFile("FSX.EXE"));
    // The message is the value as written, then the suffix.
    const std::string suffix = kSuffix;
    ASSERT_TRUE(message.size() > suffix.size() &&
                message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0)
        << "message: " << message;
    const std::string value = message.substr(0, message.size() - suffix.size());
    EXPECT_EQ(value, dir.path() + "\\") << "FSX's folder, with its closing backslash";

    // The 32-bit view, through the flag and through a 32-bit reader without one; each run
    // replaces what the one before it wrote in the same key.
    EXPECT_EQ(RegQuery(reg, kFsxKey, "/reg:32"), value) << reg << " /reg:32";
    if (runs32) {
      EXPECT_EQ(RegQuery(reg32, kFsxKey, ""), value) << reg32 << ", no flag";
    }
    if (kwtest::kBits == 32) {
      DWORD type = 0;
      std::string text;
      EXPECT_EQ(kwtest::ReadText(kFsxKey, "SetupPath", 0, &type, &text), ERROR_SUCCESS);
      EXPECT_EQ(text, value) << "this 32-bit process, no flag";
    }
    if (kwtest::TwoRegistryViews()) {
      DWORD type = 0;
      std::string data;
      EXPECT_EQ(kwtest::ReadValue(kFsxKey, "SetupPath", KEY_WOW64_64KEY, &type, &data),
                ERROR_FILE_NOT_FOUND)
          << "the 64-bit view holds " << data;
    } else {
      HKEY redirected = nullptr;
      const std::string wow = "SOFTWARE\\Wow6432Node\\Microsoft\\Microsoft Games\\Flight Simulator";
      const LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, wow.c_str(), 0, KEY_READ, &redirected);
      const kw::OpenKey owner = kwtest::Owned(redirected);
      EXPECT_EQ(status, ERROR_FILE_NOT_FOUND) << wow << " exists on a 32-bit-only system";
    }
    std::cout << "[" << bits << "-bit program] SetupPath = " << value << "\n";
  }
  if (!runs32) {
    GTEST_SKIP() << "left out, the 32-bit program and the 32-bit reader: " << refused;
  }
}

// ---- Add-on installers ------------------------------------------------------------------
//
// Two add-on installers of the kinds that the simulators' add-ons ship, built on Linux for the
// 32-bit Windows that the simulators are (tests/app/addon_installer.*): one made with NSIS,
// which finds FSX's folder through SetupPath (InstallDirRegKey, ReadRegStr), checks it with
// IfFileExists on the folder followed directly by fsx.exe, and FS9's with EXE Path followed by
// \fs9.exe; and a Windows Installer package made with wixl, whose AppSearch finds both folders
// through RegistrySearch and whose launch condition refuses to install without them. Each puts
// keelwright-check.txt into "Keelwright Check" below FSX's folder. They read the values as the
// simulators' own installers do, so they fail where the form of a value is one that they cannot
// use.

constexpr char kAddonFile[] = "\\Keelwright Check\\keelwright-check.txt";
constexpr DWORD kInstallMs = 60000;  // Windows Installer's first run starts its service

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs `exe` with `arguments` and returns its exit code; STILL_ACTIVE if it did not end in time.
DWORD RunInstaller(const std::string& exe, const std::string& arguments) {
  kwtest::Child child;
  if (const DWORD error = child.Start(exe, arguments); error != 0) {
    ADD_FAILURE() << "CreateProcessA(" << exe << "): " << error;
    return static_cast<DWORD>(-1);
  }
  return child.ExitCode(kInstallMs);
}

// One installer: how to install and uninstall it, and its exit codes when it refuses.
struct Installer {
  const char* name;
  std::string exe;
  std::string install, uninstall;  // arguments; no uninstall: the file is removed by hand
  DWORD refusedFsx;                // SetupPath names no folder, EXE Path FS9's
  DWORD refusedFs9;                // EXE Path names no folder, SetupPath FSX's
  bool needs32;                    // a 32-bit program, which runs only where 32-bit programs run
};

// Sets the REG_SZ value `name` of `key` below HKEY_LOCAL_MACHINE in the 32-bit view to `text`.
LONG SetText(const char* key, const char* name, const std::string& text) {
  HKEY opened = nullptr;
  LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0,
                                KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &opened, nullptr);
  if (status == ERROR_SUCCESS) {
    const kw::OpenKey owner = kwtest::Owned(opened);
    status = RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1));
  }
  return status;
}

TEST(Views, AddOnInstallersFindTheFoldersThatTheRepairWrote) {
  const kwtest::ScratchKey fs9(kFs9Key);
  const kwtest::ScratchKey fsx(kFsxKey);
  ASSERT_TRUE(fs9.ours() && fsx.ours());
  const char* refused = kwtest::ThirtyTwoBitRefused();
  const bool runs32 = refused == nullptr;
  const std::string msiexec = SystemFolder() + "\\msiexec.exe";
  const std::string package = kwtest::WindowsPath(KW_ADDON_MSI);
  const Installer installers[] = {
      {"NSIS installer", kwtest::WindowsPath(KW_ADDON_NSIS_EXE), "/S", "", 3, 4, true},
      {"Windows Installer package", msiexec, "/i \"" + package + "\" /qn",
       "/x \"" + package + "\" /qn", 1603, 1603, false},
  };
  std::vector<std::string> skipped;
  for (int bits : kwtest::BuildsThatRunHere()) {
    SCOPED_TRACE(std::to_string(bits) + "-bit program");
    kwtest::ScratchDir dir("keelwright-addons-" + std::to_string(bits));
    const std::string fsxFolder = dir.AddFolder("Flight Simulator X");
    const std::string fs9Folder = dir.AddFolder("Flight Simulator 9");
    const std::string program = kwtest::ProgramPath(bits);
    const std::string suffix = " successfully added to HKEY_LOCAL_MACHINE";
    std::string fsxValue = fsxFolder;
    fsxValue += '\\';  // FSX's form: a closing backslash
    ASSERT_EQ(RepairThroughTheWindow(program, dir.AddFile("Flight Simulator X\\FSX.EXE"))
                  .substr(0, fsxValue.size() + suffix.size()),
              fsxValue + suffix);
    ASSERT_EQ(RepairThroughTheWindow(program, dir.AddFile("Flight Simulator 9\\FS9.EXE"),
                                     "Repair FS9 Registry Path")
                  .substr(0, fs9Folder.size() + suffix.size()),
              fs9Folder + suffix);
    for (const Installer& installer : installers) {
      SCOPED_TRACE(installer.name);
      if (installer.needs32 && !runs32) {
        skipped.push_back(std::string(installer.name) + ": " + refused);
        continue;
      }
      const std::string installed = fsxFolder + kAddonFile;
      EXPECT_EQ(RunInstaller(installer.exe, installer.install), 0u)
          << installer.exe << " " << installer.install;
      EXPECT_TRUE(Exists(installed)) << "not installed: " << installed;
      std::cout << "[" << bits << "-bit program, " << installer.name << "] installed "
                << (Exists(installed) ? installed : "nothing") << "\n";
      if (installer.uninstall.empty()) {
        DeleteFileA(installed.c_str());
        RemoveDirectoryA((fsxFolder + "\\Keelwright Check").c_str());
      } else {
        EXPECT_EQ(RunInstaller(installer.exe, installer.uninstall), 0u) << "uninstalling";
      }
      EXPECT_FALSE(Exists(installed)) << "left behind: " << installed;
    }
  }

  // The controls, each value on its own: one names no folder while the other names its
  // simulator's, in the form that the program writes, so that each refusal comes from that
  // value alone. Each installer refuses, and nothing is installed.
  kwtest::ScratchDir dir("keelwright-addons-control");
  ASSERT_TRUE(dir.ours());
  const std::string fsxFolder = dir.AddFolder("Flight Simulator X");
  const std::string fs9Folder = dir.AddFolder("Flight Simulator 9");
  dir.AddFile("Flight Simulator X\\FSX.EXE");
  dir.AddFile("Flight Simulator 9\\FS9.EXE");
  const std::string gone = dir.path() + "\\Gone";
  const struct {
    const char* name;
    std::string setupPath, exePath;
    bool fsxRefused;  // else FS9's
  } controls[] = {
      {"SetupPath names no folder", gone + "\\", fs9Folder, true},
      {"EXE Path names no folder", fsxFolder + "\\", gone, false},
  };
  for (const auto& control : controls) {
    ASSERT_EQ(SetText(kFsxKey, "SetupPath", control.setupPath), ERROR_SUCCESS);
    ASSERT_EQ(SetText(kFs9Key, "EXE Path", control.exePath), ERROR_SUCCESS);
    for (const Installer& installer : installers) {
      SCOPED_TRACE(std::string(installer.name) + ", " + control.name + ": SetupPath " +
                   control.setupPath + ", EXE Path " + control.exePath);
      if (installer.needs32 && !runs32) {
        continue;
      }
      const DWORD exitCode = RunInstaller(installer.exe, installer.install);
      EXPECT_EQ(exitCode, control.fsxRefused ? installer.refusedFsx : installer.refusedFs9)
          << "exit code";
      EXPECT_FALSE(Exists(gone)) << "made the folder that a value names";
      EXPECT_FALSE(Exists(fsxFolder + kAddonFile)) << "installed below FSX's folder";
      if (exitCode == 0 && !installer.uninstall.empty()) {
        RunInstaller(installer.exe, installer.uninstall);  // the next control, not installed
      }
    }
  }
  if (!skipped.empty()) {
    std::string reasons;
    for (const std::string& reason : skipped) {
      reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    GTEST_SKIP() << "left out, " << reasons;
  }
}

}  // namespace
