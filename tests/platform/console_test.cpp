#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// Plays the terminal on the master side of a pseudo-terminal.
class PtyTerminal {
 public:
  explicit PtyTerminal(int master) : master_(master) {}
  // Reads output until `text` has come (after what was already matched); false after `ms`.
  bool WaitFor(std::string_view text, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (const auto at = seen_.find(text, matched_); at != std::string::npos) {
        matched_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
  }
  // Whatever comes within `ms`.
  std::string Collect(int ms) {
    const std::size_t from = seen_.size();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) break;
    }
    return seen_.substr(from);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  bool ReadSome(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  int master_;
  std::string seen_;
  std::size_t matched_ = 0;
};

std::string ReadLine(int fd, int ms) {
  std::string line;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, ms) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// The console in a child process on a pseudo-terminal whose answers the test gives by hand:
// the screen comes at once, the answers are taken with the keys whenever they arrive, and the
// way out waits for the last answer, so that a late mouse report is read, not echoed. A
// program that says early that it reads nothing more has the question asked then, and the
// way out asks nothing again.
TEST(TerminalConsole, TerminalAnswersAreTakenWhenTheyComeAndEndTheWayOut) {
  for (const bool finishFirst : {false, true}) {
    SCOPED_TRACE(finishFirst ? "input finished first" : "straight out");
    int reports[2], release[2];
    ASSERT_EQ(::pipe(reports), 0);
    ASSERT_EQ(::pipe(release), 0);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("ESCDELAY", "25", 1);
      std::string error;
      auto console = TerminalConsole::Open(error);
      if (!console) _exit(2);
      console->Write("READY");
      for (int i = 0; i < 2; ++i) {
        const InputEvent e = console->WaitEvent();
        const std::string line =
            "key " + std::to_string(e.code) + " " + std::to_string(e.controlState) + "\n";
        (void)!::write(reports[1], line.data(), line.size());
      }
      char go;
      if (finishFirst) {
        console->FinishInput();
        (void)!::read(release[0], &go, 1);
      }
      console->Restore();
      (void)!::write(reports[1], "restored\n", 9);
      (void)!::read(release[0], &go, 1);
      _exit(0);
    }
    PtyTerminal terminal(master);
    ASSERT_TRUE(terminal.WaitFor("\x1b[?u\x1b[c", 5000)) << "kitty and attribute queries";
    // The screen comes before any answer; how soon is the process benchmark's figure (its
    // silent-terminal rows), not something a test on a loaded machine should time.
    ASSERT_TRUE(terminal.WaitFor("READY", 5000));

    // Esc typed just before the answers, all in one read: Esc is a key, not Alt; the kitty
    // answer switches the protocol on, and the next key comes in its form.
    ::usleep(100000);
    terminal.Type("\x1b\x1b[?1u\x1b[?62;22c");
    EXPECT_EQ(ReadLine(reports[0], 5000), "key 27 0");
    EXPECT_TRUE(terminal.WaitFor("\x1b[>27u", 5000)) << "kitty flags pushed";
    terminal.Type("\x1b[120;1u");
    EXPECT_EQ(ReadLine(reports[0], 5000), "key 120 0");

    // The way out: flags popped, everything off, and the terminal asked once more.
    ASSERT_TRUE(terminal.WaitFor("\x1b[<u", 5000));
    ASSERT_TRUE(terminal.WaitFor("\x1b[c", 5000)) << "attributes asked on the way out";
    ::usleep(50000);
    pollfd early{reports[0], POLLIN, 0};
    EXPECT_EQ(::poll(&early, 1, 0), 0) << "the terminal given back before its answer came";
    terminal.Type("\x1b[<0;5;5M\x1b[?62;22c");
    if (finishFirst) (void)!::write(release[1], "x", 1);
    EXPECT_EQ(ReadLine(reports[0], 5000), "restored");
    const std::string after = terminal.Collect(100);
    EXPECT_EQ(after.find("[<0;5;5M"), std::string::npos) << "mouse report echoed in the shell";
    EXPECT_EQ(after.find("\x1b[<u"), std::string::npos) << "flags popped twice";
    if (finishFirst) {
      EXPECT_EQ(after.find("\x1b[c"), std::string::npos) << "asked twice";
    }

    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {reports[0], reports[1], release[0], release[1], master}) ::close(fd);
  }
}

}  // namespace
}  // namespace platform
