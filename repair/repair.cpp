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

bool IsDriveLetter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

// A drive letter and a colon: without a backslash, the current folder on that drive.
bool IsDriveRoot(StringView folder) {
  return folder.size() == 2 && folder[1] == u':' && IsDriveLetter(folder[0]);
}

constexpr std::string_view kPrefix = R"(\\?\)";

// Whether any of `chars` is in `name`, after the \\?\ prefix that it may have kept.
bool Holds(const std::string& name, std::string_view chars) {
  const std::size_t from = name.compare(0, kPrefix.size(), kPrefix) == 0 ? kPrefix.size() : 0;
  return name.find_first_of(chars, from) != std::string::npos;
}

}  // namespace

std::string WithoutLongPathPrefix(std::string name) {
  // \\?\ or \\.\: both hand what follows to the file system as it stands.
  if (name.size() < 5 || name[0] != '\\' || name[1] != '\\' || (name[2] != '?' && name[2] != '.') ||
      name[3] != '\\') {
    return name;
  }
  // An upper-case letter, or its lower-case form.
  const auto is = [&](std::size_t i, char letter) {
    return name[i] == letter || name[i] == letter + ('a' - 'A');
  };
  if (name.size() > 8 && is(4, 'U') && is(5, 'N') && is(6, 'C') && name[7] == '\\') {
    return name.replace(0, 8, R"(\\)");
  }
  if (name.size() >= 7 && IsDriveLetter(static_cast<unsigned char>(name[4])) && name[5] == ':' &&
      name[6] == '\\') {
    return name.erase(0, kPrefix.size());
  }
  return name;
}

namespace {

// The name the user chose, as the file system resolved it, in the ANSI code page; empty when
// nothing is to be done. A '?' can only stand for a character that the code page could not hold
// (no file name contains one), so such a name is reported; '*' and NUL never name a file, and
// the first-match search would read '*' as a pattern.
enum class Chosen { Resolved, Unrepresentable, TooLong, Nothing };

Chosen ResolveChosen(StringView chosenName, RepairPlatform& platform, std::string* resolved) {
  const std::string ansi = platform.codec().ToAnsi(chosenName);
  if (Holds(ansi, "?")) {
    return Chosen::Unrepresentable;
  }
  if (Holds(ansi, std::string_view("*\0", 2))) {
    return Chosen::Nothing;
  }
  *resolved = WithoutLongPathPrefix(platform.ResolveName(ansi));
  if (resolved->empty() || Holds(*resolved, "*?") || platform.FindFirstMatch(*resolved).empty()) {
    return Chosen::Nothing;
  }
  const String full = platform.codec().FromAnsi(*resolved);
  if (full.size() > kLongestFullName || platform.SystemCodePageBytes(full) > kLongestFullName) {
    return Chosen::TooLong;
  }
  return Chosen::Resolved;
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
  if (ChosenFileName.empty()) {
    return;
  }
  std::string resolved;
  switch (ResolveChosen(ChosenFileName, platform, &resolved)) {
    case Chosen::Unrepresentable:
      platform.ShowMessage(kUnrepresentableMessage, kAppTitle);
      return;
    case Chosen::TooLong:
      platform.ShowMessage(kLongNameMessage, kAppTitle);
      return;
    case Chosen::Nothing:
      return;
    case Chosen::Resolved:
      break;
  }
  const String value = FolderValue(platform.codec().FromAnsi(resolved), Target.ValueEnd);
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
