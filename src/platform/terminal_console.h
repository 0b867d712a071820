// The console on a real terminal. Output: terminfo (through ncursesw's low-level interface) for
// the terminal's capabilities, a cell grid that is the truth for read-back and window saves,
// and a renderer that sends only what changed before each wait for input. Input: raw bytes from
// the terminal through TermInputParser. One TerminalConsole exists per process; it switches the
// terminal into its modes when constructed and restores it on every way out (destruction, the
// end handler, termination and crash signals), so nothing is left behind in the shell. What
// the terminal speaks is asked without waiting: its answers are taken from the input whenever
// they come, and the way out reads until the terminal answered once more. Its screen is always
// kLogicalRows x kLogicalColumns: a larger terminal shows it in the top-left corner, a smaller
// one a notice instead, where only Esc and Ctrl+C act (they end the run).
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cell_console.h"

namespace platform {

class TerminalConsole final : public CellConsole {
 public:
  // Opens the terminal on standard input and output. Returns nullptr, with a reason, when they
  // are not a terminal or terminfo knows nothing of TERM.
  static std::unique_ptr<TerminalConsole> Open(std::string& error);
  ~TerminalConsole() override;

  // Puts the terminal back as it was found; idempotent.
  void Restore();
  // The flag the end signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE) set, for work that
  // waits outside the console (a record manager statement) to give up when it is set.
  static const volatile std::sig_atomic_t* EndRequestFlag();
  void FinishInput() override;

  InputEvent WaitEvent() override;
  std::uint16_t ControlKeyState() const override { return controlState_; }
  void DiscardPendingInput() override;
  bool InputWaiting() override;
  void Suspend() override;
  void Resume() override;
  int MouseButtons() const override { return mouseButtons_; }
  void SetMouseReporting(bool on) override;
  int MouseRow() const override { return mouseRow_; }
  int MouseColumn() const override { return mouseColumn_; }
  void PutClipboard(std::string_view text) override;
  void Beep() override;
  void Pause(int milliseconds) override;
  void Clear() override;
  void SetSmallScreenNotice(std::string_view text) override;

  // Sends everything drawn since the last flush.
  void Flush();

 private:
  void EndOfInput();
  struct Impl;
  explicit TerminalConsole(std::unique_ptr<Impl> impl);
  void CellChanged(int row, int column) override;

  std::unique_ptr<Impl> impl_;
  std::uint16_t controlState_ = 0;
  int mouseButtons_ = 0;
  int mouseRow_ = 0;
  int mouseColumn_ = 0;
};

// The logical screen: what the suite's forms, windows and 80-byte help lines are written for,
// whatever the terminal's size. A larger terminal shows it in its top-left corner; a smaller
// one shows a notice instead.
inline constexpr int kLogicalRows = 25;
inline constexpr int kLogicalColumns = 80;

// What the console makes of the terminal it runs in, from TERM, terminfo and the environment.
struct TerminalProfile {
  // How the 16 console colours are drawn: as ANSI colours (8 with bold for the bright ones, or
  // 16), or as the PC's own VGA values where the terminal can show them.
  enum class Colours : std::uint8_t { kEight, kSixteen, kPalette256, kDirect };
  Colours colours = Colours::kEight;
  bool linuxConsole = false;
  // GNU screen holds a lone Esc back while any mouse reporting is on, until the next key comes
  // and turns it into Alt+key, so there the console goes without a mouse.
  bool gnuScreen = false;
};

// terminfoColours is terminfo's `colors`; the texts are the environment's TERM, COLORTERM, STY
// and TMUX (empty when unset).
TerminalProfile ProfileOf(std::string_view term, int terminfoColours, std::string_view colorTerm,
                          std::string_view sty, std::string_view tmux);

// The SGR sequence that sets console colour 0-15 as the foreground or the background.
std::string ColourSgr(int consoleColour, bool background, TerminalProfile::Colours colours);

// Sent on taking the terminal and on giving it back (also on suspension and on every signal
// that ends the run): xterm is asked to send Alt+key as ESC + key, its own setting saved
// before and put back after.
std::string KeyModesOn(const TerminalProfile& profile);
std::string KeyModesOff(const TerminalProfile& profile);

}  // namespace platform
