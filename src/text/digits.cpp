/*
 * Pure helpers shared by the text layer: reading the number a text starts with, rounding into 16
 * bits, packing digit pairs into bytes, and building fixed-width digit and text fields.
 */
#include "text/digits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace text {

double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t start = i;
  // A sign with no digit after it, or a lone '.', returns 0, so "-x" and " ." both give 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  const std::size_t wholeEnd = i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  }
  if (!digits) return 0;
  // Whole numbers of up to 15 digits, nearly every number a form or settings file holds, are
  // exact in a double: no need for strtod and its copy.
  const std::size_t first = start + (text[start] == '+' || text[start] == '-');
  if (i == wholeEnd && i - first <= 15 &&
      (i >= text.size() || std::string_view("eEdD").find(text[i]) == std::string_view::npos)) {
    double whole = 0;
    for (std::size_t d = first; d < i; ++d) whole = whole * 10 + (text[d] - '0');
    return text[start] == '-' ? -whole : whole;
  }
  std::size_t end = i;
  // An exponent is taken only with at least one digit after the letter, and d or D counts as e. So
  // "1.5D3" reads 1500, while in "2e" the letter is left out and 2 is read.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      end = j;
    }
  }
  std::string number(text.substr(start, end - start));
  for (char& c : number) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  const double value = std::strtod(number.c_str(), nullptr);
  // An overflowing text such as "1e999" makes strtod return an infinite value, which comes back as
  // 0.
  return std::isfinite(value) ? value : 0;
}

std::int16_t RoundTo16(double value) {
  if (!std::isfinite(value)) return 0;
  // nearbyint rounds in the current rounding mode, halves to even by default, so 2.5 gives 2.
  // Results past the 16-bit range are clamped: 40000.4 gives 32767.
  const double rounded = std::nearbyint(value);
  if (rounded > std::numeric_limits<std::int16_t>::max())
    return std::numeric_limits<std::int16_t>::max();
  if (rounded < std::numeric_limits<std::int16_t>::min())
    return std::numeric_limits<std::int16_t>::min();
  return static_cast<std::int16_t>(rounded);
}

std::string PackDigits(std::string_view text) {
  const std::size_t n = text.size();
  std::string_view trimmed = text;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  // Trimmed blanks come back as leading zeros, so the digits are right-aligned in the original
  // width: " 12 " becomes "0012", packed as 128 + 0 then 128 + 12.
  std::string digits(n - trimmed.size(), '0');
  digits += trimmed;
  std::string packed;
  packed.reserve((n + 1) / 2);
  auto digitAt = [&](std::size_t i) {
    return i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i]))
               ? digits[i] - '0'
               : 0;
  };
  // An odd width packs its last digit with a 0 after it: "123" gives 128 + 12, then 128 + 30.
  for (std::size_t i = 0; i < n; i += 2) {
    packed += static_cast<char>(128 + 10 * digitAt(i) + digitAt(i + 1));
  }
  return packed;
}

int DigitsValue(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

std::string FixedText(std::string_view text, int width) {
  const auto size = static_cast<std::size_t>(std::max(width, 0));
  std::string fixed(text.substr(0, size));
  fixed.resize(size, ' ');
  return fixed;
}

std::string ZeroPad(long long number, int width) {
  if (width <= 0) return {};
  // Negating through unsigned keeps the smallest long long in range. ZeroPad(2024, 2) gives "24",
  // and ZeroPad(-5, 3) gives "005".
  const unsigned long long magnitude = number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                                                  : static_cast<unsigned long long>(number);
  std::string text = std::string(static_cast<std::size_t>(width), '0') + std::to_string(magnitude);
  return text.substr(text.size() - static_cast<std::size_t>(width));
}

}  // namespace text
