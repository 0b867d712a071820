/*
 * Turns the bytes of a form file into a FormModel, and any problem found into one sentence for the
 * operator. FormParser reads the records strictly in file order through one ItemReader and stops
 * at the first problem. Checks that need later records (links between pages, lookup numbers named
 * by cells, the confirmation page) run once the pages or lookups are read, using line numbers
 * remembered while reading. Pages, cells and lookups are stored 1-based, with slot 0 left unused.
 * LoadForm reads the file, parses it with the session's translator, runs the owner's check only on
 * a form that parsed, and always fills the message, which is empty when nothing went wrong.
 */
#include "form/form_loader.h"

#include <array>
#include <optional>
#include <vector>

#include "form/choice_list.h"
#include "form/exit_keys.h"
#include "form/key_codes.h"
#include "platform/cp850.h"
#include "platform/file.h"
#include "platform/host_path.h"
#include "session/item_reader.h"
#include "session/language.h"
#include "text/digits.h"
#include "text/language_texts.h"

namespace form {
namespace {

using Kind = FormProblemKind;

// Builds a problem record; page, cell and lookup stay 0 when the problem is not about one, and a
// line of 0 leaves the at-line phrase out of the message.
FormProblem Problem(Kind kind, int line, int page = 0, int cell = 0, int lookup = 0) {
  FormProblem problem;
  problem.kind = kind;
  problem.line = line;
  problem.page = page;
  problem.cell = cell;
  problem.lookup = lookup;
  return problem;
}

// Holds the reader, the model being filled and the lines remembered while reading, so checks that
// run after later records can still name the line where the problem stands.
class FormParser {
 public:
  FormParser(std::string_view bytes, const TranslateFunction& translate, FormModel& model)
      : reader_(bytes), translate_(translate), model_(model) {}

  // Reads the counts, every page, then the optional lookups, and returns the first problem met, or
  // one of kind kNone. The model is reset first, so a refused file leaves only what was read
  // before the problem.
  FormProblem Run() {
    model_ = FormModel{};
    reader_.SkipCommentLines();
    // A file holding nothing but comment lines counts as empty, not as ending early.
    if (reader_.AtEnd()) return Problem(Kind::kEmpty, 0);
    if (!Number(model_.pageCount)) return tooLarge_;
    // The counts record's line is taken after its first item, so it is the line the record starts
    // on; problems with the page count reuse it.
    const int line = RecordLine();
    countsLine_ = line;
    if (!Number(model_.maxCells)) return tooLarge_;
    // Checked before the values are judged, so a file cut off inside the record is reported as
    // ending early rather than as bad counts.
    if (reader_.Overran()) return Problem(Kind::kEndsEarly, line);
    if (model_.pageCount < 1 || model_.maxCells < 1) return Problem(Kind::kBadCounts, line);
    // Both counts are 16-bit, so their product taken in int cannot overflow: 200 pages of 200
    // cells give 40000, over kMaxFormCells, and are refused.
    if (int{model_.pageCount} * int{model_.maxCells} > kMaxFormCells) {
      return Problem(Kind::kTooManyCells, line);
    }
    // One extra slot, so pages are indexed 1..pageCount and slot 0 stays empty.
    model_.pages.resize(static_cast<std::size_t>(model_.pageCount) + 1);
    for (int p = 1; p <= model_.pageCount; ++p) {
      // Every page gets maxCells slots, not only its own cell count, so the four cells after a row
      // head always have slots; ReadCell checks row heads against maxCells for that reason.
      model_.pages[p].cells.resize(static_cast<std::size_t>(model_.maxCells) + 1);
      if (FormProblem problem = ReadPage(p); !problem.ok()) return problem;
    }
    // Links may point to later pages, so circles are looked for only once every page is read.
    if (FormProblem problem = CheckLinks(); !problem.ok()) return problem;

    // The lookup section is optional, and so are lookup records after its count.
    reader_.SkipCommentLines();
    // How many lookup records were really read; the declared count may promise more than the file
    // holds, and cells may refer only to those read.
    int lookupsRead = 0;
    if (!reader_.AtEnd()) {
      if (!Number(model_.lookupCount)) return tooLarge_;
      if (model_.lookupCount < 0) return Problem(Kind::kBadLookupCount, reader_.ItemLine());
      model_.lookups.resize(static_cast<std::size_t>(model_.lookupCount) + 1);
      for (int l = 1; l <= model_.lookupCount; ++l) {
        reader_.SkipCommentLines();
        // A file that ends here keeps the lookups read so far; the missing ones count as absent,
        // not as an early end.
        if (reader_.AtEnd()) break;
        if (FormProblem problem = ReadLookup(l); !problem.ok()) return problem;
        lookupsRead = l;
      }
    }
    // Cells are checked against the lookups actually read, which needs every page and every lookup
    // in hand.
    if (FormProblem problem = CheckLookupNumbers(lookupsRead); !problem.ok()) return problem;
    // Runs only on a form whose other records all passed.
    return CheckConfirmationPage();
  }

