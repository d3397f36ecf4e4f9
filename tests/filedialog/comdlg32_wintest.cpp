// The file dialog against the real comdlg32: a helper thread finds the dialog that this process
// shows, answers it as a user would, and the test checks what the component read back.
#include "filedialog/filedialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/dialog_record.h"
#include "tests/support/wintest_support.h"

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

// Shows the Open (or, with `save`, the Save As) dialog while a helper thread waits for it and
// answers as a user would: it picks entry `pick` of the file-type box unless that is negative,
// then types `typed` into the file-name box and presses OK, or presses Cancel when `typed` is
// empty. When the dialog does not close after the answer (it complains, or a control is not
// where it is expected), the helper closes everything the process shows, so that the show
// returns and the test can report it. Returns the dialog's caption and owner window.
std::pair<std::string, HWND> ShowAndAnswer(cFileDialog& dialog, bool save, const std::string& typed,
                                           int pick = -1) {
  struct Answer {
    std::pair<std::string, HWND> shown;
    std::string trouble = "no dialog appeared in time";
  };
  const auto answer = std::make_shared<Answer>();  // the helper's own, should it outlive the test
  kwtest::HelperThread helper([answer, typed, pick] {
    HWND d = kwtest::WaitForWindow(0, "#32770", nullptr);
    if (d != nullptr) {
      answer->shown = {kwtest::WindowText(d), GetWindow(d, GW_OWNER)};
      answer->trouble = "its file-type box, file-name box or button was not found";
      if ((pick < 0 || PickFileType(d, pick)) &&
          (typed.empty() ? kwtest::CancelDialog(d) : kwtest::TypeFileNameAndConfirm(d, typed))) {
        answer->trouble = kwtest::WaitForGone(d) ? "" : "it stayed open after the answer";
      }
    }
    if (!answer->trouble.empty()) {
      CloseAllDialogs();
    }
  });
  save ? dialog.ShowSave() : dialog.ShowOpen();
  if (!helper.Join()) {
    ADD_FAILURE() << "the helper thread did not end in time";
    return {};
  }
  EXPECT_EQ(answer->trouble, "") << "the dialog of this process";
  return answer->shown;
}

TEST(DialogReal, OpenAndSaveAsConfirmedOrCancelled) {
  kwtest::ScratchDir dir("kw-dialog");
  const std::string folder = LongPath(dir.path());
  dir.AddFile("fs9.exe");
  // A top-level window of this thread to own the dialog.
  const std::unique_ptr<HWND__, decltype(&DestroyWindow)> window(
      CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                      GetModuleHandleA(nullptr), nullptr),
      &DestroyWindow);
  ASSERT_NE(window, nullptr) << "CreateWindowExA error " << GetLastError();
  const struct {
    const char* name;
    bool save, owned;
    Long index;  // FilterIndex before the show
    int pick;    // entry picked in the file-type box, from 0; -1 for none
    std::string typed;
    Boolean cancel;
    std::string fileName, fileTitle;
    Long indexAfter;
  } cases[] = {
      {"Open confirmed, owned by a window", false, true, 2, -1, "fs9.exe", kFalse,
       folder + "\\fs9.exe", "fs9.exe", 2},
      {"Open confirmed, another type picked", false, false, 1, 1, "fs9.exe", kFalse,
       folder + "\\fs9.exe", "fs9.exe", 2},
      {"Open cancelled", false, false, 2, -1, "", kTrue, "old.txt", "kept.txt", 2},
      {"Save As confirmed", true, false, 1, -1, "new.txt", kFalse, folder + "\\new.txt", "kept.txt",
       1},
      {"Save As cancelled", true, false, 1, -1, "", kTrue, "", "kept.txt", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cFileDialog dialog(Comdlg32Dialogs(), SystemAnsi());
    dialog.Filter(u"Text files (*.txt)|*.txt|Programs (*.exe)|*.exe");
    dialog.FilterIndex(c.index);
    dialog.DialogTitle(u"Find FS9.EXE");
    dialog.InitDir(Wide(folder));
    dialog.FileName(u"old.txt");
    dialog.FileTitle(u"kept.txt");
    HWND owner = c.owned ? window.get() : nullptr;
    // The handle travels through the 32-bit hwnd and is widened again by the adapter.
    dialog.hwnd(static_cast<Long>(reinterpret_cast<std::intptr_t>(owner)));
    const auto [caption, shownOwner] = ShowAndAnswer(dialog, c.save, c.typed, c.pick);
    EXPECT_EQ(caption, "Find FS9.EXE") << "the title reached the dialog";
    EXPECT_EQ(shownOwner, owner) << "the dialog's owner window";
    EXPECT_EQ(dialog.Cancel(), c.cancel);
    EXPECT_EQ(Narrow(dialog.FileName()), c.fileName);
    EXPECT_EQ(Narrow(dialog.FileTitle()), c.fileTitle);
    EXPECT_EQ(dialog.FilterIndex(), c.indexAfter);
    if (c.cancel == kFalse) {  // the offsets of the name and its extension, from the dialog
      EXPECT_EQ(Record(dialog).nFileOffset, static_cast<Integer>(folder.size() + 1));
      EXPECT_EQ(Record(dialog).nFileExtension, static_cast<Integer>(c.fileName.size() - 3));
    }
  }
}

TEST(DialogReal, MultipleSelectionSplitsIntoFolderAndNames) {
  kwtest::ScratchDir dir("kw-dialog-multi");
  const std::string folder = LongPath(dir.path());
  dir.AddFile("a.exe");
  dir.AddFile("b.exe");
  const struct {
    const char* name;
    std::string typed, sDir;
    std::vector<String> names;
  } cases[] = {
      {"two names", "\"a.exe\" \"b.exe\"", folder, {u"a.exe", u"b.exe"}},
      // One chosen file comes back as its full path, so the folder keeps its backslash.
      {"one name", "a.exe", folder + "\\", {u"a.exe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cFileDialog dialog(Comdlg32Dialogs(), SystemAnsi());
    dialog.Filter(u"Programs (*.exe)|*.exe");
    dialog.InitDir(Wide(folder));
    dialog.flags(OFN_ALLOWMULTISELECT);
    ShowAndAnswer(dialog, false, c.typed);
    EXPECT_EQ(dialog.Cancel(), kFalse);
    // The whole buffer comes back: 8,192 characters in a code page of one byte a character.
    EXPECT_EQ(dialog.FileName().size(), 8192u);
    // Wine adds OFN_ENABLESIZING (0x800000) to the Flags it writes back; the component relies
    // only on OFN_ALLOWMULTISELECT coming back, so only the two bits it set are compared.
    EXPECT_EQ(Record(dialog).Flags & (OFN_ALLOWMULTISELECT | OFN_EXPLORER),
              OFN_ALLOWMULTISELECT | OFN_EXPLORER);
    String sDir;
    std::vector<String> sFiles;
    Long lFileCount = 0;
    ASSERT_NO_THROW(dialog.ParseMultiFileName(sDir, sFiles, lFileCount))
        << "FileName starts \"" << Narrow(dialog.FileName().substr(0, 80)) << "\"";
    EXPECT_EQ(Narrow(sDir), c.sDir);
    EXPECT_EQ(sFiles, c.names);
    EXPECT_EQ(lFileCount, static_cast<Long>(c.names.size()));
  }
}

}  // namespace
}  // namespace kw
