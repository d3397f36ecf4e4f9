// Fuzz target: StripAtNull, reached through a confirmed single-selection ShowOpen and ShowSave
// whose platform call writes the input into the file and file-title buffers.
//
// Input: a mode byte, a length byte L, L bytes for the file buffer, the rest for the title.
//   bit 0   FileName and FileTitle hold a previous choice before the show, so that the
//           platform's bytes land over it
//   bit 1   the platform repeats its bytes over the whole buffer instead of writing them once
//
// After the show, FileName (and, for ShowOpen, FileTitle) is what the platform left in the
// buffer up to its first NUL: it holds no NUL, is a prefix of that buffer and ends where the
// buffer's first NUL stands (or at the buffer's end).
#include "filedialog/filedialog.h"
#include "fuzz/fuzz_support.h"

namespace kw {
namespace {

constexpr std::size_t kBuffer = 1024;
constexpr StringView kPreviousName = u"C:\\Previous\\Folder\\name.txt";
constexpr StringView kPreviousTitle = u"name.txt";

// Writes its bytes into both buffers and confirms; keeps what it left in each.
class WritingDialog final : public DialogCall {
 public:
  WritingDialog(std::string_view file, std::string_view title, bool fill, StringView name,
                StringView nameTitle)
      : file_(file), title_(title), fill_(fill), name_(name), nameTitle_(nameTitle) {}

  Long GetOpenFileName(NarrowOpenFileName& ofn) override {
    fileLeft = Write(ofn.lpstrFile, ofn.nMaxFile, file_, name_, "file buffer");
    titleLeft = Write(ofn.lpstrFileTitle, ofn.nMaxFileTitle, title_, nameTitle_, "title buffer");
    return 1;
  }
  Long GetSaveFileName(NarrowOpenFileName& ofn) override { return GetOpenFileName(ofn); }

  std::string fileLeft;
  std::string titleLeft;

 private:
  // Checks the buffer the show built (`before`, then NULs up to its size), writes into it and
  // returns the whole buffer as the platform leaves it.
  std::string Write(char* buffer, Long max, std::string_view bytes, StringView before,
                    const char* which) const {
    KW_FUZZ_EXPECT(buffer != nullptr, which, "a null pointer");
    KW_FUZZ_EXPECT_EQ(static_cast<Long>(kBuffer), max, which);
    const std::string built = Windows1252().ToAnsi(before);
    std::string expected = built;
    expected.resize(kBuffer + 1, '\0');  // the buffer and its terminating NUL
    KW_FUZZ_EXPECT_EQ(expected, std::string(buffer, kBuffer + 1), which);

    const std::string written =
        fill_ ? fuzz::Cycle(std::string(bytes), kBuffer) : std::string(bytes.substr(0, kBuffer));
    written.copy(buffer, written.size());
    return {buffer, kBuffer};
  }

  std::string_view file_;
  std::string_view title_;
  bool fill_;
  StringView name_;
  StringView nameTitle_;
};

// `stripped` is `left` (in wide characters) up to its first NUL.
void CheckStripped(const std::string& left, const String& stripped, const char* what) {
  const String wide = Windows1252().FromAnsi(left);
  KW_FUZZ_EXPECT(stripped.find(u'\0') == String::npos, what, fuzz::Show(stripped));
  KW_FUZZ_EXPECT(wide.compare(0, stripped.size(), stripped) == 0, what,
                 fuzz::Show(stripped) + " is not a prefix of " + fuzz::Show(wide));
  const std::size_t nul = wide.find(u'\0');
  KW_FUZZ_EXPECT_EQ(nul == String::npos ? wide.size() : nul, stripped.size(), what);
}

void Run(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t mode = input.Byte();
  const std::string_view file = input.Take(input.Byte());
  const std::string_view title = input.Rest();
  const bool previous = (mode & 1) != 0;
  const bool fill = (mode & 2) != 0;
  const StringView name = previous ? kPreviousName : StringView();
  const StringView nameTitle = previous ? kPreviousTitle : StringView();

  {
    WritingDialog platform(file, title, fill, name, nameTitle);
    cFileDialog dialog(platform, Windows1252());
    dialog.FileName(name);
    dialog.FileTitle(nameTitle);
    dialog.ShowOpen();
    KW_FUZZ_EXPECT_EQ(kFalse, dialog.Cancel(), "ShowOpen confirmed");
    CheckStripped(platform.fileLeft, dialog.FileName(), "ShowOpen: FileName");
    CheckStripped(platform.titleLeft, dialog.FileTitle(), "ShowOpen: FileTitle");
  }
  {
    WritingDialog platform(file, title, fill, name, nameTitle);
    cFileDialog dialog(platform, Windows1252());
    dialog.FileName(name);
    dialog.FileTitle(nameTitle);
    dialog.ShowSave();
    KW_FUZZ_EXPECT_EQ(kFalse, dialog.Cancel(), "ShowSave confirmed");
    CheckStripped(platform.fileLeft, dialog.FileName(), "ShowSave: FileName");
    KW_FUZZ_EXPECT_EQ(String(nameTitle), dialog.FileTitle(), "ShowSave leaves FileTitle");
  }
}

}  // namespace
}  // namespace kw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kw::Run(data, size);
  return 0;
}
