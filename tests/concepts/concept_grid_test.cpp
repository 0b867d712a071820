/*
 * Checks the concept grid against form models: CheckConceptGrid's rules on page 1's size, cell
 * widths and exit keys, the messages LoadForm builds from its problems in the operator's language,
 * and what DrawPage puts on the virtual console. Form tests load the shipped ZCONCTAB form and
 * language file into a ScreenWorld root, fill page 1 as the page loop would and compare whole
 * 80-column rows and attributes. Rows are built with Row and Padded so that each expectation
 * covers every column of its line.
 */
#include "concepts/concept_grid.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/virtual_console.h"
#include "support/screen_world.h"

namespace concepts {
namespace {

using form::FormProblemKind;

// Attributes of styles 0-4 under the fixture's palette: a wrong style shows in the cells.
constexpr std::uint8_t kStyleAttribute[5] = {0x0F, 0x17, 0x70, 0x4E, 0x31};

// Reads a shipped file whole; a missing file gives an empty string.
std::string SourceFile(std::string_view relative) {
  std::ifstream in(std::string(ZC_SOURCE_DIR) + "/" + std::string(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pads with spaces up to width, or cuts a longer text down to it.
std::string Padded(std::string text, std::size_t width = 80) {
  text.resize(width, ' ');
  return text;
}

// `text` written over a blank row from `column` on.
std::string Row(std::initializer_list<std::pair<int, std::string_view>> pieces) {
  std::string row(80, ' ');
  // Columns are 1-based: {6, " 3"} writes at string indices 5 and 6.
  for (const auto& [column, text] : pieces) row.replace(column - 1, text.size(), text);
  return row;
}

// Leaves text untranslated, so the parsed model keeps the form's own words.
const form::TranslateFunction kAsIs = [](std::string_view text) { return std::string(text); };

// What the operator reads for `problem`, in Catalan.
std::string Said(const form::FormProblem& problem) {
  return form::DescribeFormProblem(problem, "F.KFM", "CAT");
}

TEST(CheckConceptGrid, WantsRoomForTheValuesAndThePageKeys) {
  form::FormModel defaults;
  ASSERT_TRUE(ParseForm(SourceFile("data/root/FORMS/ZCONCTAB.KFM"), kAsIs, defaults).ok());
  EXPECT_TRUE(CheckConceptGrid(defaults).ok());

  form::FormModel model = defaults;
  // 114 cells is one six-cell row short of 120.
  model.Page(1).pageCellCount = 114;
  form::FormProblem problem = CheckConceptGrid(model);
  EXPECT_EQ(problem.kind, FormProblemKind::kUnfitForOwner);
  EXPECT_EQ(Said(problem),
            "El fitxer de formulari F.KFM no \x82s correcte: la p\x85gina 1 ha de tenir 120 "
            "cel\xfales, en files de sis.");

  // Cell 1 is row 1's code and cell 8 is row 2's name; 117 and 120 are row 20's third and sixth
  // values (19 * 6 + 3 and 19 * 6 + 6), and the problem must name that exact cell.
  struct Case {
    int cell, width;
  } narrow[] = {{1, 1}, {8, 19}, {117, 0}, {120, 0}};
  for (const Case& c : narrow) {
    model = defaults;
    model.Cell(1, c.cell).cellWidth = static_cast<std::int16_t>(c.width);
    problem = CheckConceptGrid(model);
    EXPECT_EQ(problem.kind, FormProblemKind::kUnfitForOwner) << c.cell;
    EXPECT_EQ(problem.cell, c.cell);
    EXPECT_EQ(Said(problem), "El fitxer de formulari F.KFM no \x82s correcte: la cel\xfala " +
                                 std::to_string(c.cell) +
                                 " de la p\x85gina 1 \x82s massa estreta per al seu valor.");
  }

  // Each list keeps only three of the shipped list's first four entries, and the last is empty;
  // every one of them must be refused.
  for (const char* keys : {"5100,d,1b", "4900,d,1b", "4900,5100,1b", "4900,5100,d", ""}) {
    model = defaults;
    model.Page(1).pageExitKeys = keys;
    problem = CheckConceptGrid(model);
    EXPECT_EQ(problem.kind, FormProblemKind::kUnfitForOwner) << keys;
    EXPECT_NE(Said(problem).find("les tecles de sortida de la p\x85gina 1"), std::string::npos)
        << keys;
  }
}

class ConceptFormTest : public ::testing::Test, protected testing_support::ScreenWorld {
 protected:
  // Copies the shipped form and its language file into the root that LoadForm reads from.
  ConceptFormTest() {
    session.MenuTitle = " Taula de conceptes ";
    root.Write("FORMS/ZCONCTAB.KFM", SourceFile("data/root/FORMS/ZCONCTAB.KFM"));
    root.Write("LOCALE/ZCONCTAB.LNG", SourceFile("data/root/LOCALE/ZCONCTAB.LNG"));
  }

  form::FormLoad Load(std::string languageCode) {
    session.LanguageCode = std::move(languageCode);
    // CheckConceptGrid is passed as the owner's check, and its problem comes back inside FormLoad
    // along with the message.
    return form::LoadForm(session, "ZCONCTAB", model, CheckConceptGrid);
  }

  // Page 1 of the default form as the page loop shows the fixed concepts of an empty table.
  void LoadDefaultFixedPage(const std::string& languageCode) {
    const form::FormLoad load = Load(languageCode);
    ASSERT_TRUE(load.ok()) << load.message;
    for (int row = 0; row < 10; ++row) {
      // Codes are two characters, right-aligned: " 1" to " 9", then "10".
      const std::string code = row + 1 < 10 ? " " + std::to_string(row + 1) : "10";
      const std::string values[6] = {code, std::string(20, ' '), "S", "S", "S", "9"};
      for (int i = 0; i < 6; ++i) model.Cell(1, row * 6 + i + 1).cellValue = values[i];
    }
    // 60 cells are ten filled rows, so the page draws nothing below screen row 13.
    model.Page(1).pageCellCount = 60;
  }

  form::FormModel model;
  std::int16_t currentPage = 1;
  // The context sees later assignments to currentPage, which the caption test relies on.
  form::GridContext grid{screen, model, textSettings, "ZCONCTAB", currentPage, kConceptGrid};
};

TEST_F(ConceptFormTest, AFormThatCannotHoldTheGridIsRefusedInTheOperatorsLanguage) {
  // The first case is a two-page form with a single cell in CAT; the second is the shipped form
  // with one exit key removed, loaded with code GLG.
  struct Case {
    std::string name, form, code, detail;
  } cases[] = {
      {"one cell",
       "2,1\r\n\"d,1b\",1,0,0,0,0,0\r\n1,1,\"Nom: \",20,0,0,0,0,0,\"\"\r\n"
       "\"d\",1,0,5,5,10,40\r\n1,1,\"Segur? \",1,0,0,0,0,0,\"|S,S\xa1|N,No\"\r\n",
       "CAT", "la p\x85gina 1 ha de tenir 120 cel\xfales, en files de sis"},
      {"no Esc", "", "GLG",
       "as teclas de sa\xa1"
       "da da p\xa0xina 1 deben inclu\xa1r Re P\xa0x, Av P\xa0x, Intro e Esc"},
  };
  const std::string wrong[] = {"El fitxer de formulari ", " no \x82s correcte: "};
  const std::string wrongGlg[] = {"O ficheiro de formulario ", " non \x82 correcto: "};
  for (const Case& c : cases) {
    std::string form = c.form;
    if (form.empty()) {
      form = SourceFile("data/root/FORMS/ZCONCTAB.KFM");
      const std::string keys = "\"4900,5100,d,1b,4800,5000\"";
      ASSERT_NE(form.find(keys), std::string::npos);
      form.replace(form.find(keys), keys.size(), "\"4900,5100,d,4800,5000\"");
    }
    root.Write("FORMS/ZCONCTAB.KFM", form);
    const form::FormLoad load = Load(c.code);
    EXPECT_EQ(load.problem.kind, FormProblemKind::kUnfitForOwner) << c.name;
    // GLG messages have their own framing words; every other code here uses the CAT pair.
    const std::string* words = c.code == "GLG" ? wrongGlg : wrong;
    // The message names the full form path and ends with the detail and a full stop.
    EXPECT_EQ(load.message,
              words[0] + root.Prefix() + "FORMS/ZCONCTAB.KFM" + words[1] + c.detail + ".")
        << c.name;
  }
}

TEST_F(ConceptFormTest, TheDefaultFormShowsTheFixedConceptsInEveryLanguage) {
  struct Case {
    std::string code, caption, headings;
  } cases[] = {
      {"CAT", "CONCEPTES FIXOS",
       "     C. CONCEPTE             IVA RETENIBLE LIQUIDABLE TIPUS               "},
      {"SPA", "CONCEPTOS FIJOS",
       "     C. CONCEPTO             IVA RETENIBLE LIQUIDABLE TIPO                "},
      {"GLG", "CONCEPTOS FIXOS",
       "     C. CONCEPTO             IVE RETENCI\xe0N LIQUIDABLE TIPO                "},
      {"OCI", "CONC\xd4PTES FIXES",
       "     C. CONC\xd4PTE             TVA RETENGUDA LIQUIDABLE TIPE                "},
  };
  const std::string dashes =
      "     -- -------------------- --- --------- ---------- --------------------";
  for (const Case& c : cases) {
    LoadDefaultFixedPage(c.code);
    console.Clear();
    DrawPage(grid, 1);
    // Row 1 carries a fixed word at column 1, the menu title at 31 and the work page's caption at
    // 65.
    EXPECT_EQ(console.RowText(1),
              Row({{1, "VERTICAL"}, {31, " Taula de conceptes "}, {65, c.caption}}))
        << c.code;
    EXPECT_EQ(console.RowText(2), Padded(c.headings)) << c.code;
    EXPECT_EQ(console.RowText(3), Padded(dashes)) << c.code;
    for (int n = 1; n <= 10; ++n) {
      const std::string code = n < 10 ? " " + std::to_string(n) : "10";
      // A row with a blank name shows dashes where the flags and type go, even though its values
      // are S, S, S and 9.
      EXPECT_EQ(console.RowText(3 + n),
                Row({{6, code}, {30, "---"}, {37, "---"}, {48, "---"}, {57, "-"}}))
          << c.code << " row " << n;
    }
    // Only ten rows are filled, so rows 14 to 25 stay blank.
    for (int r = 14; r <= 25; ++r) EXPECT_EQ(console.RowText(r), Padded("")) << c.code << r;
    // Title in style 2, row 1's start and the headings in style 1, values in style 0.
    EXPECT_EQ(console.AttributeAt(1, 31), kStyleAttribute[2]);
    EXPECT_EQ(console.AttributeAt(1, 1), kStyleAttribute[1]);
    EXPECT_EQ(console.AttributeAt(2, 6), kStyleAttribute[1]);
    EXPECT_EQ(console.AttributeAt(4, 7), kStyleAttribute[0]);
    // Drawing ends with style 0 current and the cursor parked at row 24, column 1.
    EXPECT_EQ(screen.CurrentStyle(), 0);
    EXPECT_EQ(console.CursorRow(), 24);
    EXPECT_EQ(console.CursorColumn(), 1);
  }
}

TEST_F(ConceptFormTest, AFilledRowShowsItsChoiceDescriptions) {
  struct Case {
    std::string code, yes, no;
  } cases[] = {
      {"CAT", "S\xa1 ", "No "},
      {"SPA", "S\xa1 ", "No "},
      {"GLG", "Si ", "Non"},
      {"OCI",
       "\xe3"
       "c ",
       "Non"},
  };
  for (const Case& c : cases) {
    LoadDefaultFixedPage(c.code);
    // Cell 14 is row 3's name, 16 its second flag and 18 its type; grid row 3 is screen row 6.
    model.Cell(1, 14).cellValue = "Lloguers            ";
    model.Cell(1, 16).cellValue = "N";
    model.Cell(1, 18).cellValue = "4";
    DrawPage(grid, 1);
    // A named row shows each flag by its choice description in the loaded language, and the type
    // as stored.
    EXPECT_EQ(console.RowText(6),
              Row({{6, " 3"}, {9, "Lloguers"}, {30, c.yes}, {37, c.no}, {48, c.yes}, {57, "4"}}))
        << c.code;
  }
}

TEST_F(ConceptFormTest, TheCaptionFollowsTheWorkPage) {
  session.MenuTitle = "";
  struct Case {
    std::int16_t workPage, formPage;
    std::string caption;
  } cases[] = {
      {1, 1, "CONCEPTES FIXOS#"}, {3, 1, "   DEFINIBLES 2#"}, {6, 1, "   DEFINIBLES 5#"},
      {1, 2, "CONCEPTES FIXOS#"},  // the confirmation page keeps whatever was shown
      {3, 2, "################"},
  };
  for (const Case& c : cases) {
    // A page of one cell on a screen filled with '#', so that what is not drawn shows.
    model = form::FormModel{};
    model.pageCount = 2;
    model.maxCells = 1;
    // pages and cells are sized one past their counts because both are indexed from 1.
    model.pages.resize(3);
    for (int p = 1; p <= 2; ++p) {
      model.pages[p].cells.resize(2);
      model.pages[p].pageCellCount = 1;
    }
    for (int r = 1; r <= console.Rows(); ++r) {
      for (int col = 1; col <= console.Columns(); ++col) console.PutCell(r, col, {'#', 0x07});
    }
    model.Page(2).pageFrame = {0, 5, 5, 10, 40};
    currentPage = c.workPage;
    DrawPage(grid, c.formPage);
    // From column 65: the 15 caption characters, then the '#' left at column 80; work page 3 shows
    // DEFINIBLES 2, so definable pages are numbered from work page 2.
    EXPECT_EQ(console.RowText(1).substr(64), c.caption) << c.workPage << "/" << c.formPage;
  }
}

}  // namespace
}  // namespace concepts
