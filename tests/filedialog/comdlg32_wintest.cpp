// The file dialog against the real comdlg32: a helper thread finds the dialog that this process
// shows, answers it as a user would, and the test checks what the component read back.
#include "filedialog/filedialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wintest_support.h"

namespace kw {
namespace {

String Wide(const std::string& ansi) { return SystemAnsi().FromAnsi(ansi); }
std::string Narrow(StringView text) { return SystemAnsi().ToAnsi(text); }

// The folder as the dialog spells it: long names, even where the temporary folder is given in
// its short form.
std::string LongPath(const std::string& path) {
  char full[MAX_PATH] = {};
  const DWORD n = GetLongPathNameA(path.c_str(), full, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(full, n) : path;
}

// Closes every dialog and message box of this process, so that a show waiting on one returns.
void CloseAllDialogs() {
  const ULONGLONG end = GetTickCount64() + kwtest::kWaitMs;
  std::vector<HWND> open;
  while (!(open = kwtest::TopWindows(0, "#32770")).empty() && GetTickCount64() < end) {
    for (HWND w : open) {
      PostMessageA(w, WM_CLOSE, 0, 0);
    }
    Sleep(100);
  }
}

// What became of the dialog while the show ran.
struct Driven {
  bool found = false;     // a dialog of this process appeared in time
  bool answered = false;  // the answer could be given: its controls were there
  bool closed = false;    // the dialog went away after the answer, without help
  std::string caption;
};

// Runs `show` on this thread while a helper thread waits for the dialog and gives it `answer`.
// When the dialog does not close after the answer (it complains, or a control is not where it
// is expected), the helper closes everything the process shows, so that the show returns and
// the test can report it.
Driven Drive(const std::function<bool(HWND)>& answer, const std::function<void()>& show) {
  Driven driven;
  kwtest::HelperThread helper([&] {
    HWND dialog = kwtest::WaitForWindow(0, "#32770", nullptr);
    if (dialog == nullptr) {
      return;
    }
    driven.found = true;
    driven.caption = kwtest::WindowText(dialog);
    driven.answered = answer(dialog);
    driven.closed = driven.answered && kwtest::WaitForGone(dialog);
    if (!driven.closed) {
      CloseAllDialogs();
    }
  });
  show();
  EXPECT_TRUE(helper.Join()) << "the helper thread did not end in time";
  EXPECT_TRUE(driven.found) << "no dialog appeared within " << kwtest::kWaitMs << " ms";
  EXPECT_TRUE(driven.answered) << "the dialog's file-name box or button was not found";
  EXPECT_TRUE(driven.closed) << "the dialog stayed open after the answer";
  return driven;
}

bool Confirm(HWND dialog, const std::string& typed) {
  return kwtest::TypeFileNameAndConfirm(dialog, typed);
}

// Picks entry `index` (from 0) of the file-type box as a user does: the selection moves, then
// the box tells the dialog that it changed and that the choice is made. This is how the
// Explorer-style dialog that Wine shows takes a choice of type (box cmb1, notifications to the
// dialog itself); the dialog of newer Windows versions may need the box driven differently.
bool PickFileType(HWND dialog, int index) {
  constexpr int kCmb1 = 0x470;
  HWND types = GetDlgItem(dialog, kCmb1);
  if (types == nullptr || SendMessageA(types, CB_SETCURSEL, index, 0) != index) {
    return false;
  }
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kCmb1, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(types));
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kCmb1, CBN_SELENDOK),
               reinterpret_cast<LPARAM>(types));
  return true;
}

