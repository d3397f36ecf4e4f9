// The Windows platform of the repair: the file search, and a whole repair over the real
// registry and file system with a recording message box.
#include <gtest/gtest.h>

#include <algorithm>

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

// The real platform, but the message box and the end of the program are recorded.
class RecordingWindowsPlatform final : public RepairPlatform {
 public:
  Registry& registry() override { return real_.registry(); }
  const AnsiCodec& codec() override { return real_.codec(); }
  std::string ResolveName(const std::string& ansiName) override {
    return real_.ResolveName(ansiName);
  }
  std::string FindFirstMatch(const std::string& ansiName) override {
    return real_.FindFirstMatch(ansiName);
  }
  void ShowMessage(StringView prompt, StringView caption) override {
    messages.push_back(Utf8(prompt));
    captions.push_back(Utf8(caption));
  }
  void EndProgram() override { ended = true; }

  std::vector<std::string> messages;
  std::vector<std::string> captions;
  bool ended = false;

 private:
  WindowsPlatform real_;
};

const std::string kFs9Key = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\9.0";
const std::string kFsxKey = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0";

// FSX's value is the folder with a closing backslash, FS9's the folder without one.
TEST(RepairReal, WritesTheValueAndEndsInSuccess) {
  const struct {
    const RepairTarget& target;
    const char* exe;
    const std::string& key;
    const char* value;
    const char* closing;
  } rows[] = {{FSX, "FSX.EXE", kFsxKey, "SetupPath", "\\"},
              {FS9, "FS9.EXE", kFs9Key, "EXE Path", ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    const kwtest::ScratchKey key("SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator");
    kwtest::ScratchDir dir("keelwright-repair");
    const std::string exe = dir.AddFile(row.exe);
    const std::string expected = dir.path() + row.closing;

    RecordingWindowsPlatform platform;
    RepairRegistryPath(row.target, Utf16(exe), platform);

    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0], expected + Utf8(row.target.SuccessSuffix));
    EXPECT_EQ(platform.captions[0], "Keelwright");
    EXPECT_TRUE(platform.ended);
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(kwtest::ReadValue(row.key, row.value, KEY_WOW64_32KEY, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(data, expected + '\0');
  }
}

TEST(RepairReal, HiddenSystemAndWildcardNamesWriteNothing) {
  const kwtest::ScratchKey key("SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator");
  kwtest::ScratchDir dir("keelwright-repair-none");
  const std::string names[] = {
      dir.AddFile("FSX.EXE", FILE_ATTRIBUTE_HIDDEN),
      dir.AddFile("FS9.EXE", FILE_ATTRIBUTE_SYSTEM),
      dir.path() + "\\F*.EXE",  // would match the ordinary file below
      dir.path() + "\\MISSING.EXE",
  };
  dir.AddFile("FSY.EXE");
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    RecordingWindowsPlatform platform;
    RepairRegistryPath(FSX, Utf16(name), platform);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_FALSE(platform.ended);
    DWORD type = 0;
    std::string data;
    EXPECT_EQ(kwtest::ReadValue(kFsxKey, "SetupPath", KEY_WOW64_32KEY, &type, &data),
              ERROR_FILE_NOT_FOUND);
  }
}

}  // namespace
}  // namespace kw
