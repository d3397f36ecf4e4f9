#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "repair/repair.h"
#include "tests/support/memory_registry.h"
#include "tests/support/text.h"

namespace kw {
namespace {

// A recording platform over the in-memory registry. Every call that matters is logged in
// order, so that the tests can see that the key is closed after the message box and before
// the end of the program.
class RecordingPlatform final : public RepairPlatform {
 public:
  class LoggingRegistry final : public Registry {
   public:
    LoggingRegistry(MemoryRegistry& inner, std::vector<std::string>& log)
        : inner_(inner), log_(log) {}
    RegStatus CreateKey(KeyHandle root, const std::string& subKey, std::uint32_t access,
                        KeyHandle* result) override {
      log_.push_back("open " + subKey);
      return inner_.CreateKey(root, subKey, access, result);
    }
    RegStatus SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                       const std::uint8_t* data, std::uint32_t size) override {
      log_.push_back("write " + name);
      return inner_.SetValue(key, name, type, data, size);
    }
    RegStatus CloseKey(KeyHandle key) override {
      log_.push_back("close");
      return inner_.CloseKey(key);
    }

   private:
    MemoryRegistry& inner_;
    std::vector<std::string>& log_;
  };

  Registry& registry() override { return logging_; }
  const AnsiCodec& codec() override { return Windows1252(); }
  // A name in `resolved` resolves to what it maps to, any other to itself.
  std::string ResolveName(const std::string& ansiName) override {
    const auto it = resolved.find(ansiName);
    return it != resolved.end() ? it->second : ansiName;
  }
  std::string FindFirstMatch(const std::string& ansiName) override {
    log.push_back("find " + ansiName);
    searched.push_back(ansiName);
    for (const auto& file : files) {
      if (file == ansiName) {
        const std::size_t slash = file.rfind('\\');
        return slash == std::string::npos ? file : file.substr(slash + 1);
      }
    }
    return {};
  }
  // A double-byte code page, such as 932, where `doubleByte`: two bytes for every character
  // outside ASCII; else one byte a character.
  std::size_t SystemCodePageBytes(StringView name) override {
    std::size_t bytes = name.size();
    for (const char16_t c : name) {
      bytes += doubleByte && c >= 0x80 ? 1 : 0;
    }
    return bytes;
  }
  void ShowMessage(StringView prompt, StringView caption) override {
    log.push_back("message");
    messages.push_back(Utf8(prompt));
    captions.push_back(Utf8(caption));
    openWhileShown = memory.OpenHandles();
  }
  void EndProgram() override {
    ended = true;
    log.push_back("end");
    openAtEnd = memory.OpenHandles();
  }

  MemoryRegistry memory;
  std::vector<std::string> files;  // ordinary files that the search finds
  std::map<std::string, std::string> resolved;
  std::vector<std::string> log;
  std::vector<std::string> searched;
  std::vector<std::string> messages;
  std::vector<std::string> captions;
  std::size_t openWhileShown = 0;
  std::size_t openAtEnd = 0;
  bool doubleByte = false;
  bool ended = false;

