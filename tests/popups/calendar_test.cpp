/*
 * Drives the calendar pop-up on the fixture's console. The fixture records the screen each time
 * the scripted keys run out, so snapshots_[0] is the window as first drawn and each later snapshot
 * follows one stage. ShowCalendar returns the chosen date as day/month/year padded to ten
 * characters, or empty text on Esc. The tests check the quarter drawn, its language and styles,
 * and moves by day, week, quarter and year up to the first and last days shown. They also check
 * the fallback to today, and that screen, cursor, styles, window stack, type-ahead and exit keys
 * end as found.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/key_codes.h"
#include "popups/key_codes.h"
#include "popups/popups_fixture.h"

namespace popups {
namespace {

using namespace platform::keys;

// The 20 interior characters of window row `row` (row 1 is screen row 2).
std::string WindowRow(const Snapshot& screen, int row) { return screen.Text(row + 1, 60, 20); }

// All-blank text comes back empty: find_first_not_of gives npos, so the first erase takes
// everything.
std::string Trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

const std::string kBlankRow(20, ' ');

class CalendarPopup : public PopupsFixture {};

// The fixture's session date, 15 March 2024, puts the window on January to March 2024.
TEST_F(CalendarPopup, OpensOnTheQuarterOfTheSessionDate) {
  const Snapshot before(console_);
  Script({{kKeyEsc}});
  EXPECT_EQ(tools_.ShowCalendar(), "");
  // The single snapshot is the window before Esc was read.
  ASSERT_EQ(snapshots_.size(), 1u);
  const Snapshot& shown = snapshots_[0];

  // The frame is 22 columns wide from column 59 and spans rows 1 to 24, with the year in the
  // middle of its top row.
  EXPECT_EQ(shown.Text(1, 59, 22),
            "\xDA" + std::string(7, '\xC4') + " 2024 " + std::string(7, '\xC4') + "\xBF");
  EXPECT_EQ(shown.Text(24, 59, 22), "\xC0" + std::string(20, '\xC4') + "\xD9");
  EXPECT_EQ(WindowRow(shown, 1), "DL DT DC DJ DV DS DG");
  const char* const rows[] = {
      "       GENER        ",  //
      " 1  2  3  4  5  6  7",  //
      " 8  9 10 11 12 13 14",  //
      "15 16 17 18 19 20 21",  //
      "22 23 24 25 26 27 28",  //
      "29 30 31            ",  //
      "                    ",  //
      "       FEBRER       ",  //
      "          1  2  3  4",  //
      " 5  6  7  8  9 10 11",  //
      "12 13 14 15 16 17 18",  //
      "19 20 21 22 23 24 25",  //
      "26 27 28 29         ",  //
      "                    ",  //
      "        MAR\x80        ",
      "             1  2  3",  //
      " 4  5  6  7  8  9 10",  //
      "11 12 13 14 15 16 17",  //
      "18 19 20 21 22 23 24",  //
      "25 26 27 28 29 30 31",  //
      "                    ",
  };
  // Each month takes seven rows: its title, then six week rows that are blank where the month has
  // fewer weeks.
  for (int row = 2; row <= 22; ++row) EXPECT_EQ(WindowRow(shown, row), rows[row - 2]) << row;

  // The 15th (a Friday) highlighted at window row 19, column 13; the other days in style "h",
  // titles and headers in style "n".
  EXPECT_EQ(shown.Attribute(20, 72), kStyleAttribute[4]);
  EXPECT_EQ(shown.Attribute(20, 73), kStyleAttribute[4]);
  EXPECT_EQ(shown.Attribute(20, 69), kStyleAttribute[0]);
  // Row 16 is March's title, and screen row 2 is the weekday header.
  EXPECT_EQ(shown.Attribute(17, 68), kStyleAttribute[1]);
  EXPECT_EQ(shown.Attribute(2, 60), kStyleAttribute[1]);

  // Everything is given back: the screen, the cursor, the styles, the window stack.
  EXPECT_EQ(Snapshot(console_), before);
  EXPECT_EQ(console_.CursorSize(), 50);
  EXPECT_EQ(console_.CursorRow(), 7);
  EXPECT_EQ(console_.CursorColumn(), 9);
  // No saved style, no pushed window and no file of pushed windows is left behind.
  EXPECT_EQ(screen_.SavedStyles(), 0u);
  EXPECT_EQ(screen_.WinDepth(), 0);
  EXPECT_FALSE(std::filesystem::exists(screen_.WinPushPath()));
}

// A code the calendar does not know, such as blanks, falls back to the same texts as CAT.
TEST_F(CalendarPopup, SpeaksTheSessionLanguage) {
  struct Case {
    const char* language;
    const char* header;
    const char* january;
    const char* march;
  };
  const Case cases[] = {
      {"CAT", "DL DT DC DJ DV DS DG", "GENER", "MAR\x80"},
      {"SPA", " L  M  X  J  V  S  D", "ENERO", "MARZO"},
      {"GLG", " L  M  X  J  V  S  D", "JANEIRO", "MAR\x80O"},
      {"OCI", "DL DT DC DJ DD DS DG", "G\xD4R", "MAR\x80"},
      {"   ", "DL DT DC DJ DV DS DG", "GENER", "MAR\x80"},
  };
  for (const Case& c : cases) {
    session_.LanguageCode = c.language;
    Script({{kKeyEsc}});
    EXPECT_EQ(tools_.ShowCalendar(), "");
    ASSERT_EQ(snapshots_.size(), 1u);
    EXPECT_EQ(WindowRow(snapshots_[0], 1), c.header) << c.language;
    EXPECT_EQ(Trimmed(WindowRow(snapshots_[0], 2)), c.january) << c.language;
    EXPECT_EQ(Trimmed(WindowRow(snapshots_[0], 16)), c.march) << c.language;
  }
}

// Left and Right move a day, and Up and Down a week. PageUp and PageDown move three months,
// clamping the day to the month: 30 November 2023 becomes 29 February 2024. Home and End go to
// January and December, and the quarter shown follows the day.
TEST_F(CalendarPopup, MovesTheDayAcrossMonthsQuartersAndYears) {
  struct Case {
    const char* start;
    Keys keys;
    const char* taken;
    const char* year;        // on the top frame row after the keys
    const char* firstTitle;  // of the quarter then on screen
  };
  const Case cases[] = {
      {"20240331", {kKeyRight}, "1/4/2024  ", "2024", "ABRIL"},
      {"20240101", {kKeyLeft}, "31/12/2023", "2023", "OCTUBRE"},
      {"20240129", {kKeyDown}, "5/2/2024  ", "2024", "GENER"},
      {"20240315", {kKeyUp}, "8/3/2024  ", "2024", "GENER"},
      {"20240103", {kKeyUp}, "27/12/2023", "2023", "OCTUBRE"},
      {"20241130", {kKeyPageDown}, "28/2/2025 ", "2025", "GENER"},
      {"20231130", {kKeyPageDown}, "29/2/2024 ", "2024", "GENER"},
      {"20240531", {kKeyPageUp}, "29/2/2024 ", "2024", "GENER"},
      {"20240930", {kKeyHome}, "30/1/2024 ", "2024", "GENER"},
      {"20240210", {kKeyEnd}, "10/12/2024", "2024", "OCTUBRE"},
      {"20240305", {}, "5/3/2024  ", "2024", "GENER"},
      {"20240315", {kKeyEnter, 'x', 0x3B00, kKeyRight, kKeyLeft}, "15/3/2024 ", "2024", "GENER"},
      // The first and last days the calendar can show: moves beyond them are ignored.
      {"00010101", {kKeyLeft, kKeyUp, kKeyPageUp}, "1/1/0001  ", "   1", "GENER"},
      {"99991231", {kKeyRight, kKeyDown, kKeyPageDown}, "31/12/9999", "9999", "OCTUBRE"},
  };
  for (const Case& c : cases) {
    SetSessionDate(c.start);
    // The moves and the taking F come in separate stages, so snapshots_[1] shows the window after
    // the moves.
    Script({c.keys, {'F'}});
    EXPECT_EQ(tools_.ShowCalendar(), c.taken) << c.start;
    ASSERT_EQ(snapshots_.size(), 2u) << c.start;
    // The year is right-aligned in four places with a space on each side, so year 1 shows as "
    // 1".
    EXPECT_EQ(snapshots_[1].Text(1, 67, 6), std::string(" ") + c.year + " ") << c.start;
    EXPECT_EQ(Trimmed(WindowRow(snapshots_[1], 2)), c.firstTitle) << c.start;
  }
}

TEST_F(CalendarPopup, TakesTheDateWithFOrAltF) {
  // Each of the three keys takes the date; Right has moved it from the 15th to the 16th.
  for (std::uint16_t key : {std::uint16_t{'F'}, std::uint16_t{'f'}, std::uint16_t{kKeyAltF}}) {
    Script({{kKeyRight, key}});
    EXPECT_EQ(tools_.ShowCalendar(), "16/3/2024 ") << key;
  }
}

// A wrong length, month 13, 30 February, year 0 and month 0 all fall back to the fixture's today,
// 4 July 2025.
TEST_F(CalendarPopup, OpensOnTodayWithoutAValidSessionDate) {
  for (const char* date : {"", "2024", "20241301", "20240230", "00000101", "20240000"}) {
    SetSessionDate(date);
    Script({{'F'}});
    EXPECT_EQ(tools_.ShowCalendar(), "4/7/2025  ") << date;
  }
}

TEST_F(CalendarPopup, EveryMonthFillsSixWeekRows) {
  // February 2009 starts on a Sunday and takes five rows; February 2010 starts on a Monday in a
  // common year and takes exactly four, so the redraw must blank the fifth.
  SetSessionDate("20090215");
  // Each PageDown moves three months, so four of them take 15 February 2009 to 15 February 2010.
  Script({{kKeyPageDown, kKeyPageDown, kKeyPageDown, kKeyPageDown}, {kKeyEsc}});
  EXPECT_EQ(tools_.ShowCalendar(), "");
  ASSERT_EQ(snapshots_.size(), 2u);
  // The first snapshot, taken before these keys, shows February 2009's last week.
  EXPECT_EQ(WindowRow(snapshots_[0], 14), "23 24 25 26 27 28   ");
  const Snapshot& shown = snapshots_[1];
  EXPECT_EQ(WindowRow(shown, 10), " 1  2  3  4  5  6  7");
  EXPECT_EQ(WindowRow(shown, 13), "22 23 24 25 26 27 28");
  // February 2010 fills rows 10 to 13 exactly, so rows 14 and 15 must be drawn blank again.
  EXPECT_EQ(WindowRow(shown, 14), kBlankRow);
  EXPECT_EQ(WindowRow(shown, 15), kBlankRow);
}

// Alt+X opens the calculator over the calendar, "5" is typed into it and "F" takes it. Its value
// must not reach the calendar as typed keys, and the calendar then takes 16 March as usual.
TEST_F(CalendarPopup, CalculatorOpenedMeanwhileTypesNothingIntoIt) {
  const Snapshot before(console_);
  Script({{kKeyAltX, '5', 'F'}, {kKeyRight, 'F'}});
  EXPECT_EQ(tools_.ShowCalendar(), "16/3/2024 ");
  EXPECT_EQ(keys_.TypeAhead, "");
  EXPECT_EQ(keys_.CalculatorOpen, 0);
  // Once the calculator has closed, its file in the terminal directory begins with this line.
  EXPECT_EQ(CalculatorFile().substr(0, 10), "1,23,5,0\r\n");
  EXPECT_EQ(Snapshot(console_), before);
  EXPECT_EQ(screen_.WinDepth(), 0);
}

TEST_F(CalendarPopup, LeavesTheExitKeySetAsFound) {
  // A form runner's cell: its keys set, the one save slot holding the screen's set before.
  form::SetExitKeys(exitKeys_, "a", "3b00");
  form::SetExitKeys(exitKeys_, "+ea", "d,1b,4800=5000");
  const form::ExitKeySet before = exitKeys_;
  Script({{'F'}});
  EXPECT_EQ(tools_.ShowCalendar(), "15/3/2024 ");
  EXPECT_EQ(exitKeys_.ExitKeys, before.ExitKeys);
  EXPECT_EQ(exitKeys_.ExitResults, before.ExitResults);
  EXPECT_EQ(exitKeys_.SavedExitKeys, before.SavedExitKeys);
  // One save slot is still in use, as before the calendar opened.
  EXPECT_EQ(exitKeys_.ExitSaveDepth, 1);
}

}  // namespace
}  // namespace popups
