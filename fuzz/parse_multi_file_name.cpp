// Fuzz target: cFileDialog::ParseMultiFileName on arbitrary FileName buffers.
//
// Input: a mode byte, then the payload.
//   bit 0   0: the payload is set through FileName (error 5 above 1,024 characters comes after
//           storing, so any length lands); 1: a confirmed multiple-selection ShowOpen whose
//           platform call writes the payload into its 8,192-byte file buffer
//   bit 1   (FileName) the payload is UTF-16 (little-endian pairs); otherwise one Windows-1252
//           character a byte
//   bit 2   stretch: (FileName) the first character is repeated into a run of 32,760 +
//           (mode >> 4) characters, where a name's length reaches the Integer limit; (ShowOpen)
//           the bytes are repeated over the whole buffer, so that it can end without a pair of
//           NULs
//   bit 3   (ShowOpen) FileName holds a previous choice before the show, which the platform's
//           bytes land over
//
// With B the text before the first pair of NULs: when there is no pair, error 5 and the three
// arguments untouched. Otherwise the folder holds no NUL, no name holds a NUL, the count equals
// the names returned, and folder and names put back together give B: for several names joined
// by NULs, none of them empty; for one name, the folder up to B's last backslash, then the name.
#include <algorithm>
#include <vector>

#include "filedialog/filedialog.h"
#include "fuzz/fuzz_support.h"

namespace kw {
namespace {

constexpr std::size_t kMultipleBuffer = 8192;
constexpr std::size_t kIntegerMax = 32767;
constexpr StringView kPreviousName = u"C:\\Games\\Old\\previous.txt";

// Confirms a multiple selection, writing its bytes into the file buffer.
class MultipleDialog final : public DialogCall {
 public:
  MultipleDialog(std::string_view bytes, bool fill) : bytes_(bytes), fill_(fill) {}

  Long GetOpenFileName(NarrowOpenFileName& ofn) override {
    KW_FUZZ_EXPECT_EQ(OFN_ALLOWMULTISELECT | OFN_EXPLORER, ofn.Flags, "Flags of the show");
    KW_FUZZ_EXPECT_EQ(static_cast<Long>(kMultipleBuffer), ofn.nMaxFile, "nMaxFile");
    KW_FUZZ_EXPECT(ofn.lpstrFile != nullptr, "file buffer", "a null pointer");
    const std::string written = fill_ ? fuzz::Cycle(std::string(bytes_), kMultipleBuffer)
                                      : std::string(bytes_.substr(0, kMultipleBuffer));
    written.copy(ofn.lpstrFile, written.size());
    left = std::string(ofn.lpstrFile, kMultipleBuffer);
    return 1;
  }
  Long GetSaveFileName(NarrowOpenFileName& /*ofn*/) override { return 0; }

  std::string left;

