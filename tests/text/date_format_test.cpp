/*
 * Checks FormatDate, which writes a packed four-byte date as text in one of several styles, and
 * MonthTable, which holds the month names for each language. Each case packs its digits with
 * PackDigits and fixes the separator and order in a TextSettings. The other tests build their
 * settings from a UserSettings reader, to show how those two values are read, defaulted and cut.
 */
#include "text/date_format.h"

#include <gtest/gtest.h>

#include <string>

#include "text/digits.h"
#include "text/user_settings.h"

namespace text {
namespace {

std::string Packed(std::string_view digits) { return PackDigits(digits); }

// Sets both values directly, so FormatDate takes them as given; '/' and "DMA" are also what unset
// values fall back to.
TextSettings DateSettings(std::string order = "DMA", char separator = '/') {
  TextSettings settings;
  settings.DateSeparator = separator;
  settings.DateOrder = std::move(order);
  return settings;
}

// Style -1 gives year-month-day whatever parts and order say. Style 0, and anything below -1,
// gives the numeric form padded to ten. Style 1 gives the short-month form padded to eleven, and
// style 2 (7 acts the same) gives the long form. Parts, in either case, pick which of day, month
// and year appear; order, in capitals only, sets their sequence.
struct Case {
  const char* date;  // digits, packed before use
  std::int16_t style;
  const char* language;
  const char* parts;
  const char* order;
  std::string expected;
};

TEST(FormatDate, WritesEveryStyle) {
  const Case cases[] = {
      {"20240315", 0, "CAT", "dma", "DMA", "15/3/2024 "},
      {"20240305", 0, "SPA", "dma", "DMA", "5/3/2024  "},
      {"20240315", 1, "CAT", "dma", "DMA", "15/mar/2024"},
      {"20240315", 2, "CAT", "dma", "DMA", "15 de mar\x87 del 2024"},
      {"20240315", 2, "SPA", "dma", "DMA", "15 de marzo de 2024"},
      {"20240315", 2, "GLG", "dma", "DMA",
       "15 de mar\x87"
       "o do 2024"},
      {"20240315", 2, "OCI", "dma", "DMA", "15 de mar\x87 deth 2024"},
      {"20240405", 2, "CAT", "dma", "DMA", "5 d'abril del 2024"},
      {"20240405", 2, "OCI", "dma", "DMA", "5 d'abriu deth 2024"},
      {"20240405", 2, "SPA", "dma", "DMA", "5 de abril de 2024"},
      {"20241001", 2, "CAT", "dma", "DMA", "1 d'octubre del 2024"},
      {"20240315", -1, "CAT", "dma", "AMD", "2024-03-15"},
      {"20240315", -1, "CAT", "", "DMA", "2024-03-15"},
      {"20240315", 2, "CAT", "m", "DMA", "mar\x87"},
      {"20240315", 2, "CAT", "ma", "DMA", "mar\x87 del 2024"},
      {"20240315", 0, "CAT", "dma", "AMD", "2024/3/15 "},
      {"00000000", 0, "CAT", "dma", "DMA", std::string(10, ' ')},
      // Parts follow the order setting, never the order of their letters.
      {"20240315", 0, "CAT", "AMD", "DMA", "15/3/2024 "},
      {"20240315", 1, "SPA", "MA", "DMA", "mar/2024"},
      {"20240101", 2, "OCI", "DMA", "DMA", "1 de g\x8Ar deth 2024"},
      {"20240815", 2, "GLG", "dm", "DMA", "15 de agosto"},
      {"20240315", 2, "   ", "dma", "DMA", "15 de mar\x87 del 2024"},  // unknown language
      {"20240315", 7, "CAT", "ma", "DMA", "mar\x87 del 2024"},
      {"20240315", -5, "CAT", "dma", "DMA", "15/3/2024 "},  // below -1 reads as numeric
      // The empty date and orders that name no part.
      {"00000000", 2, "CAT", "dma", "DMA", ""},
      {"00000000", 1, "CAT", "dma", "DMA", std::string(11, ' ')},
      {"20240315", 0, "CAT", "dma", "dma", std::string(10, ' ')},
      {"20240315", 0, "CAT", "", "DMA", ""},
      {"00000015", 0, "CAT", "d", "DMA", "15"},
      // A month outside 1-12 has no name; nothing is read past the table.
      {"20241315", 1, "CAT", "dma", "DMA", "15//2024   "},
  };
  // Bars around both sides make the trailing blanks of the padded styles visible in a failure
  // message.
  for (const Case& c : cases) {
    TextSettings settings = DateSettings(c.order);
    EXPECT_EQ("|" + FormatDate(settings, Packed(c.date), c.style, c.parts, c.language) + "|",
              "|" + c.expected + "|")
        << c.date << " style " << c.style << " " << c.language << " parts \"" << c.parts
        << "\" order " << c.order;
  }
}

// Missing bytes read as zero: "\x94" is 128 plus 20, so only the century is set. Bytes past the
// fourth are ignored, and 0xFF keeps the last two digits of 127.
TEST(FormatDate, ShortAndOddBytesGiveAResult) {
  TextSettings settings = DateSettings();
  EXPECT_EQ(FormatDate(settings, "", 2, "dma", "CAT"), "");
  EXPECT_EQ(FormatDate(settings, "", -1, "dma", "CAT"), "0000-00-00");
  EXPECT_EQ(FormatDate(settings, "\x94", -1, "", "CAT"), "0020-00-00");
  EXPECT_EQ(FormatDate(settings, "\xFF\xFF\xFF\xFF", -1, "", "CAT"), "2727-27-27");
  EXPECT_EQ(FormatDate(settings, Packed("2024031599"), -1, "", "CAT"), "2024-03-15");
}

// Reading is lazy: copying the settings reads nothing, the first FormatDate reads both keys, and
// later changes to the reader are never seen, so the count stays at two.
TEST(FormatDate, SeparatorAndOrderAreReadOnFirstUseOnly) {
  text_testing::UserSettings user;
  user.Set("DatCaracter", "-");
  user.Set("DatOrdre", "AMD");
  TextSettings settings = user.Settings();
  EXPECT_EQ(user.reads(), 0) << "nothing is read before a value is needed";
  EXPECT_EQ(FormatDate(settings, Packed("20240315"), 0, "dma", "CAT"), "2024-3-15 ");

  user.Set("DatCaracter", ".");
  user.Set("DatOrdre", "DMA");
  EXPECT_EQ(FormatDate(settings, Packed("20240315"), 0, "dma", "CAT"), "2024-3-15 ");
  EXPECT_EQ(user.reads(), 2);
}

// The separator keeps only its first character and the order its first three, so "-." gives '-'
// and "MDAX" gives month-day-year. Missing or blank values fall back; an order naming only the
// year still pads the numeric form to ten.
TEST(FormatDate, DateSettingsDefaultOrAreCutToWidth) {
  struct SettingsCase {
    const char* separator;  // nullptr: not set at all
    const char* order;
    std::string expected;
  };
  const SettingsCase cases[] = {
      {nullptr, nullptr, "15/3/2024 "},
      {" ", "   ", "15/3/2024 "},
      {"-.", "MDAX", "3-15-2024 "},
      {nullptr, "A", "2024      "},
  };
  for (const SettingsCase& c : cases) {
    text_testing::UserSettings user;
    if (c.separator) user.Set("DatCaracter", c.separator);
    if (c.order) user.Set("DatOrdre", c.order);
    TextSettings settings = user.Settings();
    EXPECT_EQ(FormatDate(settings, Packed("20240315"), 0, "dma", "CAT"), c.expected)
        << "DatCaracter " << (c.separator ? c.separator : "(none)") << " DatOrdre "
        << (c.order ? c.order : "(none)");
  }
}

// Each name takes ten characters, back to back, so month n starts at 10*(n-1): offset 80 is the
// ninth month and 60 the seventh. An unknown code gets the Catalan table.
TEST(MonthTable, HoldsTwelveNamesOfTenCharacters) {
  for (const char* language : {"CAT", "SPA", "GLG", "OCI", "XYZ"}) {
    EXPECT_EQ(MonthTable(language).size(), 120U) << language;
  }
  EXPECT_EQ(MonthTable("SPA").substr(80, 10), "septiembre");
  EXPECT_EQ(MonthTable("OCI").substr(60, 10), "junhsega  ");
  EXPECT_EQ(MonthTable("XYZ"), MonthTable("CAT"));
}

}  // namespace
}  // namespace text
