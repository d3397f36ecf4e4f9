// The wording of the run-time's report that ends the program when an error leaves a handler:
// the message box shows it as it is, so line breaks are plain "\n".
#include <gtest/gtest.h>

#include "app/form1.h"

namespace kw {
namespace {

TEST(RunTimeErrorReport, NumberEmptyLineAndDescription) {
  struct Case {
    Long number;
    const char* description;
    const char* prompt;
  };
  const Case cases[] = {
      {kErrInvalidCall, RunTimeError::Description(kErrInvalidCall),
       "Run-time error '5':\n\nInvalid procedure call or argument"},
      {kErrOverflow, RunTimeError::Description(kErrOverflow), "Run-time error '6':\n\nOverflow"},
      {51, "Internal error", "Run-time error '51':\n\nInternal error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunTimeErrorPrompt(c.number, c.description), c.prompt) << "error " << c.number;
  }
}

}  // namespace
}  // namespace kw
