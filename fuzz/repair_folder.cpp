// Fuzz target: the folder derivation of the repair, FolderOf on its own and RepairRegistryPath
// against a recording platform and the in-memory registry.
//
// Input: a mode byte, then the chosen file name.
//   bit 0   the FSX row; otherwise FS9
//   bit 1   the file search finds nothing
//   bit 2   the registry refuses to open the key
//   bit 3   the registry refuses to write the value
//   bit 4   the name is UTF-16 (little-endian pairs); otherwise one Windows-1252 character a byte
//
// The folder is a prefix of the name followed by the name's last backslash, less at most one
// backslash before it. A repair that gets as far as writing writes exactly that folder in
// Windows-1252 with its NUL, as REG_SZ; an empty folder, an empty or wildcard name and a file
// not found write and show nothing.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "registry/registry.h"
#include "repair/repair.h"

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

// FolderOf's own contract, checked on the name alone.
void CheckFolderOf(const String& name, const String& folder) {
  const std::size_t last = name.rfind(u'\\');
  if (last == String::npos) {
    KW_FUZZ_EXPECT(folder.empty(), "no backslash, no folder", fuzz::Show(folder));
    return;
  }
  KW_FUZZ_EXPECT(name.compare(0, folder.size(), folder) == 0, "the folder is a prefix of the name",
                 fuzz::Show(folder) + " of " + fuzz::Show(name));
  // What the cut removed: the last backslash and what follows it, and at most one backslash
  // just before it.
  const StringView cut = StringView(name).substr(folder.size());
  const bool extra = cut.size() >= 2 && cut[0] == u'\\' && cut[1] == u'\\';
  KW_FUZZ_EXPECT(!cut.empty() && cut[0] == u'\\', "a backslash follows the folder",
                 fuzz::Show(cut));
  KW_FUZZ_EXPECT_EQ(last, folder.size() + (extra ? 1 : 0), "the cut is at the last backslash");
  // A folder may still end with a backslash, but only one that the name had doubled before
  // the removed one.
  KW_FUZZ_EXPECT(extra || folder.empty() || folder.back() != u'\\',
                 "no backslash from the cut ends the folder", fuzz::Show(folder));
}

void Run(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t mode = input.Byte();
  const RepairTarget& target = (mode & 1) != 0 ? FSX : FS9;
  const bool found = (mode & 2) == 0;
  const String name = fuzz::Decode(input.Rest(), (mode & 16) != 0);

  const String folder = FolderOf(name);
  CheckFolderOf(name, folder);

  RecordingPlatform platform(found);
  platform.memory().refuseCreate = (mode & 4) != 0 ? kRefused : 0;
  platform.memory().refuseSet = (mode & 8) != 0 ? kRefused : 0;
  RepairRegistryPath(target, name, platform);

  // Which steps the run should take, from the name alone.
  const std::string ansi = Windows1252().ToAnsi(name);
  const bool searchable =
      !name.empty() && ansi.find_first_of(std::string_view("*?\0", 3)) == std::string::npos;
  std::vector<std::string> expected;
  if (searchable) {
    expected.emplace_back("search");
    KW_FUZZ_EXPECT_EQ(std::size_t{1}, platform.searched.size(), "searches");
    KW_FUZZ_EXPECT_EQ(ansi, platform.searched[0], "the name searched for");
  }
  const bool writes = searchable && found && !folder.empty();
  String message;
  if (writes && platform.memory().refuseCreate != 0) {
    expected.insert(expected.end(), {"create", "message"});
    message = kAccessMessage;
  } else if (writes && platform.memory().refuseSet != 0) {
    expected.insert(expected.end(), {"create", "set", "message", "close"});
    message = kWriteMessage;
  } else if (writes) {
    expected.insert(expected.end(), {"create", "set", "message", "close", "end"});
    message = folder + String(target.SuccessSuffix);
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
  KW_FUZZ_EXPECT_EQ(Windows1252().ToAnsi(folder) + '\0', stored, "the stored folder and its NUL");
  KW_FUZZ_EXPECT_EQ(stored.size() - 1, stored.find('\0'), "the only NUL ends the data");
  KW_FUZZ_EXPECT_EQ(folder, Windows1252().FromAnsi(stored.substr(0, stored.size() - 1)),
                    "the stored folder reads back as the folder");
}

}  // namespace
}  // namespace kw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kw::Run(data, size);
  return 0;
}
