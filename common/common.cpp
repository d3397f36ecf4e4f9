#include "common/common.h"

#include <string>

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

std::string RunTimeErrorPrompt(Long number, std::string_view description) {
  return "Run-time error '" + std::to_string(number) + "':\n\n" + std::string(description);
}

}  // namespace kw
