/*
 * Tests the parser that turns raw terminal bytes into PC-console key and mouse events, and the
 * detector that marks double clicks. Each table case goes through a fresh parser: Feed takes the
 * bytes, then Timeout flushes whatever is still held, such as a lone Esc. The same key table is
 * also fed one byte at a time, so partial sequences must survive between Feed calls. Other tests
 * check that terminal replies are counted and not typed, that malformed input is dropped without
 * swallowing the keys after it, and that presses close in time and place become double clicks.
 */
#include "platform/term_input.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Short names for the table; Alt and Ctrl mean the left-hand keys, so kRightAlt appears only in
// the one case that names it.
constexpr std::uint16_t kShift = kShiftPressed, kAlt = kLeftAlt, kCtrl = kLeftCtrl;

// Timeout after Feed ends any sequence left open, so "\x1b" alone yields key 27 instead of
// nothing. A new parser per call keeps one case's state out of the next.
std::vector<InputEvent> Parse(std::string_view bytes) {
  TermInputParser parser;
  std::vector<InputEvent> events;
  parser.Feed(bytes, events);
  parser.Timeout(events);
  return events;
}

// Renders events as text, for failure messages and for comparing whole runs at once. A plain Esc
// becomes "[key 001b st 00]"; a mouse event lists kind, buttons, row, column and state, in that
// order.
std::string Describe(const std::vector<InputEvent>& events) {
  std::string s;
  char buffer[80];
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::kKey) {
      std::snprintf(buffer, sizeof buffer, "[key %04x st %02x]", e.code, e.controlState);
    } else {
      std::snprintf(buffer, sizeof buffer, "[mouse %d b%d r%d c%d st %02x]", e.mouseKind, e.buttons,
                    e.row, e.column, e.controlState);
    }
    s += buffer;
  }
  return s;
}

// One terminal input that must yield exactly one key: terminal labels the case in messages, code
// and state are the expected key.
struct KeyCase {
  const char* terminal;
  std::string bytes;
  std::uint16_t code;
  std::uint16_t state;
};

