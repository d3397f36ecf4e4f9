#include "filedialog/filedialog.h"

#include <array>
#include <limits>

namespace kw {

namespace {

constexpr Long kRecordSize = 76;
constexpr std::size_t kSingleBuffer = 1024;
constexpr std::size_t kMultipleBuffer = 8192;
constexpr std::size_t kIntegerMax = std::numeric_limits<Integer>::max();

String WithTwoNuls(StringView text) {
  String out(text);
  out.append(2, u'\0');
  return out;
}

// `text` followed by NULs up to `size` characters; error 5 when it is longer.
String PaddedBuffer(StringView text, std::size_t size) {
  if (text.size() > size) {
    throw RunTimeError(kErrInvalidCall);
  }
  String out(text);
  out.resize(size, u'\0');
  return out;
}

// The narrow copy of a record: each present text as its own NUL-ended ANSI string, owned
// here, so that every string is released on every path, also when a later step throws.
class NarrowCopy {
 public:
  NarrowCopy(const OpenFileName& ofn, const AnsiCodec& codec) : codec_(codec) {
    record_.lStructSize = ofn.lStructSize;
    record_.hwndOwner = ofn.hwndOwner;
    record_.hInstance = ofn.hInstance;
    record_.lpstrFilter = Put(kFilter, ofn.lpstrFilter);
    record_.lpstrCustomFilter = Put(kCustomFilter, ofn.lpstrCustomFilter);
    record_.nMaxCustFilter = ofn.nMaxCustFilter;
    record_.nFilterIndex = ofn.nFilterIndex;
    record_.lpstrFile = Put(kFile, ofn.lpstrFile, ofn.nMaxFile);
    record_.nMaxFile = ofn.nMaxFile;
    record_.lpstrFileTitle = Put(kFileTitle, ofn.lpstrFileTitle, ofn.nMaxFileTitle);
    record_.nMaxFileTitle = ofn.nMaxFileTitle;
    record_.lpstrInitialDir = Put(kInitialDir, ofn.lpstrInitialDir);
    record_.lpstrTitle = Put(kTitle, ofn.lpstrTitle);
    record_.Flags = ofn.Flags;
    record_.nFileOffset = ofn.nFileOffset;
    record_.nFileExtension = ofn.nFileExtension;
    record_.lpstrDefExt = Put(kDefExt, ofn.lpstrDefExt);
    record_.lCustData = ofn.lCustData;
    record_.lpfnHook = ofn.lpfnHook;
    record_.lpTemplateName = Put(kTemplateName, ofn.lpTemplateName);
  }
  NarrowCopy(const NarrowCopy&) = delete;
  NarrowCopy& operator=(const NarrowCopy&) = delete;

  NarrowOpenFileName& record() { return record_; }

  // Takes every field back. Each text comes back over the whole length it was created with,
  // not only up to its first NUL.
  void CopyBack(OpenFileName& ofn) const {
    ofn.lStructSize = record_.lStructSize;
    ofn.hwndOwner = record_.hwndOwner;
    ofn.hInstance = record_.hInstance;
    ofn.lpstrFilter = Get(kFilter);
    ofn.lpstrCustomFilter = Get(kCustomFilter);
    ofn.nMaxCustFilter = record_.nMaxCustFilter;
    ofn.nFilterIndex = record_.nFilterIndex;
    ofn.lpstrFile = Get(kFile);
    ofn.nMaxFile = record_.nMaxFile;
    ofn.lpstrFileTitle = Get(kFileTitle);
    ofn.nMaxFileTitle = record_.nMaxFileTitle;
    ofn.lpstrInitialDir = Get(kInitialDir);
    ofn.lpstrTitle = Get(kTitle);
    ofn.Flags = record_.Flags;
    ofn.nFileOffset = record_.nFileOffset;
    ofn.nFileExtension = record_.nFileExtension;
    ofn.lpstrDefExt = Get(kDefExt);
    ofn.lCustData = record_.lCustData;
    ofn.lpfnHook = record_.lpfnHook;
    ofn.lpTemplateName = Get(kTemplateName);
  }

