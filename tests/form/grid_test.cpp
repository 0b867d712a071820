/*
 * Tests how DrawPage and DrawCell put a form's grid on a virtual console: the centred title, the
 * layout's top rows, clearing below the last cell, drawing inside a window, how a cell's flags and
 * choices decide what it shows, and row heads that switch the cells after them. The fixture paints
 * the whole screen with '#' so that anything left undrawn stays visible. It builds a two-page
 * model with SmallModel and places cells on page 1 with Cell. Cases are tables run in a loop, and
 * SmallModel resets the model at the start of each one.
 */
#include "form/grid.h"

#include <gtest/gtest.h>

#include "platform/virtual_console.h"
#include "support/screen_world.h"

namespace form {
namespace {

// Pads or cuts to exactly `width`; for example "abc" with width 5 becomes "abc  ".
std::string Padded(std::string text, std::size_t width = 80) {
  text.resize(width, ' ');
  return text;
}

class GridTest : public ::testing::Test, protected testing_support::ScreenWorld {
 protected:
  // Tests that need another title, or none, overwrite this before drawing.
  GridTest() { session.MenuTitle = " Taula de conceptes "; }

  // A page of plain cells on a screen filled with '#', so that what is not drawn shows.
  FormModel& SmallModel(int cells) {
    model = FormModel{};
    model.pageCount = 2;
    model.maxCells = static_cast<std::int16_t>(cells);
    // Index 0 of pages and cells is left unused so that page and cell numbers from 1 index
    // directly; hence three pages for two and `cells + 1` cells.
    model.pages.resize(3);
    for (int p = 1; p <= 2; ++p) {
      model.pages[p].cells.resize(static_cast<std::size_t>(cells) + 1);
      model.pages[p].pageCellCount = static_cast<std::int16_t>(cells);
    }
    for (int r = 1; r <= console.Rows(); ++r) {
      for (int c = 1; c <= console.Columns(); ++c) console.PutCell(r, c, {'#', 0x07});
    }
    return model;
  }

  // Sets cell `c` of page 1. The value is padded to the width, so "a" at width 2 is stored as "a
  // ".
  FormCell& Cell(int c, int row, int col, int width, std::string value) {
    FormCell& cell = model.Cell(1, c);
    cell.cellRow = static_cast<std::int16_t>(row);
    cell.cellCol = static_cast<std::int16_t>(col);
    cell.cellWidth = static_cast<std::int16_t>(width);
    cell.cellValue = Padded(std::move(value), static_cast<std::size_t>(width));
    return cell;
  }

