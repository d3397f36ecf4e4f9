// Path repair: the table of the two simulator versions, and the procedure that turns a chosen
// executable into a registry value and a message.
#pragma once

#include <string>

#include "common/common.h"
#include "registry/registry.h"

namespace kw {

// How a folder value ends: in the form the simulator's own setup writes it, which is the form
// the programs that read it rely on.
enum class FolderEnd {
  // Always exactly one closing backslash (D:\Sims\FSX\): readers append file names to it.
  ClosingBackslash,
  // No closing backslash (D:\Sims\FS9): readers append "\..." themselves. A drive root keeps
  // its own (C:\), since C: alone names the current folder on drive C.
  NoClosingBackslash,
};

// The constants of one simulator version: one row per repair button.
struct RepairTarget {
  StringView DialogFilter;   // given to cFileDialog::Filter before the Open dialog
  StringView KeyPath;        // below HKEY_LOCAL_MACHINE
  StringView ValueName;      // the REG_SZ value written in that key
  StringView SuccessSuffix;  // follows the value in the success message
  FolderEnd ValueEnd;        // how the value written ends
};

extern const RepairTarget FS9;  // Command1
extern const RepairTarget FSX;  // Command2

// The application title: the caption of the window and of every message box.
inline constexpr StringView kAppTitle = u"Keelwright";

inline constexpr StringView kAccessMessage =
    u"Registry key could not be accessed. Make sure you have full administrative access on your "
    u"computer.";
inline constexpr StringView kWriteMessage =
    u"Registry key could not be written. Make sure you have full administrative access on your "
    u"computer.";
// A chosen name that came back with '?' for characters the ANSI code page could not hold: the
// folder cannot be told from another, so nothing is written. Windows before 10 1903 ignores the
// program's UTF-8 code page and passes such names through its own.
inline constexpr StringView kUnrepresentableMessage =
    u"The name of the folder you chose contains characters that this version of Windows cannot "
    u"pass to Keelwright, so nothing was written. Rename the folder using only characters of "
    u"your system's language, or update Windows (Windows 10 version 1903 or later), and try "
    u"again.";

// The longest full name of the chosen file that the value serves: the simulators and their
// add-ons read the value into buffers of MAX_PATH (260), the closing NUL among them, and append
// the file names to it. Wide readers count UTF-16 code units; ANSI readers, the simulators
// among them, count bytes in the system's ANSI code page, where a character of a double-byte
// code page (932, 936, 949, 950) takes two. A name must fit in both counts.
inline constexpr std::size_t kLongestFullName = 259;
// A chosen file whose full name is longer than that in either count: nothing is written.
inline constexpr StringView kLongNameMessage =
    u"The full name of the file you chose is too long for Flight Simulator and its add-ons, "
    u"which take names of up to 259 characters (fewer where your system's code page uses two "
    u"bytes for a character), so nothing was written. Move Flight Simulator to a folder with a "
    u"shorter name, and try again.";

// What the repair needs from the platform.
class RepairPlatform {
 public:
  virtual ~RepairPlatform() = default;
  virtual Registry& registry() = 0;
  virtual const AnsiCodec& codec() = 0;
  // The name that the file system resolves the ANSI name `ansiName` to: made full and canonical
  // (relative and drive-relative names, "." and "..", forward slashes, trailing dots and spaces
  // of a component), then with its short (8.3) components in their long form, whatever its
  // length. Empty when it cannot be resolved, as when nothing of that name exists.
  virtual std::string ResolveName(const std::string& ansiName) = 0;
  // First-match search for an ordinary file by its full ANSI name, of any length: the name of
  // the first match, or empty when nothing matches, when only hidden or system files or folders
  // match, or when the search fails.
  virtual std::string FindFirstMatch(const std::string& ansiName) = 0;
  // The bytes that `name` takes in the system's ANSI code page, the one in which ANSI programs
  // read the value: not this program's own, which is UTF-8 from Windows 10 1903 on.
  virtual std::size_t SystemCodePageBytes(StringView name) = 0;
  // A modal message box with one OK button, no icon and the given caption; returns once closed.
  virtual void ShowMessage(StringView prompt, StringView caption) = 0;
  // Ends the program at once. The Windows implementation does not return.
  virtual void EndProgram() = 0;
};

// The value written for a chosen file, in the form `end`.
// The folder is everything before the name's last backslash, less one backslash that would end
// it. It is empty, and so is the value, when the name has no backslash or when nothing or a
// single backslash comes before its last one. Only the backslash separates; a forward slash is
// an ordinary character here.
// - ClosingBackslash: the folder's closing backslashes, however many, become exactly one:
//   D:\Sims\FSX\FSX.EXE and D:\Sims\FSX\\FSX.EXE give D:\Sims\FSX\, C:\FSX.EXE gives C:\,
//   \\server\share\FSX.EXE gives \\server\share\.
// - NoClosingBackslash: the folder as it is (D:\Sims\FS9\FS9.EXE gives D:\Sims\FS9), except
//   that a drive root, a folder that is exactly a letter A-Z or a-z and a colon, gets its
//   backslash: C:\FS9.EXE and C:\\FS9.EXE give C:\. As the cut removes only one backslash, a
//   backslash tripled before the name leaves one (D:\Sims\\\FS9.EXE gives D:\Sims\).
// Roots are kept as the shell's own rule for closing backslashes keeps them: a share's root,
// already a valid name without one, stays as it is in FS9's form (\\server\share\FS9.EXE gives
// \\server\share), and a folder that is a backslash alone (the root of the current drive, from
// a name such as \\\FS9.EXE) is \ in both forms. A drive-relative folder such as C:Sims is not a
// root and gets no backslash in FS9's form.
String FolderValue(StringView fileName, FolderEnd end);

// `name` without a leading \\?\ (the long-path prefix) or \\.\ (the device namespace) where
// what follows is an ordinary drive or share path: \\?\D:\Sims and \\.\D:\Sims give D:\Sims,
// \\?\UNC\server\share (UNC in any case) gives \\server\share. Anything else (\\?\Volume{...}\,
// \\.\PhysicalDrive0, a name without a prefix) is returned as it is.
std::string WithoutLongPathPrefix(std::string name);

// Repairs the registry path of `Target` from the file the user chose:
// - a name that holds '?' in the ANSI code page (a character it could not hold): shows the
//   unrepresentable-name message and returns;
// - empty name, a name with '*' or NUL, a name the file system does not resolve or that finds
//   no ordinary file, or one that leaves no folder: returns and shows nothing;
// - otherwise the folder is that of the resolved name (ResolveName, less a \\?\ prefix), not
//   of the name as typed;
// - a file found whose resolved full name is longer than kLongestFullName, in UTF-16 code units
//   or in bytes of the system's ANSI code page: shows the long-name message and returns,
//   writing nothing;
// - key neither opened nor created: shows the access message and returns;
// - value not written: shows the write message, closes the key, returns;
// - value written (FolderValue in the target's ValueEnd form): shows the value exactly as written
//   and the target's success suffix, closes the key once the message is closed, and ends the
//   program.
void RepairRegistryPath(const RepairTarget& Target, StringView ChosenFileName,
                        RepairPlatform& platform);

}  // namespace kw