 private:
  enum Field {
    kFilter,
    kCustomFilter,
    kFile,
    kFileTitle,
    kInitialDir,
    kTitle,
    kDefExt,
    kTemplateName,
    kFields
  };

  // The platform may fill a buffer up to the size the record gives for it (`room` bytes), so a
  // buffer whose text converts to fewer bytes than characters (a surrogate pair becomes one
  // '?') is padded with NULs up to that size; std::string keeps one more NUL past its size.
  char* Put(Field field, const Text& text, Long room = 0) {
    if (text.absent()) {
      return nullptr;
    }
    present_[field] = true;
    std::string& narrow = strings_[field];
    narrow = codec_.ToAnsi(text.str());
    if (room > 0 && narrow.size() < static_cast<std::size_t>(room)) {
      narrow.resize(static_cast<std::size_t>(room), '\0');
    }
    return narrow.data();
  }

  [[nodiscard]] Text Get(Field field) const {
    if (!present_[field]) {
      return {};
    }
    return codec_.FromAnsi(strings_[field]);
  }

  const AnsiCodec& codec_;
  NarrowOpenFileName record_;
  std::array<std::string, kFields> strings_;
  std::array<bool, kFields> present_{};
};

}  // namespace

cFileDialog::cFileDialog(DialogCall& call, const AnsiCodec& codec) : call_(call), codec_(codec) {
  m_OFN.lStructSize = kRecordSize;
  m_OFN.nFilterIndex = 1;
}

Boolean cFileDialog::Cancel() const { return m_bCancel; }

Boolean cFileDialog::CancelError() const { return m_bCancelError; }

void cFileDialog::CancelError(Boolean bCancelError) { m_bCancelError = bCancelError; }

String cFileDialog::FileName() const { return m_sFileName; }

void cFileDialog::FileName(StringView sFilename) {
  m_sFileName = String(sFilename);
  if (sFilename.size() > kSingleBuffer) {
    throw RunTimeError(kErrInvalidCall);
  }
}

String cFileDialog::FileTitle() const { return m_sFileTitle; }

void cFileDialog::FileTitle(StringView vNewValue) { m_sFileTitle = String(vNewValue); }

String cFileDialog::Filter() const { return m_sFilter; }

void cFileDialog::Filter(StringView sFilter) {
  m_sFilter = String(sFilter);
  // The length is counted as an Integer, and the counter steps past it at the end: 32,766
  // characters is the longest filter that can be set.
  if (sFilter.size() >= kIntegerMax) {
    throw RunTimeError(kErrOverflow);
  }
  String converted;
  converted.reserve(sFilter.size() + 2);
  for (char16_t c : sFilter) {
    converted.push_back(c == u'|' || c == u':' ? u'\0' : c);
  }
  converted.append(2, u'\0');
  m_OFN.lpstrFilter = std::move(converted);
}

Long cFileDialog::FilterIndex() const { return m_OFN.nFilterIndex; }

void cFileDialog::FilterIndex(Long lFilterIndex) { m_OFN.nFilterIndex = lFilterIndex; }

String cFileDialog::DefaultExt() const { return m_sDefaultExt; }

void cFileDialog::DefaultExt(StringView sDefaultExt) {
  m_sDefaultExt = String(sDefaultExt);
  m_OFN.lpstrDefExt = WithTwoNuls(sDefaultExt);
}

String cFileDialog::DialogTitle() const { return m_OFN.lpstrTitle.str(); }

void cFileDialog::DialogTitle(StringView vNewValue) { m_OFN.lpstrTitle = String(vNewValue); }

Long cFileDialog::flags() const { return m_lFlags; }

void cFileDialog::flags(Long vNewValue) { m_lFlags = vNewValue; }

Long cFileDialog::hwnd() const { return m_OFN.hwndOwner; }

void cFileDialog::hwnd(Long vNewValue) { m_OFN.hwndOwner = vNewValue; }

String cFileDialog::InitDir() const { return m_sInitDir; }

void cFileDialog::InitDir(StringView vNewValue) {
  m_sInitDir = String(vNewValue);
  m_OFN.lpstrInitialDir = WithTwoNuls(vNewValue);
}

Long cFileDialog::HandOver(std::size_t size, Long (DialogCall::*show)(NarrowOpenFileName&)) {
  m_OFN.lpstrFile = PaddedBuffer(m_sFileName, size);
  m_OFN.nMaxFile = static_cast<Long>(size);
  m_OFN.lpstrFileTitle = PaddedBuffer(m_sFileTitle, size);
  m_OFN.nMaxFileTitle = static_cast<Long>(size);
  NarrowCopy copy(m_OFN, codec_);
  const Long result = (call_.*show)(copy.record());
  copy.CopyBack(m_OFN);
  return result;
}

void cFileDialog::ShowOpen() {
  m_bCancel = kFalse;
  m_OFN.Flags = m_lFlags;
  std::size_t size = kSingleBuffer;
  if ((m_lFlags & OFN_ALLOWMULTISELECT) != 0) {
    m_OFN.Flags |= OFN_EXPLORER;
    size = kMultipleBuffer;
  }
  if (HandOver(size, &DialogCall::GetOpenFileName) == 0) {
    m_bCancel = kTrue;
    return;
  }
  if ((m_OFN.Flags & OFN_ALLOWMULTISELECT) != 0) {
    m_sFileName = m_OFN.lpstrFile.str();
  } else {
    m_sFileName = StripAtNull(m_OFN.lpstrFile.str());
    m_sFileTitle = StripAtNull(m_OFN.lpstrFileTitle.str());
  }
}

void cFileDialog::ShowSave() {
  m_bCancel = kFalse;
  m_OFN.Flags = m_lFlags;
  if (HandOver(kSingleBuffer, &DialogCall::GetSaveFileName) != 0) {
    m_sFileName = StripAtNull(m_OFN.lpstrFile.str());
  } else {
    m_sFileName.clear();
    m_bCancel = kTrue;
  }
}

void cFileDialog::ParseMultiFileName(String& sDir, std::vector<String>& sFiles,
                                     Long& lFileCount) const {
  const String& f = m_sFileName;
  const std::size_t pair = f.find(StringView(u"\0\0", 2));
  if (pair == String::npos) {
    throw RunTimeError(kErrInvalidCall);
  }
  const StringView b = StringView(f).substr(0, pair);
  std::size_t p = b.find(u'\0');

  if (p == StringView::npos) {  // one full path; the count is set, not counted up
    // The path ends at the pair of NULs: what lies beyond is what the buffer held before the
    // platform wrote over it (an earlier, longer name), so its backslashes are no folder's.
    const std::size_t c = b.rfind(u'\\');
    lFileCount = 1;
    sFiles.assign(1, String());
    if (c != StringView::npos) {
      sDir = f.substr(0, c + 1);
      sFiles[0] = StripAtNull(StringView(f).substr(c + 1));
    } else {
      // Cut at the first NUL like the branch above, or the name would carry the rest of the
      // buffer with it.
      sDir.clear();
      sFiles[0] = StripAtNull(f);
    }
    return;
  }

  // A folder, then names each introduced by one NUL; counted up from the caller's count. A
  // negative count could not index the names it is counted up to.
  if (lFileCount < 0) {
    throw RunTimeError(kErrInvalidCall);
  }
  sDir = String(b.substr(0, p));
  while (p != StringView::npos) {
    const std::size_t q = b.find(u'\0', p + 1);
    if (lFileCount == std::numeric_limits<Long>::max()) {
      throw RunTimeError(kErrOverflow);
    }
    ++lFileCount;
    sFiles.resize(static_cast<std::size_t>(lFileCount));
    sFiles.back() = String(q == StringView::npos ? b.substr(p + 1) : b.substr(p + 1, q - p - 1));
    p = q;
  }
}

String cFileDialog::StripAtNull(StringView text) {
  const std::size_t nul = text.find(u'\0');
  if (nul == StringView::npos) {
    return String(text);
  }
  if (nul + 1 > kIntegerMax) {
    throw RunTimeError(kErrOverflow);
  }
  return String(text.substr(0, nul));
}

}  // namespace kw
