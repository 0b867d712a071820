/*
 * Formats a packed date (four bytes, two digits each, YYYYMMDD) as text in one of the
 * installation's four languages. FormatDate loads the date separator and order into TextSettings
 * first. It then unpacks the digits and either returns an ISO form or walks DateOrder, joining
 * day, month and year. The joiner is the separator, or for long styles a language word picked from
 * constant LanguageTexts tables.
 */
#include "text/date_format.h"

#include <algorithm>

#include "platform/cp850.h"
#include "text/date_math.h"
#include "text/digits.h"
#include "text/language_texts.h"

namespace text {
namespace {

using platform::operator""_cp850;

constexpr std::size_t kMonthNameWidth = 10;

// Month names, ten characters each once in code page 850.
constexpr std::string_view kCatalanMonths =
    "gener     febrer    març      abril     maig      juny      juliol    agost     "
    "setembre  octubre   novembre  desembre  "_cp850;
constexpr std::string_view kSpanishMonths =
    "enero     febrero   marzo     abril     mayo      junio     julio     agosto    "
    "septiembreoctubre   noviembre diciembre ";
constexpr std::string_view kGalicianMonths =
    "janeiro   fevereiro março     abril     maio      junho     julho     agosto    "
    "setembro  outubro   novembro  dezembro  "_cp850;
constexpr std::string_view kOccitanMonths =
    "gèr       hereuèr   març      abriu     mai       junh      junhsega  agost     "
    "seteme    octobre   noveme    deseme    "_cp850;
// Each table must be exactly twelve slots, because MonthName slices by offset and one byte more or
// less would shift every later month; sizes are checked after the code page 850 conversion, where
// an accented letter is one byte.
static_assert(kCatalanMonths.size() == 12 * kMonthNameWidth);
static_assert(kSpanishMonths.size() == 12 * kMonthNameWidth);
static_assert(kGalicianMonths.size() == 12 * kMonthNameWidth);
static_assert(kOccitanMonths.size() == 12 * kMonthNameWidth);

constexpr LanguageTexts kMonthTables = {kCatalanMonths, kSpanishMonths, kGalicianMonths,
                                        kOccitanMonths};

// The words that join the parts of a long date: before a month name starting with a consonant
// or a vowel, and before the year or the day.
constexpr LanguageTexts kBeforeConsonantMonth = {" de ", " de ", " de ", " de "};
constexpr LanguageTexts kBeforeVowelMonth = {" d'", " de ", " de ", " d'"};
constexpr LanguageTexts kBeforeOther = {" del ", " de ", " do ", " deth "};

std::string_view MonthName(std::string_view table, int month) {
  if (month < 1 || month > 12) return {};
  return table.substr((static_cast<std::size_t>(month) - 1) * kMonthNameWidth, kMonthNameWidth);
}

bool StartsWithVowel(std::string_view name) {
  if (name.empty()) return false;
  char c = name.front();
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return std::string_view("AEIOU").find(c) != std::string_view::npos;
}

std::string_view WithoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view MonthTable(std::string_view languageCode) { return kMonthTables.In(languageCode); }

std::string FormatDate(TextSettings& settings, std::string_view date, std::int16_t style,
                       std::string_view parts, std::string_view languageCode) {
  LoadDateSettings(settings);
  if (style < -1) style = 0;

  // The first four bytes unpack to eight digits: year 0-3, month 4-5, day 6-7. A shorter date
  // gives fewer digits, so the year is zero-filled on the left and the min keeps each substr
  // inside the text, leaving month or day 0.
  const std::string digits = UnpackDigits(date.substr(0, 4));
  std::string year(digits.substr(0, 4));
  year.insert(0, 4 - year.size(), '0');
  const int month =
      DigitsValue(std::string_view(digits).substr(std::min<std::size_t>(4, digits.size()), 2));
  const int day =
      DigitsValue(std::string_view(digits).substr(std::min<std::size_t>(6, digits.size()), 2));

  if (style == -1) return year + "-" + ZeroPad(month, 2) + "-" + ZeroPad(day, 2);

  std::string wanted(parts);
  for (char& c : wanted) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  const auto has = [&](char letter) { return wanted.find(letter) != std::string::npos; };

  const std::string_view table = MonthTable(languageCode);
  const std::string monthText = std::to_string(month);
  const std::string dayText = std::to_string(day);

  std::string result;
  // This compares texts, not numbers: only month 0 with day 0 gives "00", an empty date, which
  // leaves the result blank.
  if (monthText + dayText > "00") {
    for (char letter : settings.DateOrder) {
      if ((letter != 'D' && letter != 'M' && letter != 'A') || !has(letter)) continue;
      std::string_view part;
      // The joiner goes before every part but the first. Catalan style 2, order DMA, day 5, month
      // 4, year 2024: "5", then " d'" before the vowel month "abril", then " del " before the
      // year, giving "5 d'abril del 2024".
      std::string_view joiner =
          style >= 2 ? kBeforeOther.In(languageCode) : std::string_view(&settings.DateSeparator, 1);
      if (letter == 'D') {
        part = dayText;
      } else if (letter == 'A') {
        part = year;
      } else if (style == 0) {
        part = monthText;
      } else if (style == 1) {
        part = MonthName(table, month).substr(0, 3);
      } else {
        part = WithoutTrailingBlanks(MonthName(table, month));
        joiner = StartsWithVowel(part) ? kBeforeVowelMonth.In(languageCode)
                                       : kBeforeConsonantMonth.In(languageCode);
      }
      if (!result.empty()) result += joiner;
      result += part;
    }
  }
  if (style >= 2) return result;

  // Short styles are padded or cut to a fixed width: one separator per letter after the first,
  // plus 2 for the day, 4 for the year and style + 2 for the month. Parts "DMA", style 0: 2 + 2 +
  // 4 + 2 = 10, so "5/4/2024" gains two blanks.
  long width = static_cast<long>(parts.size()) - 1 + (has('M') ? style + 2 : 0) +
               (has('A') ? 4 : 0) + (has('D') ? 2 : 0);
  if (width < 0) width = 0;
  result.resize(static_cast<std::size_t>(width), ' ');
  return result;
}

}  // namespace text
