/*
 * Tests of the shared pieces: the Windows-1252 codec in both directions, run-time errors and the
 * prompt that reports them, and Text, whose absent state differs from an empty one.
 */
#include <gtest/gtest.h>

#include "common/common.h"
#include "tests/support/text.h"

namespace kw {
namespace {

TEST(Windows1252, RoundTripsItsOwnCharactersAndNuls) {
  const String text = Utf16("C:\\Sims\\Caf\xC3\xA9 \xE2\x82\xAC") + String(2, u'\0') + u"end";
  const std::string ansi = Windows1252().ToAnsi(text);
  ASSERT_EQ(ansi.size(), text.size()) << "one byte a character, NULs included";
  // "C:\Sims\Caf" is 11 characters, so the e acute lands at index 11 and, past the space, the euro
  // sign at 13; size and round trip are compared whole so that the NULs count too.
  EXPECT_EQ(static_cast<unsigned char>(ansi[11]), 0xE9) << "e acute";
  EXPECT_EQ(static_cast<unsigned char>(ansi[13]), 0x80) << "euro sign";
  EXPECT_EQ(Windows1252().FromAnsi(ansi), text);
}

TEST(Windows1252, UnrepresentableCharactersBecomeQuestionMarks) {
  const String text = Utf16("A\xC4\x81\xE6\x97\xA5Z");  // a-macron and a CJK character
  // One '?' stands for each character that does not fit, and converting back yields the question
  // marks, not the originals.
  EXPECT_EQ(Windows1252().ToAnsi(text), "A??Z");
  EXPECT_EQ(Windows1252().FromAnsi(Windows1252().ToAnsi(text)), u"A??Z");
}

// The error carries its number and description, and the report that ends the program shows
// them as the message box takes it, line breaks as plain "\n".
TEST(RunTimeError, CarriesNumberAndDescriptionAndReportsThem) {
  struct Case {
    Long number;
    const char* description;
    const char* prompt;
  };
  const Case cases[] = {
      {kErrInvalidCall, "Invalid procedure call or argument",
       "Run-time error '5':\n\nInvalid procedure call or argument"},
      {kErrOverflow, "Overflow", "Run-time error '6':\n\nOverflow"},
  };
  for (const Case& c : cases) {
    const RunTimeError error(c.number);
    EXPECT_EQ(error.number(), c.number);
    EXPECT_STREQ(error.what(), c.description);
    // The prompt is built from the number and the description given, whether or not that number is
    // one of the tool's own errors.
    EXPECT_EQ(RunTimeErrorPrompt(c.number, RunTimeError::Description(c.number)), c.prompt);
  }
  EXPECT_EQ(RunTimeErrorPrompt(51, "Internal error"), "Run-time error '51':\n\nInternal error")
      << "an exception that is not a run-time error of the tool";
}

TEST(Text, AbsentReadsEmptyButDiffersFromEmpty) {
  const Text absent;
  const Text empty(u"");
  EXPECT_TRUE(absent.absent());
  EXPECT_FALSE(empty.absent());
  EXPECT_EQ(absent.str(), empty.str());
  // Equality takes absence into account, so two Texts that read the same can still differ.
  EXPECT_NE(absent, empty);
}

}  // namespace
}  // namespace kw
