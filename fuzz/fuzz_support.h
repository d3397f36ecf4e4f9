// What the fuzz targets share: reading an input from its front, turning bytes into text, and
// stopping with what was expected and what was seen when an invariant does not hold.
//
// A broken invariant prints its report to stderr and aborts, so libFuzzer keeps the input that
// broke it as a finding.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/common.h"
#include "tests/support/text.h"

namespace kw::fuzz {

// An input read from its front: a few header bytes, then the rest as the payload.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  // The next byte, or 0 once the input is used up.
  std::uint8_t Byte() {
    if (bytes_.empty()) {
      return 0;
    }
    const auto b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }

  // The next `count` bytes, or fewer when the input ends first.
  std::string_view Take(std::size_t count) {
    const std::string_view taken = bytes_.substr(0, count);
    bytes_.remove_prefix(taken.size());
    return taken;
  }

  [[nodiscard]] std::string_view Rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

// The payload as text: UTF-16 code units from little-endian byte pairs (an odd last byte is
// dropped), or one Windows-1252 character a byte, so that every byte value stays reachable in
// both forms.
inline String Decode(std::string_view bytes, bool utf16) {
  if (!utf16) {
    return Windows1252().FromAnsi(bytes);
  }
  String text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return text;
}

// `pattern` repeated and cut to exactly `size` elements; an empty pattern stays empty. Lets a
// short input reach the lengths where the limits lie.
template <typename S>
S Cycle(const S& pattern, std::size_t size) {
  S out;
  if (pattern.empty()) {
    return out;
  }
  out.reserve(size);
  while (out.size() < size) {
    out.append(pattern, 0, size - out.size());
  }
  return out;
}

// Printable forms for the reports: control and non-ASCII characters as escapes, long texts cut
// in the middle with their length.
inline std::string Show(StringView text) {
  constexpr std::size_t kEnds = 60;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.size() > 2 * kEnds && i == kEnds) {
      out += "...";
      i = text.size() - kEnds;
    }
    const char16_t c = text[i];
    if (c == u'"' || c == u'\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      std::array<char, 8> escape{};
      std::snprintf(escape.data(), escape.size(), c < 0x100 ? "\\x%02X" : "\\u%04X", unsigned{c});
      out += escape.data();
    }
  }
  out += "\" (" + std::to_string(text.size()) + " chars)";
  return out;
}
inline std::string Show(const String& text) { return Show(StringView(text)); }
// Narrow text byte by byte: bytes from 0x7F on show as \xNN.
inline std::string Show(std::string_view bytes) {
  String wide;
  for (const char b : bytes) {
    wide.push_back(static_cast<unsigned char>(b));
  }
  return Show(wide);
}
inline std::string Show(const std::string& bytes) { return Show(std::string_view(bytes)); }
inline std::string Show(const char* text) { return text; }
inline std::string Show(bool value) { return value ? "true" : "false"; }
inline std::string Show(const std::vector<String>& texts) {
  std::string out = "{";
  for (const String& text : texts) {
    out += (out.size() > 1 ? ", " : "") + Show(text);
  }
  return out + "}";
}
template <std::integral N>
std::string Show(N value) {
  return std::to_string(value);
}

[[noreturn]] inline void Fail(const char* where, int line, const char* what,
                              const std::string& expected, const std::string& actual) {
  std::fprintf(stderr, "\n%s:%d: invariant broken: %s\n  expected: %s\n  actual:   %s\n", where,
               line, what, expected.c_str(), actual.c_str());
  std::abort();
}

}  // namespace kw::fuzz

// Checks an invariant; the printed forms are built only when it fails.
#define KW_FUZZ_EXPECT_EQ(expected, actual, what)                            \
  do {                                                                       \
    if (!((expected) == (actual))) {                                         \
      ::kw::fuzz::Fail(__FILE__, __LINE__, what, ::kw::fuzz::Show(expected), \
                       ::kw::fuzz::Show(actual));                            \
    }                                                                        \
  } while (false)

#define KW_FUZZ_EXPECT(condition, what, seen)                       \
  do {                                                              \
    if (!(condition)) {                                             \
      ::kw::fuzz::Fail(__FILE__, __LINE__, what, #condition, seen); \
    }                                                               \
  } while (false)
