/*
 * Saves and restores the screen areas under pop-up windows as a stack. WinPush stores the covered
 * cells, the cursor and the enclosing rectangle in an entry, writes it where the stack file's
 * header points, then moves that pointer past it. WinPop reads the top entry back, rewinds the
 * pointer and repaints the cells. openWindows_ holds the enclosing rectangles and current_ the
 * innermost one, so pops must follow pushes in reverse order.
 */
#include <algorithm>
#include <limits>
#include <string>

#include "platform/cp850.h"
#include "platform/file.h"
#include "screen/screen.h"

namespace screen {
namespace {

// The string is cut to what the file actually gave, so a short file yields fewer bytes. The lambda
// holds `file` by reference and must not outlive it.
ByteReader ReaderOf(platform::File& file) {
  return [&file](std::int64_t position, std::size_t size) {
    std::string bytes(size, '\0');
    bytes.resize(file.Read(position, bytes.data(), size));
    return bytes;
  };
}

// The two-digit fields of an entry cannot hold more than 99.
bool Fits(int value, int limit) { return value >= 1 && value <= limit && value <= 99; }

// Any unknown style picks entry 0, which paints a blank border.
constexpr platform::BoxGlyphs kFrames[] = {
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    platform::kSingleBox,
    platform::kDoubleBox,
};

}  // namespace

bool Screen::WinPush(int top, int left, int bottom, int right) {
  return PushWindow(top, left, bottom, right, false);
}

bool Screen::PushWindow(int top, int left, int bottom, int right, bool keepInMemoryOnFailure) {
  if (!Fits(top, ScreenRows()) || !Fits(left, ScreenCols()) || !Fits(bottom, ScreenRows()) ||
      !Fits(right, ScreenCols())) {
    return false;
  }
  WindowEntry entry;
  entry.cursorRow = console_.CursorRow();
  entry.cursorColumn = console_.CursorColumn();
  if (entry.cursorRow > kLargestCoordinate || entry.cursorColumn > kLargestCoordinate) {
    return false;
  }
  entry.previous = current_;
  entry.rect = {top, left, bottom, right};
  // Cells go in row by row, left to right; Restore depends on this order to put each cell back in
  // place.
  entry.cells.reserve(CellCount(entry.rect));
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) entry.cells.push_back(console_.ReadCell(r, c));
  }
  const std::string bytes = EncodeEntry(entry);

  // A window that must be seen even when the file cannot take it (a message the operator has to
  // read before the program goes on) keeps what it covers here instead.
  auto keepInMemory = [&] {
    if (!keepInMemoryOnFailure) return false;
    memoryWindows_.push_back({WinDepth() + 1, std::move(entry)});
    openWindows_.push_back(current_);
    current_ = memoryWindows_.back().entry.rect;
    return true;
  };
  const std::string path = WinPushPath();
  platform::File file;
  if (!file.Open(path, platform::Share::kReadWriteShared, true, platform::Access::kPrivate)) {
    return keepInMemory();
  }
  const std::int64_t size = file.Size();
  // A header that points outside the file is damage; what it held is lost, so the stack
  // starts again at the first entry.
  const std::int64_t position = ReadTopPointer(size, ReaderOf(file)).value_or(kFirstEntryPosition);
  // The header holds the top position in 32 bits, so an entry ending beyond that range is treated
  // as a failed write.
  const std::int64_t next = position + static_cast<std::int64_t>(bytes.size());
  if (next > std::numeric_limits<std::uint32_t>::max() || !file.Write(position, bytes) ||
      !file.Write(1, EncodeTopPointer(static_cast<std::uint32_t>(next)))) {
    file.Close();
    // A file that was empty before this push is removed, so a failed first push leaves no stack
    // file behind.
    if (size == 0) platform::DeleteFile(path);
    return keepInMemory();
  }
  file.Close();
  openWindows_.push_back(current_);
  current_ = entry.rect;
  return true;
}

void Screen::WinPop() {
  if (openWindows_.empty()) return;
  // A memory entry is taken only when its depth equals the current depth, so file entries pushed
  // above it are popped first.
  if (!memoryWindows_.empty() && memoryWindows_.back().depth == WinDepth()) {
    const WindowEntry entry = std::move(memoryWindows_.back().entry);
    memoryWindows_.pop_back();
    openWindows_.pop_back();
    Restore(entry);
    return;
  }
  const WindowRect previous = openWindows_.back();
  openWindows_.pop_back();
  const std::string path = WinPushPath();
  platform::File file;
  std::optional<TopEntry> top;
  if (file.Open(path, platform::Share::kReadWriteShared, false, platform::Access::kPrivate)) {
    top = ReadTopEntry(file.Size(), ReaderOf(file));
  }
  // Only the window this program pushed last may come back; anything else in the file is
  // damage or another program's, and restoring it would paint garbage.
  if (!top || top->entry.rect != current_ || top->entry.previous != previous ||
      !file.Write(1, EncodeTopPointer(static_cast<std::uint32_t>(top->start)))) {
    // On a mismatch the whole file is dropped and nothing is repainted; only current_ steps back
    // to the enclosing window.
    file.Close();
    platform::DeleteFile(path);
    current_ = previous;
    return;
  }
  file.Close();
  // The pointer rewound to the first entry means the stack is empty, so the file goes.
  if (top->start < kFirstEntryPosition + 1) platform::DeleteFile(path);
  Restore(top->entry);
}

void Screen::Restore(const WindowEntry& entry) {
  const int columns = entry.rect.right - entry.rect.left + 1;
  for (std::size_t i = 0; i < entry.cells.size(); ++i) {
    const int r = entry.rect.top + static_cast<int>(i) / columns;
    const int c = entry.rect.left + static_cast<int>(i) % columns;
    console_.PutCell(r, c, entry.cells[i]);
  }
  if (!entry.cells.empty()) {
    // The colour comes from the bottom-right saved cell: low four bits foreground, high four
    // background. For example, 0x1E gives 14 on 1.
    const std::uint8_t attribute = entry.cells.back().attribute;
    console_.SetColor(attribute & 0x0F, attribute >> 4);
  }
  console_.SetCursor(entry.cursorRow, entry.cursorColumn);
  current_ = entry.previous;
}

void Screen::WinFrame(int style) {
  if (WinDepth() == 0) return;
  const platform::BoxGlyphs& g = kFrames[style == kFrameSingle ? 1 : style == kFrameDouble ? 2 : 0];
  // Example: left 10 and right 14 give inner 3, so each row is 5 characters: a corner, three fills
  // and a corner.
  const auto inner = static_cast<std::size_t>(std::max(current_.right - current_.left - 1, 0));
  auto line = [&](int row, char first, char fill, char last) {
    std::string text(inner + 2, fill);
    text.front() = first;
    text.back() = last;
    console_.SetCursor(row, current_.left);
    console_.Write(text);
  };
  line(current_.top, g.topLeft, g.horizontal, g.topRight);
  for (int row = current_.top + 1; row <= current_.bottom - 1; ++row) {
    line(row, g.vertical, ' ', g.vertical);
  }
  line(current_.bottom, g.bottomLeft, g.horizontal, g.bottomRight);
}

}  // namespace screen
