/*
 * Checks that form page 1 can hold the concept table; LoadForm runs it as the form's check.
 * CheckConceptGrid tests, in order, the cell count, each cell's minimum width and four exit keys.
 * It returns a FormProblem for the first test that fails, built by Problem from one of three texts
 * in four languages; an empty FormProblem means the page fits.
 */
#include "concepts/concept_grid.h"

#include <array>
#include <cstdint>
#include <vector>

#include "form/exit_keys.h"
#include "form/key_codes.h"
#include "platform/cp850.h"
#include "text/language_texts.h"

namespace concepts {
namespace {

using platform::operator""_cp850;
using text::LanguageTexts;

constexpr LanguageTexts kGridCellCountText = {
    "la pàgina 1 ha de tenir 120 cel·les, en files de sis"_cp850,
    "la página 1 debe tener 120 celdas, en filas de seis"_cp850,
    "a páxina 1 debe ter 120 celas, en filas de seis"_cp850,
    "la pagina 1 deu aver 120 cellulas, en linhas de sièis"_cp850,
};
constexpr LanguageTexts kGridCellWidthText = {
    "la cel·la {C} de la pàgina 1 és massa estreta per al seu valor"_cp850,
    "la celda {C} de la página 1 es demasiado estrecha para su valor"_cp850,
    "a cela {C} da páxina 1 é demasiado estreita para o seu valor"_cp850,
    "la cellula {C} de la pagina 1 es tròp estrecha per sa valor"_cp850,
};
constexpr LanguageTexts kGridExitKeysText = {
    "les tecles de sortida de la pàgina 1 han d'incloure Re Pàg, Av Pàg, Retorn i Esc"_cp850,
    "las teclas de salida de la página 1 deben incluir Re Pág, Av Pág, Intro y Esc"_cp850,
    "as teclas de saída da páxina 1 deben incluír Re Páx, Av Páx, Intro e Esc"_cp850,
    "las tòcas de sortida de la pagina 1 devon inclure Pag. precedenta, Pag. seguenta, Entrada e "
    "Esc"_cp850,
};

// Every problem is of kind kUnfitForOwner on page 1; cell stays 0 when the fault is the whole
// page's. The detail points at one of this file's constexpr texts, which last as long as the
// program.
form::FormProblem Problem(const LanguageTexts& detail, int cell = 0) {
  form::FormProblem problem;
  problem.kind = form::FormProblemKind::kUnfitForOwner;
  problem.page = 1;
  problem.cell = cell;
  problem.detail = &detail;
  return problem;
}

// A plain scan; a key listed twice makes no difference.
bool HasKey(const std::vector<form::ExitKey>& keys, std::int16_t code) {
  for (const form::ExitKey& key : keys) {
    if (key.code == code) return true;
  }
  return false;
}

}  // namespace

form::FormProblem CheckConceptGrid(const form::FormModel& model) {
  // Widths that hold what the table writes: a two-digit code, a 20-character name, one
  // character per flag, one digit of type. A narrower cell would cut values on the way back.
  constexpr std::array<int, kCellsPerRow> kMinWidths = {2, 20, 1, 1, 1, 1};
  // A missing page and a wrong cell count give the same problem. HasPage is tested first so that
  // Page(1) is only asked for a page that exists.
  if (!model.HasPage(1) || model.Page(1).pageCellCount != kGridCells) {
    return Problem(kGridCellCountText);
  }
  for (int c = 1; c <= kGridCells; ++c) {
    // The minimums repeat every six cells: cell 8 gives (8 - 1) % 6 = 1, the name column, so it
    // needs 20. Only the first cell found too narrow is reported.
    if (model.Cell(1, c).cellWidth < kMinWidths[(c - 1) % kCellsPerRow]) {
      return Problem(kGridCellWidthText, c);
    }
  }
  // The keys come from the page's own exit-key text; keys beyond the four required ones are
  // allowed.
  const std::vector<form::ExitKey> keys = form::ParseKeyList(model.Page(1).pageExitKeys);
  for (std::int16_t needed :
       {form::kKeyPageUp, form::kKeyPageDown, form::kKeyEnter, form::kKeyEsc}) {
    if (!HasKey(keys, needed)) return Problem(kGridExitKeysText);
  }
  return {};
}

}  // namespace concepts
