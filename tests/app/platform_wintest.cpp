// The Windows platform of the repair: how a typed name is resolved and which files the search
// finds, on the real file system, and the repair itself on the program's own platform (but for
// its message box and its end) with names in forms that the Open dialog may pass. The whole
// repair is driven through the program's window in endtoend_wintest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/platform.h"
#include "tests/support/text.h"
#include "tests/support/wintest_support.h"

namespace kw {
namespace {

TEST(FileSearchReal, FindsOnlyOrdinaryFiles) {
  kwtest::ScratchDir dir("keelwright-search");
  struct Case {
    const char* name;
    std::string path;
    std::string found;
  };
  const Case cases[] = {
      {"ordinary file", dir.path() + "\\FS9.EXE", "FS9.EXE"},
      {"read-only file", dir.path() + "\\RO.EXE", "RO.EXE"},
      {"hidden file", dir.path() + "\\HIDDEN.EXE", ""},
      {"system file", dir.path() + "\\SYSTEM.EXE", ""},
      {"folder", dir.path() + "\\FOLDER.EXE", ""},
      {"missing file", dir.path() + "\\MISSING.EXE", ""},
      {"drive that does not exist", "Q:\\nowhere\\FS9.EXE", ""},
  };
  dir.AddFile("FS9.EXE");
  dir.AddFile("RO.EXE", FILE_ATTRIBUTE_READONLY);
  dir.AddFile("HIDDEN.EXE", FILE_ATTRIBUTE_HIDDEN);
  dir.AddFile("SYSTEM.EXE", FILE_ATTRIBUTE_SYSTEM);
  dir.AddFolder("FOLDER.EXE");
  for (const auto& c : cases) {
    EXPECT_EQ(FindOrdinaryFile(c.path), c.found) << c.name << ": " << c.path;
  }
}

// The full, canonical, long name of what the user typed: the name that the file system gives
// the file, whatever form it was typed in.
TEST(FileSearchReal, ResolvesTheNameAsTheFileSystemGivesIt) {
  kwtest::ScratchDir dir("keelwright-resolve");
  const std::string folder = dir.AddFolder("Flight Simulator 9");
  const std::string exe = dir.AddFile("Flight Simulator 9\\FS9.EXE");
  char shortName[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameA(folder.c_str(), shortName, MAX_PATH), 0u) << GetLastError();
  std::string forward = exe;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  const struct {
    const char* name;
    std::string typed;
    std::string resolved;
  } cases[] = {
      {"full name", exe, exe},
      {"relative name", "FS9.EXE", exe},
      {"drive-relative name", folder.substr(0, 2) + "..\\Flight Simulator 9\\FS9.EXE", exe},
      {"dot and dot-dot", folder + "\\.\\..\\Flight Simulator 9\\FS9.EXE", exe},
      {"forward slashes", forward, exe},
      {"trailing dot of a folder", folder + ".\\FS9.EXE", exe},
      {"trailing dots and spaces of the name", exe + ". .", exe},
      {"short (8.3) folder", std::string(shortName) + "\\FS9.EXE", exe},
      {"missing file", folder + "\\FSX.EXE", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveFileName(c.typed), c.resolved) << c.name << ": " << c.typed;
  }
  SetCurrentDirectoryA(current);
}

// The program's own platform, but that it records its messages and its end instead of showing
// a message box and ending the process.
class RecordingPlatform final : public WindowsPlatform {
 public:
  void ShowMessage(StringView prompt, StringView /*caption*/) override {
    messages.push_back(Utf8(prompt));
  }
  void EndProgram() override { ended = true; }
  std::vector<std::string> messages;
  bool ended = false;
};

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// Names in the forms of a long path, of a share, of the device namespace, and of 259 and 260
// characters, as the file system hands them over: the value is the folder by its ordinary name,
// without the prefix
// \\?\ of a long path, and a file whose full name is too long for the simulators' readers is
// refused with a message. The share \\keelwright-server\share is the test session's,
// C:\keelwright-share.
TEST(FileSearchReal, RepairsFromLongPathsSharesAndNamesOfAnyLength) {
  const std::string fsxKey = Utf8(FSX.KeyPath);
  const kwtest::ScratchDir dir("keelwright-forms");
  ASSERT_TRUE(dir.ours()) << dir.path() << " was there already";
  const std::string share = R"(\\keelwright-server\share\Sims )" + std::to_string(kwtest::kBits);
  // A folder whose FSX.EXE has a full name of exactly 259 characters, and one a character longer.
  const std::string fits = dir.path() + "\\" + std::string(259 - dir.path().size() - 1 - 8, 'F');
  const std::string over = fits + "X";
  kwtest::LongPaths made;
  for (const std::string& folder :
       {dir.path() + "\\Sims", "C:\\keelwright-share" + share.substr(share.rfind('\\')), fits,
        over}) {
    ASSERT_TRUE(made.AddWithFsx(folder)) << folder << ": error " << GetLastError();
  }

  const struct {
    const char* name;
    std::string typed;
    std::string value;  // empty: the long-name message, and nothing written
  } cases[] = {
      {"long-path prefix before a drive", R"(\\?\)" + dir.path() + "\\Sims\\FSX.EXE",
       dir.path() + "\\Sims\\"},
      {"long-path prefix before a share", R"(\\?\UNC)" + share.substr(1) + "\\FSX.EXE",
       share + "\\"},
      {"long-path prefix before a share, unc in lower case",
       R"(\\?\unc)" + share.substr(1) + "\\FSX.EXE", share + "\\"},
      {"device namespace before a drive", R"(\\.\)" + dir.path() + "\\Sims\\FSX.EXE",
       dir.path() + "\\Sims\\"},
      {"a share", share + "\\FSX.EXE", share + "\\"},
      {"typed in 260 characters or more, resolved to fewer",
       dir.path() + "\\Sims" + Repeated("\\.", 120) + "\\FSX.EXE", dir.path() + "\\Sims\\"},
      {"a full name of 259 characters", fits + "\\FSX.EXE", fits + "\\"},
      {"a full name of 260 characters", over + "\\FSX.EXE", ""},
      {"260 characters after the long-path prefix", R"(\\?\)" + over + "\\FSX.EXE", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.typed);
    const kwtest::ScratchKey key(fsxKey);
    ASSERT_TRUE(key.ours());
    RecordingPlatform platform;
    RepairRegistryPath(FSX, Utf16(c.typed), platform);
    DWORD type = 0;
    std::string written;
    const LONG status = kwtest::ReadText(fsxKey, "SetupPath", KEY_WOW64_32KEY, &type, &written);
    if (c.value.empty()) {
      EXPECT_EQ(platform.messages, std::vector<std::string>{Utf8(kLongNameMessage)});
      EXPECT_EQ(status, ERROR_FILE_NOT_FOUND) << "written: " << written;
      EXPECT_FALSE(platform.ended);
    } else {
      EXPECT_EQ(status, ERROR_SUCCESS);
      EXPECT_EQ(written, c.value);
      EXPECT_EQ(platform.messages, std::vector<std::string>{c.value + Utf8(FSX.SuccessSuffix)});
      EXPECT_TRUE(platform.ended);
    }
  }
}

// Every message that the window shows goes through the platform's message box: captioned with
// the program's title, the prompt as given, OK alone and no icon.
TEST(MessageBox, EveryMessageOffersOkAloneAndNoIcon) {
  const struct {
    const char* name;
    String prompt;
  } messages[] = {
      {"success", u"D:\\Sims\\FSX\\" + String(FSX.SuccessSuffix)},
      {"key not accessible", String(kAccessMessage)},
      {"value not written", String(kWriteMessage)},
      {"name the code page cannot hold", String(kUnrepresentableMessage)},
      {"name too long", String(kLongNameMessage)},
      {"run-time error", u"Run-time error '5':\n\nInvalid procedure call or argument"},
  };
  for (const auto& m : messages) {
    SCOPED_TRACE(m.name);
    kwtest::HelperThread shown(
        [prompt = m.prompt] { WindowsPlatform().ShowMessage(prompt, kAppTitle); });
    HWND box = kwtest::WaitForWindow(0, "#32770", "Keelwright");
    ASSERT_NE(box, nullptr) << "no message box captioned Keelwright";
    EXPECT_EQ(kwtest::MessageBoxText(box), Utf8(m.prompt));
    EXPECT_EQ(kwtest::MessageBoxOffers(box), "OK; no icon");
    kwtest::Click(GetDlgItem(box, IDOK));
    EXPECT_TRUE(shown.Join()) << "the message box did not close";
  }
}

}  // namespace
}  // namespace kw