 private:
  LoggingRegistry logging_{memory, log};
};

const std::string kFs9Key = "HKLM\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\9.0";
const std::string kFsxKey = "HKLM\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0";

std::string StoredText(const MemoryRegistry::Value& value) {
  return std::string(value.data.begin(), value.data.end());
}

// Each chosen name with the value written for each row. An empty value: the name leaves no
// folder, and nothing is opened, written or shown. `resolved`, where given, is the name that
// the file system resolves the chosen one to: the folder is cut from that name.
struct NameCase {
  const char* chosen;
  const char* fs9;
  const char* fsx;
  const char* resolved = nullptr;
};

const NameCase kNames[] = {
    {R"(D:\Sims\FS9\FS9.EXE)", R"(D:\Sims\FS9)", R"(D:\Sims\FS9\)"},
    {R"(D:\Sims\FSX\FSX.EXE)", R"(D:\Sims\FSX)", R"(D:\Sims\FSX\)"},
    {R"(D:\Sims\ABCD.EXE)", R"(D:\Sims)", R"(D:\Sims\)"},  // a name of eight characters
    {R"(D:\Sims\FS9\FLIGHTSIM.EXE)", R"(D:\Sims\FS9)", R"(D:\Sims\FS9\)"},  // a longer name
    {"D:\\Caf\xC3\xA9\\FS9.EXE", "D:\\Caf\xC3\xA9", "D:\\Caf\xC3\xA9\\"},   // written in ANSI
    // Backslashes repeated before the name: the cut removes one, FSX's form keeps exactly one.
    {R"(D:\Sims\\FSX.EXE)", R"(D:\Sims)", R"(D:\Sims\)"},
    {R"(D:\Sims\\\FSX.EXE)", R"(D:\Sims\)", R"(D:\Sims\)"},
    {R"(D:\Sims\\\\FSX.EXE)", R"(D:\Sims\\)", R"(D:\Sims\)"},
    // Drive roots keep their backslash in both forms; anything else is no drive root.
    {R"(C:\FSX.EXE)", R"(C:\)", R"(C:\)"},
    {R"(C:\FS9.EXE)", R"(C:\)", R"(C:\)"},
    {R"(C:\\FS9.EXE)", R"(C:\)", R"(C:\)"},
    {R"(z:\FS9.EXE)", R"(z:\)", R"(z:\)"},
    {R"(1:\FS9.EXE)", R"(1:)", R"(1:\)"},
    {R"(C:Sims\FS9.EXE)", R"(C:Sims)", R"(C:Sims\)"},  // drive-relative
    // A share's root is a valid name without a closing backslash; a backslash alone is the
    // root of the current drive.
    {R"(\\server\share\FS9.EXE)", R"(\\server\share)", R"(\\server\share\)"},
    {R"(\\server\games\FSX\fsx.exe)", R"(\\server\games\FSX)", R"(\\server\games\FSX\)"},
    {R"(\\\FS9.EXE)", R"(\)", R"(\)"},
    // A forward slash is no separator here.
    {R"(D:/Sims/FS9\FS9.EXE)", R"(D:/Sims/FS9)", R"(D:/Sims/FS9\)"},
    {R"(D:\Sims/FS9.EXE)", R"(D:\)", R"(D:\)"},
    {R"(Sims\FS9.EXE)", R"(Sims)", R"(Sims\)"},
    // No folder: no backslash, or nothing or one backslash before the last.
    {R"(FS9.EXE)", "", ""},
    {R"(\FS9.EXE)", "", ""},
    {R"(\\FS9.EXE)", "", ""},
    {R"(A.EXE)", "", ""},
    {R"(X)", "", ""},
    // The name the file system resolved, not the name as typed: drive-relative, short (8.3),
    // a trailing dot, forward slashes, and the \\?\ prefix of an ordinary drive or share path.
    {R"(C:..\Sims X\FSX.EXE)", R"(C:\Games\Sims X)", R"(C:\Games\Sims X\)",
     R"(C:\Games\Sims X\FSX.EXE)"},
    {R"(C:\Games\SIMS~AXT\FLIG~BON\FS9.EXE)", R"(C:\Games\Sims 9\Flight Simulator 9)",
     R"(C:\Games\Sims 9\Flight Simulator 9\)", R"(C:\Games\Sims 9\Flight Simulator 9\FS9.EXE)"},
    {R"(C:\Games\Sims 9.\FS9.EXE)", R"(C:\Games\Sims 9)", R"(C:\Games\Sims 9\)",
     R"(C:\Games\Sims 9\FS9.EXE)"},
    {R"(C:\Games/Sims/FSX.EXE)", R"(C:\Games\Sims)", R"(C:\Games\Sims\)",
     R"(C:\Games\Sims\FSX.EXE)"},
    {R"(\\?\D:\Sims\FSX.EXE)", R"(D:\Sims)", R"(D:\Sims\)"},
    {R"(\\?\UNC\server\share\FS9.EXE)", R"(\\server\share)", R"(\\server\share\)"},
    {R"(\\?\unc\server\share\FS9.EXE)", R"(\\server\share)", R"(\\server\share\)"},
    // The device namespace names a drive or share as the long-path prefix does; other devices
    // and volumes keep their prefix, which their readers need as much.
    {R"(\\.\D:\Sims\FSX.EXE)", R"(D:\Sims)", R"(D:\Sims\)"},
    {R"(\\.\UNC\server\share\FS9.EXE)", R"(\\server\share)", R"(\\server\share\)"},
    {R"(\\.\HarddiskVolume2\Sims\FSX.EXE)", R"(\\.\HarddiskVolume2\Sims)",
     R"(\\.\HarddiskVolume2\Sims\)"},
    {R"(FS9.EXE)", R"(D:\Sims)", R"(D:\Sims\)", R"(\\?\D:\Sims\FS9.EXE)"},
};

TEST(RepairRegistryPath, WritesEachRowsFormAndEndsAfterClosingTheKey) {
  using Expected = const char* NameCase::*;  // the row's column of kNameCases
  struct Row {
    const RepairTarget* target;
    Expected expected;
    const std::string& key;
    const char* value;
    const char* suffix;  // of the message, after the value
  };
  const Row rows[] = {
      {&FS9, &NameCase::fs9, kFs9Key, "EXE Path",
       " successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
       "Simulator\\9.0\\EXE Path!"},
      {&FSX, &NameCase::fsx, kFsxKey, "SetupPath",
       " successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
       "Simulator\\10.0\\SetupPath!"},
  };
  for (const auto& c : kNames) {
    for (const auto& row : rows) {
      const std::string expected = c.*row.expected;
      SCOPED_TRACE(std::string(c.chosen) + ", row " + row.value + ", expected '" + expected + "'");
      RecordingPlatform platform;
      const std::string chosen = Windows1252().ToAnsi(Utf16(c.chosen));
      if (c.resolved != nullptr) {
        platform.resolved[chosen] = c.resolved;
      }
      platform.files = {WithoutLongPathPrefix(c.resolved != nullptr ? c.resolved : chosen)};
      RepairRegistryPath(*row.target, Utf16(c.chosen), platform);

      if (expected.empty()) {
        EXPECT_TRUE(platform.messages.empty()) << platform.messages.front();
        EXPECT_FALSE(platform.memory.KeyExists(row.key)) << "nothing opened";
        EXPECT_EQ(platform.log, std::vector<std::string>{"find " + platform.files[0]})
            << "only the search";
        continue;
      }
      const auto* value = platform.memory.Find(row.key, row.value);
      ASSERT_NE(value, nullptr) << "no value " << row.value << " in " << row.key;
      EXPECT_EQ(value->type, kRegSz);
      EXPECT_EQ(StoredText(*value), Windows1252().ToAnsi(Utf16(expected)) + '\0')
          << "REG_SZ data ends with its NUL";
      ASSERT_EQ(platform.messages.size(), 1u);
      EXPECT_EQ(platform.messages[0], expected + row.suffix);
      EXPECT_EQ(platform.captions[0], "Keelwright");
      const std::vector<std::string> steps = {"find " + platform.files[0],
                                              "open " + Utf8(row.target->KeyPath),
                                              "write " + std::string(row.value),
                                              "message",
                                              "close",
                                              "end"};
      EXPECT_EQ(platform.log, steps);
      EXPECT_EQ(platform.openWhileShown, 1u) << "the key stays open while the message is shown";
      EXPECT_EQ(platform.openAtEnd, 0u) << "the key is closed before the program ends";
      EXPECT_EQ(platform.memory.closeCalls, 1);
      EXPECT_EQ(platform.memory.badCloses, 0);
      EXPECT_EQ(platform.memory.lastAccess, kKeyAllAccess);
    }
  }
}

// Names that write nothing: most show nothing either. A '?' stands for a character that the
// ANSI code page could not hold (no file name has one): that name is reported, since the folder
// it names cannot be told from another. Only a name that could name a file is searched for.
TEST(RepairRegistryPath, WritesNothingForNamesThatFindNoFile) {
  const std::string unrepresentable = Utf8(kUnrepresentableMessage);
  const struct {
    const char* name;
    String chosen;
    std::string message;  // empty: nothing shown
    bool searched;
  } cases[] = {
      {"cancelled dialog", u"", "", false},
      {"missing file", u"D:\\Sims\\FS9\\FS9.EXE", "", true},  // not in the platform's files
      {"resolves to nothing", u"D:\\Sims\\GONE\\FS9.EXE", "", false},
      {"wildcard star", u"D:\\Sims\\*.EXE", "", false},
      {"embedded NUL", String(u"D:\\FS9.EXE\0x", 12), "", false},
      {"'?' from the dialog", u"D:\\Games\\????\\FS9.EXE", unrepresentable, false},
      {"a character the code page lacks",
       Utf16("D:\\\xC5\x81\xC3\xB3"
             "d\xC5\xBA\\FS9.EXE"),
       unrepresentable, false},  // Łódź: no look-alike Lódz
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPlatform platform;
    platform.files = {"D:\\Sims\\FS9.EXE", "D:\\FS9.EXE", "D:\\Lodz\\FS9.EXE",
                      "D:\\L\xF3"
                      "dz\\FS9.EXE"};
    platform.resolved["D:\\Sims\\GONE\\FS9.EXE"] = "";
    RepairRegistryPath(FS9, c.chosen, platform);
    EXPECT_EQ(platform.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_FALSE(platform.memory.KeyExists(kFs9Key)) << "nothing opened";
    EXPECT_EQ(platform.memory.closeCalls, 0);
    EXPECT_EQ(platform.searched.size(), c.searched ? 1u : 0u);
    EXPECT_FALSE(platform.ended);
  }
}

// The value serves readers that hold a file's full name in MAX_PATH characters, the NUL among
// them, counted in UTF-16 or, for ANSI readers, in bytes of the system's code page: a file whose
// full name has 259 in both is written, one of 260 in either is refused with a message, also
// where only the name that it resolves to is that long, and a \\?\ prefix does not count.
TEST(RepairRegistryPath, RefusesAFileWhoseFullNameIsTooLongForItsReaders) {
  const std::string folder = "D:\\" + std::string(259 - 3 - 8, 'S');  // and \FSX.EXE: 259
  // 124 characters of two bytes each in a double-byte code page: 259 bytes with D:\ and \FSX.EXE.
  std::string wide = "D:\\";
  for (int i = 0; i < 124; ++i) {
    wide += "\xC3\xA9";  // é
  }
  const struct {
    const char* name;
    std::string chosen;
    std::string resolved;  // empty: the chosen name itself
    bool doubleByte;       // the system's code page
    bool written;
  } cases[] = {
      {"259 characters", folder + "\\FSX.EXE", "", false, true},
      {"260 characters", folder + "S\\FSX.EXE", "", false, false},
      {"260 once resolved", "C:..\\FSX.EXE", folder + "S\\FSX.EXE", false, false},
      {"259 characters after the prefix", R"(\\?\)" + folder + "\\FSX.EXE", "", false, true},
      {"259 bytes in a double-byte code page", wide + "\\FSX.EXE", "", true, true},
      {"260 bytes in a double-byte code page, 136 characters", wide + "S\\FSX.EXE", "", true,
       false},
      {"the same in a single-byte code page", wide + "S\\FSX.EXE", "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPlatform platform;
    platform.doubleByte = c.doubleByte;
    const std::string chosen = Windows1252().ToAnsi(Utf16(c.chosen));
    const std::string resolved =
        c.resolved.empty() ? chosen : Windows1252().ToAnsi(Utf16(c.resolved));
    platform.resolved[chosen] = resolved;
    platform.files = {WithoutLongPathPrefix(resolved)};
    RepairRegistryPath(FSX, Utf16(c.chosen), platform);
    ASSERT_EQ(platform.messages.size(), 1u);
    if (c.written) {
      const std::string value = Utf8(FolderValue(Utf16(c.chosen), FolderEnd::ClosingBackslash));
      EXPECT_EQ(platform.messages[0], WithoutLongPathPrefix(value) + Utf8(FSX.SuccessSuffix));
      EXPECT_NE(platform.memory.Find(kFsxKey, "SetupPath"), nullptr);
      EXPECT_TRUE(platform.ended);
    } else {
      EXPECT_EQ(platform.messages[0], Utf8(kLongNameMessage));
      EXPECT_FALSE(platform.memory.KeyExists(kFsxKey)) << "nothing opened";
      EXPECT_FALSE(platform.ended);
    }
  }
}

// A key that cannot be opened, or a value that cannot be written whatever the status: the
// message says which, the key that was opened is closed after it, and the program goes on.
TEST(RepairRegistryPath, ReportsARefusedOpenOrWriteAndGoesOn) {
  const struct {
    const char* name;
    RegStatus refuseCreate, refuseSet;
    std::vector<std::string> steps;
  } cases[] = {
      {"open refused", kErrorAccessDenied, 0, {"open", "message"}},
      {"write refused, access denied",
       0,
       kErrorAccessDenied,
       {"open", "write", "message", "close"}},
      {"write refused, -1", 0, -1, {"open", "write", "message", "close"}},
      {"write refused, 1", 0, 1, {"open", "write", "message", "close"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPlatform platform;
    platform.files = {"D:\\FSX\\FSX.EXE"};
    platform.memory.refuseCreate = c.refuseCreate;
    platform.memory.refuseSet = c.refuseSet;
    RepairRegistryPath(FSX, u"D:\\FSX\\FSX.EXE", platform);
    std::vector<std::string> steps;
    steps.reserve(platform.log.size());
    for (const std::string& step : platform.log) {
      steps.push_back(step.substr(0, step.find(' ')));
    }
    steps.erase(steps.begin());  // the search
    EXPECT_EQ(steps, c.steps);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0],
              std::string("Registry key could not be ") +
                  (c.refuseCreate != 0 ? "accessed" : "written") +
                  ". Make sure you have full administrative access on your computer.");
    EXPECT_EQ(platform.captions[0], "Keelwright");
    EXPECT_EQ(platform.memory.Find(kFsxKey, "SetupPath"), nullptr);
    EXPECT_EQ(platform.openWhileShown, c.refuseCreate != 0 ? 0u : 1u);
    EXPECT_EQ(platform.memory.OpenHandles(), 0u);
    EXPECT_FALSE(platform.ended);
  }
}

}  // namespace
}  // namespace kw
