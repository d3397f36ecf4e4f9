#include <windows.h>

#include "common/common.h"

namespace kw {

namespace {

class SystemCodec final : public AnsiCodec {
 public:
  [[nodiscard]] std::string ToAnsi(StringView text) const override {
    if (text.empty()) {
      return {};
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int count = static_cast<int>(text.size());
    // A character that the code page cannot hold becomes '?', never a look-alike of another
    // (best fit would turn the folder Łódź into another folder, Lódz). UTF-8 holds every
    // character and takes no such flag.
    const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = WideCharToMultiByte(CP_ACP, flags, wide, count, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide, count, out.data(), size, nullptr, nullptr);
    return out;
  }
  [[nodiscard]] String FromAnsi(std::string_view text) const override {
    if (text.empty()) {
      return {};
    }
    const int count = static_cast<int>(text.size());
    // NOLINTBEGIN(bugprone-suspicious-stringview-data-usage): the count goes with the text
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), count, nullptr, 0);
    String out(static_cast<std::size_t>(size), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), count, reinterpret_cast<wchar_t*>(out.data()),
                        size);
    // NOLINTEND(bugprone-suspicious-stringview-data-usage)
    return out;
  }
};

}  // namespace

const AnsiCodec& SystemAnsi() {
  static const SystemCodec codec;
  return codec;
}

}  // namespace kw