 private:
  std::string_view bytes_;
  bool fill_;
};

class NoDialog final : public DialogCall {
 public:
  Long GetOpenFileName(NarrowOpenFileName& /*ofn*/) override { return 0; }
  Long GetSaveFileName(NarrowOpenFileName& /*ofn*/) override { return 0; }
};

void CheckParse(const cFileDialog& dialog) {
  const String f = dialog.FileName();
  const String dirBefore = u"sentinel folder";
  const std::vector<String> filesBefore = {u"sentinel 1", u"sentinel 2"};
  String dir = dirBefore;
  std::vector<String> files = filesBefore;
  Long count = 0;
  Long error = 0;
  try {
    dialog.ParseMultiFileName(dir, files, count);
  } catch (const RunTimeError& e) {
    error = e.number();
  }

  const std::size_t pair = f.find(StringView(u"\0\0", 2));
  if (pair == String::npos) {
    KW_FUZZ_EXPECT_EQ(kErrInvalidCall, error, "error without a pair of NULs");
    KW_FUZZ_EXPECT_EQ(dirBefore, dir, "sDir untouched after error 5");
    KW_FUZZ_EXPECT_EQ(filesBefore, files, "sFiles untouched after error 5");
    KW_FUZZ_EXPECT_EQ(0, count, "lFileCount untouched after error 5");
    return;
  }

  const String b = f.substr(0, pair);
  const std::size_t first = b.find(u'\0');
  if (first == String::npos) {
    // One full path: the name is what follows B's last backslash. StripAtNull counts the
    // position of its NUL as an Integer, so a name of 32,767 characters or more overflows.
    const std::size_t slash = b.rfind(u'\\');
    const std::size_t nameLength = slash == String::npos ? b.size() : b.size() - slash - 1;
    if (nameLength >= kIntegerMax) {
      KW_FUZZ_EXPECT_EQ(kErrOverflow, error, "error for a name of 32,767 characters or more");
      KW_FUZZ_EXPECT_EQ(1, count, "lFileCount is set before the overflow");
      return;
    }
    KW_FUZZ_EXPECT_EQ(0, error, "error for one full path");
    KW_FUZZ_EXPECT_EQ(1, count, "lFileCount for one full path");
    KW_FUZZ_EXPECT_EQ(std::size_t{1}, files.size(), "names returned for one full path");
    KW_FUZZ_EXPECT(dir.find(u'\0') == String::npos, "sDir holds no NUL", fuzz::Show(dir));
    KW_FUZZ_EXPECT(files[0].find(u'\0') == String::npos, "the name holds no NUL",
                   fuzz::Show(files[0]));
    KW_FUZZ_EXPECT(dir.empty() || dir.back() == u'\\', "sDir ends with its backslash",
                   fuzz::Show(dir));
    KW_FUZZ_EXPECT(files[0].find(u'\\') == String::npos, "the name holds no backslash",
                   fuzz::Show(files[0]));
    KW_FUZZ_EXPECT_EQ(b, dir + files[0], "sDir and the name make up the path");
    return;
  }

  // A folder, then names each introduced by one NUL.
  KW_FUZZ_EXPECT_EQ(0, error, "error for several names");
  KW_FUZZ_EXPECT_EQ(static_cast<std::size_t>(count), files.size(), "lFileCount and names");
  KW_FUZZ_EXPECT_EQ(static_cast<std::size_t>(std::count(b.begin(), b.end(), u'\0')), files.size(),
                    "one name after each NUL");
  KW_FUZZ_EXPECT(dir.find(u'\0') == String::npos, "sDir holds no NUL", fuzz::Show(dir));
  String joined = dir;
  for (const String& name : files) {
    KW_FUZZ_EXPECT(!name.empty(), "no name is empty", fuzz::Show(files));
    KW_FUZZ_EXPECT(name.find(u'\0') == String::npos, "a name holds no NUL", fuzz::Show(name));
    joined += u'\0';
    joined += name;
  }
  KW_FUZZ_EXPECT_EQ(b, joined, "sDir and the names joined by NULs make up the list");
}

void Run(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t mode = input.Byte();
  const bool stretch = (mode & 4) != 0;

  if ((mode & 1) != 0) {
    MultipleDialog platform(input.Rest(), stretch);
    cFileDialog dialog(platform, Windows1252());
    dialog.flags(OFN_ALLOWMULTISELECT);
    if ((mode & 8) != 0) {
      dialog.FileName(kPreviousName);
    }
    dialog.ShowOpen();
    KW_FUZZ_EXPECT_EQ(kFalse, dialog.Cancel(), "ShowOpen confirmed");
    KW_FUZZ_EXPECT_EQ(Windows1252().FromAnsi(platform.left), dialog.FileName(),
                      "FileName is the whole file buffer");
    CheckParse(dialog);
    return;
  }

  String text = fuzz::Decode(input.Rest(), (mode & 2) != 0);
  if (stretch && !text.empty()) {
    text = String(kIntegerMax - 7 + (mode >> 4), text[0]) + text.substr(1);
  }
  NoDialog none;
  cFileDialog dialog(none, Windows1252());
  Long error = 0;
  try {
    dialog.FileName(text);
  } catch (const RunTimeError& e) {
    error = e.number();
  }
  KW_FUZZ_EXPECT_EQ(text.size() > 1024 ? kErrInvalidCall : 0, error, "FileName error");
  KW_FUZZ_EXPECT_EQ(text, dialog.FileName(), "FileName is stored, also before error 5");
  CheckParse(dialog);
}

}  // namespace
}  // namespace kw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kw::Run(data, size);
  return 0;
}
