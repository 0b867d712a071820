/*
 * Exercises the window stack that Screen keeps in WinPush.tmp under the session's temporary
 * directory. Each push appends an entry holding twenty digits (saved cursor row and column, the
 * previous window, then this window, two digits per value), then the covered cells as character
 * and attribute byte pairs in row-major order, then a five-digit total length. It then rewrites a
 * four-byte little-endian pointer at the file's start. The pointer is the 1-based offset just past
 * the top entry, so an empty stack points at 5. A pop reads the top entry back, restores its cells
 * and cursor, and lowers the pointer without shortening the file; the file goes once the pointer
 * is back at 5.
 */
#include <gtest/gtest.h>

#include "platform/virtual_console.h"
#include "screen/screen.h"
#include "screen/window_entry.h"
#include "screen_fixture.h"

namespace screen {
namespace {

using WindowStackTest = ScreenFixture;

// Reads the first four bytes as a little-endian unsigned value, byte 3 most significant, so 830 is
// stored as 0x3E 0x03 0x00 0x00.
std::uint32_t TopPointer(const std::string& file) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value * 256 + static_cast<unsigned char>(file[i]);
  return value;
}

// Builds the cell bytes the way an entry stores them: row by row, left to right, a character byte
// then an attribute byte, so a 10 by 40 rectangle gives 800 bytes.
std::string CellBytes(const platform::VirtualConsole& console, WindowRect rect) {
  std::string bytes;
  for (int r = rect.top; r <= rect.bottom; ++r) {
    for (int c = rect.left; c <= rect.right; ++c) {
      bytes += static_cast<char>(console.ReadCell(r, c).ch);
      bytes += static_cast<char>(console.ReadCell(r, c).attribute);
    }
  }
  return bytes;
}

TEST_F(WindowStackTest, PushAndPopOfA10By40WindowWritesTheEntryAndRestoresEverything) {
  FillScreen();
  console_.SetCursor(7, 9);
  const auto before = Cells();
  const WindowRect rect{5, 20, 14, 59};

  ASSERT_TRUE(screen_.WinPush(5, 20, 14, 59));
  const std::string file = StackBytes();
  // 10 rows by 40 columns is 400 cells and 800 bytes; adding 20 header digits and 5 length digits
  // gives 825 bytes after the 4-byte pointer.
  ASSERT_EQ(file.size(), 4u + 825u);
  // The entry starts at 1-based offset 5, so the pointer just past it is 5 + 825 = 830.
  EXPECT_EQ(TopPointer(file), 830u);
  // Cursor 07,09, then no previous window written as 00000000, then the rectangle 05 20 14 59.
  EXPECT_EQ(file.substr(4, 20), "07090000000005201459");
  EXPECT_EQ(file.substr(24, 800), CellBytes(console_, rect));
  EXPECT_EQ(file.substr(824), "00825");
  EXPECT_EQ(screen_.WinDepth(), 1);
  EXPECT_EQ(screen_.CurrentWindow(), rect);
  EXPECT_EQ(Cells(), before);  // a push draws nothing

  screen_.SetStyle("n");
  screen_.WinFrame(kFrameDouble);
  console_.SetCursor(20, 70);
  screen_.WinPop();
  EXPECT_EQ(Cells(), before);
  EXPECT_EQ(console_.CursorRow(), 7);
  EXPECT_EQ(console_.CursorColumn(), 9);
  // Cells are restored in order, which leaves the console colour at the attribute of the last one,
  // the bottom-right corner.
  EXPECT_EQ(console_.Attribute(), console_.AttributeAt(14, 59));  // the last cell restored
  EXPECT_EQ(screen_.WinDepth(), 0);
  EXPECT_EQ(screen_.CurrentWindow(), WindowRect{});
  EXPECT_FALSE(StackExists());
}

TEST_F(WindowStackTest, NestedWindowsPopInnermostFirst) {
  FillScreen();
  const auto before = Cells();
  ASSERT_TRUE(screen_.WinPush(5, 20, 14, 59));
  screen_.WinFrame(kFrameSingle);
  const auto withOuter = Cells();
  ASSERT_TRUE(screen_.WinPush(8, 30, 12, 50));  // 5 x 21 cells: a 235-byte entry
  screen_.WinFrame(kFrameDouble);

  const std::string file = StackBytes();
  ASSERT_EQ(file.size(), 4u + 825u + 235u);
  // The second entry starts at 830 and adds 235 bytes, so the pointer reaches 1065; its header at
  // 829 + 4 records the outer rectangle as the previous window.
  EXPECT_EQ(TopPointer(file), 1065u);
  EXPECT_EQ(file.substr(829 + 4, 16), "0520145908301250");  // previous window, then this one
  EXPECT_EQ(screen_.WinDepth(), 2);

  screen_.WinPop();
  EXPECT_EQ(Cells(), withOuter);
  EXPECT_EQ(screen_.WinDepth(), 1);
  EXPECT_EQ(screen_.CurrentWindow(), (WindowRect{5, 20, 14, 59}));
  const std::string afterPop = StackBytes();
  // The pop only moves the pointer back to the end of the outer entry, and the inner entry's bytes
  // stay in the file.
  EXPECT_EQ(TopPointer(afterPop), 830u);
  EXPECT_EQ(afterPop.size(), file.size());  // never shortened

  screen_.WinPop();
  EXPECT_EQ(Cells(), before);
  EXPECT_FALSE(StackExists());
}

TEST_F(WindowStackTest, RectangleOutsideTheScreenIsRefused) {
  struct Case {
    int top, left, bottom, right;
  } cases[] = {
      {0, 1, 10, 10}, {1, 0, 10, 10}, {1, 1, 0, 10},  {1, 1, 10, 0},
      {26, 1, 26, 1}, {1, 81, 2, 81}, {1, 1, 10, 81}, {-3, 1, 10, 10},
  };
  // Each case has a coordinate below 1 or beyond the 25 by 80 screen, and a refused push must not
  // create the file.
  for (const Case& c : cases) {
    EXPECT_FALSE(screen_.WinPush(c.top, c.left, c.bottom, c.right))
        << c.top << "," << c.left << "," << c.bottom << "," << c.right;
    EXPECT_EQ(screen_.WinDepth(), 0);
    EXPECT_FALSE(StackExists());
  }
}

TEST(WindowStack, CoordinateAbove99IsRefusedOnALargeConsole) {
  testing_support::TempDir dir;
  platform::VirtualConsole console(120, 120);
  session::Session session;
  session.TempDir = dir.Prefix();
  platform::MapEnvironment environment;
  Screen screen(console, session, environment);
  // On a 120 by 120 console these rectangles fit the screen, but 100 cannot be written in two
  // digits, and the same holds for cursor row 105 below.
  EXPECT_FALSE(screen.WinPush(1, 1, 100, 10));
  EXPECT_FALSE(screen.WinPush(1, 1, 10, 100));
  console.SetCursor(105, 1);
  EXPECT_FALSE(screen.WinPush(1, 1, 10, 10));  // the cursor could not be saved
  console.SetCursor(99, 99);
  // 99 is the largest value that fits two digits, so the whole 99 by 99 rectangle is accepted.
  EXPECT_TRUE(screen.WinPush(1, 1, 99, 99));
  screen.WinPop();
  EXPECT_EQ(screen.WinDepth(), 0);
}

TEST_F(WindowStackTest, InvertedRectangleIsPushedWithoutCells) {
  FillScreen();
  const auto before = Cells();
  ASSERT_TRUE(screen_.WinPush(10, 10, 5, 20));
  // With the bottom above the top no cells are saved: the entry is cursor 01 01, an empty previous
  // window, the rectangle 10 10 05 20 and the length 00025.
  EXPECT_EQ(StackBytes().substr(4),
            "010100000000101005200002"
            "5");
  EXPECT_EQ(screen_.WinDepth(), 1);
  screen_.WinPop();
  EXPECT_EQ(Cells(), before);
  EXPECT_EQ(screen_.WinDepth(), 0);
  EXPECT_FALSE(StackExists());
}

TEST_F(WindowStackTest, FrameStylesDrawInTheCurrentColour) {
  struct Case {
    int style;
    std::string top, middle, bottom;
  } cases[] = {
      {kFrameBlank, "      ", "      ", "      "},
      {kFrameSingle, "\xDA\xC4\xC4\xC4\xC4\xBF", "\xB3    \xB3", "\xC0\xC4\xC4\xC4\xC4\xD9"},
      {kFrameDouble, "\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA    \xBA", "\xC8\xCD\xCD\xCD\xCD\xBC"},
  };
  for (const Case& c : cases) {
    FillScreen();
    // Under the fixture palette this style draws with kStyleAttribute[2], and every cell of the
    // frame, interior included, must take it; the "-" at the end of each case sets the style back
    // before the next one.
    screen_.SetStyle("+rh");
    ASSERT_TRUE(screen_.WinPush(3, 5, 6, 10));
    screen_.WinFrame(c.style);
    EXPECT_EQ(console_.RowText(3).substr(4, 6), c.top) << c.style;
    EXPECT_EQ(console_.RowText(4).substr(4, 6), c.middle) << c.style;
    EXPECT_EQ(console_.RowText(5).substr(4, 6), c.middle) << c.style;
    EXPECT_EQ(console_.RowText(6).substr(4, 6), c.bottom) << c.style;
    for (int r = 3; r <= 6; ++r) {
      for (int col = 5; col <= 10; ++col) {
        EXPECT_EQ(console_.AttributeAt(r, col), kStyleAttribute[2]) << r << "," << col;
      }
    }
    EXPECT_NE(console_.AttributeAt(3, 11), kStyleAttribute[2]);  // nothing outside
    screen_.WinPop();
    screen_.SetStyle("-");
  }
}

TEST_F(WindowStackTest, FrameAndPopWithNoWindowOpenDoNothing) {
  FillScreen();
  const auto before = Cells();
  screen_.WinFrame(kFrameDouble);
  screen_.WinPop();
  EXPECT_EQ(Cells(), before);
  EXPECT_EQ(screen_.WinDepth(), 0);
  EXPECT_FALSE(StackExists());
}

TEST_F(WindowStackTest, AnotherProgramsEntriesUnderneathAreKept) {
  // A stack left by the program that started this one: its entries stay below ours.
  WindowEntry foreign{3, 3, {}, {2, 2, 2, 3}, {{'a', 1}, {'b', 2}}};
  const std::string entry = EncodeEntry(foreign);
  // The pointer places the foreign entry at offset 5 and ends it at 5 plus its size, the same
  // layout this program's own entries use.
  const std::string file = EncodeTopPointer(5 + entry.size()) + entry;
  dir_.Write("WinPush.tmp", file);

  screen_.WinPop();  // not ours to pop
  EXPECT_EQ(StackBytes(), file);

  ASSERT_TRUE(screen_.WinPush(5, 5, 6, 6));
  // A 2 by 2 window adds 8 cell bytes plus 25, a 33-byte entry above the foreign one.
  EXPECT_EQ(TopPointer(StackBytes()), 5 + entry.size() + 33);
  screen_.WinPop();
  // The foreign entry keeps the pointer above 5, so the file is kept.
  ASSERT_TRUE(StackExists());
  EXPECT_EQ(TopPointer(StackBytes()), 5 + entry.size());
}

TEST_F(WindowStackTest, PushOverADamagedHeaderStartsTheStackAfresh) {
  // Pointer bytes 0xFF 0xFF read as 65535, far past the end of the 11-byte file, so the push
  // disregards the file's contents.
  dir_.Write("WinPush.tmp", std::string("\xff\xff\x00\x00garbage", 11));
  ASSERT_TRUE(screen_.WinPush(5, 5, 6, 6));
  const std::string file = StackBytes();
  // The new 33-byte entry starts at 5 and the pointer is 38; its previous window is 00000000
  // because nothing is carried over from the damaged file.
  EXPECT_EQ(TopPointer(file), 5u + 33u);
  EXPECT_EQ(file.substr(4, 20), "01010000000005050606");
  screen_.WinPop();
  EXPECT_FALSE(StackExists());
}

// Damage found by a pop: nothing is restored, the window closes in memory only, and the file
// goes. The outer window stays current, so the screens around keep drawing in the right place.
TEST_F(WindowStackTest, PopOfADamagedStackRestoresNothingAndDeletesTheFile) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"missing", nullptr},
      {"header only", [](std::string& f) { f.resize(3); }},
      {"shorter than its pointer", [](std::string& f) { f.resize(f.size() - 10); }},
      {"pointer past the end", [](std::string& f) { f.replace(0, 4, EncodeTopPointer(99999)); }},
      {"pointer before the first entry",
       [](std::string& f) { f.replace(0, 4, EncodeTopPointer(2)); }},
      {"length not digits", [](std::string& f) { f.replace(f.size() - 5, 5, "00a45"); }},
      {"length beyond the pointer", [](std::string& f) { f.replace(f.size() - 5, 5, "99999"); }},
      {"length too short", [](std::string& f) { f.replace(f.size() - 5, 5, "00024"); }},
      {"field not digits", [](std::string& f) { f[f.size() - 45 + 12] = 'x'; }},
      {"another rectangle of the same size",
       [](std::string& f) {
         // Offset 12 of the 45-byte top entry is the rectangle's top and offset 16 its bottom;
         // setting both to 09 keeps the cell count and length consistent, so only the mismatch
         // with the open window shows the damage.
         f.replace(f.size() - 45 + 12, 2, "09");
         f.replace(f.size() - 45 + 16, 2, "09");
       }},
  };
  for (const Case& c : cases) {
    Screen screen(console_, session_, environment_);
    ASSERT_TRUE(screen.WinPush(5, 20, 14, 59));
    ASSERT_TRUE(screen.WinPush(8, 30, 8, 39));  // 10 cells: a 45-byte entry
    screen.WinFrame(kFrameDouble);
    const auto drawn = Cells();
    std::string file = StackBytes();
    // A null damage function stands for a stack file that has been removed outright.
    if (c.damage) {
      c.damage(file);
      dir_.Write("WinPush.tmp", file);
    } else {
      std::filesystem::remove(dir_.path() / "WinPush.tmp");
    }
    screen.WinPop();
    EXPECT_EQ(Cells(), drawn) << c.what;
    EXPECT_EQ(screen.WinDepth(), 1) << c.what;
    EXPECT_EQ(screen.CurrentWindow(), (WindowRect{5, 20, 14, 59})) << c.what;
    EXPECT_FALSE(StackExists()) << c.what;
    // The second pop finds no file and again only closes the outer window in memory, leaving the
    // drawn cells in place.
    screen.WinPop();
    EXPECT_EQ(Cells(), drawn) << c.what;
    EXPECT_EQ(screen.WinDepth(), 0) << c.what;
  }
}

