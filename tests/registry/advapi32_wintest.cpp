// The registry routines against the real advapi32 registry.
#include <gtest/gtest.h>

#include "registry/registry.h"
#include "tests/support/text.h"
#include "tests/support/wintest_support.h"

namespace kw {
namespace {

const std::string kScratch = "SOFTWARE\\Keelwright Tests";

// Opens `path` with the routine under test, in the owner that the repair uses.
OpenKey OpenForWrite(const std::string& path) {
  return {Advapi32Registry(),
          RegOpenKeyForWrite(Advapi32Registry(), SystemAnsi(), kHKeyLocalMachine, Utf16(path))};
}

TEST(RegistryAdvapi32, CreatesEveryMissingKeyInTheThirtyTwoBitView) {
  const kwtest::ScratchKey scratch(kScratch);
  const std::string path = kScratch + "\\Missing\\All\\The\\Way";
  const OpenKey key = OpenForWrite(path);
  ASSERT_NE(key.get(), 0u) << "RegCreateKeyExA failed";

  DWORD type = 0;
  std::string data;
  EXPECT_EQ(RegWriteString(Advapi32Registry(), SystemAnsi(), key.get(), u"SetupPath", u"C:\\FSX"),
            0);
  EXPECT_EQ(kwtest::ReadValue(path, "SetupPath", KEY_WOW64_32KEY, &type, &data), ERROR_SUCCESS)
      << "the value is in the view that 32-bit programs read";
  if (kwtest::TwoRegistryViews()) {
    EXPECT_EQ(kwtest::ReadValue(path, "SetupPath", KEY_WOW64_64KEY, &type, &data),
              ERROR_FILE_NOT_FOUND)
        << "written into the 64-bit view, which 32-bit programs do not read";
  }
}

struct StoredCase {
  const char* name;
  std::u16string text;
  std::string bytes;  // what the registry holds, NUL included
};

TEST(RegistryAdvapi32, StoresRegSzWithItsNulAndReplacesOtherTypes) {
  const kwtest::ScratchKey scratch(kScratch);
  const StoredCase cases[] = {
      {"empty text", u"", std::string(1, '\0')},
      {"eleven characters", u"D:\\Sims\\FS9", std::string("D:\\Sims\\FS9") + '\0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenKey key = OpenForWrite(kScratch);
    ASSERT_NE(key.get(), 0u);
    // An existing DWORD of the same name is replaced.
    const DWORD number = 42;
    ASSERT_EQ(RegSetValueExA(reinterpret_cast<HKEY>(key.get()), "EXE Path", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    const RegStatus status =
        RegWriteString(Advapi32Registry(), SystemAnsi(), key.get(), u"EXE Path", c.text);
    EXPECT_EQ(status, 0) << "RegSetValueExA: " << status;

    DWORD type = 0;
    std::string data;
    ASSERT_EQ(kwtest::ReadValue(kScratch, "EXE Path", KEY_WOW64_32KEY, &type, &data),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(data.size(), c.bytes.size()) << "bytes stored";
    EXPECT_EQ(data, c.bytes);
  }
}

TEST(RegistryAdvapi32, ReportsFailureAsZeroOrAStatus) {
  // A root that is no open key cannot be opened below.
  constexpr KeyHandle kNoKey = 0x7FFF0;
  EXPECT_EQ(RegOpenKeyForWrite(Advapi32Registry(), SystemAnsi(), kNoKey, u"SOFTWARE\\X"), 0u);
  const RegStatus status =
      RegWriteString(Advapi32Registry(), SystemAnsi(), kNoKey, u"SetupPath", u"C:");
  EXPECT_NE(status, 0) << "a write to a key that is not open fails";
}

}  // namespace
}  // namespace kw
