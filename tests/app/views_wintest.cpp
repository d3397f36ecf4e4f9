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

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/wintest_support.h"

namespace {

constexpr char kFsxKey[] = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0";
constexpr char kSuffix[] =
    " successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
    "Simulator\\10.0\\SetupPath!";

// Starts `program`, presses its FSX button, confirms `exe` in the Open dialog and returns the
// message that the program shows then; presses OK and checks that the program ends with 0.
std::string RepairThroughTheWindow(const std::string& program, const std::string& exe) {
  kwtest::Child process;  // ended, if still running, on return
  if (const DWORD error = process.Start(program); error != 0) {
    ADD_FAILURE() << "CreateProcessA(" << program << "): " << error;
    return {};
  }
  std::string message;
  HWND window = kwtest::WaitForWindow(process.pid(), nullptr, "Keelwright");
  HWND button = window != nullptr
                    ? FindWindowExA(window, nullptr, "Button", "Repair FSX Registry Path")
                    : nullptr;
  HWND dialog = nullptr;
  if (button != nullptr) {
    kwtest::Click(button);
    dialog = kwtest::WaitForWindow(process.pid(), "#32770", "Open");
  }
  HWND box = nullptr;
  if (dialog != nullptr && kwtest::TypeFileNameAndConfirm(dialog, exe)) {
    box = kwtest::WaitForWindow(process.pid(), "#32770", "Keelwright");
  }
  if (box != nullptr) {
    message = kwtest::MessageBoxText(box);
    kwtest::Click(GetDlgItem(box, IDOK));
  }
  EXPECT_NE(box, nullptr) << (window == nullptr   ? "no window"
                              : button == nullptr ? "no FSX button"
                              : dialog == nullptr ? "no Open dialog"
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
  // The Wine session (scripts/wine-session.sh) says so where the machine's kernel runs no 32-bit
  // programs, and so no Wine of them: then the 32-bit program and the 32-bit reader are left
  // out, and the test ends as skipped, with the reason, once the 64-bit program is checked.
  const char* refused = std::getenv("KW_32BIT_REFUSED");
  const bool runs32 = refused == nullptr || *refused == '\0';
  std::vector<int> builds;
  if (runs32) {
    builds.push_back(32);
  }
  if (kwtest::SystemIs64Bit()) {
    builds.push_back(64);
  } else {
    std::cout << "a 32-bit-only system: the 64-bit program cannot run here\n";
  }
  const std::string reg = SystemFolder() + "\\reg.exe";
  const std::string reg32 = ThirtyTwoBitSystemFolder() + "\\reg.exe";

  for (int bits : builds) {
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

}  // namespace
