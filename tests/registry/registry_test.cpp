/*
 * Tests the registry routines against an in-memory registry and one stub that always fails. A
 * failed open must yield handle 0, whatever the platform left in the out-parameter. Text is stored
 * as REG_SZ bytes in the given ANSI code page, with its closing NUL. The writer leaves its key
 * open, and a refused write returns the platform's own status.
 */
#include <gtest/gtest.h>

#include "registry/registry.h"
#include "tests/support/memory_registry.h"
#include "tests/support/text.h"

namespace kw {
namespace {

TEST(RegOpenKeyForWrite, ReturnsZeroWhateverAFailedCallLeftInTheHandle) {
  class Garbage final : public Registry {
   public:
    RegStatus CreateKey(KeyHandle, const std::string&, std::uint32_t, KeyHandle* result) override {
      *result = 0xBAD;
      return kErrorAccessDenied;
    }
    RegStatus SetValue(KeyHandle, const std::string&, std::uint32_t, const std::uint8_t*,
                       std::uint32_t) override {
      return 0;
    }
    RegStatus CloseKey(KeyHandle) override { return 0; }
  } garbage;
  EXPECT_EQ(RegOpenKeyForWrite(garbage, Windows1252(), kHKeyLocalMachine, u"SOFTWARE\\X"), 0u);
}

struct WriteCase {
  const char* name;
  String text;
  std::string stored;  // the bytes of the REG_SZ data, NUL included
};

TEST(RegWriteString, StoresTheAnsiTextWithItsNul) {
  // The third case gives é in UTF-8; Windows-1252 holds it as the single byte 0xE9, so C:\Café
  // stores eight bytes with its NUL.
  const WriteCase cases[] = {
      {"empty text", u"", std::string(1, '\0')},
      {"eleven characters", u"D:\\Sims\\FS9", std::string("D:\\Sims\\FS9") + '\0'},
      {"Windows-1252 characters", Utf16("C:\\Caf\xC3\xA9"), std::string("C:\\Caf\xE9") + '\0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRegistry registry;
    const KeyHandle key =
        RegOpenKeyForWrite(registry, Windows1252(), kHKeyLocalMachine, u"SOFTWARE\\K");
    EXPECT_EQ(RegWriteString(registry, Windows1252(), key, u"EXE Path", c.text), kErrorSuccess);
    const auto* value = registry.Find("HKLM\\SOFTWARE\\K", "EXE Path");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, kRegSz);
    EXPECT_EQ(std::string(value->data.begin(), value->data.end()), c.stored);
    EXPECT_EQ(registry.OpenHandles(), 1u) << "the writer leaves the key open";
  }
}

TEST(RegWriteString, ReturnsThePlatformStatusUnchanged) {
  MemoryRegistry registry;
  const KeyHandle key =
      RegOpenKeyForWrite(registry, Windows1252(), kHKeyLocalMachine, u"SOFTWARE\\K");
  // The in-memory write fails with this status, so any translation of it would break the equality.
  registry.refuseSet = 1234;
  EXPECT_EQ(RegWriteString(registry, Windows1252(), key, u"SetupPath", u"C:"), 1234);
}

}  // namespace
}  // namespace kw
