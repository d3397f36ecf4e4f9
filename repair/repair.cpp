#include "repair/repair.h"

namespace kw {

const RepairTarget FS9 = {
    u"FS9 Executable (FS9.EXE)|fs9.exe",
    u"SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\9.0",
    u"EXE Path",
    u" successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
    u"Simulator\\9.0\\EXE Path!",
    FolderEnd::NoClosingBackslash,
};

const RepairTarget FSX = {
    u"FSX Executable (FSX.EXE)|fsX.exe",
    u"SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0",
    u"SetupPath",
    u" successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
    u"Simulator\\10.0\\SetupPath!",
    FolderEnd::ClosingBackslash,
};

namespace {

// Everything before the last backslash, less one backslash that would end it.
StringView FolderOf(StringView fileName) {
  const std::size_t last = fileName.rfind(u'\\');
  if (last == StringView::npos) {
    return {};
  }
  StringView folder = fileName.substr(0, last);
  if (!folder.empty() && folder.back() == u'\\') {
    folder.remove_suffix(1);
  }
  return folder;
}

// A drive letter and a colon: without a backslash, the current folder on that drive.
bool IsDriveRoot(StringView folder) {
  return folder.size() == 2 && folder[1] == u':' &&
         ((folder[0] >= u'A' && folder[0] <= u'Z') || (folder[0] >= u'a' && folder[0] <= u'z'));
}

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

String FolderValue(StringView fileName, FolderEnd end) {
  StringView folder = FolderOf(fileName);
  if (folder.empty()) {
    return {};
  }
  if (end == FolderEnd::ClosingBackslash) {
    const std::size_t kept = folder.find_last_not_of(u'\\');
    folder = folder.substr(0, kept == StringView::npos ? 0 : kept + 1);
    return String(folder) + u'\\';
  }
  return IsDriveRoot(folder) ? String(folder) + u'\\' : String(folder);
}

void RepairRegistryPath(const RepairTarget& Target, StringView ChosenFileName,
                        RepairPlatform& platform) {
  if (ChosenFileName.empty() || !FileExists(ChosenFileName, platform)) {
    return;
  }
  const String value = FolderValue(ChosenFileName, Target.ValueEnd);
  if (value.empty()) {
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
    written = RegWriteString(registry, platform.codec(), open.get(), Target.ValueName, value) ==
              kErrorSuccess;
    if (written) {
      platform.ShowMessage(value + String(Target.SuccessSuffix), kAppTitle);
    } else {
      platform.ShowMessage(kWriteMessage, kAppTitle);
    }
  }  // the key is closed here, after the message box
  if (written) {
    platform.EndProgram();
  }
}

}  // namespace kw
