/*
 * Checks the digit helpers: PackDigits, ZeroPad, LeadingNumber with RoundTo16, and FixedText.
 */
#include "text/digits.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

// Pairs are taken from the left, and an odd last digit gets a 0 after it: "5" packs as 50, and 128
// plus 50 is 0xB2; "99999" packs as 99, 99, 90.
TEST(PackDigits, PacksDigitPairs) {
  struct Case {
    std::string text, packed;
  } cases[] = {
      {"20240115", "\x94\x98\x81\x8f"},
      {"5", "\xb2"},
      {" 7", "\x87"},
      {"", ""},
      {"1 2", "\x8a\x94"},  // a blank inside counts as 0: 102 -> 10, 20
      {"ab", "\x80"},       // non-digits count as 0
      {"99999", "\xe3\xe3\xda"},
  };
  for (const Case& c : cases) EXPECT_EQ(PackDigits(c.text), c.packed) << "'" << c.text << "'";
}

// Negative values lose their sign, and the lowest 64-bit value still gives its last three digits,
// 808, without overflow.
TEST(ZeroPad, PadsOrKeepsTheLastDigits) {
  EXPECT_EQ(ZeroPad(7, 2), "07");
  EXPECT_EQ(ZeroPad(123, 2), "23");
  EXPECT_EQ(ZeroPad(0, 3), "000");
  EXPECT_EQ(ZeroPad(-5, 2), "05");
  EXPECT_EQ(ZeroPad(-9223372036854775807LL - 1, 3), "808");
  EXPECT_EQ(ZeroPad(5, 0), "");
}

// Leading blanks and a sign are accepted, and an exponent may be written with e or d. An exponent
// with no digits is dropped, and a number out of range or absent gives 0. RoundTo16 rounds halves
// to the even neighbour and saturates at 32767.
TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
  EXPECT_EQ(LeadingNumber("2"), 2);
  EXPECT_EQ(LeadingNumber(" 2 ; x"), 2);
  EXPECT_EQ(LeadingNumber("-3abc"), -3);
  EXPECT_EQ(LeadingNumber("2.5"), 2.5);
  EXPECT_EQ(LeadingNumber("1e2"), 100);
  EXPECT_EQ(LeadingNumber("x"), 0);
  EXPECT_EQ(LeadingNumber(""), 0);
  EXPECT_EQ(LeadingNumber("1e999"), 0);
  // Whole numbers take a shorter way than the rest; both must read alike.
  EXPECT_EQ(LeadingNumber("+7,"), 7);
  EXPECT_EQ(LeadingNumber("2."), 2);
  EXPECT_EQ(LeadingNumber("1d2"), 100);
  EXPECT_EQ(LeadingNumber("1E"), 1);
  EXPECT_EQ(LeadingNumber("999999999999999"), 999999999999999.0);
  EXPECT_EQ(LeadingNumber("12345678901234567890"), 12345678901234567890.0);
  EXPECT_EQ(LeadingNumber("-32768"), -32768);
  EXPECT_EQ(RoundTo16(2.5), 2);
  EXPECT_EQ(RoundTo16(3.5), 4);
  EXPECT_EQ(RoundTo16(1e9), 32767);
}

TEST(FixedText, CutsOrPadsToTheWidth) {
  EXPECT_EQ(FixedText("Quota anual", 5), "Quota");
  EXPECT_EQ(FixedText("N", 3), "N  ");
  EXPECT_EQ(FixedText("SPA", 3), "SPA");
  EXPECT_EQ(FixedText("x", 0), "");
  EXPECT_EQ(FixedText("x", -2), "") << "a width below zero is none";
}

}  // namespace
}  // namespace text
