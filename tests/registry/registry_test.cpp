#include <gtest/gtest.h>

#include "registry/registry.h"
#include "tests/support/memory_registry.h"
#include "tests/support/text.h"

namespace kw {
namespace {

const std::string kKey = "HKLM\\SOFTWARE\\Keelwright Test\\A\\B";

TEST(RegOpenKeyForWrite, CreatesMissingKeysAndReturnsAHandle) {
  MemoryRegistry registry;
  const KeyHandle key = RegOpenKeyForWrite(registry, Windows1252(), kHKeyLocalMachine,
                                           u"SOFTWARE\\Keelwright Test\\A\\B");
  EXPECT_NE(key, 0u);
  EXPECT_TRUE(registry.KeyExists("HKLM\\SOFTWARE\\Keelwright Test"));
  EXPECT_TRUE(registry.KeyExists(kKey));
  EXPECT_EQ(registry.lastAccess, kKeyAllAccess) << "full access and no view flag in the logic";
  EXPECT_EQ(registry.CloseKey(key), kErrorSuccess);

  // Opening it again gives a handle too; nothing tells whether it was created. Its owner
  // closes it once.
  {
    const OpenKey again(registry, RegOpenKeyForWrite(registry, Windows1252(), kHKeyLocalMachine,
                                                     u"software\\keelwright test\\a\\b"));
    EXPECT_NE(again.get(), 0u);
  }
  EXPECT_EQ(registry.OpenHandles(), 0u);
  EXPECT_EQ(registry.closeCalls, 2);
  EXPECT_EQ(registry.badCloses, 0);
}

TEST(RegOpenKeyForWrite, ReturnsZeroAndLeavesNothingOpenOnFailure) {
  // A platform that reports failure but leaves garbage in the handle.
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

  MemoryRegistry registry;
  registry.refuseCreate = kErrorAccessDenied;
  {
    const OpenKey none(
        registry, RegOpenKeyForWrite(registry, Windows1252(), kHKeyLocalMachine, u"SOFTWARE\\X"));
    EXPECT_EQ(none.get(), 0u);
  }
  EXPECT_EQ(registry.OpenHandles(), 0u);
  EXPECT_EQ(registry.closeCalls, 0) << "the owner of no key closes nothing";
}

struct WriteCase {
  const char* name;
  String text;
  std::string stored;  // the bytes of the REG_SZ data, NUL included
};

TEST(RegWriteString, StoresTheAnsiTextWithItsNul) {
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
    registry.Put("HKLM\\SOFTWARE\\K", "EXE Path", {kRegDword, {7, 0, 0, 0}});
    EXPECT_EQ(RegWriteString(registry, Windows1252(), key, u"EXE Path", c.text), kErrorSuccess);
    const auto* value = registry.Find("HKLM\\SOFTWARE\\K", "EXE Path");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, kRegSz) << "replaces the DWORD";
    EXPECT_EQ(std::string(value->data.begin(), value->data.end()), c.stored);
    EXPECT_EQ(registry.OpenHandles(), 1u) << "the writer leaves the key open";
  }
}

TEST(RegWriteString, ReturnsThePlatformStatusUnchanged) {
  MemoryRegistry registry;
  const KeyHandle key =
      RegOpenKeyForWrite(registry, Windows1252(), kHKeyLocalMachine, u"SOFTWARE\\K");
  registry.refuseSet = 1234;
  EXPECT_EQ(RegWriteString(registry, Windows1252(), key, u"SetupPath", u"C:"), 1234);
  EXPECT_EQ(registry.Find("HKLM\\SOFTWARE\\K", "SetupPath"), nullptr);
}

}  // namespace
}  // namespace kw
