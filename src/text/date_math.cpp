/*
 * Calendar arithmetic over packed dates (four bytes, YYYYMMDD two digits each), with the Julian
 * leap rule before 1582 and the Gregorian rule from then on. DateDiff counts days, months or years
 * between two dates in either order. DayOfWeek counts days back to the first of January through
 * DateDiff and adds the weekday on which that year began.
 */
#include "text/date_math.h"

#include <algorithm>

#include "text/digits.h"

namespace text {
namespace {

constexpr int kGregorianFromYear = 1582;

// Division and remainder rounding towards minus infinity, so a year 0 or a garbage month still
// lands on a weekday 1 to 7.
constexpr long FloorDiv(long a, long b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}
constexpr long FloorMod(long a, long b) { return a - FloorDiv(a, b) * b; }

// Multiples of k in [from, to].
constexpr long Multiples(long k, long from, long to) {
  return to < from ? 0 : FloorDiv(to, k) - FloorDiv(from - 1, k);
}

// Leap years in [from, to]: the year loop of the day count in closed form.
long LeapYearsBetween(long from, long to) {
  const long julianTo = std::min(to, static_cast<long>(kGregorianFromYear) - 1);
  const long gregorianFrom = std::max(from, static_cast<long>(kGregorianFromYear));
  // Years up to 1581 count every fourth, and years from 1582 follow the Gregorian rule. For 1500
  // to 1700: 21 Julian (1500 to 1580), plus 30 - 2 + 1 Gregorian, gives 50.
  return Multiples(4, from, julianTo) + Multiples(4, gregorianFrom, to) -
         Multiples(100, gregorianFrom, to) + Multiples(400, gregorianFrom, to);
}

struct CivilDate {
  long year = 0;
  long month = 0;
  long day = 0;
};

// The digits of (at most) the first four bytes read as one number YYYYMMDD.
CivilDate Split(std::string_view date) {
  const long n = DigitsValue(UnpackDigits(date.substr(0, 4)));
  return {n / 10000, (n / 100) % 100, n % 100};
}

long DaysInMonthLong(long year, long month) {
  const long leap = IsLeapYear(static_cast<int>(year)) ? 1 : 0;
  // Month 1 gives 30 + ((2 mod 9) + 1) mod 2 = 31, and month 9 gives 30 + (1 + 1) mod 2 = 30.
  // February gives 30 less 2, or less 1 in a leap year.
  return 30 + FloorMod(FloorMod(month + 1, 9) + 1, 2) - (month == 2 ? 2 - leap : 0);
}

bool IsBefore(std::string_view a, std::string_view b) {
  // std::string_view compares bytes as unsigned char, as the packed form needs.
  return a.compare(b) < 0;
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

}  // namespace

std::string UnpackDigits(std::string_view bytes) {
  std::string digits;
  digits.reserve(bytes.size() * 2);
  for (char b : bytes) {
    // The high bit is dropped and the value's last two decimal digits are kept, so the byte 148
    // (128 + 20) gives "20".
    const int v = static_cast<unsigned char>(b) & 127;
    digits += static_cast<char>('0' + (v / 10) % 10);
    digits += static_cast<char>('0' + v % 10);
  }
  return digits;
}

bool IsLeapYear(int year) {
  if (year < kGregorianFromYear) return FloorMod(year, 4) == 0;
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) { return static_cast<int>(DaysInMonthLong(year, month)); }

std::int32_t DateDiff(std::string_view date1, std::string_view date2, std::string_view unit) {
  // The earlier date becomes a, so every unit counts from a to b whatever the argument order.
  const bool inOrder = !IsBefore(date2, date1);
  const CivilDate a = Split(inOrder ? date1 : date2);
  const CivilDate b = Split(inOrder ? date2 : date1);
  const std::string u = UpperCase(unit);
  if (u == "D") {
    long days = 0;
    // Days count from the first of a's month: whole years between, then a's year from its own
    // month on, then b's year before b's month, then b.day - a.day. For 2024-01-31 to 2024-03-01:
    // 31 + 29 + 1 - 31 = 30.
    if (b.year - 1 >= a.year + 1) {
      days += 365 * (b.year - a.year - 1) + LeapYearsBetween(a.year + 1, b.year - 1);
    }
    const long lastMonthOfFirstYear = a.year < b.year ? 12 : b.month - 1;
    for (long m = a.month; m <= lastMonthOfFirstYear; ++m) days += DaysInMonthLong(a.year, m);
    if (a.year < b.year) {
      for (long m = 1; m <= b.month - 1; ++m) days += DaysInMonthLong(b.year, m);
    }
    return static_cast<std::int32_t>(days + b.day - a.day);
  }
  if (u == "M") return static_cast<std::int32_t>((b.year - a.year) * 12 + b.month - a.month);
  if (u == "A") {
    const bool anniversaryAhead = a.month > b.month || (a.month == b.month && a.day > b.day);
    return static_cast<std::int32_t>(b.year - a.year - (anniversaryAhead ? 1 : 0));
  }
  return 0;
}

std::int16_t DayOfWeek(std::string_view date) {
  const std::string_view packedYear = date.substr(0, 2);
  const std::string firstOfJanuary = std::string(packedYear) + PackDigits("0101");
  const long j = DateDiff(date, firstOfJanuary, "D");
  const long y = DigitsValue(UnpackDigits(packedYear)) - 1L;
  long weekday = 0;
  // Both forms give 1 for Monday through 7 for Sunday. For 2024-01-01, y = 2023 and 2023 + 505 -
  // 20 + 5 = 2513, a multiple of 7, so the result is 1; the Julian form's + 5 gives 4 (Thursday)
  // for 1582-10-04.
  if (IsBefore(date, PackDigits("15821005"))) {
    weekday = FloorMod(FloorMod(y + FloorDiv(y, 4), 7) + j + 5, 7) + 1;
  } else {
    weekday =
        FloorMod(FloorMod(y + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400), 7) + j, 7) + 1;
  }
  return static_cast<std::int16_t>(weekday);
}

}  // namespace text