TEST(WindowEntry, EncodedEntryReadsBack) {
  // Cursor 12,80, previous window 1,2,3,4 and rectangle 20,79,21,80 each encode as two digits; the
  // 4 cells add 8 bytes, 33 in all.
  WindowEntry entry{12, 80, {1, 2, 3, 4}, {20, 79, 21, 80}, {}};
  for (int i = 0; i < 4; ++i) {
    entry.cells.push_back({static_cast<unsigned char>('0' + i), static_cast<std::uint8_t>(i)});
  }
  const std::string bytes = EncodeEntry(entry);
  EXPECT_EQ(bytes.substr(0, 20), "12800102030420792180");
  EXPECT_EQ(bytes.substr(bytes.size() - 5), "00033");
  // A pointer of 5 + 33 puts the entry right after the 4-byte header, so ReadTopEntry reports its
  // start as 5.
  const auto top = ReadTopEntry(EncodeTopPointer(5 + bytes.size()) + bytes);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->start, 5);
  EXPECT_EQ(top->entry.cursorRow, 12);
  EXPECT_EQ(top->entry.previous, (WindowRect{1, 2, 3, 4}));
  EXPECT_EQ(top->entry.rect, (WindowRect{20, 79, 21, 80}));
  EXPECT_EQ(top->entry.cells, entry.cells);
}

}  // namespace
}  // namespace screen
