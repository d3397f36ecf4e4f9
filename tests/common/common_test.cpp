#include <gtest/gtest.h>

#include "common/common.h"

namespace kw {
namespace {

TEST(Windows1252, RoundTripsItsOwnCharactersAndNuls) {
  const String text = Utf16("C:\\Sims\\Caf\xC3\xA9 \xE2\x82\xAC") + String(2, u'\0') + u"end";
  const std::string ansi = Windows1252().ToAnsi(text);
  ASSERT_EQ(ansi.size(), text.size()) << "one byte a character, NULs included";
  EXPECT_EQ(static_cast<unsigned char>(ansi[11]), 0xE9) << "e acute";
  EXPECT_EQ(static_cast<unsigned char>(ansi[13]), 0x80) << "euro sign";
  EXPECT_EQ(Windows1252().FromAnsi(ansi), text);
}

TEST(Windows1252, UnrepresentableCharactersBecomeQuestionMarks) {
  const String text = Utf16("A\xC4\x81\xE6\x97\xA5Z");  // a-macron and a CJK character
  EXPECT_EQ(Windows1252().ToAnsi(text), "A??Z");
  EXPECT_EQ(Windows1252().FromAnsi(Windows1252().ToAnsi(text)), u"A??Z");
}

TEST(RunTimeError, CarriesNumberAndDescription) {
  const RunTimeError invalid(kErrInvalidCall);
  EXPECT_EQ(invalid.number(), 5);
  EXPECT_STREQ(invalid.what(), "Invalid procedure call or argument");
  const RunTimeError overflow(kErrOverflow);
  EXPECT_EQ(overflow.number(), 6);
  EXPECT_STREQ(overflow.what(), "Overflow");
}

TEST(Text, AbsentReadsEmptyButDiffersFromEmpty) {
  const Text absent;
  const Text empty(u"");
  EXPECT_TRUE(absent.absent());
  EXPECT_FALSE(empty.absent());
  EXPECT_EQ(absent.str(), empty.str());
  EXPECT_NE(absent, empty);
}

}  // namespace
}  // namespace kw
