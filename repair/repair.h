// Path repair: the table of the two simulator versions, and the procedure that turns a chosen
// executable into a registry value and a message.
#pragma once

#include <string>

#include "common/common.h"
#include "registry/registry.h"

namespace kw {

// The constants of one simulator version: one row per repair button.
struct RepairTarget {
  StringView DialogFilter;   // given to cFileDialog::Filter before the Open dialog
  StringView KeyPath;        // below HKEY_LOCAL_MACHINE
  StringView ValueName;      // the REG_SZ value written in that key
  StringView SuccessSuffix;  // follows the folder in the success message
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

// What the repair needs from the platform.
class RepairPlatform {
 public:
  virtual ~RepairPlatform() = default;
  virtual Registry& registry() = 0;
  virtual const AnsiCodec& codec() = 0;
  // First-match search for an ordinary file by its full ANSI name: the name of the first match,
  // or empty when nothing matches, when only hidden or system files or folders match, or when
  // the search fails.
  virtual std::string FindFirstMatch(const std::string& ansiName) = 0;
  // A modal message box with one OK button, no icon and the given caption; returns once closed.
  virtual void ShowMessage(StringView prompt, StringView caption) = 0;
  // Ends the program at once. The Windows implementation does not return.
  virtual void EndProgram() = 0;
};

// The folder of a chosen file: everything before its last backslash, less one backslash that
// would end it. Empty when the name has no backslash or the folder would be empty.
String FolderOf(StringView fileName);

// Repairs the registry path of `Target` from the file the user chose:
// - empty name, no folder, a name with wildcards (also those the ANSI conversion makes), or a
//   name that finds no ordinary file: returns and shows nothing;
// - key neither opened nor created: shows the access message and returns;
// - value not written: shows the write message, closes the key, returns;
// - value written: shows the folder and the target's success suffix, closes the key once the
//   message is closed, and ends the program.
void RepairRegistryPath(const RepairTarget& Target, StringView ChosenFileName,
                        RepairPlatform& platform);

}  // namespace kw