  FormModel model;
  std::int16_t currentPage = 1;
  // Rows of six, as the tests' cell numbers assume; the texts are no form's in particular.
  GridLayout layout{.cellsPerRow = 6,
                    .productText = "PROVA",
                    .firstPageCaption = "PRIMERA",
                    .pageCaption = "  ALTRA 9",
                    .headings = "  A  B",
                    .rule = "  -  -"};
  // Declared after model, currentPage and layout, which C++ constructs first in declaration order,
  // so grid is built from members that already exist.
  GridContext grid{screen, model, textSettings, "ZCONCTAB", currentPage, layout};
};

TEST_F(GridTest, TheTitleIsCentredOnColumn41) {
  struct Case {
    std::string title;
    int column;
  } cases[] = {
      {std::string(20, 'T'), 31}, {std::string(13, 'T'), 34}, {std::string(15, 'T'), 34}, {"", 41}};
  SmallModel(1);
  for (const Case& c : cases) {
    session.MenuTitle = c.title;
    console.Clear();
    DrawPage(grid, 1);
    EXPECT_EQ(console.RowText(1).substr(static_cast<std::size_t>(c.column - 1), c.title.size()),
              c.title);
    // A title starting at column 31 must have a blank at column 30. The empty title's start column
    // 41 is checked too.
    if (c.column > 9) {
      EXPECT_EQ(console.ReadCell(1, c.column - 1).ch, ' ') << c.title.size();
    }
  }
}

TEST_F(GridTest, TheTopRowsAndTheRowKeysComeFromTheLayout) {
  // `text` written over a row of '#', what the fixture leaves where nothing is drawn.
  const auto over = [](std::initializer_list<std::pair<int, std::string_view>> pieces) {
    std::string row(80, '#');
    for (const auto& [column, text] : pieces) row.replace(column - 1, text.size(), text);
    return row;
  };
  struct Case {
    std::string name;
    GridLayout layout;
    std::int16_t workPage;
    std::string rows[3];
    // With cellsPerRow 3, cell 4 opens a row and keeps showing "d" although switched off. With 2
    // it is cell 3 that opens a row. With no rows set, every switched-off cell shows dashes.
    std::string cells;  // row 5 from column 1: cells 1-4 three columns apart, 2-4 switched off
  } cases[] = {
      {"rows of three, a later page",
       {.cellsPerRow = 3,
        .productText = "GRAELLA",
        .pageCaption = " BLOC 9",
        .headings = "  X  Y  Z",
        .rule = "  =  =  ="},
       4,
       {over({{1, "GRAELLA"}, {65, " BLOC 3"}}), over({{1, "  X  Y  Z"}}),
        over({{1, "  =  =  ="}})},
       "a #--#--#d #"},
      {"rows of two, the first page",
       {.cellsPerRow = 2, .firstPageCaption = "INICI"},
       1,
       {over({{65, "INICI"}}), over({}), over({})},
       "a #--#c #--#"},
      {"no rows, no texts", {}, 1, {over({}), over({}), over({})}, "a #--#--#--#"},
  };
  // No title, so rows 1 to 3 hold only the layout's texts over '#'.
  session.MenuTitle = "";
  for (const Case& c : cases) {
    SmallModel(4);
    for (int n = 1; n <= 4; ++n) {
      Cell(n, 5, 1 + 3 * (n - 1), 2, std::string(1, static_cast<char>('a' + n - 1))).cellFlags =
          n > 1 ? kFlagPassedOver : 0;
    }
    currentPage = c.workPage;
    // A context of its own per case, since each case brings its own layout.
    DrawPage(GridContext{screen, model, textSettings, "ZCONCTAB", currentPage, c.layout}, 1);
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(console.RowText(r), c.rows[r - 1]) << c.name << r;
    EXPECT_EQ(console.RowText(5).substr(0, 12), c.cells) << c.name;
  }
}

TEST_F(GridTest, ThePageClearsTheRowsBelowItsLastCell) {
  SmallModel(2);
  Cell(1, 9, 1, 3, "abc");
  Cell(2, 10, 1, 3, "def").cellLabel = "L:";
  DrawPage(grid, 1);
  // The label comes first and the value follows it, so a cell at column 1 labelled "L:" shows
  // "L:def".
  EXPECT_EQ(console.RowText(10), "L:def" + std::string(75, '#'));
  // Every row after the last cell's row, down to row 23, is blanked in columns 1 to 79. Column 80
  // and row 24 keep their '#'.
  for (int r = 11; r <= 23; ++r) EXPECT_EQ(console.RowText(r), std::string(79, ' ') + "#") << r;
  EXPECT_EQ(console.RowText(24), std::string(80, '#'));
  EXPECT_EQ(console.RowText(9).substr(0, 4), "abc#");
}

TEST_F(GridTest, APageInAWindowLeavesTheScreenBelowIt) {
  SmallModel(1);
  // The frame matches the pushed window. The cell's row 2 and column 3 are counted inside it,
  // which lands on screen row 12 at column 13 (offset 12).
  model.Page(1).pageFrame = {0, 10, 10, 14, 71};
  ASSERT_TRUE(screen.WinPush(10, 10, 14, 71));
  Cell(1, 2, 3, 1, "S").cellLabel = "Segur? ";
  DrawPage(grid, 1);
  EXPECT_EQ(console.RowText(12).substr(12, 8), "Segur? S");
  EXPECT_EQ(console.RowText(13), std::string(80, '#'));
  EXPECT_EQ(console.RowText(20), std::string(80, '#'));
  screen.WinPop();
}

TEST_F(GridTest, CellsShowTheirValuesAsTheirAttributesAsk) {
  struct Case {
    std::string name;
    int flags, kind, editWidth, pad;
    std::string choices, value;
    // The label "Lbl:" fills columns 6 to 9, so the value starts at column 10.
    std::vector<std::string> rows;  // rows 5.. from column 10, 14 characters
  } cases[] = {
      {"plain", 0, 0, 0, 2, "", "ABCD", {"ABCD##########"}},
      {"over several lines", 0, 0, 2, 0, "", "ABCD", {"AB############", "CD############"}},
      {"masked", 2, 0, 0, 0, "", "ABCD", {"##############"}},
      {"choice", 0, 0, 0, 2, "|A,First|ABCD,Second one", "ABCD", {"Second############"}},
      {"choice cut", 0, 0, 0, 0, "|ABCD,Second one", "ABCD", {"Seco##########"}},
      {"no matching choice", 0, 0, 0, 0, "|A,First|ABC,Third", "ABCD", {"##############"}},
      {"out of use", 4, 0, 0, 2, "", "ABCD", {"------########"}},
      {"out of use masked", 6, 0, 0, 0, "", "ABCD", {"----##########"}},
  };
  for (const Case& c : cases) {
    SmallModel(2);
    Cell(2, 5, 6, 4, c.value).cellLabel = "Lbl:";
    FormCell& cell = model.Cell(1, 2);
    cell.cellFlags = static_cast<std::int16_t>(c.flags);
    cell.cellEditWidth = static_cast<std::int16_t>(c.editWidth);
    cell.cellPad = static_cast<std::int16_t>(c.pad);
    cell.cellChoices = c.choices;
    DrawCell(grid, 1, 2);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      std::string expected = c.rows[i];
      // Only the first expected row is padded with '#'; the others are written in full.
      if (i == 0) expected.resize(14, '#');
      EXPECT_EQ(console.RowText(5 + static_cast<int>(i)).substr(9, 14), expected) << c.name;
    }
  }
}

TEST_F(GridTest, TheFirstCellOfARowStaysVisibleWhenOutOfUse) {
  SmallModel(7);
  // Cell 7 opens the second row of six ((7 - 1) % 6 == 0), so its value shows although it is
  // switched off.
  Cell(7, 5, 1, 2, "12").cellFlags = kFlagPassedOver;
  DrawCell(grid, 1, 7);
  EXPECT_EQ(console.RowText(5).substr(0, 3), "12#");
}

TEST_F(GridTest, ARowHeadSwitchesTheFourCellsAfterIt) {
  SmallModel(6);
  Cell(1, 5, 1, 2, " 1");
  FormCell& head = Cell(2, 5, 4, 5, "");
  head.cellKind = kKindRowHead;
  for (int c = 3; c <= 6; ++c) Cell(c, 5, 10 + 3 * (c - 3), 1, "S").cellPad = 1;
  DrawCell(grid, 1, 2);
  // An empty head draws as blanks and switches cells 3 to 6 off, each shown as dashes over width
  // plus pad. Cell 1 stays '#' because only cell 2 is drawn.
  EXPECT_EQ(console.RowText(5).substr(0, 24), "###     #--#--#--#--####");
  for (int c = 3; c <= 6; ++c) EXPECT_TRUE(model.Cell(1, c).cellFlags & kFlagPassedOver) << c;

  head.cellValue = "Nom  ";
  model.Cell(1, 4).cellFlags |= kFlagEnteredAfresh;
  DrawCell(grid, 1, 2);
  // The value alone: the pad after it is the form runner's to write.
  EXPECT_EQ(console.RowText(5).substr(0, 24), "###Nom  #S-#S-#S-#S-####");
  for (int c = 3; c <= 6; ++c) EXPECT_FALSE(model.Cell(1, c).cellFlags & kFlagPassedOver) << c;
  // Switching cells back on clears only the passed-over flag; cell 4 keeps kFlagEnteredAfresh.
  EXPECT_EQ(model.Cell(1, 4).cellFlags, kFlagEnteredAfresh);
}

TEST_F(GridTest, RowHeadsAfterRowHeadsDrawOnce) {
  // Heads that switch heads would multiply the drawing fourfold per cell if each switched cell
  // went through the head step again.
  SmallModel(120);
  for (int c = 1; c <= 120; ++c)
    Cell(c, 1 + (c - 1) / 6, 1 + 8 * ((c - 1) % 6), 3, "").cellKind = kKindRowHead;
  DrawPage(grid, 1);
  EXPECT_EQ(console.RowText(4).substr(0, 11), "   #####---");
  // The page finishes drawing, and the last head, which no head follows, still ends up switched
  // off.
  EXPECT_TRUE(model.Cell(1, 120).cellFlags & kFlagPassedOver);
}

}  // namespace
}  // namespace form
