// Types shared by every folder of Keelwright: counted wide text that may be absent, the
// numbered run-time errors, and conversion to and from the ANSI code page.
//
// This header and common.cpp are portable. The files of common/ whose names end in _win32 call
// Windows and are built only for Windows: ansi_win32.cpp (SystemAnsi below) and
// system_dll_win32.cpp (system_dll.h).
#pragma once

#include <cstdint>
#include <optional>
#include <exception>
#include <string>
#include <string_view>

namespace kw {

// Counted UTF-16 text. It may hold NUL characters; every operation works on the whole length.
using String = std::u16string;
using StringView = std::u16string_view;

// Scalar types at the component's interfaces: Boolean is 16 bits (0 false, -1 true), Long is a
// signed 32-bit integer, Integer a signed 16-bit one.
using Boolean = std::int16_t;
using Long = std::int32_t;
using Integer = std::int16_t;
inline constexpr Boolean kTrue = -1;
inline constexpr Boolean kFalse = 0;

// A text field that may be absent. Absent reads as empty text; an absent field handed to the
// platform becomes a null pointer, an empty one a pointer to an empty string.
class Text {
 public:
  Text() = default;
  Text(String s) : value_(std::move(s)) {}        // NOLINT(google-explicit-constructor)
  Text(const char16_t* s) : value_(String(s)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool absent() const { return !value_.has_value(); }
  [[nodiscard]] const String& str() const { return value_ ? *value_ : Empty(); }
  bool operator==(const Text& other) const = default;

 private:
  static const String& Empty() {
    static const String empty;
    return empty;
  }
  std::optional<String> value_;
};

// The numbered run-time errors that pass to the caller. Nothing below the window procedure
// catches them; what a routine assigned before raising one stays assigned.
class RunTimeError : public std::exception {
 public:
  explicit RunTimeError(Long number) : number_(number) {}
  [[nodiscard]] Long number() const { return number_; }
  // The description. The error carries only its number: unlike std::runtime_error, which
  // copies its message into a string of its own, it allocates nothing and needs no string code.
  [[nodiscard]] const char* what() const noexcept override { return Description(number_); }
  // "Invalid procedure call or argument" for 5, "Overflow" for 6.
  [[nodiscard]] static const char* Description(Long number);

 private:
  Long number_;
};
inline constexpr Long kErrInvalidCall = 5;
inline constexpr Long kErrOverflow = 6;

// Conversion between wide text and the narrow ANSI code page. Both directions work on the whole
// counted length, NULs included; a character the code page cannot represent becomes '?'.
class AnsiCodec {
 public:
  virtual ~AnsiCodec() = default;
  [[nodiscard]] virtual std::string ToAnsi(StringView text) const = 0;
  [[nodiscard]] virtual String FromAnsi(std::string_view text) const = 0;
};

// The system's ANSI code page (CP_ACP). Windows builds only (ansi_win32.cpp).
const AnsiCodec& SystemAnsi();

}  // namespace kw
