#include <gtest/gtest.h>

#include "platform/terminal_console.h"
#include "platform/virtual_console.h"

namespace platform {
namespace {

TEST(VirtualConsole, WritesWrapAndScrollLikeAConsole) {
  VirtualConsole c(25, 80);
  c.SetColor(14, 1);
  c.SetCursor(1, 79);
  c.Write("abc");
  EXPECT_EQ(c.RowText(1).substr(78), "ab");
  EXPECT_EQ(c.RowText(2).substr(0, 1), "c");
  EXPECT_EQ(c.AttributeAt(2, 1), 0x1E);
  EXPECT_EQ(c.CursorRow(), 2);
  EXPECT_EQ(c.CursorColumn(), 2);
  // The last cell can be written without scrolling; the next character scrolls.
  c.SetCursor(25, 80);
  c.Write("z");
  EXPECT_EQ(c.ReadCell(25, 80).ch, 'z');
  EXPECT_EQ(c.ReadCell(1, 79).ch, 'a');
  c.NewLine();
  EXPECT_EQ(c.ReadCell(1, 1).ch, 'c') << "scrolled up one row";
  EXPECT_EQ(c.CursorRow(), 25);
  EXPECT_EQ(c.CursorColumn(), 1);
}

TEST(VirtualConsole, ColoursKeepTheHalfGivenAsSixteenOrMore) {
  VirtualConsole c;
  c.SetColor(2, 3);
  c.SetColor(16, 5);
  EXPECT_EQ(c.Attribute(), 0x52);
  c.SetColor(9, 99);
  EXPECT_EQ(c.Attribute(), 0x59);
}

TEST(VirtualConsole, ScrollRectMovesOnlyTheRectangle) {
  VirtualConsole c(5, 10);
  for (int r = 1; r <= 5; ++r) {
    c.SetCursor(r, 1);
    c.Write(std::string(10, static_cast<char>('0' + r)));
  }
  c.SetColor(7, 1);
  c.ScrollRect(2, 3, 4, 5, 1);
  EXPECT_EQ(c.RowText(2), "2233322222");
  EXPECT_EQ(c.RowText(3), "3344433333");
  EXPECT_EQ(c.RowText(4), "44   44444");
  EXPECT_EQ(c.AttributeAt(4, 3), 0x17);
  c.ScrollRect(1, 1, 5, 10, -2);
  EXPECT_EQ(c.RowText(1), "          ");
  EXPECT_EQ(c.RowText(3), "1111111111");
}

TEST(VirtualConsole, ScriptedEventsThenTheEndHandler) {
  VirtualConsole c;
  c.PushText("a");
  c.PushKey(0x3B00, kShiftPressed);
  c.PushEvent(InputEvent::Mouse(kMouseReleased, kButtonRight, 5, 10));
  EXPECT_EQ(c.WaitEvent().code, 'a');
  EXPECT_EQ(c.WaitEvent().code, 0x3B00);
  EXPECT_EQ(c.ControlKeyState(), kShiftPressed);
  c.WaitEvent();
  EXPECT_EQ(c.MouseRow(), 5);
  EXPECT_EQ(c.MouseColumn(), 10);
  int ends = 0;
  c.SetEndHandler([&] { ++ends; });
  EXPECT_EQ(c.WaitEvent(), InputEvent::Key(0));
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(c.RanDry());
}

TEST(VirtualConsoleDeathTest, ARunDryScriptWithoutAnEndHandlerAborts) {
  VirtualConsole c;
  EXPECT_DEATH(c.WaitEvent(), "ran dry");
}

TEST(TerminalConsole, ProfileFollowsTheTerminalAndItsEnvironment) {
  using C = TerminalProfile::Colours;
  struct Case {
    const char* term;
    int colours;
    const char* colorTerm;
    const char* sty;
    const char* tmux;
    C wantColours;
    bool wantScreen;
  } cases[] = {
      {"xterm", 8, "", "", "", C::kEight, false},
      {"xterm-256color", 256, "", "", "", C::kPalette256, false},
      {"xterm", 8, "truecolor", "", "", C::kDirect, false},
      {"alacritty", 256, "24bit", "", "", C::kDirect, false},
      {"rxvt-unicode-256color", 256, "", "", "", C::kPalette256, false},
      {"xterm-16color", 16, "", "", "", C::kSixteen, false},
      {"linux", -2, "", "", "", C::kEight, false},
      // GNU screen by its terminal type or by its session variable; tmux may say "screen" too.
      {"screen", 8, "", "", "", C::kEight, true},
      {"screen.xterm-256color", 256, "", "1234.pts-0", "", C::kPalette256, true},
      {"xterm-256color", 256, "", "1234.pts-0", "", C::kPalette256, true},
      {"screen", 8, "", "", "/tmp/tmux-0/default,1,0", C::kEight, false},
      {"tmux-256color", 256, "", "1234.pts-0", "/tmp/tmux-0/default,1,0", C::kPalette256, false},
  };
  for (const Case& c : cases) {
    const TerminalProfile p = ProfileOf(c.term, c.colours, c.colorTerm, c.sty, c.tmux);
    EXPECT_EQ(p.colours, c.wantColours) << c.term << " " << c.colours << " " << c.colorTerm;
    EXPECT_EQ(p.gnuScreen, c.wantScreen) << c.term << " STY=" << c.sty << " TMUX=" << c.tmux;
    EXPECT_EQ(p.linuxConsole, std::string(c.term) == "linux") << c.term;
  }
}

TEST(TerminalConsole, ConsoleColoursAreThePcsWhereTheTerminalCanShowThem) {
  using C = TerminalProfile::Colours;
  struct Case {
    int colour;
    bool background;
    C colours;
    const char* want;
  } cases[] = {
      // Brown and bright yellow, the default edit field, told apart in every depth.
      {6, true, C::kDirect, "\x1b[48;2;170;85;0m"},
      {14, false, C::kDirect, "\x1b[38;2;255;255;85m"},
      {6, true, C::kPalette256, "\x1b[48;5;130m"},
      {14, false, C::kPalette256, "\x1b[38;5;227m"},
      {1, false, C::kPalette256, "\x1b[38;5;19m"},
      {8, true, C::kPalette256, "\x1b[48;5;240m"},
      {7, false, C::kPalette256, "\x1b[38;5;248m"},
      {0, true, C::kPalette256, "\x1b[48;5;16m"},
      {15, false, C::kPalette256, "\x1b[38;5;231m"},
      // Elsewhere the ANSI colours, blue and red swapped into ANSI order.
      {1, false, C::kSixteen, "\x1b[34m"},
      {4, true, C::kSixteen, "\x1b[41m"},
      {14, false, C::kSixteen, "\x1b[93m"},
      {9, true, C::kSixteen, "\x1b[104m"},
      {14, false, C::kEight, "\x1b[33m"},
      {12, true, C::kEight, "\x1b[41m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColourSgr(c.colour, c.background, c.colours), c.want)
        << "colour " << c.colour << (c.background ? " background" : " foreground") << " depth "
        << static_cast<int>(c.colours);
  }
}

TEST(TerminalConsole, AltAsEscapeIsAskedForAndTheTerminalsOwnSettingPutBack) {
  const TerminalProfile xterm = ProfileOf("xterm", 8, "", "", "");
  EXPECT_EQ(KeyModesOn(xterm), "\x1b[?1036s\x1b[?1036h") << "saved, then switched on";
  EXPECT_EQ(KeyModesOff(xterm), "\x1b[?1036r") << "restored, not switched off";
  // The Linux console sends Alt as ESC itself and knows neither sequence.
  const TerminalProfile linuxConsole = ProfileOf("linux", 8, "", "", "");
  EXPECT_EQ(KeyModesOn(linuxConsole), "");
  EXPECT_EQ(KeyModesOff(linuxConsole), "");
}

}  // namespace
}  // namespace platform