 private:
  // False when the number does not fit in 16 bits; tooLarge_ then says where.
  bool Number(std::int16_t& out) {
    const std::optional<std::int16_t> number = reader_.ReadNumber();
    if (!number) {
      tooLarge_ = Problem(Kind::kNumberTooLarge, reader_.ItemLine());
      return false;
    }
    out = *number;
    return true;
  }

  // The line of a record whose first item was just read; 0 when the file ended before it.
  int RecordLine() const { return reader_.Overran() ? 0 : reader_.ItemLine(); }

  // Reads one page record, then its pageCellCount cells, which follow with no comment lines
  // allowed between them. The page's line is pushed before any check, so pageLines_[p-1] is always
  // page p's line.
  FormProblem ReadPage(int p) {
    reader_.SkipCommentLines();
    FormPage& page = model_.pages[p];
    // The exit-key list is kept as the raw item; the runner passes it to the editor whenever a
    // cell of this page is edited.
    page.pageExitKeys = reader_.ReadItem();
    const int line = RecordLine();
    pageLines_.push_back(line);
    if (!Number(page.pageCellCount) || !Number(page.pageLinkedPage)) return tooLarge_;
    for (int k = 1; k <= 4; ++k) {
      if (!Number(page.pageFrame[k])) return tooLarge_;
    }
    if (reader_.Overran()) return Problem(Kind::kEndsEarly, line, p);
    // An upside-down window saves and restores nothing, and what is drawn in it stays behind.
    if (page.pageFrame[1] != 0 &&
        (page.pageFrame[3] < page.pageFrame[1] || page.pageFrame[4] < page.pageFrame[2])) {
      // A top edge of 0 means the page has no window, so its other frame numbers are not judged.
      return Problem(Kind::kBadPageWindow, line, p);
    }
    // Each page needs at least one cell and no more than the slots made for it.
    if (page.pageCellCount < 1 || page.pageCellCount > model_.maxCells) {
      return Problem(Kind::kBadCellCount, line, p);
    }
    // 0 is accepted and means no link; any other value must name an existing page.
    if (page.pageLinkedPage < 0 || page.pageLinkedPage > model_.pageCount) {
      return Problem(Kind::kBadLinkedPage, line, p);
    }
    for (int c = 1; c <= page.pageCellCount; ++c) {
      if (FormProblem problem = ReadCell(p, c); !problem.ok()) return problem;
    }
    return {};
  }

