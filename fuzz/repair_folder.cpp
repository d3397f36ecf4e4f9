// Fuzz target: the value the repair derives from a chosen name, FolderValue in both forms on
// its own and RepairRegistryPath against a recording platform and the in-memory registry.
//
// Input: a mode byte, then the chosen file name.
//   bit 0   the FSX row; otherwise FS9
//   bit 1   the file search finds nothing
//   bit 2   the registry refuses to open the key
//   bit 3   the registry refuses to write the value
//   bit 4   the name is UTF-16 (little-endian pairs); otherwise one Windows-1252 character a byte
//
// The folder is the name before its last backslash, less at most one backslash before it. FSX's
// value is that folder with its closing backslashes made exactly one; FS9's is the folder as it
// is, with a backslash added only to a bare drive (C:). A repair that gets as far as writing
// writes its row's value in Windows-1252 with its NUL, as REG_SZ, and shows it followed by the
// row's suffix; no folder, an empty or wildcard name and a file not found write and show
// nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "registry/registry.h"
#include "repair/repair.h"
#include "tests/support/memory_registry.h"

namespace kw {
namespace {

constexpr RegStatus kRefused = kErrorAccessDenied;

// The in-memory registry, with every call noted in the shared log.
class RecordingRegistry final : public Registry {
 public:
  explicit RecordingRegistry(std::vector<std::string>& log) : log_(log) {}

  RegStatus CreateKey(KeyHandle root, const std::string& subKey, std::uint32_t access,
                      KeyHandle* result) override {
    log_.push_back("create");
    return memory.CreateKey(root, subKey, access, result);
  }
  RegStatus SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                     const std::uint8_t* data, std::uint32_t size) override {
    log_.push_back("set");
    return memory.SetValue(key, name, type, data, size);
  }
  RegStatus CloseKey(KeyHandle key) override {
    log_.push_back("close");
    return memory.CloseKey(key);
  }

  MemoryRegistry memory;

 private:
  std::vector<std::string>& log_;
};

class RecordingPlatform final : public RepairPlatform {
 public:
  explicit RecordingPlatform(bool found) : found_(found) {}

  Registry& registry() override { return registry_; }
  const AnsiCodec& codec() override { return Windows1252(); }
  std::string ResolveName(const std::string& ansiName) override { return ansiName; }
  std::string FindFirstMatch(const std::string& ansiName) override {
    log.push_back("search");
    searched.push_back(ansiName);
    return found_ ? "FS9.EXE" : "";
  }
  void ShowMessage(StringView prompt, StringView caption) override {
    log.push_back("message");
    messages.emplace_back(prompt);
    KW_FUZZ_EXPECT_EQ(String(kAppTitle), String(caption), "message box caption");
  }
  void EndProgram() override { log.push_back("end"); }

  MemoryRegistry& memory() { return registry_.memory; }

  std::vector<std::string> log;
  std::vector<std::string> searched;
  std::vector<String> messages;