TEST(DialogReal, ConfirmedOpenSetsFileNameAndTitle) {
  kwtest::ScratchDir dir("kw-dialog-open");
  const std::string folder = LongPath(dir.path());
  const std::string file = folder + "\\fs9.exe";
  dir.AddFile("fs9.exe");
  const struct {
    const char* name;
    std::string typed;
    bool initDir;
  } cases[] = {
      {"full path typed", file, false},
      {"bare name typed in the initial folder", "fs9.exe", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cFileDialog dialog(Comdlg32Dialogs(), SystemAnsi());
    dialog.Filter(u"FS9 Executable (FS9.EXE)|fs9.exe");
    dialog.DialogTitle(u"Find FS9.EXE");
    if (c.initDir) {
      dialog.InitDir(Wide(folder));
    }
    const Driven driven =
        Drive([&](HWND d) { return Confirm(d, c.typed); }, [&] { dialog.ShowOpen(); });
    EXPECT_EQ(driven.caption, "Find FS9.EXE") << "the title reached the dialog";
    EXPECT_EQ(dialog.Cancel(), kFalse);
    EXPECT_EQ(Narrow(dialog.FileName()), file);
    EXPECT_EQ(Narrow(dialog.FileTitle()), "fs9.exe");
    EXPECT_EQ(dialog.FilterIndex(), 1);
    // The offsets of the name and its extension in the path, written by the dialog.
    EXPECT_EQ(dialog.Record().nFileOffset, static_cast<Integer>(folder.size() + 1));
    EXPECT_EQ(dialog.Record().nFileExtension, static_cast<Integer>(file.size() - 3));
  }
}

// A top-level window of this thread, destroyed with its owner object.
class OwnerWindow {
 public:
  OwnerWindow()
      : hwnd_(CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr)) {}
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  ~OwnerWindow() {
    if (hwnd_ != nullptr) {
      DestroyWindow(hwnd_);
    }
  }
  [[nodiscard]] HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

TEST(DialogReal, CancelledOpenKeepsFileNameAndSetsCancel) {
  kwtest::ScratchDir dir("kw-dialog-cancel");
  const std::string file = dir.AddFile("fs9.exe");
  OwnerWindow window;
  ASSERT_NE(window.get(), nullptr) << "CreateWindowExA error " << GetLastError();
  const struct {
    const char* name;
    HWND owner;
  } cases[] = {{"no owner", nullptr}, {"owned by a window", window.get()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cFileDialog dialog(Comdlg32Dialogs(), SystemAnsi());
    dialog.Filter(u"FS9 Executable (FS9.EXE)|fs9.exe");
    dialog.FileName(Wide(file));
    dialog.FileTitle(u"kept.exe");
    // The handle travels through the 32-bit hwnd and is widened again by the adapter.
    dialog.hwnd(static_cast<Long>(reinterpret_cast<std::intptr_t>(c.owner)));
    HWND seenOwner = reinterpret_cast<HWND>(-1);
    Drive(
        [&](HWND d) {
          seenOwner = GetWindow(d, GW_OWNER);
          return kwtest::CancelDialog(d);
        },
        [&] { dialog.ShowOpen(); });
    EXPECT_EQ(seenOwner, c.owner) << "the dialog's owner window";
    EXPECT_EQ(dialog.Cancel(), kTrue);
    EXPECT_EQ(Narrow(dialog.FileName()), file);
    EXPECT_EQ(dialog.FileTitle(), u"kept.exe");
  }
}

TEST(DialogReal, MultipleSelectionSplitsIntoFolderAndNames) {
  kwtest::ScratchDir dir("kw-dialog-multi");
  const std::string folder = LongPath(dir.path());
  dir.AddFile("a.exe");
  dir.AddFile("b.exe");
  const struct {
    const char* name;
    std::string typed;
    std::string sDir;
    std::vector<std::string> names;
  } cases[] = {
      {"two names", "\"a.exe\" \"b.exe\"", folder, {"a.exe", "b.exe"}},
      // One chosen file comes back as its full path, so the folder keeps its backslash.
      {"one name", "a.exe", folder + "\\", {"a.exe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cFileDialog dialog(Comdlg32Dialogs(), SystemAnsi());
    dialog.Filter(u"Programs (*.exe)|*.exe");
    dialog.InitDir(Wide(folder));
    dialog.flags(OFN_ALLOWMULTISELECT);
    Drive([&](HWND d) { return Confirm(d, c.typed); }, [&] { dialog.ShowOpen(); });
    EXPECT_EQ(dialog.Cancel(), kFalse);
    // The whole buffer comes back: 8,192 characters in a code page of one byte a character.
    EXPECT_EQ(dialog.FileName().size(), 8192u);
    // Wine adds OFN_ENABLESIZING (0x800000) to the Flags it writes back; the component relies
    // only on OFN_ALLOWMULTISELECT coming back, so only the two bits it set are compared.
    EXPECT_EQ(dialog.Record().Flags & (OFN_ALLOWMULTISELECT | OFN_EXPLORER),
              OFN_ALLOWMULTISELECT | OFN_EXPLORER);

    String sDir;
    std::vector<String> sFiles;
    Long lFileCount = 0;
    ASSERT_NO_THROW(dialog.ParseMultiFileName(sDir, sFiles, lFileCount))
        << "FileName starts \"" << Narrow(dialog.FileName().substr(0, 80)) << "\"";
    EXPECT_EQ(Narrow(sDir), c.sDir);
    std::vector<std::string> names;
    for (const String& f : sFiles) {
      names.push_back(Narrow(f));
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(lFileCount, static_cast<Long>(c.names.size()));
  }
}

TEST(DialogReal, FilterIndexIsWhatTheDialogLeft) {
  kwtest::ScratchDir dir("kw-dialog-index");
  const std::string folder = LongPath(dir.path());
  dir.AddFile("fs9.exe");
  const struct {
    const char* name;
    Long start;
    int pick;  // entry picked in the file-type box, from 0; -1 for none
    Long after;
  } cases[] = {
      {"second entry kept", 2, -1, 2},
      {"second entry picked", 1, 1, 2},
      {"first entry picked", 2, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cFileDialog dialog(Comdlg32Dialogs(), SystemAnsi());
    dialog.Filter(u"Text files (*.txt)|*.txt|Programs (*.exe)|*.exe");
    dialog.FilterIndex(c.start);
    dialog.InitDir(Wide(folder));
    Drive([&](HWND d) { return (c.pick < 0 || PickFileType(d, c.pick)) && Confirm(d, "fs9.exe"); },
          [&] { dialog.ShowOpen(); });
    EXPECT_EQ(dialog.Cancel(), kFalse);
    EXPECT_EQ(dialog.FilterIndex(), c.after);
    EXPECT_EQ(Narrow(dialog.FileName()), folder + "\\fs9.exe");
  }
}

TEST(DialogReal, SaveAsSetsOrClearsFileName) {
  kwtest::ScratchDir dir("kw-dialog-save");
  const std::string folder = LongPath(dir.path());
  const struct {
    const char* name;
    bool confirm;
    std::string fileName;
    Boolean cancel;
  } cases[] = {
      {"confirmed", true, folder + "\\new.txt", kFalse},
      {"cancelled", false, "", kTrue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cFileDialog dialog(Comdlg32Dialogs(), SystemAnsi());
    dialog.Filter(u"Text files (*.txt)|*.txt");
    dialog.InitDir(Wide(folder));
    dialog.FileName(u"old.txt");
    Drive([&](HWND d) { return c.confirm ? Confirm(d, "new.txt") : kwtest::CancelDialog(d); },
          [&] { dialog.ShowSave(); });
    EXPECT_EQ(dialog.Cancel(), c.cancel);
    EXPECT_EQ(Narrow(dialog.FileName()), c.fileName);
  }
}

// The DLL names in the import tables (ordinary and delayed) of a mapped image.
std::vector<std::string> ImportedDlls(const BYTE* base) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY* dirs = nt->OptionalHeader.DataDirectory;
  std::vector<std::string> names;
  if (const DWORD rva = dirs[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress; rva != 0) {
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + rva); d->Name != 0;
         ++d) {
      names.emplace_back(reinterpret_cast<const char*>(base + d->Name));
    }
  }
  if (const DWORD rva = dirs[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress; rva != 0) {
    for (auto* d = reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(base + rva);
         d->DllNameRVA != 0; ++d) {
      names.emplace_back(reinterpret_cast<const char*>(base + d->DllNameRVA));
    }
  }
  for (std::string& n : names) {
    std::transform(n.begin(), n.end(), n.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
  }
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    out += n + " ";
  }
  return out;
}

TEST(DialogBinding, ExecutablesDoNotImportComdlg32) {
  const auto* tests = reinterpret_cast<const BYTE*>(GetModuleHandleA(nullptr));
  HMODULE program = LoadLibraryExA(KW_EXE_PATH, nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr) << KW_EXE_PATH << ": LoadLibraryExA error " << GetLastError();
  // An image mapped as a resource comes back with its low bits marking it.
  const auto* keelwright =
      reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(program) & ~ULONG_PTR{3});
  const std::pair<const char*, const BYTE*> images[] = {{"kw_win_tests", tests},
                                                        {"Keelwright", keelwright}};
  for (const auto& [name, base] : images) {
    SCOPED_TRACE(name);
    const std::vector<std::string> dlls = ImportedDlls(base);
    EXPECT_NE(std::find(dlls.begin(), dlls.end(), "kernel32.dll"), dlls.end())
        << "the import table was not read: " << Joined(dlls);
    EXPECT_EQ(std::find(dlls.begin(), dlls.end(), "comdlg32.dll"), dlls.end()) << Joined(dlls);
  }
  FreeLibrary(program);
}

}  // namespace
}  // namespace kw
