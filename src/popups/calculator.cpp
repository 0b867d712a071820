#include "popups/calculator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace popups {
namespace {

constexpr std::string_view kIntegerMask = "Z,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9";
constexpr std::size_t kMaskDigits = 21;
constexpr int kSignificantDigits = 15;
constexpr int kTakenDecimals = 2;  // the value is taken in hundredths
constexpr std::int16_t kTrue = -1;
constexpr std::int16_t kFalse = 0;

double PowerOfTen(int exponent) { return std::pow(10.0, exponent); }

// A number as decimal digits: sign, the digits of its magnitude and how many of them are
// decimals. Money is typed, cut and rounded in decimal; a double cannot hold 4.35 or 1.015, so
// working on its binary value cuts 4.350 to 4.34 and rounds 1.015 down. The state keeps doubles
// (and the state file their shortest text): each conversion here is correctly rounded, so a
// number typed or shown with up to 15 digits comes back exactly.
struct DecimalDigits {
  bool negative = false;
  std::string digits;  // at least one, and more than `decimals`
  int decimals = 0;

  // `value` rounded to `decimals` decimals, as it shows with that many.
  static DecimalDigits Shown(double value, int decimals) {
    std::string text(std::size_t{330} + static_cast<std::size_t>(decimals), '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, decimals);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return Parse(text);
  }

  // The shortest decimal that reads back as `value`: the number the operator typed, or the
  // normalised result of an operation.
  static DecimalDigits Exact(double value) {
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return Parse(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
  }

  // The nearest double; nothing when it lies beyond the range of a double.
  std::optional<double> Value() const {
    if (IsZero()) return 0.0;  // no "-0" on the entry line or in the state file
    std::string text = digits;
    if (decimals > 0) text.insert(text.size() - static_cast<std::size_t>(decimals), 1, '.');
    if (negative) text.insert(0, 1, '-');
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
  }

  bool IsZero() const { return digits.find_first_not_of('0') == std::string::npos; }

  // Drops the last digit: a cut toward zero.
  void DropLast() {
    if (decimals > 0) {
      --decimals;
    } else if (digits.size() == 1) {
      digits = "0";
      return;
    }
    digits.pop_back();
  }

  // Appends `digit` as a new last place: with a decimal place the value + digit / 10^decimals,
  // without one the value x 10 + digit. A negative value moves toward zero, as the sum says.
  void Append(int digit, bool asDecimal) {
    digits.push_back('0');
    if (asDecimal) ++decimals;
    if (!negative || IsZero()) {
      negative = false;
      digits.back() = static_cast<char>('0' + digit);
      return;
    }
    // The magnitude is at least 10 units of the new place, so the borrow stops within it.
    int borrow = digit;
    for (std::size_t i = digits.size(); borrow > 0 && i-- > 0;) {
      int d = digits[i] - '0' - borrow;
      borrow = d < 0 ? 1 : 0;
      digits[i] = static_cast<char>('0' + (d < 0 ? d + 10 : d));
    }
  }

  // Rounds half to even to `places` decimals.
  void RoundHalfEven(int places) {
    if (decimals <= places) return;
    const std::size_t keep = digits.size() - static_cast<std::size_t>(decimals - places);
    const char first = digits[keep];
    const bool restZero = digits.find_first_not_of('0', keep + 1) == std::string::npos;
    const bool odd = keep > 0 && (digits[keep - 1] - '0') % 2 == 1;
    const bool up = first > '5' || (first == '5' && (!restZero || odd));
    digits.resize(keep);
    decimals = places;
    if (digits.empty()) digits = "0";
    if (!up) return;
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(0, 1, '1');
    } else {
      ++digits[i - 1];
    }
  }

 private:
  static DecimalDigits Parse(std::string_view text) {
    DecimalDigits number;
    if (!text.empty() && text.front() == '-') {
      number.negative = true;
      text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    if (point != std::string_view::npos) {
      number.decimals = static_cast<int>(text.size() - point - 1);
      number.digits = std::string(text.substr(0, point)) + std::string(text.substr(point + 1));
    } else {
      number.digits = std::string(text);
    }
    if (number.digits.empty()) number.digits = "0";
    return number;
  }
};

bool AllFinite(const CalculatorState& state) {
  if (!std::isfinite(state.entry) || !std::isfinite(state.accumulator)) return false;
  return std::all_of(state.tape.begin(), state.tape.end(),
                     [](const TapeLine& line) { return std::isfinite(line.value); });
}

void StartEntryIfNew(CalculatorState& state) {
  if (state.entryFlag == kFalse) {
    state.entry = 0;
    state.entryPointFlag = kFalse;
    state.entryDecimals = 0;
  }
}

void SetEntryNormalised(CalculatorState& state, double value) {
  const Normalised n = Normalise(value);
  state.entry = n.value;
  state.entryDecimals = n.decimals;
  state.entryPointFlag = n.decimals > 0 ? kTrue : kFalse;
}

// The oldest line drops off line 1; the entry becomes line 22, and one more line shows until
// the tape reaches the top of the screen.
void PrintOnTape(CalculatorState& state, std::string_view keyText) {
  if (state.firstVisibleLine > kTopVisibleLine) --state.firstVisibleLine;
  std::move(state.tape.begin() + 1, state.tape.end(), state.tape.begin());
  state.tape.back() = TapeLine{state.entry, state.entryPointFlag, state.entryDecimals,
                               keyText.empty() ? ' ' : keyText.front()};
}

// Half to even on the hundredths of the magnitude, so that -1.235 and 1.235 round alike.
void RoundToHundredths(CalculatorState& state) {
  DecimalDigits number = DecimalDigits::Exact(state.entry);
  number.RoundHalfEven(2);
  // Rounding a finite value to hundredths stays finite.
  state.entry = number.Value().value_or(state.entry);
  state.accumulator = state.entry;
  state.entryPointFlag = kTrue;
  state.entryDecimals = 2;
  PrintOnTape(state, "R");
}

CalculatorAction Clear(CalculatorState& state) {
  if (state.entryFlag != kFalse) {
    state.entryFlag = kFalse;
    state.entry = state.accumulator;
    state.entryPointFlag = kFalse;
    state.entryDecimals = 0;
    return CalculatorAction::kNone;
  }
  if (state.clearedFlag == kFalse) {
    state.entry = 0;
    state.accumulator = 0;
    state.entryPointFlag = kFalse;
    state.entryDecimals = 0;
    state.lastKey.clear();
    state.clearedFlag = kTrue;
    return CalculatorAction::kNone;
  }
  // The lines stay in the state; only the screen forgets them.
  state.firstVisibleLine = kNoLineVisible;
  return CalculatorAction::kTapeHidden;
}

void Percent(CalculatorState& state) {
  PrintOnTape(state, "%");
  const std::string& pending = state.pendingOperation;
  if (pending == "+" || pending == "-") {
    SetEntryNormalised(state, state.accumulator / 100 * state.entry);
  } else {
    SetEntryNormalised(state, state.entry / 100);
  }
}

void ApplyOperation(CalculatorState& state) {
  const std::string& pending = state.pendingOperation;
  if (pending.empty()) {
    state.accumulator = state.entry;
  } else if (pending == "+") {
    state.accumulator += state.entry;
  } else if (pending == "-") {
    state.accumulator -= state.entry;
  } else if (pending == "*") {
    state.accumulator *= state.entry;
  } else if (pending == "/") {
    state.accumulator /= state.entry;
  }
  PrintOnTape(state, state.lastKey);
  SetEntryNormalised(state, state.accumulator);
  if (state.lastKey == "=") {
    PrintOnTape(state, "");
    state.lastKey.clear();
  }
  state.entryFlag = kFalse;
  state.clearedFlag = kFalse;
  state.pendingOperation = state.lastKey;
}

CalculatorAction OperationStep(CalculatorState& state) {
  switch (state.lastKey.front()) {
    case 'C':
      return Clear(state);
    case 'R':
      RoundToHundredths(state);
      return CalculatorAction::kTapeShown;
    case '%':
      Percent(state);
      return CalculatorAction::kTapeShown;
    default:
      ApplyOperation(state);
      return CalculatorAction::kTapeShown;
  }
}

// The decimals the entry shows with: none without a point.
int ShownDecimals(const CalculatorState& state) {
  return state.entryPointFlag == kFalse ? 0 : std::max<int>(state.entryDecimals, 0);
}

CalculatorAction Digit(CalculatorState& state, int digit) {
  StartEntryIfNew(state);
  const bool asDecimal = state.entryPointFlag != kFalse;
  if (asDecimal && state.entryDecimals == std::numeric_limits<std::int16_t>::max()) {
    return CalculatorAction::kRefused;
  }
  DecimalDigits number = DecimalDigits::Shown(state.entry, ShownDecimals(state));
  number.Append(digit, asDecimal);
  const std::optional<double> value = number.Value();
  if (!value) return CalculatorAction::kRefused;
  state.entry = *value;
  if (asDecimal) state.entryDecimals = static_cast<std::int16_t>(number.decimals);
  state.entryFlag = kTrue;
  return CalculatorAction::kNone;
}

// Takes back the last digit shown, or the point when no decimal is left.
void Backspace(CalculatorState& state) {
  if (state.entryPointFlag != kFalse && state.entryDecimals <= 0) {
    state.entryPointFlag = kFalse;
    state.entryDecimals = 0;
  } else {
    DecimalDigits number = DecimalDigits::Shown(state.entry, ShownDecimals(state));
    number.DropLast();
    // Fewer digits of a finite value stay finite.
    state.entry = number.Value().value_or(state.entry);
    if (state.entryPointFlag != kFalse) {
      state.entryDecimals = static_cast<std::int16_t>(number.decimals);
    }
  }
  if (state.entry == 0) state.entryFlag = kFalse;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

CalculatorAction Apply(CalculatorState& state, std::int16_t key) {
  const int code = key;
  if (std::abs(code) > 255) {
    state.lastKey = {static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF)};
    switch (key) {
      case kKeyLeft:
      case kKeyCtrlLeft:
        state.leftColumn = state.leftColumn <= kFirstLeftColumn
                               ? kLastLeftColumn
                               : static_cast<std::int16_t>(state.leftColumn - 1);
        return CalculatorAction::kMoved;
      case kKeyRight:
      case kKeyCtrlRight:
        state.leftColumn = state.leftColumn >= kLastLeftColumn
                               ? kFirstLeftColumn
                               : static_cast<std::int16_t>(state.leftColumn + 1);
        return CalculatorAction::kMoved;
      case kKeyAltF:
        return CalculatorAction::kTake;
      default:
        return CalculatorAction::kNone;
    }
  }

  const char c = UpperAscii(static_cast<char>(code & 0xFF));
  state.lastKey = std::string(1, c);
  if (c >= '0' && c <= '9') return Digit(state, c - '0');
  switch (c) {
    case '.':
      StartEntryIfNew(state);
      if (state.entryPointFlag == kFalse) {
        state.entryPointFlag = kTrue;
        state.entryDecimals = 0;
      }
      state.entryFlag = kTrue;
      return CalculatorAction::kNone;
    case kKeyBackspace:
      Backspace(state);
      return CalculatorAction::kNone;
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case 'R':
    case 'C':
      return OperationStep(state);
    case '=':
    case kKeyEnter:
      if (state.entryFlag == kFalse) return CalculatorAction::kNone;
      state.lastKey = "=";
      return OperationStep(state);
    case 'T':
      state.entry = -state.entry;
      return CalculatorAction::kNone;
    case 'F':
      return CalculatorAction::kTake;
    case kKeyEsc:
      return CalculatorAction::kCancel;
    default:
      return CalculatorAction::kNone;
  }
}

}  // namespace

Normalised Normalise(double value) {
  if (!std::isfinite(value)) return {value, 0};
  const double magnitude = std::fabs(value);
  int integerDigits = 0;
  for (double whole = std::trunc(magnitude); whole >= 1; whole = std::trunc(whole / 10)) {
    ++integerDigits;
  }
  double scaled = magnitude;
  int decimals = 0;
  while (scaled != std::trunc(scaled) && decimals + integerDigits < kSignificantDigits) {
    scaled *= 10;
    ++decimals;
  }
  double whole = std::trunc(scaled);
  if (scaled - whole > 0.5) whole += 1;
  while (decimals > 0 && std::fmod(whole, 10) == 0) {
    whole /= 10;
    --decimals;
  }
  const double result = whole / PowerOfTen(decimals);
  return {std::signbit(value) ? -result : result, static_cast<std::int16_t>(decimals)};
}

CalculatorAction PressCalculatorKey(CalculatorState& state, std::int16_t key) {
  // Worked on a copy so that a refused key leaves everything as it was.
  CalculatorState next = state;
  const CalculatorAction action = Apply(next, key);
  if (action == CalculatorAction::kRefused || !AllFinite(next)) return CalculatorAction::kRefused;
  state = std::move(next);
  return action;
}

std::string TakeCalculatorValue(const CalculatorState& state) {
  const int decimals = std::max<int>(state.entryDecimals, kTakenDecimals);
  const double value = std::fabs(state.entryFlag != kFalse ? state.entry : state.accumulator);
  // The digits of value x 10^decimals, rounded, read off the exact decimal form of the double
  // so that no power of ten can overflow.
  std::string fixed(std::size_t{320} + static_cast<std::size_t>(decimals), '\0');
  const auto result = std::to_chars(fixed.data(), fixed.data() + fixed.size(), value,
                                    std::chars_format::fixed, decimals);
  fixed.resize(result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - fixed.data()) : 0);
  std::string digits;
  for (char c : fixed) {
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
  }
  if (digits.empty()) digits = "0";

  const std::size_t shown = static_cast<std::size_t>(decimals - kTakenDecimals);
  if (shown == 0) return digits;
  if (digits.size() < shown) digits.insert(0, shown - digits.size(), '0');
  digits.insert(digits.size() - shown, 1, '.');
  return digits;
}

std::string CalculatorMask(std::int16_t pointFlag, std::int16_t decimals) {
  std::string text(kIntegerMask);
  if (pointFlag != kFalse) {
    text += '.';
    // Only the last 21 characters count, so more "9"s than that change nothing.
    text.append(
        std::min<std::size_t>(static_cast<std::size_t>(std::max<int>(decimals, 0)), kMaskDigits),
        '9');
  }
  return "-" + text.substr(text.size() - kMaskDigits);
}

}  // namespace popups
