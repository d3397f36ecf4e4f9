// The Windows platform of the repair: how a typed name is resolved and which files the search
// finds, on the real file system. The whole repair is driven through the program's window in
// endtoend_wintest.cpp.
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

}  // namespace
}  // namespace kw
