#include "repair/repair.h"

namespace kw {

const RepairTarget FS9 = {
    u"FS9 Executable (FS9.EXE)|fs9.exe",
    u"SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\9.0",
    u"EXE Path",
    u" successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
    u"Simulator\\9.0\\EXE Path!",
};

const RepairTarget FSX = {
    u"FSX Executable (FSX.EXE)|fsX.exe",
    u"SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0",
    u"SetupPath",
    u" successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
    u"Simulator\\10.0\\SetupPath!",
};

String FolderOf(StringView fileName) {
  const std::size_t last = fileName.rfind(u'\\');
  if (last == StringView::npos) {
    return {};
  }
  StringView folder = fileName.substr(0, last);
  if (!folder.empty() && folder.back() == u'\\') {
    folder.remove_suffix(1);
  }
  return String(folder);
}

namespace {

// Holds the key from opening to closing, so that it is closed exactly once on every path.
class OpenKey {
 public:
  OpenKey(Registry& registry, KeyHandle key) : registry_(registry), key_(key) {}
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() { registry_.CloseKey(key_); }
  [[nodiscard]] KeyHandle get() const { return key_; }

 private:
  Registry& registry_;
  KeyHandle key_;
};

bool FileExists(StringView name, RepairPlatform& platform) {
  // The first-match search reads '*' and '?' as a pattern and could match another file; the
  // ANSI conversion turns what it cannot represent into '?', so look at the converted name.
  const std::string ansi = platform.codec().ToAnsi(name);
  if (ansi.find_first_of("*?") != std::string::npos || ansi.find('\0') != std::string::npos) {
    return false;
  }
  return !platform.FindFirstMatch(ansi).empty();
}

}  // namespace

void RepairRegistryPath(const RepairTarget& Target, StringView ChosenFileName,
                        RepairPlatform& platform) {
  if (ChosenFileName.empty() || !FileExists(ChosenFileName, platform)) {
    return;
  }
  const String folder = FolderOf(ChosenFileName);
  if (folder.empty()) {
    return;
  }

  Registry& registry = platform.registry();
  const KeyHandle key =
      RegOpenKeyForWrite(registry, platform.codec(), kHKeyLocalMachine, Target.KeyPath);
  if (key == 0) {
    platform.ShowMessage(kAccessMessage, kAppTitle);
    return;
  }

  bool written = false;
  {
    const OpenKey open(registry, key);
    written = RegWriteString(registry, platform.codec(), open.get(), Target.ValueName, folder) ==
              kErrorSuccess;
    if (written) {
      platform.ShowMessage(folder + String(Target.SuccessSuffix), kAppTitle);
    } else {
      platform.ShowMessage(kWriteMessage, kAppTitle);
    }
  }  // the key is closed here, after the message box
  if (written) {
    platform.EndProgram();
  }
}

}  // namespace kw
