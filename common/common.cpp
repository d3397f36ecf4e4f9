/*
 * Turns a run-time error number into a fixed string literal, so the pointer returned stays valid
 * for the whole run.
 */
#include "common/common.h"

namespace kw {

const char* RunTimeError::Description(Long number) {
  switch (number) {
    case kErrInvalidCall:
      return "Invalid procedure call or argument";
    case kErrOverflow:
      return "Overflow";
    // Any number other than 5 or 6, zero and negatives included, gets this generic text.
    default:
      return "Application-defined or object-defined error";
  }
}

}  // namespace kw
