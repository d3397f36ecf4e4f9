#include "common/common.h"

#include <array>

namespace kw {

const char* RunTimeError::Description(Long number) {
  switch (number) {
    case kErrInvalidCall:
      return "Invalid procedure call or argument";
    case kErrOverflow:
      return "Overflow";
    default:
      return "Application-defined or object-defined error";
  }
}

namespace {

// Code points of the bytes 0x80 to 0x9F in Windows-1252; 0 marks the five unassigned bytes,
// which the code page maps to the C1 control of the same number.
constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t FromByte(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F && kHigh1252[b - 0x80] != 0) {
    return kHigh1252[b - 0x80];
  }
  return b;
}

class Codec1252 final : public AnsiCodec {
 public:
  [[nodiscard]] std::string ToAnsi(StringView text) const override {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
      out.push_back(ToByte(c));
    }
    return out;
  }
  [[nodiscard]] String FromAnsi(std::string_view text) const override {
    String out;
    out.reserve(text.size());
    for (char c : text) {
      out.push_back(FromByte(static_cast<unsigned char>(c)));
    }
    return out;
  }

 private:
  static char ToByte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      return static_cast<char>(c);
    }
    for (unsigned i = 0; i < kHigh1252.size(); ++i) {
      if (c == kHigh1252[i] || (kHigh1252[i] == 0 && c == 0x80 + i)) {
        return static_cast<char>(0x80 + i);
      }
    }
    return '?';
  }
};

}  // namespace

const AnsiCodec& Windows1252() {
  static const Codec1252 codec;
  return codec;
}

String Utf16(std::string_view utf8) {
  String out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp = b;
    std::size_t extra = 0;
    if (b >= 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else if (b >= 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if (b >= 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    }
    ++i;
    for (; extra > 0 && i < utf8.size(); --extra, ++i) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf8(StringView text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace kw