 private:
  bool found_;
  RecordingRegistry registry_{log};
};

std::string ShowLog(const std::vector<std::string>& log) {
  std::string out;
  for (const std::string& step : log) {
    out += (out.empty() ? "" : " ") + step;
  }
  return "[" + out + "]";
}

bool AllBackslashes(StringView text) { return text.find_first_not_of(u'\\') == StringView::npos; }

StringView WithoutClosingBackslashes(StringView text) {
  const std::size_t kept = text.find_last_not_of(u'\\');
  return text.substr(0, kept == StringView::npos ? 0 : kept + 1);
}

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// FolderValue's contract in both forms, checked on the name alone.
void CheckFolderValues(const String& name, const String& fs9, const String& fsx) {
  const std::size_t last = name.rfind(u'\\');
  // No folder: no backslash, or nothing or a single backslash before the last one.
  const bool none = last == String::npos || last == 0 || (last == 1 && name[0] == u'\\');
  KW_FUZZ_EXPECT_EQ(none, fs9.empty(), "FS9's value is empty exactly when there is no folder");
  KW_FUZZ_EXPECT_EQ(none, fsx.empty(), "FSX's value is empty exactly when there is no folder");
  if (none) {
    return;
  }
  KW_FUZZ_EXPECT(WithoutClosingBackslashes(fs9) == WithoutClosingBackslashes(fsx),
                 "the two forms differ only in their closing backslashes",
                 fuzz::Show(fs9) + " and " + fuzz::Show(fsx));

  // FSX: the name up to its last backslash, the backslashes there made exactly one.
  KW_FUZZ_EXPECT(fsx.back() == u'\\' && (fsx.size() == 1 || fsx[fsx.size() - 2] != u'\\'),
                 "FSX's value ends with exactly one backslash", fuzz::Show(fsx));
  const StringView stem = StringView(fsx).substr(0, fsx.size() - 1);
  KW_FUZZ_EXPECT(stem.size() <= last && name.compare(0, stem.size(), stem) == 0 &&
                     AllBackslashes(StringView(name).substr(stem.size(), last - stem.size())),
                 "FSX's value is the name up to its last backslash",
                 fuzz::Show(fsx) + " of " + fuzz::Show(name));

  // FS9: a prefix of the name, followed there by the backslashes up to the last one: one or
  // two of them, the second being the one the cut removed. A drive root also takes the last
  // backslash itself, or stands for the drive alone that the cut left.
  KW_FUZZ_EXPECT(fs9.size() <= last + 1 && name.compare(0, fs9.size(), fs9) == 0 &&
                     AllBackslashes(StringView(name).substr(fs9.size(), last + 1 - fs9.size())),
                 "FS9's value is the name up to its last backslash",
                 fuzz::Show(fs9) + " of " + fuzz::Show(name));
  const std::size_t after = last + 1 - std::min(fs9.size(), last + 1);
  const bool driveRoot =
      fs9.size() == 3 && IsDriveLetter(fs9[0]) && fs9[1] == u':' && fs9[2] == u'\\';
  KW_FUZZ_EXPECT(!(fs9.size() == 2 && IsDriveLetter(fs9[0]) && fs9[1] == u':'),
                 "a bare drive gets its backslash", fuzz::Show(fs9));
  if (driveRoot) {
    KW_FUZZ_EXPECT(after <= 2, "a drive root stands for what the cut left", fuzz::Show(name));
  } else {
    KW_FUZZ_EXPECT(after == 1 || after == 2, "one or two backslashes follow FS9's value",
                   fuzz::Show(fs9) + " of " + fuzz::Show(name));
    KW_FUZZ_EXPECT(after == 2 || fs9.back() != u'\\',
                   "FS9's value ends with a backslash only one that the name doubled",
                   fuzz::Show(fs9) + " of " + fuzz::Show(name));
  }
}

void Run(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t mode = input.Byte();
  const RepairTarget& target = (mode & 1) != 0 ? FSX : FS9;
  const bool found = (mode & 2) == 0;
  const String name = fuzz::Decode(input.Rest(), (mode & 16) != 0);

  const String fs9 = FolderValue(name, FolderEnd::NoClosingBackslash);
  const String fsx = FolderValue(name, FolderEnd::ClosingBackslash);
  CheckFolderValues(name, fs9, fsx);

  RecordingPlatform platform(found);
  platform.memory().refuseCreate = (mode & 4) != 0 ? kRefused : 0;
  platform.memory().refuseSet = (mode & 8) != 0 ? kRefused : 0;
  RepairRegistryPath(target, name, platform);

  // Which steps the run should take, from the name alone. The platform resolves every name to
  // itself, so the folder is that of the name less a \\?\ prefix of an ordinary path; a '?'
  // after such a prefix stands for a character that the code page could not hold.
  const std::string ansi = WithoutLongPathPrefix(Windows1252().ToAnsi(name));
  const std::size_t from = ansi.rfind(R"(\\?\)", 0) == 0 ? 4 : 0;
  const bool unrepresentable = !name.empty() && ansi.find('?', from) != std::string::npos;
  const bool searchable = !name.empty() && !unrepresentable &&
                          ansi.find_first_of(std::string_view("*\0", 2), from) == std::string::npos;
  // Each row in its own form: FSX's setup writes its folder with a closing backslash.
  const String folderValue = FolderValue(Windows1252().FromAnsi(ansi), target.ValueEnd);
  std::vector<std::string> expected;
  if (searchable) {
    expected.emplace_back("search");
    KW_FUZZ_EXPECT_EQ(std::size_t{1}, platform.searched.size(), "searches");
    KW_FUZZ_EXPECT_EQ(ansi, platform.searched[0], "the name searched for");
  }
  const bool writes = searchable && found && !folderValue.empty();
  String message;
  if (unrepresentable) {
    expected.emplace_back("message");
    message = kUnrepresentableMessage;
  } else if (writes && platform.memory().refuseCreate != 0) {
    expected.insert(expected.end(), {"create", "message"});
    message = kAccessMessage;
  } else if (writes && platform.memory().refuseSet != 0) {
    expected.insert(expected.end(), {"create", "set", "message", "close"});
    message = kWriteMessage;
  } else if (writes) {
    expected.insert(expected.end(), {"create", "set", "message", "close", "end"});
    message = folderValue + String(target.SuccessSuffix);
  }
  KW_FUZZ_EXPECT_EQ(ShowLog(expected), ShowLog(platform.log), "steps of the repair");
  if (!message.empty()) {
    KW_FUZZ_EXPECT_EQ(message, platform.messages.at(0), "the message shown");
  }
  KW_FUZZ_EXPECT_EQ(std::size_t{0}, platform.memory().OpenHandles(), "keys left open");
  KW_FUZZ_EXPECT_EQ(0, platform.memory().badCloses, "closes of a key not open");

  const std::string keyPath = "HKLM\\" + Utf8(target.KeyPath);
  const MemoryRegistry::Value* value = platform.memory().Find(keyPath, Utf8(target.ValueName));
  const bool written =
      writes && platform.memory().refuseCreate == 0 && platform.memory().refuseSet == 0;
  if (!written) {
    KW_FUZZ_EXPECT(value == nullptr, "no value written", "a value");
    KW_FUZZ_EXPECT_EQ(writes && platform.memory().refuseCreate == 0,
                      platform.memory().KeyExists(keyPath), "the key exists");
    return;
  }
  KW_FUZZ_EXPECT(value != nullptr, "the value is written", "no value");
  KW_FUZZ_EXPECT_EQ(kRegSz, value->type, "the value's type");
  const std::string stored(value->data.begin(), value->data.end());
  KW_FUZZ_EXPECT_EQ(Windows1252().ToAnsi(folderValue) + '\0', stored,
                    "the stored value and its NUL");
  KW_FUZZ_EXPECT_EQ(stored.size() - 1, stored.find('\0'), "the only NUL ends the data");
  KW_FUZZ_EXPECT_EQ(folderValue, Windows1252().FromAnsi(stored.substr(0, stored.size() - 1)),
                    "the stored value reads back as the value");
}

}  // namespace
}  // namespace kw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kw::Run(data, size);
  return 0;
}
