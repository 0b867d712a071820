/*
 * Draws a framed message box near a given row, centred on a fixed column and sized to the longest
 * wrapped line. The box stays open until WinPop; one variant beeps, waits for a key and closes it.
 */
#include <algorithm>

#include "screen/screen.h"

namespace screen {
namespace {

std::string_view WithoutTrailingBlanks(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line;
}

}  // namespace

void Screen::TellAndWait(int row, std::string_view text) {
  ShowMessage(row, text);
  console_.Beep();
  console_.DiscardPendingInput();
  for (;;) {
    const platform::InputEvent event = console_.WaitEvent();
    if (event.kind == platform::InputEvent::Kind::kKey && event.code != 0) break;
  }
  WinPop();
}

void Screen::ShowMessage(int row, std::string_view text) {
  SetStyle("+rh");
  const std::vector<std::string> lines = WrapLines(text, 0, kMessageWidth, "i");
  const int k = static_cast<int>(lines.size());
  // The box is the k text lines plus two frame rows, with about half of it above row. For example,
  // row 12 with 3 lines gives top 12 - 2 - 2 = 8 and bottom 12, so the text sits on rows 9 to 11.
  int top = std::max(row - (k + 1) / 2 - 2, 1);
  int bottom = top + k + 1;
  if (bottom > ScreenRows()) {
    bottom = ScreenRows();
    top = bottom - k - 1;
  }
  int g = 0;
  for (const std::string& line : lines) {
    g = std::max(g, static_cast<int>(WithoutTrailingBlanks(line).size()));
  }
  // The width is the longest trimmed line plus a frame and a blank on each side. For example, g =
  // 10 gives columns 34 to 47, 14 wide.
  const int left = kMessageCentreColumn - (g + 1) / 2 - 2;
  const int right = kMessageCentreColumn + 1 + g / 2;
  // A box that does not fit shows nothing; drawing it anyway would land in the window below.
  if (top < 1 || !PushWindow(top, left, bottom, right, true)) {
    SetStyle("-");
    return;
  }
  WinFrame(kFrameSingle);
  for (int i = 1; i <= k; ++i) {
    WinLocate(i, 2);
    console_.Write(WithoutTrailingBlanks(lines[static_cast<std::size_t>(i - 1)]));
  }
  SetStyle("-");
}

}  // namespace screen
