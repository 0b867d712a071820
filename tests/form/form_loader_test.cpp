/*
 * Tests for the form loader: ParseForm turns form text into a FormModel, DescribeFormProblem words
 * a FormProblem in the operator's language, and LoadForm reads a named form (and its language
 * file) from a session's root. Most fixtures are built in memory as CR LF lines and parsed with an
 * identity translation, so each model field can be compared with the text it came from.
 * Table-driven cases check that every kind of problem is reported with its line, page, cell and
 * lookup. The LoadForm tests write the shipped files into a temporary root before each load.
 */
#include "form/form_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace form {
namespace {

using Kind = FormProblemKind;

// Every line, the last included, ends in CR LF, so the fixtures have the same line ends as the
// shipped form files.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  for (std::string_view line : lines) (bytes += line) += "\r\n";
  return bytes;
}

// Opened in binary so that CR LF pairs and the high bytes of labels reach the parser unchanged.
std::string SourceFile(std::string_view relative) {
  std::ifstream in(std::string(ZC_SOURCE_DIR) + "/" + std::string(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Identity translation: labels, choices and lookup texts come out exactly as written in the form
// text.
const TranslateFunction kAsIs = [](std::string_view text) { return std::string(text); };

// Two pages (the second a framed confirmation), one lookup named by cell 2.
const std::string kSmallForm = Lines({
    "2,10",
    "\"d,1b\",3,0,0,0,0,0",
    "1,1,\"Nom: \",20,0,0,0,0,0,\"\"",
    "2,1,Tipus,1,0,1,8,2,1,",
    "3,4,\"  S\xa1, o no\",1,4,2,2,0,0,\"|S,S\xa1|N,No\"",
    "\"d\",1,0,5,5,10,40",
    "1,1,\"Segur? \",1,0,0,0,0,0,\"|S,S\xa1|N,No\"",
    "1",
    "503,0,5,5,15,60,0,\"Codi  Nom\",0",
});

// A failed parse is reported with its kind and line but does not stop the test; the model is
// returned as far as it was filled.
FormModel Parsed(std::string_view bytes) {
  FormModel model;
  const FormProblem problem = ParseForm(bytes, kAsIs, model);
  EXPECT_TRUE(problem.ok()) << "kind " << static_cast<int>(problem.kind) << " line "
                            << problem.line;
  return model;
}

// The pages and lookups vectors hold one entry more than their counts (3 for 2 pages, 2 for 1
// lookup), so file numbers starting from 1 index them directly.
TEST(ParseForm, FillsTheModel) {
  const FormModel model = Parsed(kSmallForm);
  EXPECT_EQ(model.pageCount, 2);
  EXPECT_EQ(model.maxCells, 10);
  ASSERT_EQ(model.pages.size(), 3u);
  EXPECT_EQ(model.Page(1).pageExitKeys, "d,1b");
  EXPECT_EQ(model.Page(1).pageCellCount, 3);
  EXPECT_EQ(model.Page(2).pageFrame, (std::array<std::int16_t, 5>{0, 5, 5, 10, 40}));

  const FormCell& name = model.Cell(1, 1);
  EXPECT_EQ(name.cellLabel, "Nom: ");
  // A value starts as blanks as wide as the cell, 20 here, rather than as an empty string.
  EXPECT_EQ(name.cellValue, std::string(20, ' '));
  const FormCell& type = model.Cell(1, 2);
  EXPECT_EQ(type.cellLabel, "Tipus");
  // The eight numbers after the label, in file order: row, column, width, edit width, pad, flags,
  // kind and lookup.
  EXPECT_EQ(
      (std::array<std::int16_t, 8>{type.cellRow, type.cellCol, type.cellWidth, type.cellEditWidth,
                                   type.cellPad, type.cellFlags, type.cellKind, type.cellLookup}),
      (std::array<std::int16_t, 8>{2, 1, 1, 0, 1, 8, 2, 1}));
  // The empty field after the cell's last comma gives empty choices.
  EXPECT_EQ(type.cellChoices, "");
  // Quotes keep the commas and the leading blanks of a label.
  EXPECT_EQ(model.Cell(1, 3).cellLabel, "  S\xa1, o no");
  EXPECT_EQ(model.Cell(1, 3).cellChoices, "|S,S\xa1|N,No");

  // Cells past the page's count exist, empty.
  for (int c = 4; c <= 10; ++c) EXPECT_EQ(model.Cell(1, c), FormCell{}) << c;
  // maxCells, 10 here, bounds the cell numbers of every page, so cell 11 does not exist.
  EXPECT_FALSE(model.HasCell(1, 11));

  EXPECT_EQ(model.lookupCount, 1);
  ASSERT_EQ(model.lookups.size(), 2u);
  // The lookup's seven leading numbers and its trailing number share one array, with the heading
  // text between them in the file.
  EXPECT_EQ(model.lookups[1].lookupAttr, (std::array<std::int16_t, 8>{503, 0, 5, 5, 15, 60, 0, 0}));
  EXPECT_EQ(model.lookups[1].lookupText, "Codi  Nom");
}

// Lines starting with an apostrophe, indented or not, are skipped wherever a new record could
// begin.
TEST(ParseForm, CommentLinesStandBeforeRecordsOnly) {
  const std::string commented = Lines({
      "' counts",
      "   ' indented comment",
      "2,10",
      "' page 1",
      "\"d,1b\",3,0,0,0,0,0",
      "1,1,\"Nom: \",20,0,0,0,0,0,\"\"",
      "2,1,Tipus,1,0,1,8,2,1,",
      "3,4,\"  S\xa1, o no\",1,4,2,2,0,0,\"|S,S\xa1|N,No\"",
      "' page 2",
      "\"d\",1,0,5,5,10,40",
      "1,1,\"Segur? \",1,0,0,0,0,0,\"|S,S\xa1|N,No\"",
      "' lookups",
      "1",
      "' lookup 1",
      "503,0,5,5,15,60,0,\"Codi  Nom\",0",
      "' the end",
  });
  // Compares whole models, so comments may not change any field.
  EXPECT_EQ(Parsed(commented), Parsed(kSmallForm));

  // Among the cells of a page a comment line is read as items: here, a whole cell.
  const FormModel inside = Parsed(Lines({
      "2,2",
      "\"d\",2,0,0,0,0,0",
      "1,1,A,1,0,0,0,0,0,",
      "' note,7,B,1,0,0,0,0,0,",
      "d,1,0,0,0,0,0",
      "1,1,S?,1,0,0,0,0,0,",
  }));
  // The comment's first item, "' note", lands in the row as 0 and the rest of the line fills the
  // cell as usual.
  EXPECT_EQ(inside.Cell(1, 2).cellRow, 0);
  EXPECT_EQ(inside.Cell(1, 2).cellCol, 7);
  EXPECT_EQ(inside.Cell(1, 2).cellLabel, "B");
}

// The same file with LF alone for CR LF, and each of the two behind a UTF-8 byte-order mark.
std::vector<std::string> LineEndVariants(const std::string& crlf) {
  // Dropping only the CR of each CR LF pair leaves every LF, so the line count stays the same.
  std::string lf;
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    if (crlf.compare(i, 2, "\r\n") != 0) lf += crlf[i];
  }
  const std::string bom = "\xEF\xBB\xBF";
  // The byte-order mark is put in front of both variants, so it is tested with each kind of line
  // end.
  return {crlf, lf, bom + crlf, bom + lf};
}

TEST(ParseForm, ReadsEveryLineEndAlike) {
  // The shipped form is a large real sample; its parse with CR LF is the reference for the other
  // three variants.
  const std::string shipped = SourceFile("data/root/FORMS/ZCONCTAB.KFM");
  const FormModel expected = Parsed(shipped);
  ASSERT_EQ(expected.pageCount, 2);
  for (const std::string& bytes : LineEndVariants(shipped)) {
    // The first 12 bytes show which variant failed.
    EXPECT_EQ(Parsed(bytes), expected) << bytes.substr(0, 12);
  }
  // A problem is reported on the same line whatever the line ends.
  const std::string bad =
      Lines({"' counts", "1,10", "' page", "d,1,0,0,0,0,0", "1,1,A,-1,0,0,0,0,0,"});
  for (const std::string& bytes : LineEndVariants(bad)) {
    FormModel model;
    const FormProblem problem = ParseForm(bytes, kAsIs, model);
    EXPECT_EQ(problem.kind, Kind::kBadCellSize) << bytes.substr(0, 12);
    EXPECT_EQ(problem.line, 5) << bytes.substr(0, 12);
  }
}

TEST(ParseForm, TheLookupSectionIsOptional) {
  const std::string pages =
      Lines({"2,1", "d,1,0,0,0,0,0", "1,1,A,1,0,0,0,0,0,", "d,1,0,0,0,0,0", "1,1,S?,1,0,0,0,0,0,"});
  const FormModel none = Parsed(pages);
  EXPECT_EQ(none.lookupCount, 0);
  EXPECT_TRUE(none.lookups.empty());
  // A 0x1A byte right after the pages ends the input, so the text behind it is never read as
  // lookups.
  EXPECT_EQ(Parsed(pages + "\x1a" + "garbage").lookups.size(), 0u);
  // A count of 0 still yields the unused entry 0, and nothing after the count is read.
  EXPECT_EQ(Parsed(pages + Lines({"0", "anything after"})).lookups.size(), 1u);
  // Lookup records may be missing after the count as long as nothing names them.
  EXPECT_EQ(Parsed(pages + Lines({"2", "' none follow"})).lookups.size(), 3u);
}

TEST(ParseForm, TranslatesLabelsAndChoicesButNeverValues) {
  std::vector<std::string> asked;
  // Keeps each text asked for and returns it in angle brackets, so it is clear which stored fields
  // were translated.
  const TranslateFunction translate = [&](std::string_view text) {
    asked.emplace_back(text);
    return "<" + std::string(text) + ">";
  };
  FormModel model;
  ASSERT_TRUE(ParseForm(kSmallForm, translate, model).ok());
  EXPECT_EQ(model.Cell(1, 1).cellLabel, "<Nom: >");
  // The value keeps its blanks: values are never passed to the translation.
  EXPECT_EQ(model.Cell(1, 1).cellValue, std::string(20, ' '));
  EXPECT_EQ(model.Cell(1, 3).cellChoices, "<|S,S\xa1|N,No>");
  EXPECT_EQ(model.lookups[1].lookupText, "<Codi  Nom>");
  // Label then choices, cell by cell, then the lookup headings.
  const std::vector<std::string> expected = {
      "Nom: ",         "",        "Tipus",         "",         "  S\xa1, o no",
      "|S,S\xa1|N,No", "Segur? ", "|S,S\xa1|N,No", "Codi  Nom"};
  // Empty choices are still passed, which is why "" follows each label of the first two cells;
  // cells past a page's count are not passed.
  EXPECT_EQ(asked, expected);
}

TEST(ParseForm, ReportsTheFirstProblem) {
  // A header for one page of up to 10 cells, and one page record with a single cell and no linked
  // page.
  const std::string head = "1,10\r\n";
  const std::string page = "d,1,0,0,0,0,0\r\n";
  struct Case {
    std::string name, bytes;
    Kind kind;
    int line, page, cell, lookup;
  } cases[] = {
      {"empty", "", Kind::kEmpty, 0, 0, 0, 0},
      {"only comments", Lines({"' a", "  ' b"}), Kind::kEmpty, 0, 0, 0, 0},
      {"only filler",
       "  \t\n\x1a"
       "2,2",
       Kind::kEmpty, 0, 0, 0, 0},
      {"counts cut short", "' comment\r\n2", Kind::kEndsEarly, 2, 0, 0, 0},
      {"no pages", Lines({"0,10"}), Kind::kBadCounts, 1, 0, 0, 0},
      {"no cells", Lines({"2,-1"}), Kind::kBadCounts, 1, 0, 0, 0},
      {"number too large", Lines({"1,40000"}), Kind::kNumberTooLarge, 1, 0, 0, 0},
      {"too many cells", Lines({"200,200"}), Kind::kTooManyCells, 1, 0, 0, 0},
      {"page missing", Lines({"2,10"}) + page + "1,1,A,1,0,0,0,0,0,\r\n", Kind::kEndsEarly, 0, 2, 0,
       0},
      {"cell missing", head + "d,2,0,0,0,0,0\r\n1,1,A,1,0,0,0,0,0,\r\n", Kind::kEndsEarly, 0, 1, 2,
       0},
      {"cell cut short", head + page + "1,1,A,1,0,0,0,0", Kind::kEndsEarly, 3, 1, 1, 0},
      {"zero cells", head + "d,0,0,0,0,0,0\r\n", Kind::kBadCellCount, 2, 1, 0, 0},
      {"cells above maxCells", head + "d,11,0,0,0,0,0\r\n", Kind::kBadCellCount, 2, 1, 0, 0},
      {"linked page beyond", head + "d,1,2,0,0,0,0\r\n", Kind::kBadLinkedPage, 2, 1, 0, 0},
      {"linked page negative", head + "d,1,-1,0,0,0,0\r\n", Kind::kBadLinkedPage, 2, 1, 0, 0},
      {"linked to itself", head + "d,1,1,0,0,0,0\r\n1,1,A,1,0,0,0,0,0,\r\n", Kind::kLinkCycle, 2, 1,
       0, 0},
      {"circle of links",
       Lines({"3,1", "d,1,2,0,0,0,0", "1,1,A,1,0,0,0,0,0,", "d,1,3,0,0,0,0", "1,1,A,1,0,0,0,0,0,",
              "d,1,2,0,0,0,0", "1,1,A,1,0,0,0,0,0,"}),
       Kind::kLinkCycle, 2, 1, 0, 0},
      {"negative width", head + page + "1,1,A,-1,0,0,0,0,0,\r\n", Kind::kBadCellSize, 3, 1, 1, 0},
      {"negative edit width", head + page + "1,1,A,4,-2,0,0,0,0,\r\n", Kind::kBadCellSize, 3, 1, 1,
       0},
      {"negative pad", head + page + "1,1,A,4,0,-1,0,0,0,\r\n", Kind::kBadCellSize, 3, 1, 1, 0},
      {"row head near the last cell", "1,4\r\n" + page + "1,1,A,4,0,0,0,1,0,\r\n",
       Kind::kBadRowHead, 3, 1, 1, 0},
      {"lookup without a section", head + page + "1,1,A,4,0,0,0,0,1,\r\n", Kind::kBadCellLookup, 3,
       1, 1, 0},
      {"lookup negative", head + page + "1,1,A,4,0,0,0,0,-1,\r\n", Kind::kBadCellLookup, 3, 1, 1,
       0},
      {"lookup not read", head + page + Lines({"1,1,A,4,0,0,0,0,2,", "2", "1,0,1,1,5,5,0,T,0"}),
       Kind::kBadCellLookup, 3, 1, 1, 0},
      {"lookup count negative", head + page + Lines({"1,1,A,4,0,0,0,0,0,", "-1"}),
       Kind::kBadLookupCount, 4, 0, 0, 0},
      {"lookup cut short", head + page + Lines({"1,1,A,4,0,0,0,0,0,", "1", "1,0,1,1,5,5,0,T"}),
       Kind::kEndsEarly, 5, 0, 0, 1},
      {"lookup search page beyond",
       head + page + Lines({"1,1,A,4,0,0,0,0,0,", "1", "1,0,1,1,5,5,2,T,0"}), Kind::kBadLookup, 5,
       0, 0, 1},
      {"further lookup beyond",
       head + page + Lines({"1,1,A,4,0,0,0,0,0,", "1", "1,0,1,1,5,5,0,T,2"}), Kind::kBadLookup, 5,
       0, 0, 1},
  };
  // All five fields are compared for each case, so a problem reported at the wrong place fails as
  // well.
  for (const Case& c : cases) {
    FormModel model;
    const FormProblem problem = ParseForm(c.bytes, kAsIs, model);
    EXPECT_EQ(problem.kind, c.kind) << c.name;
    EXPECT_EQ(problem.line, c.line) << c.name;
    EXPECT_EQ(problem.page, c.page) << c.name;
    EXPECT_EQ(problem.cell, c.cell) << c.name;
    EXPECT_EQ(problem.lookup, c.lookup) << c.name;
  }
}

TEST(ParseForm, RefusesFormsTheRunnerCannotShowSafely) {
  // Page 1 in a window on rows 5-10, columns 5-20 (interior columns 1-14); page 2 asks.
  auto form = [](std::string_view window, std::string_view cell, std::string_view question,
                 std::string_view lookup = "0") {
    return Lines({"' counts", "2,2", "d,1,0," + std::string(window), std::string(cell),
                  "d,1,0,0,0,0,0", std::string(question), std::string(lookup)});
  };
  // Rows 5 to 10 and columns 5 to 20. A label at column 2 may be 13 characters long, ending on
  // interior column 14; 14 characters is refused.
  const std::string window = "5,5,10,20";
  // Without a window, a label at column 70 fits with 11 characters (columns 70 to 80) and is
  // refused with 12.
  const std::string cell = "1,1,\"Nom\",2,0,0,0,0,0,";
  // The confirmation question: one character wide, not numeric, and with choices that include an S
  // entry, as the refused cases below vary one at a time.
  const std::string question = "1,1,\"Segur? \",1,0,0,0,0,0,\"|S,S\xa1|N,No\"";
  struct Case {
    std::string name, bytes;
    Kind kind;
    int line, page, cell, lookup;
  } cases[] = {
      {"fits", form(window, cell, question), Kind::kNone, 0, 0, 0, 0},
      {"label to the last interior column",
       form(window, "1,2,\"1234567890123\",2,0,0,0,0,0,", question), Kind::kNone, 0, 0, 0, 0},
      {"label to the screen's last column",
       form("0,0,0,0", "1,70,\"12345678901\",2,0,0,0,0,0,", question), Kind::kNone, 0, 0, 0, 0},
      {"free-text answer", form(window, cell, "1,1,Segur?,1,0,0,0,0,0,"), Kind::kNone, 0, 0, 0, 0},
      {"window bottom above top", form("5,5,4,20", cell, question), Kind::kBadPageWindow, 3, 1, 0,
       0},
      {"window right left of left", form("5,20,10,5", cell, question), Kind::kBadPageWindow, 3, 1,
       0, 0},
      {"label past the window", form(window, "1,2,\"12345678901234\",2,0,0,0,0,0,", question),
       Kind::kLabelTooLong, 4, 1, 1, 0},
      {"label past the screen", form("0,0,0,0", "1,70,\"123456789012\",2,0,0,0,0,0,", question),
       Kind::kLabelTooLong, 4, 1, 1, 0},
      {"lookup window upside down", form(window, cell, question, "1\r\n0,0,9,5,2,60,0,T,0"),
       Kind::kBadLookupWindow, 8, 0, 0, 1},
      {"one page only", Lines({"' counts", "1,2", "d,1,0,0,0,0,0", cell}),
       Kind::kNoConfirmationPage, 2, 0, 0, 0},
      {"answer passed over", form(window, cell, "1,1,Segur?,1,0,0,4,0,0,"),
       Kind::kBadConfirmationCell, 6, 2, 1, 0},
      {"answer numeric", form(window, cell, "1,1,Segur?,1,0,0,0,2,0,"), Kind::kBadConfirmationCell,
       6, 2, 1, 0},
      {"answer without width", form(window, cell, "1,1,Segur?,0,0,0,0,0,0,"),
       Kind::kBadConfirmationCell, 6, 2, 1, 0},
      {"answer choices without S", form(window, cell, "1,1,Segur?,1,0,0,0,0,0,\"|Y,Yes|N,No\""),
       Kind::kBadConfirmationCell, 6, 2, 1, 0},
  };
  for (const Case& c : cases) {
    FormModel model;
    const FormProblem problem = ParseForm(c.bytes, kAsIs, model);
    EXPECT_EQ(problem.kind, c.kind) << c.name;
    EXPECT_EQ(problem.line, c.line) << c.name;
    EXPECT_EQ(problem.page, c.page) << c.name;
    EXPECT_EQ(problem.cell, c.cell) << c.name;
    EXPECT_EQ(problem.lookup, c.lookup) << c.name;
  }
}

// The texts are compared byte for byte, so the accented letters must be exactly the bytes that
// appear in these strings.
TEST(DescribeFormProblem, NamesTheFileInTheOperatorsLanguage) {
  FormProblem problem;
  problem.kind = Kind::kBadCellSize;
  problem.line = 12;
  problem.page = 1;
  problem.cell = 7;
  const std::string file = "C:\\KAV\\FORMS\\ZCONCTAB.KFM";
  EXPECT_EQ(DescribeFormProblem(problem, file, "CAT"),
            "El fitxer de formulari C:\\KAV\\FORMS\\ZCONCTAB.KFM no \x82s correcte a la l\xa1nia "
            "12: la cel\xfala 7 de la p\x85gina 1 t\x82 una amplada negativa.");
  EXPECT_EQ(DescribeFormProblem(problem, file, "SPA"),
            "El fichero de formulario C:\\KAV\\FORMS\\ZCONCTAB.KFM no es correcto en la l\xa1nea "
            "12: la celda 7 de la p\xa0gina 1 tiene una anchura negativa.");
  // A blank language code gets the Catalan text.
  EXPECT_EQ(DescribeFormProblem(problem, file, "   "), DescribeFormProblem(problem, file, "CAT"));

  problem.line = 0;
  problem.kind = Kind::kCannotOpen;
  EXPECT_EQ(DescribeFormProblem(problem, "F.KFM", "OCI"),
            "Se p\x95t pas dobrir lo fichi\x8ar de formulari F.KFM.");
  problem.kind = Kind::kNone;
  // No problem gives an empty message.
  EXPECT_EQ(DescribeFormProblem(problem, "F.KFM", "CAT"), "");

  // Every problem has its text in every language, and names the file.
  for (int k = static_cast<int>(Kind::kCannotOpen); k <= static_cast<int>(Kind::kUnfitForOwner);
       ++k) {
    // Goes over every kind from kCannotOpen to kUnfitForOwner by number, so the kinds must be
    // declared one after another in that order.
    problem.kind = static_cast<Kind>(k);
    for (const char* code : {"CAT", "SPA", "GLG", "OCI"}) {
      const std::string text = DescribeFormProblem(problem, "F{L}.KFM", code);
      EXPECT_NE(text.find("F{L}.KFM"), std::string::npos) << k << " " << code;
      // Because the name itself contains a brace, this checks that the name is shown literally and
      // that no unfilled placeholder stands before it.
      EXPECT_EQ(text.find('{'), text.find("F{L}.KFM") + 1) << k << " " << code;
    }
  }
}

// Each test has its own temporary root: forms are written under FORMS and language files under
// LOCALE, as <name>.KFM and <name>.LNG.
class LoadFormTest : public ::testing::Test {
 protected:
  // The session points LoadForm at the temporary root and chooses the language of the texts and
  // messages.
  session::Session SessionIn(std::string code) {
    session::Session s;
    s.RootDir = root.Prefix();
    s.LanguageCode = std::move(code);
    return s;
  }
  void InstallDefaults() {
    root.Write("FORMS/ZCONCTAB.KFM", SourceFile("data/root/FORMS/ZCONCTAB.KFM"));
    root.Write("LOCALE/ZCONCTAB.LNG", SourceFile("data/root/LOCALE/ZCONCTAB.LNG"));
  }

  testing_support::TempDir root;
  FormModel model;
};

// Catalan keeps the form's own texts; the other three languages take theirs from the installed
// language file.
TEST_F(LoadFormTest, TheDefaultFormLoadsInEveryLanguage) {
  InstallDefaults();
  struct Case {
    std::string code, yesNo, question;
  } cases[] = {
      {"CAT", "|S,S\xa1|N,No", "Voleu sortir sense desar els canvis? "},
      {"SPA", "|S,S\xa1|N,No",
       "\xa8"
       "Desea salir sin guardar los cambios? "},
      {"GLG", "|S,Si|N,Non", "Desexa sa\xa1r sen gardar os cambios? "},
      {"OCI",
       "|S,\xe3"
       "c|N,Non",
       "Vol\x8atz sortir sens enregistrar los cambiaments? "},
  };
  for (const Case& c : cases) {
    const FormLoad load = LoadForm(SessionIn(c.code), "ZCONCTAB", model);
    ASSERT_TRUE(load.ok()) << c.code << ": " << load.message;
    EXPECT_EQ(load.message, "");
    EXPECT_EQ(model.pageCount, 2);
    EXPECT_EQ(model.Page(1).pageCellCount, 120);
    EXPECT_EQ(model.Cell(1, 3).cellChoices, c.yesNo) << c.code;
    EXPECT_EQ(model.Cell(2, 1).cellLabel, c.question) << c.code;
    EXPECT_EQ(model.Cell(2, 1).cellChoices, c.yesNo) << c.code;
  }
}

// With the LOCALE folder present but no language file, a Catalan load still succeeds and creates
// no file there.
TEST_F(LoadFormTest, CatalanLeavesTheLanguageFileAlone) {
  root.Write("FORMS/ZCONCTAB.KFM", SourceFile("data/root/FORMS/ZCONCTAB.KFM"));
  std::filesystem::create_directories(root.path() / "LOCALE");
  EXPECT_TRUE(LoadForm(SessionIn("CAT"), "ZCONCTAB", model).ok());
  EXPECT_FALSE(std::filesystem::exists(root.path() / "LOCALE/ZCONCTAB.LNG"));
}

// Nothing is installed, so the first load cannot open the form; the message gives the full path
// built from the root prefix.
TEST_F(LoadFormTest, AMissingOrEmptyFileIsDescribed) {
  FormLoad load = LoadForm(SessionIn("SPA"), "ZCONCTAB", model);
  EXPECT_EQ(load.problem.kind, Kind::kCannotOpen);
  EXPECT_EQ(load.message,
            "No se puede abrir el fichero de formulario " + root.Prefix() + "FORMS/ZCONCTAB.KFM.");
  root.Write("FORMS/ZCONCTAB.KFM", "");
  load = LoadForm(SessionIn("CAT"), "ZCONCTAB", model);
  EXPECT_EQ(load.problem.kind, Kind::kEmpty);
  EXPECT_EQ(load.message,
            "El fitxer de formulari " + root.Prefix() + "FORMS/ZCONCTAB.KFM \x82s buit.");
}

// The language file is cut down to one row for the question. Only the Spanish load picks up the
// 60-character text, and the problem is given at the question's line in the form file, not in the
// language file.
TEST_F(LoadFormTest, ALabelTooLongInTheOperatorsLanguageIsRefusedInIt) {
  InstallDefaults();
  // A Spanish question that runs past the confirmation window (interior columns 1-60).
  root.Write("LOCALE/ZCONCTAB.LNG",
             "\"Voleu sortir sense desar els canvis? \",X,X,\"" + std::string(60, 'x') + "\"\r\n");
  EXPECT_TRUE(LoadForm(SessionIn("CAT"), "ZCONCTAB", model).ok());
  const FormLoad load = LoadForm(SessionIn("SPA"), "ZCONCTAB", model);
  EXPECT_EQ(load.problem.kind, Kind::kLabelTooLong);
  EXPECT_EQ(load.message, "El fichero de formulario " + root.Prefix() +
                              "FORMS/ZCONCTAB.KFM no es correcto en la l\xa1nea 138: la "
                              "etiqueta de la celda 1 de la p\xa0gina 2 no cabe en la ventana.");
}

// The owner's check gets the fully loaded model and its problem becomes the message. With a detail
// text the sentence goes on in the operator's language, with {P} filled from the problem's page;
// with no detail it stops after "no es correcto".
TEST_F(LoadFormTest, TheOwnersCheckComesLastAndSpeaksForItself) {
  InstallDefaults();
  // Only the Catalan and Spanish texts are given; a Spanish session uses the second.
  static constexpr text::LanguageTexts kTooFewRows = {"falten files a la p\x85gina {P}",
                                                      "faltan filas en la p\xa0gina {P}", "", ""};
  // Counts the calls to both checks: one per table case and none for the refused form, hence 2 at
  // the end.
  int checks = 0;
  struct Case {
    std::string name;
    const text::LanguageTexts* detail;
    std::string expected;  // after the path
  } cases[] = {
      {"own words", &kTooFewRows, " no es correcto: faltan filas en la p\xa0gina 1."},
      {"no words", nullptr, " no es correcto."},
  };
  for (const Case& c : cases) {
    const FormCheck check = [&](const FormModel& loaded) {
      ++checks;
      EXPECT_EQ(loaded.Page(1).pageCellCount, 120) << "the check sees the whole form";
      FormProblem problem;
      problem.kind = Kind::kUnfitForOwner;
      problem.page = 1;
      problem.detail = c.detail;
      return problem;
    };
    const FormLoad load = LoadForm(SessionIn("SPA"), "ZCONCTAB", model, check);
    EXPECT_EQ(load.problem.kind, Kind::kUnfitForOwner) << c.name;
    EXPECT_EQ(load.message,
              "El fichero de formulario " + root.Prefix() + "FORMS/ZCONCTAB.KFM" + c.expected)
        << c.name;
  }
  // A form the loader itself refuses never reaches the owner.
  root.Write("FORMS/ZCONCTAB.KFM", "1,120\r\n");
  // A form of counts alone ends early, and the owner's check must not be called for it.
  EXPECT_EQ(LoadForm(SessionIn("CAT"), "ZCONCTAB", model,
                     [&](const FormModel&) {
                       ++checks;
                       return FormProblem{};
                     })
                .problem.kind,
            Kind::kEndsEarly);
  EXPECT_EQ(checks, 2);
}

}  // namespace
}  // namespace form