  FormProblem ReadCell(int p, int c) {
    FormCell& cell = model_.pages[p].cells[c];
    if (!Number(cell.cellRow)) return tooLarge_;
    // Taken after the row, the record's first item.
    const int line = RecordLine();
    if (!Number(cell.cellCol)) return tooLarge_;
    cell.cellLabel = reader_.ReadItem();
    // Attr(2) to Attr(7) are the six numbers that stand between the label and the choices.
    for (int k = 2; k < 8; ++k) {
      if (!Number(cell.Attr(k))) return tooLarge_;
    }
    cell.cellChoices = reader_.ReadItem();
    if (reader_.Overran()) return Problem(Kind::kEndsEarly, line, p, c);
    if (cell.cellWidth < 0 || cell.cellEditWidth < 0 || cell.cellPad < 0) {
      return Problem(Kind::kBadCellSize, line, p, c);
    }
    // A row head switches the four cells after it, so they must exist.
    if (cell.cellKind == kKindRowHead && c + 4 > model_.maxCells) {
      // Example: with maxCells 10, a row head at cell 6 needs cells 7 to 10 and passes; one at
      // cell 7 would need an eleventh slot and is refused.
      return Problem(Kind::kBadRowHead, line, p, c);
    }
    if (cell.cellLookup < 0) return Problem(Kind::kBadCellLookup, line, p, c);
    // Lookups come after the pages, so the cell is remembered and its number checked once they are
    // read.
    if (cell.cellLookup > 0) lookupCells_.push_back({p, c, line});
    // The value starts as width blanks; a width of 0 gives an empty value.
    cell.cellValue.assign(static_cast<std::size_t>(cell.cellWidth), ' ');
    // Label before choices, per cell, which is the order translate sees them in.
    cell.cellLabel = translate_(cell.cellLabel);
    cell.cellChoices = translate_(cell.cellChoices);
    // The label is checked as the operator's language has it: a label that runs past the
    // window's right edge is drawn over the frame and outside it, where closing the window
    // does not wipe it.
    if (!cell.cellLabel.empty() &&
        cell.cellCol + static_cast<int>(cell.cellLabel.size()) - 1 > LastColumn(p)) {
      // Example: a page without a window allows up to column 80, so a translated label of 15
      // characters at column 70 ends at 84 and is refused. The length counted is the translated
      // text's byte count.
      return Problem(Kind::kLabelTooLong, line, p, c);
    }
    // Only cell 1 is recorded, and every page has at least one cell, so entry p-1 belongs to page
    // p.
    if (c == 1) firstCellLines_.push_back(line);
    return {};
  }

  // The last column a label may use, counted as WinLocate counts it: the window's last
  // interior column, or the screen's for a page without a window.
  int LastColumn(int p) const {
    const FormPage& page = model_.pages[p];
    if (page.pageFrame[1] == 0) return kFormScreenColumns;
    // Example: a window from column 10 to column 50 leaves 50 - 10 - 1 = 39 columns.
    return page.pageFrame[4] - page.pageFrame[2] - 1;
  }

  // The runner asks on the last page before Esc leaves a changed page, presetting its first
  // cell to N and leaving only when the operator makes it S. With one page there is nothing to
  // ask on, and a first cell that cannot become S would hold the operator for ever.
  FormProblem CheckConfirmationPage() const {
    const int last = model_.pageCount;
    // The problem lies with the page count, so it points at the counts record.
    if (last < 2) return Problem(Kind::kNoConfirmationPage, countsLine_);
    const FormCell& answer = model_.pages[last].cells[1];
    // Each code and S are fitted to the cell's width before comparing, as the runner fits the
    // answer it reads back.
    auto fitted = [&answer](std::string_view text) {
      return text::FixedText(text, answer.cellWidth);
    };
    // A cell without choices takes any text, S included.
    bool takesYes = answer.cellChoices.empty();
    for (const ChoiceOption& option : ParseChoices(answer.cellChoices)) {
      takesYes = takesYes || fitted(option.code) == fitted("S");
    }
    // A cell of width 0 cannot hold S, a passed-over cell is never edited, and a numeric cell
    // refuses a letter in AcceptValue.
    if (answer.cellWidth < 1 || (answer.cellFlags & kFlagPassedOver) != 0 ||
        answer.cellKind == kKindNumeric || !takesYes) {
      return Problem(Kind::kBadConfirmationCell, firstCellLines_[last - 1], last, 1);
    }
    return {};
  }

