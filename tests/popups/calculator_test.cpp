/*
 * Exercises the pop-up calculator one key at a time. Press feeds characters to PressCalculatorKey,
 * and each test then checks two things: the CalculatorState left behind (entry, running total,
 * decimals and flags, pending operation, tape and its visible window, window column) and the
 * CalculatorAction of the last key. TakeCalculatorValue is checked as the value handed back in
 * hundredths without sign. Normalise is checked as a cut to fifteen significant digits, and
 * CalculatorMask as the display picture for a point flag and a count of decimals. Most tests start
 * from a default-constructed state, so their numbers follow only from the keys pressed in them.
 */
#include "popups/calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace popups {
namespace {

// Presses the characters of `keys` in turn; returns the last action.
CalculatorAction Press(CalculatorState& state, std::string_view keys) {
  CalculatorAction action = CalculatorAction::kNone;
  // The cast keeps a char above 127 from becoming a negative key code where char is signed. Only
  // the last key's action is kept, so a test that checks an action presses that key last.
  for (char c : keys) action = PressCalculatorKey(state, static_cast<unsigned char>(c));
  return action;
}

// The newest tape lines as "value op" texts, oldest first.
std::vector<std::string> TapeTail(const CalculatorState& state, std::size_t count) {
  std::vector<std::string> lines;
  // `count` must not exceed the tape's size, since the unsigned start index size() - count would
  // wrap round.
  for (std::size_t i = state.tape.size() - count; i < state.tape.size(); ++i) {
    // The operation is a single character appended as text. A total line carries a blank, which is
    // why expected texts such as "8  " end in two spaces.
    lines.push_back(ShortestDecimal(state.tape[i].value) + " " + state.tape[i].operation);
  }
  return lines;
}

TEST(Calculator, AddsAndTakesTheTotalInHundredths) {
  CalculatorState state;
  Press(state, "5+3=");
  EXPECT_EQ(TapeTail(state, 3), (std::vector<std::string>{"5 +", "3 =", "8  "}));
  EXPECT_EQ(state.entry, 8);
  // The first visible line moves up one row per tape line: 23 with an empty tape (see the refused
  // "=" test), and 20 after these three.
  EXPECT_EQ(state.firstVisibleLine, 20);
  EXPECT_EQ(state.pendingOperation, "");
  // The total 8, taken in hundredths, is 800.
  EXPECT_EQ(TakeCalculatorValue(state), "800");
  EXPECT_EQ(Press(state, "f"), CalculatorAction::kTake);
}

TEST(Calculator, PercentOfTheRunningTotal) {
  CalculatorState state;
  // With "+" pending, "%" turns 10 into 10% of the running total 200, that is 20. It logs "10 %"
  // and leaves "+" pending, so "=" then gives 200 + 20 = 220.
  Press(state, "200+10%");
  EXPECT_EQ(TapeTail(state, 2), (std::vector<std::string>{"200 +", "10 %"}));
  EXPECT_EQ(state.entry, 20);
  EXPECT_EQ(state.pendingOperation, "+");
  Press(state, "=");
  EXPECT_EQ(state.entry, 220);
  EXPECT_EQ(TapeTail(state, 2), (std::vector<std::string>{"20 =", "220  "}));

  CalculatorState plain;
  Press(plain, "50%");  // no total to take a share of: a hundredth of the entry
  EXPECT_EQ(plain.entry, 0.5);
  EXPECT_EQ(plain.entryDecimals, 1);
}

TEST(Calculator, NormalisesToFifteenDigitsAndRoundsToHundredths) {
  CalculatorState state;
  // 10/3, cut to fifteen significant digits, keeps one integer digit and fourteen decimals, and
  // the point counts as typed.
  Press(state, "10/3=");
  EXPECT_EQ(state.entry, 3.33333333333333);
  EXPECT_EQ(state.entryDecimals, 14);
  // The flags use -1 for set and 0 for clear, as the backspace cases below show for this one.
  EXPECT_EQ(state.entryPointFlag, -1);
  // "r" rounds the entry to hundredths, copies it into the running total and logs it with
  // operation R.
  EXPECT_EQ(Press(state, "r"), CalculatorAction::kTapeShown);
  EXPECT_EQ(state.entry, 3.33);
  EXPECT_EQ(state.accumulator, 3.33);
  EXPECT_EQ(state.entryDecimals, 2);
  EXPECT_EQ(TapeTail(state, 1), (std::vector<std::string>{"3.33 R"}));
}

TEST(Calculator, NormaliseKeepsFifteenSignificantDigitsWithoutTrailingZeros) {
  struct Case {
    double value;
    double expected;
    int decimals;
  };
  // Each value keeps fifteen significant digits, then drops trailing zeros. 0.1 + 0.2 is
  // 0.30000000000000004 in binary; cut to fifteen digits it becomes 0.3 with one decimal.
  // 123456789.123456789 has nine integer digits, which leaves six decimals.
  const Case cases[] = {
      {8, 8, 0},
      {0.1 + 0.2, 0.3, 1},
      {1.0 / 3, 0.333333333333333, 15},
      // Scaled by ten fifteen times, 2/3 lands on an exact half, which is dropped.
      {2.0 / 3, 0.666666666666666, 15},
      {0.123456789012345678, 0.123456789012346, 15},
      {-2.5, -2.5, 1},
      {123456789.123456789, 123456789.123457, 6},
      {1e20, 1e20, 0},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    const Normalised n = Normalise(c.value);
    EXPECT_EQ(n.value, c.expected) << ShortestDecimal(c.value);
    EXPECT_EQ(n.decimals, c.decimals) << ShortestDecimal(c.value);
  }
}

// R rounds the magnitude and puts the sign back, so -1.125 goes to -1.12 just as 1.125 does, and
// -0.001 ends equal to 0.
TEST(Calculator, RoundsTheMagnitudeOfNegativeEntriesHalfToEven) {
  struct Case {
    double entry;
    double expected;
  };
  // 1.125 and 1.375 are exact in binary, so their hundredths are exact halves.
  const Case cases[] = {
      {1.236, 1.24}, {-1.236, -1.24}, {1.125, 1.12}, {-1.125, -1.12},
      {1.375, 1.38}, {-1.375, -1.38}, {-0.001, 0},
  };
  for (const Case& c : cases) {
    CalculatorState state;
    state.entry = c.entry;
    Press(state, "R");
    EXPECT_EQ(state.entry, c.expected) << c.entry;
    // R also copies the rounded entry into the running total.
    EXPECT_EQ(state.accumulator, c.expected) << c.entry;
  }
}

// "=" needs a number typed since the last operation. On a fresh state it does nothing and logs no
// line, so the first visible line stays at 23. "\r" counts as "=".
TEST(Calculator, EqualsNeedsATypedNumberAndEnterIsEquals) {
  CalculatorState state;
  EXPECT_EQ(Press(state, "="), CalculatorAction::kNone);
  EXPECT_EQ(state.firstVisibleLine, 23);
  Press(state, "4*6\r");
  EXPECT_EQ(state.entry, 24);
  EXPECT_EQ(TapeTail(state, 3), (std::vector<std::string>{"4 *", "6 =", "24  "}));
  EXPECT_EQ(Press(state, "\r"), CalculatorAction::kNone);  // the total is no typed number
}

// "C" first clears only the typed entry. "c" then clears entry and running total but keeps the
// pending operation and the tape. "C" with no entry hides the tape.
TEST(Calculator, ClearEntryThenAllThenTheVisibleTape) {
  CalculatorState state;
  Press(state, "5+7");
  EXPECT_EQ(Press(state, "C"), CalculatorAction::kNone);
  // With 7 cleared, the entry shows the running total 5 and counts as untyped again.
  EXPECT_EQ(state.entry, 5);
  EXPECT_EQ(state.entryFlag, 0);
  EXPECT_EQ(state.pendingOperation, "+");
  EXPECT_EQ(Press(state, "c"), CalculatorAction::kNone);
  EXPECT_EQ(state.entry, 0);
  EXPECT_EQ(state.accumulator, 0);
  EXPECT_EQ(state.clearedFlag, -1);
  EXPECT_EQ(state.pendingOperation, "+");
  // The tape holds one line, "5 +", so the window starts one row above 23.
  EXPECT_EQ(state.firstVisibleLine, 22);
  EXPECT_EQ(Press(state, "C"), CalculatorAction::kTapeHidden);
  EXPECT_EQ(state.firstVisibleLine, 23);
  EXPECT_EQ(TapeTail(state, 1), (std::vector<std::string>{"5 +"}));  // kept for later

  CalculatorState fresh;
  EXPECT_EQ(Press(fresh, "C"), CalculatorAction::kTapeHidden);
}

TEST(Calculator, BackspaceTakesBackDigitsAndThePoint) {
  struct Case {
    const char* keys;
    double entry;
    int pointFlag;
    int decimals;
    int entryFlag;
  };
  // Backspace takes the last decimal first, then the point. "1.5\b" keeps the point flag with no
  // decimals, and a second "\b" drops it. Removing the only digit of "7" leaves the entry untyped,
  // and "\b" on nothing changes nothing.
  const Case cases[] = {
      {"123\b", 12, 0, 0, -1},    {"1.5\b", 1, -1, 0, -1}, {"1.5\b\b", 1, 0, 0, -1},
      {"1.25\b", 1.2, -1, 1, -1}, {"7\b", 0, 0, 0, 0},     {"\b", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CalculatorState state;
    Press(state, c.keys);
    EXPECT_EQ(state.entry, c.entry) << c.keys;
    EXPECT_EQ(state.entryPointFlag, c.pointFlag) << c.keys;
    EXPECT_EQ(state.entryDecimals, c.decimals) << c.keys;
    EXPECT_EQ(state.entryFlag, c.entryFlag) << c.keys;
  }
}

// Covers every amount from 0.00 to 9.99. Typing a third decimal and taking it back must leave
// exactly the double strtod reads, with two decimals. For example, "0.29" then "0\b" gives 0.29,
// taken as "29"; "0.00" is taken as "0".
TEST(Calculator, EveryAmountTypedWithATrailingZeroComesBackAfterBackspace) {
  for (int cents = 0; cents < 1000; ++cents) {
    char amount[8];
    std::snprintf(amount, sizeof amount, "%d.%02d", cents / 100, cents % 100);
    CalculatorState state;
    Press(state, std::string(amount) + "0\b");
    EXPECT_EQ(state.entry, std::strtod(amount, nullptr)) << amount;
    EXPECT_EQ(state.entryDecimals, 2) << amount;
    EXPECT_EQ(TakeCalculatorValue(state), cents == 0 ? "0" : std::to_string(cents)) << amount;
  }
}

TEST(Calculator, TypingCuttingAndRoundingWorkOnTheDecimalDigits) {
  struct Case {
    const char* keys;
    double entry;
    int decimals;
  };
  // Cutting works on decimal digits: "0.29\b" leaves 0.2. Under R, "1.025" goes down to the even
  // 1.02, while "0.135" goes up to 0.14 and "9.995" carries to 10. After T, a digit is worked into
  // the signed value. -5 then 3 gives -5 × 10 + 3 = -47, and -1.2 then a hundredths 3 gives -1.2 +
  // 0.03 = -1.17.
  const Case cases[] = {
      {"2.675", 2.675, 3},  // the double nearest to what was typed
      {"1.015\b", 1.01, 2},
      {"0.29\b", 0.2, 1},
      {"123456789.125\b", 123456789.12, 2},
      // Half to even on the value as typed, not on its binary neighbour.
      {"1.015R", 1.02, 2},
      {"2.675R", 2.68, 2},
      {"1.025R", 1.02, 2},
      {"0.135R", 0.14, 2},
      {"0.0051R", 0.01, 2},
      {"9.995R", 10, 2},
      {"1.015TR", -1.02, 2},
      {"0.1+0.2=R", 0.3, 2},
      // A digit typed after T is added to the negative entry, as before.
      {"5T3", -47, 0},
      {"1.2T3", -1.17, 2},
      {"0T3", 3, 0},
  };
  for (const Case& c : cases) {
    CalculatorState state;
    Press(state, c.keys);
    EXPECT_EQ(state.entry, c.entry) << c.keys;
    EXPECT_EQ(state.entryDecimals, c.decimals) << c.keys;
  }
}

TEST(Calculator, TapeKeepsTheNewest22LinesAndShowsAtMost21) {
  CalculatorState state;
  // Each digit and "+" logs one tape line, 23 in all, and i % 10 makes 10 and 20 type as 0.
  for (int i = 1; i <= 23; ++i) Press(state, std::to_string(i % 10) + "+");
  // The tape keeps 22 lines, losing the line of 1, and shows at most 21, so the first line stops
  // at 2 rather than 23 - 22 = 1.
  EXPECT_EQ(state.firstVisibleLine, 2);
  EXPECT_EQ(state.tape.front().value, 2);  // the first line dropped off
  EXPECT_EQ(state.tape.back().value, 3);   // 23 % 10
  EXPECT_EQ(state.tape.back().operation, '+');
}

// Left from the starting column wraps to 55 and Ctrl+Right from 55 wraps to 1. Right then moves
// one column, and Ctrl+Left from 2 comes back to 1.
TEST(Calculator, WindowWrapsAroundAtBothEdges) {
  CalculatorState state;
  EXPECT_EQ(PressCalculatorKey(state, kKeyLeft), CalculatorAction::kMoved);
  EXPECT_EQ(state.leftColumn, 55);
  EXPECT_EQ(PressCalculatorKey(state, kKeyCtrlRight), CalculatorAction::kMoved);
  EXPECT_EQ(state.leftColumn, 1);
  EXPECT_EQ(PressCalculatorKey(state, kKeyRight), CalculatorAction::kMoved);
  EXPECT_EQ(state.leftColumn, 2);
  EXPECT_EQ(PressCalculatorKey(state, kKeyCtrlLeft), CalculatorAction::kMoved);
  EXPECT_EQ(state.leftColumn, 1);
}

TEST(Calculator, DivisionByZeroIsRefusedAndChangesNothing) {
  CalculatorState state;
  Press(state, "5/0");
  // The copy taken before "=" shows that the refused key changed no field.
  const CalculatorState before = state;
  EXPECT_EQ(Press(state, "="), CalculatorAction::kRefused);
  EXPECT_EQ(state, before);
  // "+" would also carry out the pending division, so it is refused as "=" is.
  EXPECT_EQ(Press(state, "+"), CalculatorAction::kRefused);
  Press(state, "\b2=");
  EXPECT_EQ(state.entry, 2.5);
}

TEST(Calculator, NumbersBeyondADoubleAreRefused) {
  CalculatorState state;
  // 400 nines would be far beyond a double's largest value, yet the entry stays finite.
  for (int i = 0; i < 400; ++i) PressCalculatorKey(state, '9');
  EXPECT_TRUE(std::isfinite(state.entry));
  EXPECT_GT(state.entry, 1e307);
  // "*" and the digit are accepted; only "=", which would work out the product, is refused.
  EXPECT_EQ(Press(state, "*9"), CalculatorAction::kNone);
  EXPECT_EQ(Press(state, "="), CalculatorAction::kRefused);
}

// The taken text moves the point two places right and drops the sign ("12.5T" is -12.5). Leading
// zeros go ("0.0005" becomes ".05") and further decimals stay ("1234.567" becomes "123456.7").
// With "2+" pending, the running total 2 is taken as "200".
TEST(Calculator, TakesTheValueInHundredthsWithoutSign) {
  struct Case {
    const char* keys;
    const char* taken;
  };
  const Case cases[] = {
      {"12.5", "1250"},
      {"12.5T", "1250"},
      {"1234.567", "123456.7"},
      {".25", "25"},
      {"0.0005", ".05"},
      {"", "0"},
      {"5+3=", "800"},
      {"0.29", "29"},
      {"1.5+1.5=", "300"},
      {"2+", "200"},
      {"10/3=", "333.333333333333"},
  };
  for (const Case& c : cases) {
    CalculatorState state;
    Press(state, c.keys);
    EXPECT_EQ(TakeCalculatorValue(state), c.taken) << c.keys;
  }
  CalculatorState deep;
  deep.entryFlag = -1;
  deep.entry = 1.5;
  deep.entryDecimals = 2000;  // more decimals than any power of ten a double holds
  EXPECT_EQ(TakeCalculatorValue(deep).substr(0, 4), "150.");
}

// In every case shown the picture is 22 characters: a sign, then 21 places. A point and two
// decimals take three places and one group separator from the integer part. With thirty decimals,
// the picture is just 21 nines after the sign.
TEST(Calculator, DisplayMaskGivesDecimalsRoomFromTheIntegerDigits) {
  EXPECT_EQ(CalculatorMask(0, 0), "-Z,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9");
  EXPECT_EQ(CalculatorMask(-1, 2), "-ZZ,ZZZ,ZZZ,ZZZ,ZZ9.99");
  EXPECT_EQ(CalculatorMask(-1, 0), "-,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9.");
  EXPECT_EQ(CalculatorMask(-1, 14), "-ZZ,ZZ9.99999999999999");
  EXPECT_EQ(CalculatorMask(-1, 30), "-" + std::string(21, '9'));
}

}  // namespace
}  // namespace popups
