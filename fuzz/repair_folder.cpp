// Fuzz target: the repair from a chosen name, RepairRegistryPath against a recording platform and
// the in-memory registry, and FolderValue in both forms on its own. It checks what must hold for
// any name, not the value a name gives (the unit tests hold that table):
// - no key is left open, none is closed that is not open, and at most one message is shown,
//   captioned with the program's title;
// - the registry is touched only when the search found the file, and a value is written only
//   then;
// - an open or a write that the registry refused is reported;
// - a written value is REG_SZ ending with its only NUL, a part of the name searched for from its
//   start, and the message shows it followed by the row's suffix; the program ends then, and
//   only then;
// - FSX's value ends with exactly one backslash; FS9's ends with one only at a drive root or
//   where the name had three or more before its last part;
// - the two forms are empty together and differ only in their closing backslashes.
//
// Input: a mode byte, then the chosen file name.
//   bit 0   the FSX row; otherwise FS9
//   bit 1   the file search finds nothing
//   bit 2   the registry refuses to open the key
//   bit 3   the registry refuses to write the value
//   bit 4   the name is UTF-16 (little-endian pairs); otherwise one Windows-1252 character a byte
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "registry/registry.h"
#include "repair/repair.h"
#include "tests/support/memory_registry.h"

namespace kw {
namespace {

constexpr RegStatus kRefused = kErrorAccessDenied;

class RecordingPlatform final : public RepairPlatform {
 public:
  explicit RecordingPlatform(bool found) : found_(found) {}

  Registry& registry() override { return memory; }
  const AnsiCodec& codec() override { return Windows1252(); }
  std::string ResolveName(const std::string& ansiName) override { return ansiName; }
  std::string FindFirstMatch(const std::string& ansiName) override {
    searched.push_back(ansiName);
    return found_ ? "FS9.EXE" : "";
  }
  std::size_t SystemCodePageBytes(StringView name) override { return name.size(); }
  void ShowMessage(StringView prompt, StringView caption) override {
    messages.emplace_back(prompt);
    KW_FUZZ_EXPECT_EQ(String(kAppTitle), String(caption), "message box caption");
  }
  void EndProgram() override { ended = true; }

  MemoryRegistry memory;
  std::vector<std::string> searched;
  std::vector<String> messages;
  bool ended = false;

 private:
  bool found_;
};

StringView WithoutClosingBackslashes(StringView text) {
  const std::size_t kept = text.find_last_not_of(u'\\');
  return text.substr(0, kept == StringView::npos ? 0 : kept + 1);
}

bool EndsWithExactlyOneBackslash(StringView text) {
  return !text.empty() && text.back() == u'\\' &&
         (text.size() == 1 || text[text.size() - 2] != u'\\');
}

bool IsDriveRoot(StringView text) {
  return text.size() == 3 &&
         ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z')) &&
         text[1] == u':' && text[2] == u'\\';
}

// `value` in the form `end` of a folder cut from `name`: a part of it from its start, ending as
// the form says.
void CheckForm(StringView name, StringView value, FolderEnd end) {
  KW_FUZZ_EXPECT(value.size() <= name.size() && name.substr(0, value.size()) == value,
                 "the value is a part of the name from its start",
                 fuzz::Show(value) + " of " + fuzz::Show(name));
  if (end == FolderEnd::ClosingBackslash) {
    KW_FUZZ_EXPECT(EndsWithExactlyOneBackslash(value),
                   "FSX's value ends with exactly one backslash", fuzz::Show(value));
  } else {
    KW_FUZZ_EXPECT(value.back() != u'\\' || IsDriveRoot(value) ||
                       name.substr(0, name.rfind(u'\\') + 1).ends_with(u"\\\\\\"),
                   "FS9's value ends with a backslash only at a drive root or a tripled one",
                   fuzz::Show(value) + " of " + fuzz::Show(name));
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
  KW_FUZZ_EXPECT_EQ(fs9.empty(), fsx.empty(), "the two forms are empty together");
  if (!fs9.empty()) {
    CheckForm(name, fs9, FolderEnd::NoClosingBackslash);
    CheckForm(name, fsx, FolderEnd::ClosingBackslash);
    KW_FUZZ_EXPECT(WithoutClosingBackslashes(fs9) == WithoutClosingBackslashes(fsx),
                   "the two forms differ only in their closing backslashes",
                   fuzz::Show(fs9) + " and " + fuzz::Show(fsx));
  }

  RecordingPlatform platform(found);
  platform.memory.refuseCreate = (mode & 4) != 0 ? kRefused : 0;
  platform.memory.refuseSet = (mode & 8) != 0 ? kRefused : 0;
  RepairRegistryPath(target, name, platform);

  const MemoryRegistry& memory = platform.memory;
  KW_FUZZ_EXPECT_EQ(std::size_t{0}, memory.OpenHandles(), "keys left open");
  KW_FUZZ_EXPECT_EQ(0, memory.badCloses, "closes of a key not open");
  KW_FUZZ_EXPECT(platform.messages.size() <= 1, "at most one message",
                 fuzz::Show(platform.messages));
  KW_FUZZ_EXPECT(platform.searched.size() <= 1, "at most one search",
                 std::to_string(platform.searched.size()));
  const bool searchFound = found && platform.searched.size() == 1;
  KW_FUZZ_EXPECT(searchFound || (memory.lastAccess == 0 && memory.closeCalls == 0),
                 "the registry is touched only when the search found the file", fuzz::Show(name));

  const std::string keyPath = "HKLM\\" + Utf8(target.KeyPath);
  const MemoryRegistry::Value* value = memory.Find(keyPath, Utf8(target.ValueName));
  KW_FUZZ_EXPECT_EQ(value != nullptr, platform.ended, "the program ends exactly when it wrote");
  if (value == nullptr) {
    KW_FUZZ_EXPECT(memory.lastAccess == 0 ||
                       (platform.messages.size() == 1 && (platform.messages[0] == kAccessMessage ||
                                                          platform.messages[0] == kWriteMessage)),
                   "a refused open or write is reported", fuzz::Show(platform.messages));
    return;
  }
  KW_FUZZ_EXPECT(searchFound && memory.refuseCreate == 0 && memory.refuseSet == 0,
                 "a value written only when the search found the file and the registry let it",
                 fuzz::Show(name));
  KW_FUZZ_EXPECT_EQ(kRegSz, value->type, "the value's type");
  const std::string stored(value->data.begin(), value->data.end());
  KW_FUZZ_EXPECT_EQ(stored.size() - 1, stored.find('\0'), "the only NUL ends the data");
  const String written = Windows1252().FromAnsi(stored.substr(0, stored.size() - 1));
  KW_FUZZ_EXPECT_EQ(written + String(target.SuccessSuffix), platform.messages.at(0),
                    "the message is the stored value and the row's suffix");
  CheckForm(Windows1252().FromAnsi(platform.searched[0]), written, target.ValueEnd);
}

}  // namespace
}  // namespace kw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kw::Run(data, size);
  return 0;
}