  // Reads one lookup record: seven numbers, the heading, then one more number. The line is taken
  // after the first number, so lookupLines_[l-1] is the line the record starts on.
  FormProblem ReadLookup(int l) {
    FormLookup& lookup = model_.lookups[l];
    for (int k = 0; k < 7; ++k) {
      if (!Number(lookup.lookupAttr[k])) return tooLarge_;
      if (k == 0) lookupLines_.push_back(RecordLine());
    }
    lookup.lookupText = reader_.ReadItem();
    if (!Number(lookup.lookupAttr[kLookupNext])) return tooLarge_;
    if (reader_.Overran()) return Problem(Kind::kEndsEarly, lookupLines_.back(), 0, 0, l);
    // Unlike a page, a lookup's window is always judged; there is no zero edge that exempts it.
    if (lookup.lookupAttr[kLookupBottom] < lookup.lookupAttr[kLookupTop] ||
        lookup.lookupAttr[kLookupRight] < lookup.lookupAttr[kLookupLeft]) {
      return Problem(Kind::kBadLookupWindow, lookupLines_.back(), 0, 0, l);
    }
    lookup.lookupText = translate_(lookup.lookupText);
    return {};
  }

  // A page run as a sub-form runs its own linked page, and the runner follows links to find
  // the page to return to: a circle of links would never end.
  FormProblem CheckLinks() const {
    // Example: with page 1 linking to 2 and 2 to 1, following page 1 never reaches 0 and it is
    // reported. A chain without a circle visits each page at most once, so pageCount + 1 steps
    // always reach 0; every step indexes a valid page because ReadPage checked every link.
    for (int p = 1; p <= model_.pageCount; ++p) {
      int t = p;
      for (int steps = 0; t != 0 && steps <= model_.pageCount; ++steps) {
        t = model_.pages[t].pageLinkedPage;
      }
      if (t != 0) return Problem(Kind::kLinkCycle, pageLines_[p - 1], p);
    }
    return {};
  }

  // Every cell's lookup must be one that was read, and each lookup's search page and next lookup
  // must exist, 0 being accepted for both.
  FormProblem CheckLookupNumbers(int lookupsRead) const {
    for (const LookupCell& at : lookupCells_) {
      if (model_.pages[at.page].cells[at.cell].cellLookup > lookupsRead) {
        return Problem(Kind::kBadCellLookup, at.line, at.page, at.cell);
      }
    }
    for (int l = 1; l <= lookupsRead; ++l) {
      const auto& attr = model_.lookups[l].lookupAttr;
      if (attr[kLookupSearchPage] < 0 || attr[kLookupSearchPage] > model_.pageCount ||
          attr[kLookupNext] < 0 || attr[kLookupNext] > lookupsRead) {
        return Problem(Kind::kBadLookup, lookupLines_[l - 1], 0, 0, l);
      }
    }
    return {};
  }

  // Where a cell that names a lookup stands, kept until the lookups are read.
  struct LookupCell {
    int page, cell, line;
  };