// Byte sequences as real terminals send them.
const KeyCase kKeyCases[] = {
    {"xterm F1", "\x1bOP", 0x3B00, 0},
    {"xterm F4", "\x1bOS", 0x3E00, 0},
    {"xterm F5", "\x1b[15~", 0x3F00, 0},
    {"xterm F10", "\x1b[21~", 0x4400, 0},
    {"xterm F11", "\x1b[23~", 0x8500, 0},
    {"xterm F12", "\x1b[24~", 0x8600, 0},
    {"xterm Shift+F12", "\x1b[24;2~", 0x8600, kShift},
    {"xterm Ctrl+F1", "\x1b[1;5P", 0x3B00, kCtrl},
    {"xterm Alt+F10", "\x1b[21;3~", 0x4400, kAlt},
    {"xterm Ctrl+Left", "\x1b[1;5D", 0x4B00, kCtrl},
    {"xterm Ctrl+Home", "\x1b[1;5H", 0x4700, kCtrl},
    {"xterm Ctrl+Shift+Right", "\x1b[1;6C", 0x4D00, kCtrl | kShift},
    {"xterm Up (cursor mode)", "\x1b[A", 0x4800, 0},
    {"xterm Up (application mode)", "\x1bOA", 0x4800, 0},
    {"xterm Home", "\x1b[H", 0x4700, 0},
    {"xterm End", "\x1b[F", 0x4F00, 0},
    {"xterm keypad 5", "\x1b[E", 0x4C00, 0},
    {"Page Up", "\x1b[5~", 0x4900, 0},
    {"Page Down", "\x1b[6~", 0x5100, 0},
    {"Insert", "\x1b[2~", 0x5200, 0},
    {"Delete", "\x1b[3~", 0x5300, 0},
    {"Shift+Tab", "\x1b[Z", 0x0F00, kShift},
    {"tmux/screen Home", "\x1b[1~", 0x4700, 0},
    {"tmux/screen End", "\x1b[4~", 0x4F00, 0},
    {"rxvt Home", "\x1b[7~", 0x4700, 0},
    {"rxvt F1", "\x1b[11~", 0x3B00, 0},
    {"rxvt Ctrl+F1", "\x1b[11^", 0x3B00, kCtrl},
    {"rxvt Shift+F3", "\x1b[25~", 0x3D00, kShift},
    {"rxvt Shift+Up", "\x1b[a", 0x4800, kShift},
    {"Linux console F1", "\x1b[[A", 0x3B00, 0},
    {"Linux console F5", "\x1b[[E", 0x3F00, 0},
    {"Linux console keypad 5", "\x1b[G", 0x4C00, 0},
    {"Alt+x", "\x1bx", 0x2D00, kAlt},
    {"Alt+c",
     "\x1b"
     "c",
     0x2E00, kAlt},
    {"Alt+e",
     "\x1b"
     "e",
     0x1200, kAlt},
    {"Alt+f",
     "\x1b"
     "f",
     0x2100, kAlt},
    {"Alt+X (shifted)", "\x1bX", 0x2D00, kAlt | kShift},
    {"Alt+1",
     "\x1b"
     "1",
     0x0200, kAlt},
    {"Alt+Up (ESC prefix)", "\x1b\x1b[A", 0x4800, kAlt},
    {"Esc alone", "\x1b", 27, 0},
    {"Enter", "\r", 13, 0},
    {"Tab", "\t", 9, 0},
    {"Backspace (DEL)", "\x7f", 8, 0},
    {"Backspace (BS)", "\x08", 8, 0},
    {"Ctrl+C", "\x03", 3, kCtrl},
    {"Ctrl+V", "\x16", 22, kCtrl},
    {"Ctrl+Y", "\x19", 25, kCtrl},
    {"a", "a", 'a', 0},
    {"c cedilla", "\xc3\xa7", 0x87, 0},
    {"n tilde capital", "\xc3\x91", 0xA5, 0},
    {"middle dot", "\xc2\xb7", 0xFA, 0},
    {"modifyOtherKeys Ctrl+Shift+a", "\x1b[27;6;65~", 1, kCtrl | kShift},
    {"modifyOtherKeys Alt+x", "\x1b[27;3;120~", 0x2D00, kAlt},
    {"kitty a", "\x1b[97u", 'a', 0},
    {"kitty Shift+a with text", "\x1b[97:65;2;65u", 'A', kShift},
    {"kitty c cedilla", "\x1b[231u", 0x87, 0},
    {"kitty Enter", "\x1b[13u", 13, 0},
    {"kitty Esc", "\x1b[27u", 27, 0},
    {"kitty Alt+x", "\x1b[120;3u", 0x2D00, kAlt},
    {"kitty Ctrl+v", "\x1b[118;5u", 22, kCtrl},
    {"kitty Shift+Tab", "\x1b[9;2u", 0x0F00, kShift},
    {"kitty keypad 1 with Alt", "\x1b[57400;3u", 0x4F00, kAlt},
    {"kitty keypad 9 with Alt and Num Lock", "\x1b[57408;131u", 0x4900, kAlt},
    {"kitty left Alt pressed", "\x1b[57443;3u", 0, kAlt},
    {"kitty left Alt released", "\x1b[57443;1:3u", 0, 0},
    {"kitty right Alt pressed", "\x1b[57449;3u", 0, kRightAlt},
    {"kitty F1 with Ctrl", "\x1b[1;5P", 0x3B00, kCtrl},
    {"kitty F3", "\x1b[R", 0x3D00, 0},
    {"kitty Backspace", "\x1b[127u", 8, 0},
    {"kitty Ctrl+c", "\x1b[99;5u", 3, kCtrl},
    {"kitty Ctrl+Alt+c", "\x1b[99;7u", 3, kCtrl | kAlt},
    {"xterm Ctrl+Alt+c", "\x1b\x03", 3, kCtrl | kAlt},
    {"modifyOtherKeys Ctrl+Alt+c", "\x1b[27;7;99~", 3, kCtrl | kAlt},
    {"kitty F1 repeat", "\x1b[1;1:2P", 0x3B00, 0},
    {"kitty Page Down repeat", "\x1b[6;1:2~", 0x5100, 0},
    {"kitty Alt+x repeat", "\x1b[120;3:2u", 0x2D00, kAlt},
    {"kitty keypad 1 with Num Lock", "\x1b[57400;129;49u", '1', 0},
    {"kitty keypad 1 without Num Lock", "\x1b[57400u", 0x4F00, 0},
    {"urxvt F11 (also its Shift+F1)", "\x1b[23~", 0x8500, 0},
    {"urxvt Shift+F10", "\x1b[34~", 0x4400, kShift},
    {"urxvt Shift+F11", "\x1b[23$", 0x8500, kShift},
    {"urxvt Shift+F12", "\x1b[24$", 0x8600, kShift},
    {"urxvt Ctrl+F12", "\x1b[24^", 0x8600, kCtrl},
    {"urxvt Ctrl+Shift+F3", "\x1b[25^", 0x3D00, kCtrl | kShift},
    {"urxvt Ctrl+Shift+F12", "\x1b[24@", 0x8600, kCtrl | kShift},
    {"urxvt Shift+Home", "\x1b[7$", 0x4700, kShift},
    {"urxvt Shift+End", "\x1b[8$", 0x4F00, kShift},
    {"urxvt Shift+Delete", "\x1b[3$", 0x5300, kShift},
    {"urxvt Ctrl+Home", "\x1b[7^", 0x4700, kCtrl},
    {"urxvt Ctrl+Page Down", "\x1b[6^", 0x5100, kCtrl},
    {"urxvt Ctrl+Insert", "\x1b[2^", 0x5200, kCtrl},
    {"urxvt Ctrl+Shift+Home", "\x1b[7@", 0x4700, kCtrl | kShift},
    {"urxvt Ctrl+Up", "\x1bOa", 0x4800, kCtrl},
    {"urxvt Ctrl+Down", "\x1bOb", 0x5000, kCtrl},
    {"urxvt Ctrl+Right", "\x1bOc", 0x4D00, kCtrl},
    {"urxvt Ctrl+Left", "\x1bOd", 0x4B00, kCtrl},
    {"urxvt Shift+Left", "\x1b[d", 0x4B00, kShift},
    {"urxvt Alt+Home", "\x1b\x1b[7~", 0x4700, kAlt},
};

