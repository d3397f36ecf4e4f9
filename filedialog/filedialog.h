// The file dialog component: cFileDialog, a reusable object around the platform's Open and
// Save As dialogs, with the OPENFILENAME record it keeps ready for the platform.
//
// The platform call is injected as a DialogCall; the Windows build hands it the comdlg32
// adapter (Comdlg32Dialogs below, in comdlg32_win32.cpp, built only for Windows), the tests a
// substitute. filedialog.cpp is portable.
#pragma once

#include <cstdint>
#include <vector>

#include "common/common.h"

namespace kw {

inline constexpr Long OFN_ALLOWMULTISELECT = 0x200;
inline constexpr Long OFN_EXPLORER = 0x80000;

// The record in its 76-byte form, as the object holds it: integers as they are, the eight
// pointer fields as texts that may be absent.
struct OpenFileName {
  Long lStructSize = 0;
  Long hwndOwner = 0;
  Long hInstance = 0;
  Text lpstrFilter;
  Text lpstrCustomFilter;
  Long nMaxCustFilter = 0;
  Long nFilterIndex = 0;
  Text lpstrFile;
  Long nMaxFile = 0;
  Text lpstrFileTitle;
  Long nMaxFileTitle = 0;
  Text lpstrInitialDir;
  Text lpstrTitle;
  Long Flags = 0;
  Integer nFileOffset = 0;
  Integer nFileExtension = 0;
  Text lpstrDefExt;
  Long lCustData = 0;
  Long lpfnHook = 0;
  Text lpTemplateName;
};

// The narrow copy of the record that a show hands to the platform: the same fields, each text
// as a pointer to a NUL-ended string in the ANSI code page (embedded NULs included), or null
// for an absent text. The call may write into the file and file-title buffers (at most
// nMaxFile and nMaxFileTitle bytes) and into the integer fields.
struct NarrowOpenFileName {
  Long lStructSize = 0;
  Long hwndOwner = 0;
  Long hInstance = 0;
  char* lpstrFilter = nullptr;
  char* lpstrCustomFilter = nullptr;
  Long nMaxCustFilter = 0;
  Long nFilterIndex = 0;
  char* lpstrFile = nullptr;
  Long nMaxFile = 0;
  char* lpstrFileTitle = nullptr;
  Long nMaxFileTitle = 0;
  char* lpstrInitialDir = nullptr;
  char* lpstrTitle = nullptr;
  Long Flags = 0;
  Integer nFileOffset = 0;
  Integer nFileExtension = 0;
  char* lpstrDefExt = nullptr;
  Long lCustData = 0;
  Long lpfnHook = 0;
  char* lpTemplateName = nullptr;
};

// The platform's dialog functions, with the contract of GetOpenFileNameA / GetSaveFileNameA:
// non-zero when the user confirmed a choice, 0 when the dialog ended without one.
class DialogCall {
 public:
  virtual ~DialogCall() = default;
  virtual Long GetOpenFileName(NarrowOpenFileName& ofn) = 0;
  virtual Long GetSaveFileName(NarrowOpenFileName& ofn) = 0;
};

// The comdlg32 functions, bound by name at the first call. Windows builds only.
DialogCall& Comdlg32Dialogs();

// NOLINTBEGIN(readability-identifier-naming): the component's names are its interface.
class cFileDialog {
 public:
  cFileDialog(DialogCall& call, const AnsiCodec& codec);

  [[nodiscard]] Boolean Cancel() const;
  [[nodiscard]] Boolean CancelError() const;
  void CancelError(Boolean bCancelError);
  [[nodiscard]] String FileName() const;
  void FileName(StringView sFilename);  // error 5 above 1,024 characters, after storing
  [[nodiscard]] String FileTitle() const;
  void FileTitle(StringView vNewValue);
  [[nodiscard]] String Filter() const;
  void Filter(StringView sFilter);  // error 6 at 32,767 characters or more, after storing
  [[nodiscard]] Long FilterIndex() const;
  void FilterIndex(Long lFilterIndex);
  [[nodiscard]] String DefaultExt() const;
  void DefaultExt(StringView sDefaultExt);
  [[nodiscard]] String DialogTitle() const;
  void DialogTitle(StringView vNewValue);
  [[nodiscard]] Long flags() const;
  void flags(Long vNewValue);
  [[nodiscard]] Long hwnd() const;
  void hwnd(Long vNewValue);
  [[nodiscard]] String InitDir() const;
  void InitDir(StringView vNewValue);

  void ShowOpen();
  void ShowSave();
  // Splits a multiple selection left in FileName into a folder and names. Error 5, with the
  // three arguments untouched, when FileName holds no two consecutive NULs, or when it holds
  // several names and lFileCount is negative. Several names are counted up from lFileCount.
  void ParseMultiFileName(String& sDir, std::vector<String>& sFiles, Long& lFileCount) const;

 private:
  // The tests read the record as it stands (tests/support/dialog_record.h).
  friend struct cFileDialogRecord;

  [[nodiscard]] static String StripAtNull(StringView text);
  // Builds the file and file-title buffers of `size` characters (error 5, before the call, when
  // FileName or FileTitle is longer), hands the record to `show` and takes it back.
  Long HandOver(std::size_t size, Long (DialogCall::*show)(NarrowOpenFileName&));

  DialogCall& call_;
  const AnsiCodec& codec_;

  OpenFileName m_OFN;
  Boolean m_bCancelError = kFalse;
  String m_sFileName;
  String m_sFileTitle;
  String m_sFilter;
  String m_sDefaultExt;
  String m_sInitDir;
  Long m_lFlags = 0;
  Boolean m_bCancel = kFalse;
};
// NOLINTEND(readability-identifier-naming)

}  // namespace kw