  session::ItemReader reader_;
  const TranslateFunction& translate_;
  FormModel& model_;
  // Set by Number just before it returns false; callers return it as it is.
  FormProblem tooLarge_;
  // Line of the counts record, for problems about the page count.
  int countsLine_ = 0;
  // Per page, the line of its record, at index p-1.
  std::vector<int> pageLines_;
  std::vector<int> firstCellLines_;  // per page, the line of its first cell
  // Per lookup read, the line of its record, at index l-1.
  std::vector<int> lookupLines_;
  std::vector<LookupCell> lookupCells_;
};

using platform::operator""_cp850;
using text::LanguageTexts;

// Each table holds the same sentence in four languages, and In picks the operator's; the braced
// letters are fields that Fill replaces.
constexpr LanguageTexts kCannotOpenText = {
    "No es pot obrir el fitxer de formulari {F}.",
    "No se puede abrir el fichero de formulario {F}.",
    "Non se pode abrir o ficheiro de formulario {F}.",
    "Se pòt pas dobrir lo fichièr de formulari {F}."_cp850,
};
constexpr LanguageTexts kEmptyText = {
    "El fitxer de formulari {F} és buit."_cp850,
    "El fichero de formulario {F} está vacío."_cp850,
    "O ficheiro de formulario {F} está baleiro."_cp850,
    "Lo fichièr de formulari {F} es void."_cp850,
};
// Opens every message except the two above; the at-line phrase and a detail may follow it.
constexpr LanguageTexts kWrongText = {
    "El fitxer de formulari {F} no és correcte"_cp850,
    "El fichero de formulario {F} no es correcto",
    "O ficheiro de formulario {F} non é correcto"_cp850,
    "Lo fichièr de formulari {F} es pas corrècte"_cp850,
};
constexpr LanguageTexts kAtLineText = {
    " a la línia {L}"_cp850,
    " en la línea {L}"_cp850,
    " na liña {L}"_cp850,
    " a la linha {L}",
};
constexpr LanguageTexts kEndsEarlyText = {
    "s'acaba abans d'hora",
    "termina antes de tiempo",
    "remata antes de tempo",
    "s'acaba abans d'ora",
};
constexpr LanguageTexts kNumberTooLargeText = {
    "hi ha un nombre fora de límits"_cp850,
    "hay un número fuera de límites"_cp850,
    "hai un número fóra de límites"_cp850,
    "i a un nombre fòra de limits"_cp850,
};
constexpr LanguageTexts kBadCountsText = {
    "el nombre de pàgines i el de cel·les han de ser 1 o més"_cp850,
    "el número de páginas y el de celdas deben ser 1 o más"_cp850,
    "o número de páxinas e o de celas deben ser 1 ou máis"_cp850,
    "lo nombre de paginas e lo de cellulas devon èsser 1 o mai"_cp850,
};
constexpr LanguageTexts kTooManyCellsText = {
    "té massa cel·les"_cp850,
    "tiene demasiadas celdas",
    "ten demasiadas celas",
    "a tròp de cellulas"_cp850,
};
constexpr LanguageTexts kBadCellCountText = {
    "la pàgina {P} té un nombre de cel·les fora de límits"_cp850,
    "la página {P} tiene un número de celdas fuera de límites"_cp850,
    "a páxina {P} ten un número de celas fóra de límites"_cp850,
    "la pagina {P} a un nombre de cellulas fòra de limits"_cp850,
};
constexpr LanguageTexts kBadLinkedPageText = {
    "la pàgina {P} remet a una pàgina que no existeix"_cp850,
    "la página {P} remite a una página que no existe"_cp850,
    "a páxina {P} remite a unha páxina que non existe"_cp850,
    "la pagina {P} remanda a una pagina qu'existís pas"_cp850,
};
constexpr LanguageTexts kLinkCycleText = {
    "els enllaços a partir de la pàgina {P} fan un cercle"_cp850,
    "los enlaces a partir de la página {P} forman un círculo"_cp850,
    "as ligazóns a partir da páxina {P} forman un círculo"_cp850,
    "los ligams a partir de la pagina {P} fan un cercle",
};
constexpr LanguageTexts kBadCellSizeText = {
    "la cel·la {C} de la pàgina {P} té una amplada negativa"_cp850,
    "la celda {C} de la página {P} tiene una anchura negativa"_cp850,
    "a cela {C} da páxina {P} ten unha largura negativa"_cp850,
    "la cellula {C} de la pagina {P} a una largor negativa",
};
constexpr LanguageTexts kBadRowHeadText = {
    "la cel·la {C} de la pàgina {P} encapçala una fila sense quatre cel·les al darrere"_cp850,
    "la celda {C} de la página {P} encabeza una fila sin cuatro celdas detrás"_cp850,
    "a cela {C} da páxina {P} encabeza unha fila sen catro celas detrás"_cp850,
    "la cellula {C} de la pagina {P} comença una linha sens quatre cellulas darrièr"_cp850,
};
constexpr LanguageTexts kBadCellLookupText = {
    "la cel·la {C} de la pàgina {P} remet a una llista que no existeix"_cp850,
    "la celda {C} de la página {P} remite a una lista que no existe"_cp850,
    "a cela {C} da páxina {P} remite a unha lista que non existe"_cp850,
    "la cellula {C} de la pagina {P} remanda a una lista qu'existís pas"_cp850,
};
constexpr LanguageTexts kBadLookupCountText = {
    "el nombre de llistes és negatiu"_cp850,
    "el número de listas es negativo"_cp850,
    "o número de listas é negativo"_cp850,
    "lo nombre de listas es negatiu",
};
constexpr LanguageTexts kBadLookupText = {
    "la llista {K} remet a una pàgina o una llista que no existeix"_cp850,
    "la lista {K} remite a una página o una lista que no existe"_cp850,
    "a lista {K} remite a unha páxina ou unha lista que non existe"_cp850,
    "la lista {K} remanda a una pagina o una lista qu'existís pas"_cp850,
};
constexpr LanguageTexts kBadPageWindowText = {
    "la finestra de la pàgina {P} acaba per sobre o a l'esquerra d'on comença"_cp850,
    "la ventana de la página {P} acaba por encima o a la izquierda de donde empieza"_cp850,
    "a xanela da páxina {P} remata por riba ou á esquerda de onde comeza"_cp850,
    "la fenèstra de la pagina {P} s'acaba al dessús o a l'esquèrra d'ont comença"_cp850,
};
constexpr LanguageTexts kBadLookupWindowText = {
    "la finestra de la llista {K} acaba per sobre o a l'esquerra d'on comença"_cp850,
    "la ventana de la lista {K} acaba por encima o a la izquierda de donde empieza",
    "a xanela da lista {K} remata por riba ou á esquerda de onde comeza"_cp850,
    "la fenèstra de la lista {K} s'acaba al dessús o a l'esquèrra d'ont comença"_cp850,
};
constexpr LanguageTexts kLabelTooLongText = {
    "l'etiqueta de la cel·la {C} de la pàgina {P} no cap a la finestra"_cp850,
    "la etiqueta de la celda {C} de la página {P} no cabe en la ventana"_cp850,
    "a etiqueta da cela {C} da páxina {P} non cabe na xanela"_cp850,
    "l'etiqueta de la cellula {C} de la pagina {P} cap pas dins la fenèstra"_cp850,
};
constexpr LanguageTexts kNoConfirmationPageText = {
    "falta la pàgina de confirmació, la darrera, que es mostra abans de sortir amb Esc"_cp850,
    "falta la página de confirmación, la última, que se muestra antes de salir con Esc"_cp850,
    "falta a páxina de confirmación, a última, que se amosa antes de saír con Esc"_cp850,
    "manca la pagina de confirmacion, la darrièra, que se mòstra abans de sortir amb Esc"_cp850,
};
constexpr LanguageTexts kBadConfirmationCellText = {
    "la cel·la 1 de la pàgina {P}, la de confirmació, no pot prendre la resposta S"_cp850,
    "la celda 1 de la página {P}, la de confirmación, no puede tomar la respuesta S"_cp850,
    "a cela 1 da páxina {P}, a de confirmación, non pode tomar a resposta S"_cp850,
    "la cellula 1 de la pagina {P}, la de confirmacion, pòt pas prendre la responsa S"_cp850,
};
// The detail sentence for a kind, or null when there is none: for the three kinds
// DescribeFormProblem words whole, and for an owner's refusal that gave no sentence.
const LanguageTexts* DetailOf(const FormProblem& problem) {
  switch (problem.kind) {
    case Kind::kEndsEarly:
      return &kEndsEarlyText;
    case Kind::kNumberTooLarge:
      return &kNumberTooLargeText;
    case Kind::kBadCounts:
      return &kBadCountsText;
    case Kind::kTooManyCells:
      return &kTooManyCellsText;
    case Kind::kBadCellCount:
      return &kBadCellCountText;
    case Kind::kBadLinkedPage:
      return &kBadLinkedPageText;
    case Kind::kLinkCycle:
      return &kLinkCycleText;
    case Kind::kBadCellSize:
      return &kBadCellSizeText;
    case Kind::kBadRowHead:
      return &kBadRowHeadText;
    case Kind::kBadCellLookup:
      return &kBadCellLookupText;
    case Kind::kBadLookupCount:
      return &kBadLookupCountText;
    case Kind::kBadLookup:
      return &kBadLookupText;
    case Kind::kBadPageWindow:
      return &kBadPageWindowText;
    case Kind::kBadLookupWindow:
      return &kBadLookupWindowText;
    case Kind::kLabelTooLong:
      return &kLabelTooLongText;
    case Kind::kNoConfirmationPage:
      return &kNoConfirmationPageText;
    case Kind::kBadConfirmationCell:
      return &kBadConfirmationCellText;
    case Kind::kUnfitForOwner:
      return problem.detail;
    case Kind::kNone:
    case Kind::kCannotOpen:
    case Kind::kEmpty:
      break;
  }
  return nullptr;
}

// Replaces the placeholders {F} (file), {L} (line), {P} (page), {C} (cell), {K} (lookup).
std::string Fill(std::string_view text, const FormProblem& problem, std::string_view file) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Example: with page 3, "{P}" becomes "3". An unknown letter such as "{X}" is copied
    // unchanged, and a "{" too near the end to close is copied as a plain character. The file name
    // is inserted without being scanned, so braces in it stay as they are.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}') {
      switch (text[i + 1]) {
        case 'F':
          out += file;
          break;
        case 'L':
          out += std::to_string(problem.line);
          break;
        case 'P':
          out += std::to_string(problem.page);
          break;
        case 'C':
          out += std::to_string(problem.cell);
          break;
        case 'K':
          out += std::to_string(problem.lookup);
          break;
        default:
          out += text.substr(i, 3);
          break;
      }
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// Each call uses a fresh parser, so no remembered lines carry over from one file to the next.
FormProblem ParseForm(std::string_view bytes, const TranslateFunction& translate,
                      FormModel& model) {
  return FormParser(bytes, translate, model).Run();
}

std::string FormFilePath(const session::Session& session, std::string_view programCode) {
  return session.RootDir + "FORMS\\" + std::string(programCode) + ".KFM";
}

std::string DescribeFormProblem(const FormProblem& problem, std::string_view file,
                                std::string_view languageCode) {
  // Not opening and an empty file get their own whole sentence; every other kind is built on the
  // not-correct sentence.
  switch (problem.kind) {
    case Kind::kNone:
      return {};
    case Kind::kCannotOpen:
      return Fill(kCannotOpenText.In(languageCode), problem, file);
    case Kind::kEmpty:
      return Fill(kEmptyText.In(languageCode), problem, file);
    default:
      break;
  }
  const LanguageTexts* detail = DetailOf(problem);
  std::string text(kWrongText.In(languageCode));
  if (problem.line > 0) text += kAtLineText.In(languageCode);
  if (detail != nullptr) {
    text += ": ";
    text += detail->In(languageCode);
  }
  text += ".";
  // Filling comes last, so the fields of the appended phrase and detail are replaced too.
  return Fill(text, problem, file);
}

FormLoad LoadForm(const session::Session& session, std::string_view programCode, FormModel& model,
                  const FormCheck& check) {
  FormLoad load;
  const std::string path = FormFilePath(session, programCode);
  const std::optional<std::string> bytes = platform::ReadFileShared(path);
  // A file that cannot be read is reported with no line, and the model is left untouched.
  if (!bytes) {
    load.problem = Problem(Kind::kCannotOpen, 0);
  } else {
    // The translator lives only in this branch, and the function that refers to it is used only by
    // ParseForm within it.
    session::Translator translator(session, programCode);
    const TranslateFunction translate = [&](std::string_view text) {
      return translator.Translate(text);
    };
    load.problem = ParseForm(*bytes, translate, model);
    // The owner's check sees only a form that passed every check of the loader.
    if (load.problem.ok() && check) load.problem = check(model);
  }
  // The operator reads the path as the host writes it; the file was looked up the same way.
  load.message = DescribeFormProblem(load.problem, platform::ShownPath(path), session.LanguageCode);
  return load;
}

}  // namespace form