// ASSERT on the count stops the case before events[0] is read from an empty or longer list.
TEST(TermInputParser, DeliversKeysAsThePcConsoleDoes) {
  for (const KeyCase& c : kKeyCases) {
    const auto events = Parse(c.bytes);
    ASSERT_EQ(events.size(), 1u) << c.terminal << ": " << Describe(events);
    EXPECT_EQ(events[0], InputEvent::Key(c.code, c.state))
        << c.terminal << ": " << Describe(events);
  }
}

// One-byte inputs are skipped because splitting them changes nothing. Feeding byte by byte checks
// that the parser keeps a half-read sequence between Feed calls; only the code is compared here.
TEST(TermInputParser, ParsesSequencesSplitAcrossReads) {
  for (const KeyCase& c : kKeyCases) {
    if (c.bytes.size() < 2) continue;
    TermInputParser parser;
    std::vector<InputEvent> events;
    for (char b : c.bytes) parser.Feed(std::string_view(&b, 1), events);
    parser.Timeout(events);
    ASSERT_EQ(events.size(), 1u) << c.terminal << ": " << Describe(events);
    EXPECT_EQ(events[0].code, c.code) << c.terminal;
  }
}

// A lone Esc is held, with Pending true, since more bytes may follow to form a sequence or Alt
// with a key. Only Timeout turns it into key 27 and clears Pending.
TEST(TermInputParser, EscWaitsForTheTimeoutBeforeItIsAKey) {
  TermInputParser parser;
  std::vector<InputEvent> events;
  parser.Feed("\x1b", events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(parser.Pending());
  parser.Timeout(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 27);
  EXPECT_FALSE(parser.Pending());

  // The same parser is reused after Timeout. Two Escs are still held together, because a third
  // byte could make the second one Alt's prefix; Timeout then delivers both as plain Esc.
  events.clear();
  parser.Feed("\x1b", events);
  parser.Feed("\x1b", events);
  EXPECT_TRUE(events.empty()) << "a third byte could still make it Alt with a key";
  parser.Timeout(events);
  EXPECT_EQ(Describe(events), "[key 001b st 00][key 001b st 00]");
}

// Whole press-and-release runs as terminals send them, and bytes that must not run together.
TEST(TermInputParser, EventSequences) {
  // expected is the Describe text of every event, in order, and an empty string means no event at
  // all. In the kitty runs a release (":3") yields nothing, a modifier press yields code 0 with
  // that modifier's state, and a modifier release yields code 0 with state 00.
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"kitty F1 press and release", "\x1b[P\x1b[1;1:3P", "[key 3b00 st 00]"},
      {"kitty Page Down press and release", "\x1b[6~\x1b[6;1:3~", "[key 5100 st 00]"},
      {"kitty Right press and release", "\x1b[C\x1b[1;1:3C", "[key 4d00 st 00]"},
      {"kitty Alt+F1: the F1 release comes after Alt's",
       "\x1b[57443u\x1b[1;3P\x1b[57443;3:3u\x1b[1;1:3P",
       "[key 0000 st 02][key 3b00 st 02][key 0000 st 00]"},
      {"kitty Ctrl+Left", "\x1b[57442u\x1b[1;5D\x1b[57442;5:3u\x1b[1;1:3D",
       "[key 0000 st 08][key 4b00 st 08][key 0000 st 00]"},
      {"kitty Alt+x", "\x1b[57443u\x1b[120;3u\x1b[57443;3:3u\x1b[120;1:3u",
       "[key 0000 st 02][key 2d00 st 02][key 0000 st 00]"},
      {"kitty keypad 1, Num Lock switched on for it",
       "\x1b[57360u\x1b[57400;129;49u\x1b[57360;129:3u\x1b[57400;129:3u", "[key 0031 st 00]"},
      {"kitty Shift+F1 released with Shift held", "\x1b[1;2:3P", ""},
      {"kitty Alt+F10 released with Alt held", "\x1b[21;3:3~", ""},
      {"kitty Shift+Tab released", "\x1b[9;2:3u", ""},
      {"kitty Alt+keypad 1: Alt's release ends it",
       "\x1b[57443u\x1b[57400;3u\x1b[57400;3:3u\x1b[57443;3:3u",
       "[key 0000 st 02][key 4f00 st 02][key 0000 st 00]"},
      {"tmux: two quick Esc", "\x1b\x1b", "[key 001b st 00][key 001b st 00]"},
      {"tmux: three quick Esc", "\x1b\x1b\x1b", "[key 001b st 00][key 001b st 00][key 001b st 00]"},
      {"Alt+Esc, then a",
       "\x1b\x1b"
       "a",
       "[key 001b st 02][key 0061 st 00]"},
      {"Esc, then Alt+Up", "\x1b\x1b\x1b[A", "[key 001b st 00][key 4800 st 02]"},
      {"urxvt Shift+End, then y", "\x1b[8$y", "[key 4f00 st 10][key 0079 st 00]"},
      {"urxvt Ctrl+Shift+Home, then Up", "\x1b[7@\x1b[A", "[key 4700 st 18][key 4800 st 00]"},
      {"private mode report, then x", "\x1b[?1036;1$yx", "[key 0078 st 00]"},
      {"mode report, then x", "\x1b[4;2$yx", "[key 0078 st 00]"},
  };
  // Comparing the rendered strings checks the count, the order and each event in one assertion.
  for (const Case& c : cases) EXPECT_EQ(Describe(Parse(c.bytes)), c.expected) << c.what;
}

