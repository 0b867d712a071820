// The small digit and width helpers every layer shares: packed digit pairs, zero-padded numbers,
// fixed-width texts, and numbers read from the start of a text the way the suite reads them.
// Pure functions over bytes and numbers: no file, no state, every input gives a result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// Digit pairs packed one byte each, 128 + value; blanks and non-digits count as 0.
std::string PackDigits(std::string_view text);
// The value of a run of decimal digits, as UnpackDigits gives them; 0 for none. Up to nine
// digits (a packed date's eight) fit.
int DigitsValue(std::string_view digits);
// `number` as exactly `width` decimal digits: zero-padded, or only its last digits; no sign.
std::string ZeroPad(long long number, int width);
// `text` as exactly `width` characters: cut, or padded with blanks (a negative width is 0):
// how every fixed-width field of a form, a record or a settings value is filled.
std::string FixedText(std::string_view text, int width);
// The number a text starts with (blanks skipped, sign, digits, fraction, exponent), 0 when it
// starts with none: how the suite reads numbers out of settings values.
double LeadingNumber(std::string_view text);
// `value` rounded to the nearest whole number, halves to even, held in 16 bits.
std::int16_t RoundTo16(double value);

}  // namespace text
