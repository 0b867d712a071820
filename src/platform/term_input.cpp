#include "platform/term_input.h"

#include <array>
#include <cstdlib>

#include "platform/cp850.h"
#include "platform/key_codes.h"

namespace platform {
namespace {

using namespace keys;

constexpr std::uint16_t kAnyAlt = kLeftAlt | kRightAlt;
constexpr std::uint16_t kAnyCtrl = kLeftCtrl | kRightCtrl;

// A sequence longer than this is garbage, not a key; it is dropped rather than buffered.
constexpr std::size_t kMaxSequence = 96;

// Kitty's event types; terminals without them only ever press.
constexpr long kPress = 1, kRelease = 3;

// One key as a protocol reported it, before the PC console's rules are applied. Either `key`
// (an extended key, or a code delivered as it is) or `ch` (a typed code point) is set.
struct KeyReport {
  std::uint16_t key = 0;
  char32_t ch = 0;
  std::uint16_t state = 0;
  long event = kPress;
};

// A code point typed as text, as the console delivers it: its code page 850 code, or nothing.
bool CharacterCode(char32_t cp, std::uint16_t& code) {
  unsigned char byte;
  if (cp == 0 || cp > 0x10FFFF || !CodePointToCp850(cp, byte) || (cp >= 0x80 && byte < 0x80))
    return false;
  code = byte;
  return true;
}

// The one place where the console's key rules live, whichever protocol the key came in:
// releases are no keys; DEL is Backspace; Shift+Tab has its own code; Ctrl with a letter is
// its control code; Alt with a letter or digit is that key's scan code (Alt+X 0x2D00), as the
// PC console reports it; a control byte carries Ctrl.
void Deliver(const KeyReport& r, std::vector<InputEvent>& out) {
  if (r.event == kRelease) return;
  std::uint16_t state = r.state;
  if (r.key != 0) {
    out.push_back(InputEvent::Key(r.key, state));
    return;
  }
  char32_t ch = r.ch == 0x7F ? 8 : r.ch;
  if (ch == 9 && (state & kShiftPressed)) {
    out.push_back(InputEvent::Key(kKeyShiftTab, state));
    return;
  }
  if (ch == 8 || ch == 9 || ch == 13 || ch == 27) {
    out.push_back(InputEvent::Key(static_cast<std::uint16_t>(ch), state));
    return;
  }
  const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  if ((state & kAnyCtrl) && letter) ch = (ch | 0x20) - 'a' + 1;
  if (ch < 0x20) {
    if (ch == 0) return;  // Ctrl+Space or Ctrl+@: no character on the PC console
    if (!(state & kAnyCtrl)) state |= kLeftCtrl;
    out.push_back(InputEvent::Key(static_cast<std::uint16_t>(ch), state));
    return;
  }
  std::uint16_t code;
  if (!CharacterCode(ch, code)) return;
  if (state & kAnyAlt) {
    if (code >= 'A' && code <= 'Z') state |= kShiftPressed;
    if (const std::uint8_t scan = ScanCodeOfCharacter(static_cast<unsigned char>(code))) {
      out.push_back(InputEvent::Key(static_cast<std::uint16_t>(scan << 8), state));
      return;
    }
  }
  out.push_back(InputEvent::Key(code, state));
}

// xterm's modifier parameter (1 + bits: 1 Shift, 2 Alt, 4 Ctrl; kitty adds Super and the
// locks above) as a control-key state.
std::uint16_t StateOfModifier(long m) {
  if (m < 2) return 0;
  const long bits = m - 1;
  std::uint16_t state = 0;
  if (bits & 1) state |= kShiftPressed;
  if (bits & 2) state |= kLeftAlt;
  if (bits & 4) state |= kLeftCtrl;
  return state;
}

constexpr std::uint16_t FunctionKey(int n) {  // 1-12
  if (n >= 1 && n <= 10) return static_cast<std::uint16_t>(kKeyF1 + (n - 1) * 0x100);
  return n == 11 ? kKeyF11 : kKeyF12;
}

// CSI n ~ (and rxvt's CSI n $ ^ @): the VT220 editing and function keys. rxvt sends Shift+F3
// to Shift+F10 as numbers of their own beyond F12 (its Shift+F1 and F2 are F11 and F12).
struct NumberedKey {
  std::uint16_t code = 0;
  bool shifted = false;
};
constexpr std::array<NumberedKey, 35> kNumberedKeys = [] {
  std::array<NumberedKey, 35> t{};
  t[1] = t[7] = {kKeyHome};
  t[2] = {kKeyInsert};
  t[3] = {kKeyDelete};
  t[4] = t[8] = {kKeyEnd};
  t[5] = {kKeyPageUp};
  t[6] = {kKeyPageDown};
  constexpr int kFunctionNumbers[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int f = 1; f <= 12; ++f) t[kFunctionNumbers[f - 1]] = {FunctionKey(f)};
  constexpr int kRxvtShifted[8] = {25, 26, 28, 29, 31, 32, 33, 34};  // Shift+F3 .. F10
  for (int f = 3; f <= 10; ++f) t[kRxvtShifted[f - 3]] = {FunctionKey(f), true};
  return t;
}();

NumberedKey NumberedKeyOf(long n) {
  if (n < 0 || n >= static_cast<long>(kNumberedKeys.size())) return {};
  return kNumberedKeys[static_cast<std::size_t>(n)];
}

// Final bytes of the CSI and SS3 letter keys.
std::uint16_t LetterKey(char final) {
  struct Entry {
    char final;
    std::uint16_t code;
  };
  static constexpr Entry kLetters[] = {
      {'A', kKeyUp},   {'B', kKeyDown},       {'C', kKeyRight},      {'D', kKeyLeft},
      {'H', kKeyHome}, {'F', kKeyEnd},        {'E', kKeyKeypad5},    {'G', kKeyKeypad5},
      {'P', kKeyF1},   {'Q', FunctionKey(2)}, {'R', FunctionKey(3)}, {'S', FunctionKey(4)},
  };
  for (const Entry& e : kLetters)
    if (e.final == final) return e.code;
  return 0;
}

// Keypad keys in application mode (SS3 p..y, M, j..o, X) type their characters.
std::uint16_t KeypadApplicationKey(char final) {
  if (final >= 'p' && final <= 'y') return static_cast<std::uint16_t>('0' + (final - 'p'));
  static constexpr std::string_view kFinals =
      "Mjklmno"
      "X";
  static constexpr std::string_view kTyped = "\r*+,-./=";
  const std::size_t i = kFinals.find(final);
  return i == std::string_view::npos ? 0 : static_cast<unsigned char>(kTyped[i]);
}

// CSI parameters: ';'-separated fields, each ':'-separated into sub-parameters.
struct Params {
  std::vector<std::vector<long>> fields;
  char prefix = 0;  // '<', '?', '>', '=' before the numbers
  bool intermediates = false;
  long Get(std::size_t i, long fallback = 0, std::size_t sub = 0) const {
    if (i < fields.size() && sub < fields[i].size() && fields[i][sub] >= 0) return fields[i][sub];
    return fallback;
  }
  // The modifier field (1 + bits) and, after a colon, kitty's event type.
  long Modifier() const { return Get(1, 1); }
  long Event() const { return Get(1, kPress, 1); }
};

Params ParseParams(std::string_view body) {
  Params p;
  std::size_t end = body.size();
  while (end > 0 && body[end - 1] >= 0x20 && body[end - 1] <= 0x2F) --end;
  p.intermediates = end < body.size();
  std::size_t i = 0;
  if (end > 0 && (body[0] == '<' || body[0] == '?' || body[0] == '>' || body[0] == '=')) {
    p.prefix = body[0];
    i = 1;
  }
  p.fields.emplace_back(1, -1);
  for (; i < end; ++i) {
    const char c = body[i];
    if (c >= '0' && c <= '9') {
      long& v = p.fields.back().back();
      if (v < 0) v = 0;
      if (v < 10000000) v = v * 10 + (c - '0');
    } else if (c == ';') {
      p.fields.emplace_back(1, -1);
    } else if (c == ':') {
      p.fields.back().push_back(-1);
    }
  }
  return p;
}

// rxvt ends Shift with an editing or function key by '$', which elsewhere is an intermediate
// byte (mode reports CSI ? n ; m $ y): it is a final after one bare number only.
bool IsRxvtShiftFinal(std::string_view body) {
  if (body.empty()) return false;
  for (char c : body)
    if (c < '0' || c > '9') return false;
  return true;
}

// --- One parser per protocol. Each turns its sequence into KeyReports for Deliver. ---

// xterm: CSI 1;m X letter keys, CSI n;m ~ numbered keys, CSI Z back tab; kitty uses the same
// forms with its event type after the modifier (CSI 1;1:3 P is F1 released).
void XtermKey(const Params& p, char final, std::uint16_t base, std::vector<InputEvent>& out) {
  KeyReport r;
  r.state = static_cast<std::uint16_t>(base | StateOfModifier(p.Modifier()));
  r.event = p.Event();
  if (final == '~') {
    const NumberedKey k = NumberedKeyOf(p.Get(0, 0));
    r.key = k.code;
    if (k.shifted) r.state |= kShiftPressed;
  } else if (final == 'Z') {
    r.key = kKeyShiftTab;
    r.state |= kShiftPressed;
  } else {
    r.key = LetterKey(final);
  }
  if (r.key != 0) Deliver(r, out);
}

// SS3 X, with a modifier digit in some terminals (SS3 5 P).
void Ss3Key(long modifier, char final, std::uint16_t base, std::vector<InputEvent>& out) {
  KeyReport r;
  r.state = static_cast<std::uint16_t>(base | StateOfModifier(modifier));
  r.key = LetterKey(final);
  if (r.key == 0) r.key = KeypadApplicationKey(final);
  if (r.key != 0) Deliver(r, out);
}

// rxvt marks modified keys by the final byte instead of a parameter: CSI n $ (Shift), ^
// (Ctrl), @ (Ctrl+Shift) on the numbered keys; CSI a..d Shift and SS3 a..d Ctrl on the arrows.
constexpr std::string_view kRxvtArrows = "abcd";
std::uint16_t RxvtFinalState(char final) {
  switch (final) {
    case '$':
      return kShiftPressed;
    case '^':
      return kLeftCtrl;
    case '@':
      return kShiftPressed | kLeftCtrl;
    default:
      return 0;
  }
}

void RxvtKey(const Params& p, char final, std::uint16_t base, std::vector<InputEvent>& out) {
  KeyReport r;
  r.state = static_cast<std::uint16_t>(base | StateOfModifier(p.Modifier()));
  r.event = p.Event();
  if (const std::uint16_t modifiers = RxvtFinalState(final)) {
    const NumberedKey k = NumberedKeyOf(p.Get(0, 0));
    r.key = k.code;
    r.state |= modifiers | (k.shifted ? kShiftPressed : 0);
  } else {
    r.key = LetterKey(static_cast<char>(final - 'a' + 'A'));
    r.state |= kShiftPressed;
  }
  if (r.key != 0) Deliver(r, out);
}

// The Linux console: ESC [ [ A..E are F1..F5.
void LinuxConsoleKey(char final, std::uint16_t base, std::vector<InputEvent>& out) {
  if (final < 'A' || final > 'E') return;
  KeyReport r;
  r.key = FunctionKey(final - 'A' + 1);
  r.state = base;
  Deliver(r, out);
}

// xterm's modifyOtherKeys: CSI 27 ; m ; cp ~ is a character with modifiers.
void ModifyOtherKeysKey(const Params& p, std::uint16_t base, std::vector<InputEvent>& out) {
  KeyReport r;
  r.state = static_cast<std::uint16_t>(base | StateOfModifier(p.Modifier()));
  const long cp = p.Get(2, 0);
  if (cp <= 0 || cp > 0x10FFFF) return;
  r.ch = static_cast<char32_t>(cp);
  Deliver(r, out);
}

// Kitty's functional-key numbers for the keypad and the modifier keys.
constexpr long kKittyKeypad0 = 57399, kKittyKeypadDecimal = 57409, kKittyKeypadEnd = 57427;
constexpr long kKittyModifierFirst = 57441, kKittyModifierLast = 57452;
constexpr long kKittyFunctionalFirst = 57344;
constexpr long kKittyNumLock = 128;

// Keypad keys report the navigation codes the PC keypad gives with Num Lock off, which is what
// the Alt+keypad composition reads; the others type their characters.
constexpr std::array<std::uint16_t, kKittyKeypadEnd - kKittyKeypad0 + 1> kKittyKeypad = {
    kKeyInsert, kKeyEnd,   kKeyDown,   kKeyPageDown, kKeyLeft,   kKeyKeypad5,
    kKeyRight,  kKeyHome,  kKeyUp,     kKeyPageUp,   kKeyDelete, '/',
    '*',        '-',       '+',        13,           '=',        ',',
    kKeyLeft,   kKeyRight, kKeyUp,     kKeyDown,     kKeyPageUp, kKeyPageDown,
    kKeyHome,   kKeyEnd,   kKeyInsert, kKeyDelete,   kKeyKeypad5};

// Left Shift, Ctrl, Alt, Super, Hyper, Meta, then the right ones.
constexpr std::array<std::uint16_t, kKittyModifierLast - kKittyModifierFirst + 1> kKittyModifier = {
    kShiftPressed, kLeftCtrl, kLeftAlt, 0, 0, 0, kShiftPressed, kRightCtrl, kRightAlt, 0, 0, 0};

// Kitty's modifier field carries Super and the locks too; only Shift, Alt and Ctrl count here.
std::uint16_t KittyState(long m) { return StateOfModifier(m < 1 ? 1 : 1 + ((m - 1) & 7)); }

// A modifier key going down or up: an event of no key with the state after it, which is how
// the Alt+keypad composition learns that Alt was released. Kitty's own bits do not tell left
// from right; the key's side is kept.
void KittyModifierKey(long cp, std::uint16_t state, long event, std::vector<InputEvent>& out) {
  const std::uint16_t bit = kKittyModifier[static_cast<std::size_t>(cp - kKittyModifierFirst)];
  if (bit == 0) return;
  if (bit == kRightAlt) state = static_cast<std::uint16_t>((state & ~kLeftAlt) | kRightAlt);
  if (bit == kRightCtrl) state = static_cast<std::uint16_t>((state & ~kLeftCtrl) | kRightCtrl);
  if (event == kRelease) {
    std::uint16_t gone = bit;
    if (bit & kAnyAlt) gone = kAnyAlt;
    if (bit & kAnyCtrl) gone = kAnyCtrl;
    state = static_cast<std::uint16_t>(state & ~gone);
  } else {
    state |= bit;
  }
  out.push_back(InputEvent::Key(0, state));
}

// Kitty keyboard protocol: CSI code[:shifted[:base]] ; mods[:event] ; text u
void KittyKey(const Params& p, std::uint16_t base, std::vector<InputEvent>& out) {
  const long cp = p.Get(0, 0);
  const long mods = p.Modifier();
  KeyReport r;
  r.state = static_cast<std::uint16_t>(KittyState(mods) | base);
  r.event = p.Event();
  if (cp >= kKittyModifierFirst && cp <= kKittyModifierLast) {
    KittyModifierKey(cp, r.state, r.event, out);
    return;
  }
  if (cp >= kKittyKeypad0 && cp <= kKittyKeypadEnd) {
    // With Num Lock on and no Alt, a keypad digit types itself, as on the PC.
    const bool numLock = mods >= 1 && ((mods - 1) & kKittyNumLock) != 0;
    if (numLock && !(r.state & kAnyAlt) && cp <= kKittyKeypadDecimal) {
      r.ch = cp == kKittyKeypadDecimal ? U'.' : U'0' + static_cast<char32_t>(cp - kKittyKeypad0);
    } else {
      r.key = kKittyKeypad[static_cast<std::size_t>(cp - kKittyKeypad0)];
    }
    Deliver(r, out);
    return;
  }
  if (cp >= kKittyFunctionalFirst) return;  // other functional keys without a PC counterpart
  const long shifted = p.Get(0, 0, 1);
  // Text the key produced, when the terminal reports it, beats the key's own code.
  long typed = p.Get(2, -1);
  if (typed < 0) typed = (r.state & kShiftPressed) && shifted > 0 ? shifted : cp;
  // Keys that are control characters go by their own code, not by any text.
  if (cp == 27 || cp == 13 || cp == 9 || cp == 127 || cp == 8) typed = cp;
  // With Ctrl the key's own letter decides, since no text comes with it.
  if ((r.state & kAnyCtrl) && ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'))) typed = cp;
  if (typed <= 0 || typed > 0x10FFFF) return;
  r.ch = static_cast<char32_t>(typed);
  Deliver(r, out);
}

// The modifier bits both mouse encodings put in their button byte.
std::uint16_t MouseState(long button) {
  std::uint16_t state = 0;
  if (button & 4) state |= kShiftPressed;
  if (button & 8) state |= kLeftAlt;
  if (button & 16) state |= kLeftCtrl;
  return state;
}

// SGR mouse: CSI < b ; x ; y M (press, motion) or m (release).
void SgrMouse(const Params& p, char final, std::vector<InputEvent>& out) {
  const long b = p.Get(0), x = p.Get(1), y = p.Get(2);
  if (x < 1 || y < 1 || x > 9999 || y > 9999) return;
  if (b & 64) return;  // wheel: the PC console reports no such event to the program
  const std::uint16_t state = MouseState(b);
  static constexpr std::array<std::uint8_t, 4> kButtons = {kButtonLeft, kButtonMiddle, kButtonRight,
                                                           0};
  const std::uint8_t button = kButtons[b & 3];
  const std::uint8_t kind = final == 'm' ? kMouseReleased : (b & 32) ? kMouseMoved : kMousePressed;
  out.push_back(InputEvent::Mouse(kind, button, static_cast<int>(y), static_cast<int>(x), state));
}

// X10 mouse: CSI M and three bytes, each value + 32.
void X10Mouse(std::string_view three, std::vector<InputEvent>& out) {
  const int cb = static_cast<unsigned char>(three[0]) - 32;
  const int x = static_cast<unsigned char>(three[1]) - 32;
  const int y = static_cast<unsigned char>(three[2]) - 32;
  if ((cb & 64) != 0 || x <= 0 || y <= 0) return;
  const std::uint16_t state = MouseState(cb);
  static constexpr std::array<std::uint8_t, 3> kButtons = {kButtonLeft, kButtonMiddle,
                                                           kButtonRight};
  if ((cb & 3) == 3) {
    out.push_back(InputEvent::Mouse(kMouseReleased, 0, y, x, state));
  } else {
    const std::uint8_t kind = (cb & 32) ? kMouseMoved : kMousePressed;
    out.push_back(InputEvent::Mouse(kind, kButtons[cb & 3], y, x, state));
  }
}

}  // namespace

std::uint8_t ScanCodeOfCharacter(unsigned char ch) {
  static constexpr std::string_view kRowQ = "qwertyuiop";    // 0x10..
  static constexpr std::string_view kRowA = "asdfghjkl";     // 0x1E..
  static constexpr std::string_view kRowZ = "zxcvbnm";       // 0x2C..
  static constexpr std::string_view kDigits = "1234567890";  // 0x02..
  struct Sign {
    char ch;
    std::uint8_t scan;
  };
  static constexpr Sign kSigns[] = {{'-', 0x0C}, {'=', 0x0D},  {'[', 0x1A}, {']', 0x1B},
                                    {';', 0x27}, {'\'', 0x28}, {'`', 0x29}, {'\\', 0x2B},
                                    {',', 0x33}, {'.', 0x34},  {'/', 0x35}};
  if (ch >= 0x80) return 0;
  const char c = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  if (auto i = kRowQ.find(c); i != std::string_view::npos)
    return static_cast<std::uint8_t>(0x10 + i);
  if (auto i = kRowA.find(c); i != std::string_view::npos)
    return static_cast<std::uint8_t>(0x1E + i);
  if (auto i = kRowZ.find(c); i != std::string_view::npos)
    return static_cast<std::uint8_t>(0x2C + i);
  if (auto i = kDigits.find(c); i != std::string_view::npos)
    return static_cast<std::uint8_t>(0x02 + i);
  for (const Sign& s : kSigns)
    if (s.ch == c) return s.scan;
  return 0;
}

void TermInputParser::Feed(std::string_view bytes, std::vector<InputEvent>& out) {
  buffer_.append(bytes);
  std::size_t used = 0;
  while (used < buffer_.size()) {
    const std::size_t n = ParseOne(std::string_view(buffer_).substr(used), out, false);
    if (n == 0) break;
    used += n;
  }
  buffer_.erase(0, used);
  if (buffer_.size() > kMaxSequence) buffer_.clear();
}

void TermInputParser::Timeout(std::vector<InputEvent>& out) {
  std::size_t used = 0;
  while (used < buffer_.size()) {
    const std::size_t n = ParseOne(std::string_view(buffer_).substr(used), out, true);
    used += n == 0 ? buffer_.size() - used : n;
  }
  buffer_.clear();
}

std::size_t TermInputParser::ParseOne(std::string_view in, std::vector<InputEvent>& out,
                                      bool final) {
  if (in[0] != 0x1B) return ParseText(in, 0, out, final);

  // ESC: a key of its own, the start of a sequence, or Alt with the next key.
  if (in.size() == 1) {
    if (!final) return 0;
    Deliver({.ch = 27}, out);
    return 1;
  }
  std::size_t start = 1;
  std::uint16_t base = 0;
  if (in[1] == 0x1B) {
    if (in.size() == 2) {
      // Nothing after two ESC within the wait: two Esc presses (tmux sends two quick ones
      // together).
      if (!final) return 0;
      Deliver({.ch = 27}, out);
      Deliver({.ch = 27}, out);
      return 2;
    }
    if (in[2] == 0x1B) {  // ESC ESC ESC: the first is an Esc of its own
      Deliver({.ch = 27}, out);
      return 1;
    }
    if (in[2] != '[' && in[2] != 'O') {
      Deliver({.ch = 27, .state = kLeftAlt}, out);
      return 2;
    }
    // ESC ESC [ ... : some terminals send Alt with a special key as ESC before the sequence.
    start = 2;
    base = kLeftAlt;
  }
  const char introducer = in[start];
  if (introducer == '[' || introducer == 'O') {
    if (in.size() == start + 1) {
      if (!final) return 0;
      Deliver({.ch = static_cast<char32_t>(introducer), .state = kLeftAlt}, out);
      return start + 1;
    }
    return introducer == '[' ? ParseCsi(in, start + 1, base, out, final)
                             : ParseSs3(in, start + 1, base, out, final);
  }
  if (introducer == ']' || introducer == 'P' || introducer == '_' || introducer == '^') {
    // A string reply (OSC, DCS, APC, PM): skip to BEL or ST.
    for (std::size_t i = 2; i < in.size(); ++i) {
      if (in[i] == '\a') return i + 1;
      if (in[i] == 0x1B && i + 1 < in.size() && in[i + 1] == '\\') return i + 2;
    }
    return final ? in.size() : 0;
  }
  const std::size_t n = ParseText(in, 1, out, final, kLeftAlt);
  return n == 0 ? 0 : 1 + n;
}

std::size_t TermInputParser::ParseText(std::string_view in, std::size_t start,
                                       std::vector<InputEvent>& out, bool final,
                                       std::uint16_t state) {
  char32_t cp;
  const std::size_t n = DecodeUtf8(in.substr(start), cp, final);
  if (n == 0) return 0;
  Deliver({.ch = cp, .state = state}, out);
  return n;
}

std::size_t TermInputParser::ParseSs3(std::string_view in, std::size_t start, std::uint16_t base,
                                      std::vector<InputEvent>& out, bool final) {
  std::size_t i = start;
  long modifier = 0;
  while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
    if (modifier < 1000) modifier = modifier * 10 + (in[i] - '0');
    ++i;
  }
  if (i >= in.size()) return final ? in.size() : 0;
  const char f = in[i];
  if (kRxvtArrows.find(f) != std::string_view::npos) {  // rxvt: Ctrl with an arrow
    Deliver({.key = LetterKey(static_cast<char>(f - 'a' + 'A')),
             .state = static_cast<std::uint16_t>(base | StateOfModifier(modifier) | kLeftCtrl)},
            out);
  } else {
    Ss3Key(modifier, f, base, out);
  }
  return i + 1;
}

std::size_t TermInputParser::ParseCsi(std::string_view in, std::size_t start, std::uint16_t base,
                                      std::vector<InputEvent>& out, bool final) {
  if (in[start] == '[') {
    if (in.size() <= start + 1) return final ? in.size() : 0;
    LinuxConsoleKey(in[start + 1], base, out);
    return start + 2;
  }
  if (in[start] == 'M' && base == 0) {
    if (in.size() < start + 4) return final ? in.size() : 0;
    X10Mouse(in.substr(start + 1, 3), out);
    return start + 4;
  }
  std::size_t i = start;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c >= 0x40 && c <= 0x7E) break;
    if (c == '$' && IsRxvtShiftFinal(in.substr(start, i - start))) break;
    if (c < 0x20 || c > 0x7E) return i;  // not a sequence after all: drop what came before
    ++i;
  }
  if (i >= in.size()) {
    if (!final && in.size() <= kMaxSequence) return 0;
    return in.size();
  }
  const char f = in[i];
  const Params p = ParseParams(in.substr(start, i - start));
  // No key is sent as a reply or a mouse report, so an ESC just before one was the Esc key
  // (pressed while the terminal's answer to a query was on its way), not Alt.
  if (base != 0 && (p.prefix != 0 || p.intermediates)) Deliver({.ch = 27}, out);
  if (p.prefix == '<' && (f == 'M' || f == 'm')) {
    SgrMouse(p, f, out);
  } else if (p.prefix == '?' && f == 'u') {
    ++kittyReplies_;
  } else if (p.prefix == '?' && f == 'c') {
    ++deviceAttributeReplies_;
  } else if (p.prefix != 0 || p.intermediates) {
    // another reply or a sequence no key sends
  } else if (f == 'u') {
    KittyKey(p, base, out);
  } else if (f == '~' && p.Get(0) == 27) {
    ModifyOtherKeysKey(p, base, out);
  } else if (RxvtFinalState(f) != 0 || kRxvtArrows.find(f) != std::string_view::npos) {
    RxvtKey(p, f, base, out);
  } else {
    XtermKey(p, f, base, out);
  }
  return i + 1;
}

void DoubleClickDetector::Apply(InputEvent& event, std::int64_t nowMs) {
  if (event.kind != InputEvent::Kind::kMouse || event.mouseKind != kMousePressed) return;
  if (lastPressMs_ >= 0 && nowMs - lastPressMs_ <= windowMs_ &&
      lastPress_.buttons == event.buttons && lastPress_.row == event.row &&
      lastPress_.column == event.column) {
    event.mouseKind = kMouseDoubleClick;
    lastPressMs_ = -1;  // a third press starts a new pair
    return;
  }
  lastPress_ = event;
  lastPressMs_ = nowMs;
}

}  // namespace platform
