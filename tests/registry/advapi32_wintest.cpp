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
  ASSERT_TRUE(scratch.ours());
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

// An existing value of another type is replaced by the REG_SZ text. Read back as text: Wine's
// RegSetValueExA adds the closing NUL itself, whatever the program passes, so that the program
// passes it is shown by the registry unit tests, not here.
TEST(RegistryAdvapi32, ReplacesAValueOfAnotherTypeWithTheText) {
  const kwtest::ScratchKey scratch(kScratch);
  ASSERT_TRUE(scratch.ours());
  for (const char16_t* text : {u"", u"D:\\Sims\\FS9"}) {
    SCOPED_TRACE(Utf8(text));
    const OpenKey key = OpenForWrite(kScratch);
    ASSERT_NE(key.get(), 0u);
    const DWORD number = 42;
    ASSERT_EQ(RegSetValueExA(reinterpret_cast<HKEY>(key.get()), "EXE Path", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    const RegStatus status =
        RegWriteString(Advapi32Registry(), SystemAnsi(), key.get(), u"EXE Path", text);
    EXPECT_EQ(status, 0) << "RegSetValueExA: " << status;
    DWORD type = 0;
    std::string stored;
    ASSERT_EQ(kwtest::ReadText(kScratch, "EXE Path", KEY_WOW64_32KEY, &type, &stored),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored, Utf8(text));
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
