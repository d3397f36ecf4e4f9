// Fuzz target: the filter conversion of cFileDialog::Filter.
//
// Input: one mode byte, then the filter text.
//   bit 0   the text is UTF-16 (little-endian pairs); otherwise one Windows-1252 character a byte
//   bit 1   the text is repeated up to 32,760 + (mode >> 4) characters, around the length limit
//
// Below 32,767 characters the converted filter is the text with every '|' and ':' turned into a
// NUL, every other character unchanged, and two NULs appended; the platform receives it in the
// ANSI code page with its NULs where they stand; Filter reads back the text. From 32,767
// characters on, the setter fails with error 6, Filter still reads back the text and the
// converted filter keeps its previous value.
#include <vector>

#include "filedialog/filedialog.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/dialog_record.h"

namespace kw {
namespace {

constexpr std::size_t kLimit = 32767;
constexpr StringView kPrevious = u"Before|*.txt";

// Sees the narrow filter that a show hands to the platform and ends the dialog without a choice.
class FilterWatcher final : public DialogCall {
 public:
  explicit FilterWatcher(std::string expected) : expected_(std::move(expected)) {}

  Long GetOpenFileName(NarrowOpenFileName& ofn) override {
    KW_FUZZ_EXPECT(ofn.lpstrFilter != nullptr, "the platform receives the converted filter",
                   "a null pointer");
    // The whole converted text, NULs included, then the terminating NUL.
    const std::string seen(ofn.lpstrFilter, expected_.size() + 1);
    KW_FUZZ_EXPECT_EQ(expected_ + '\0', seen, "narrow filter handed to the platform");
    return 0;
  }
  Long GetSaveFileName(NarrowOpenFileName& ofn) override { return GetOpenFileName(ofn); }

 private:
  std::string expected_;
};

class NoDialog final : public DialogCall {
 public:
  Long GetOpenFileName(NarrowOpenFileName& /*ofn*/) override { return 0; }
  Long GetSaveFileName(NarrowOpenFileName& /*ofn*/) override { return 0; }
};

void CheckConverted(const String& text, const String& converted) {
  KW_FUZZ_EXPECT_EQ(text.size() + 2, converted.size(), "converted length is the text's + 2");
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool separator = text[i] == u'|' || text[i] == u':';
    const char16_t expected = separator ? u'\0' : text[i];
    if (converted[i] != expected) {
      fuzz::Fail(__FILE__, __LINE__, "converted character at the position given",
                 std::to_string(i) + ": " + fuzz::Show(StringView(&expected, 1)),
                 std::to_string(i) + ": " + fuzz::Show(StringView(&converted[i], 1)));
    }
  }
  KW_FUZZ_EXPECT_EQ(String(2, u'\0'), converted.substr(text.size()), "two NULs end the filter");
}

void Run(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t mode = input.Byte();
  String text = fuzz::Decode(input.Rest(), (mode & 1) != 0);
  if ((mode & 2) != 0) {
    text = fuzz::Cycle(text, kLimit - 7 + (mode >> 4));
  }

  NoDialog none;
  cFileDialog dialog(none, Windows1252());
  dialog.Filter(kPrevious);
  const Text previous = Record(dialog).lpstrFilter;

  Long error = 0;
  try {
    dialog.Filter(text);
  } catch (const RunTimeError& e) {
    error = e.number();
  }
  KW_FUZZ_EXPECT_EQ(text, dialog.Filter(), "Filter reads back what was set");

  if (text.size() >= kLimit) {
    KW_FUZZ_EXPECT_EQ(kErrOverflow, error, "run-time error at 32,767 characters or more");
    KW_FUZZ_EXPECT(Record(dialog).lpstrFilter == previous,
                   "the converted filter keeps its previous value after error 6",
                   fuzz::Show(Record(dialog).lpstrFilter.str()));
    return;
  }
  KW_FUZZ_EXPECT_EQ(0, error, "run-time error below 32,767 characters");
  const Text& converted = Record(dialog).lpstrFilter;
  KW_FUZZ_EXPECT(!converted.absent(), "the converted filter is present", "absent");
  CheckConverted(text, converted.str());

  // What reaches the platform: the same text in the ANSI code page, its NULs in place.
  FilterWatcher watcher(Windows1252().ToAnsi(converted.str()));
  cFileDialog shown(watcher, Windows1252());
  shown.Filter(text);
  shown.ShowOpen();
  KW_FUZZ_EXPECT_EQ(kTrue, shown.Cancel(), "the watcher ends the dialog without a choice");
}

}  // namespace
}  // namespace kw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kw::Run(data, size);
  return 0;
}