// In the "\x1b[<" form the numbers after the button are column then row, while Mouse takes row
// then column: "\x1b[<0;10;5M" is row 5, column 10. A final M is a press and m a release; the
// cases pair button value 32 with a move and 16 with Ctrl.
TEST(TermInputParser, MouseReports) {
  struct Case {
    std::string bytes;
    InputEvent expected;
  } cases[] = {
      {"\x1b[<0;10;5M", InputEvent::Mouse(kMousePressed, kButtonLeft, 5, 10)},
      {"\x1b[<0;10;5m", InputEvent::Mouse(kMouseReleased, kButtonLeft, 5, 10)},
      {"\x1b[<2;80;25m", InputEvent::Mouse(kMouseReleased, kButtonRight, 25, 80)},
      {"\x1b[<32;3;4M", InputEvent::Mouse(kMouseMoved, kButtonLeft, 4, 3)},
      {"\x1b[<16;1;1M", InputEvent::Mouse(kMousePressed, kButtonLeft, 1, 1, kCtrl)},
      {"\x1b[M !!", InputEvent::Mouse(kMousePressed, kButtonLeft, 1, 1)},
      {"\x1b[M#!!", InputEvent::Mouse(kMouseReleased, 0, 1, 1)},
  };
  for (const Case& c : cases) {
    const auto events = Parse(c.bytes);
    ASSERT_EQ(events.size(), 1u) << Describe(events);
    EXPECT_EQ(events[0], c.expected) << Describe(events);
  }
  // Both reports are dropped outright, with no event of any kind.
  EXPECT_TRUE(Parse("\x1b[<64;10;5M").empty()) << "the wheel is not reported";
  EXPECT_TRUE(Parse("\x1b[<0;0;5M").empty()) << "position 0 is outside the screen";
}

// The "\x1b[?0u" reply and the "\x1b[?62;22c" reply are each counted once, the sequence ending in
// BEL yields nothing and is not counted, and only the trailing x arrives as a key.
TEST(TermInputParser, TerminalRepliesAreCountedNotTyped) {
  TermInputParser parser;
  std::vector<InputEvent> events;
  parser.Feed("\x1b[?0u\x1b[?62;22c\x1b]52;c;YQ==\x07x", events);
  EXPECT_EQ(parser.kittyReplies(), 1);
  EXPECT_EQ(parser.deviceAttributeReplies(), 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 'x');

  // Answers come whenever the terminal sends them, also right after an Esc typed meanwhile:
  // the Esc is still a key of its own, and the answer still counts.
  struct Case {
    const char* what;
    // Each string is passed to its own Feed call, so an answer can start in a later read than the
    // Esc before it.
    std::vector<std::string> reads;
    std::string expected;
    // The number of kitty replies and device attribute replies the case must count.
    int kitty, attributes;
  } cases[] = {
      {"Esc, then the device attributes", {"\x1b\x1b[?62;22c"}, "[key 001b st 00]", 0, 1},
      {"Esc, then both answers in another read",
       {"\x1b", "\x1b[?1u\x1b[?62c"},
       "[key 001b st 00]",
       1,
       1},
      {"Esc, then a late mouse report",
       {"\x1b\x1b[<0;10;5M"},
       "[key 001b st 00][mouse 4 b1 r5 c10 st 00]",
       0,
       0},
      {"an answer between two keys", {"a\x1b[?62;22cb"}, "[key 0061 st 00][key 0062 st 00]", 0, 1},
  };
  // A fresh parser per case; the Timeout after the last read flushes an Esc still held, so it is
  // compared like any other key.
  for (const Case& c : cases) {
    TermInputParser p;
    std::vector<InputEvent> got;
    for (const std::string& bytes : c.reads) p.Feed(bytes, got);
    p.Timeout(got);
    EXPECT_EQ(Describe(got), c.expected) << c.what;
    EXPECT_EQ(p.kittyReplies(), c.kitty) << c.what;
    EXPECT_EQ(p.deviceAttributeReplies(), c.attributes) << c.what;
  }
}

// Each malformed input must drop only itself: in the first case an overflowing parameter still
// ends as the Z key, and q after it is typed. A control byte inside an open sequence ends it and
// arrives as that Ctrl key, as in the third case.
TEST(TermInputParser, GarbageIsDroppedAndWhatFollowsStillParses) {
  struct Case {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"\x1b[99999999999999999999Zq", "[key 0f00 st 10][key 0071 st 00]"},
      {"\x1b[1;2;3;4;5;6;7;8;9~a", "[key 4700 st 10][key 0061 st 00]"},
      {"\x1b[1\x03"
       "b",
       "[key 0003 st 08][key 0062 st 00]"},
      {"\x1b[200~", ""},
      {"\x1b[" + std::string(200, '1') + "~z", "[key 007a st 00]"},
      {"\xe2\x82\xac", ""},
      {"\x00", ""},
  };
  // The three-byte input and "\x1b[200~" both yield no event; the 200-digit parameter drops its
  // sequence but not the z after it.
  for (const Case& c : cases) EXPECT_EQ(Describe(Parse(c.bytes)), c.expected);
}

// Apply rewrites a press in place, using the time passed with it. 1000 then 1400 is 400 apart,
// inside 500, so the second press becomes a double click. The press at 1500 follows a double
// click, so it starts a new pair. 2100 is 600 after 1500, too late. 2200 is only 100 later, but
// column 5 differs from 4.
TEST(DoubleClickDetector, SecondPressAtTheSamePlaceSoonIsADoubleClick) {
  DoubleClickDetector detector(500);
  auto press = InputEvent::Mouse(kMousePressed, kButtonLeft, 3, 4);
  InputEvent e = press;
  detector.Apply(e, 1000);
  EXPECT_EQ(e.mouseKind, kMousePressed);
  e = press;
  detector.Apply(e, 1400);
  EXPECT_EQ(e.mouseKind, kMouseDoubleClick);
  e = press;
  detector.Apply(e, 1500);
  EXPECT_EQ(e.mouseKind, kMousePressed) << "a third press starts a new pair";
  e = press;
  detector.Apply(e, 2100);
  EXPECT_EQ(e.mouseKind, kMousePressed) << "too late";
  e = InputEvent::Mouse(kMousePressed, kButtonLeft, 3, 5);
  detector.Apply(e, 2200);
  EXPECT_EQ(e.mouseKind, kMousePressed) << "elsewhere";
}

}  // namespace
}  // namespace platform
