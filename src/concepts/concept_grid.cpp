#include "concepts/concept_grid.h"

#include <array>
#include <cstdint>
#include <vector>

#include "form/exit_keys.h"
#include "form/key_codes.h"
#include "text/language_texts.h"

namespace concepts {
namespace {

using text::LanguageTexts;

constexpr LanguageTexts kGridCellCountText = {
    "la p\x85gina 1 ha de tenir 120 cel\xfales, en files de sis",
    "la p\xa0gina 1 debe tener 120 celdas, en filas de seis",
    "a p\xa0xina 1 debe ter 120 celas, en filas de seis",
    "la pagina 1 deu aver 120 cellulas, en linhas de si\x8ais",
};
constexpr LanguageTexts kGridCellWidthText = {
    "la cel\xfala {C} de la p\x85gina 1 \x82s massa estreta per al seu valor",
    "la celda {C} de la p\xa0gina 1 es demasiado estrecha para su valor",
    "a cela {C} da p\xa0xina 1 \x82 demasiado estreita para o seu valor",
    "la cellula {C} de la pagina 1 es tr\x95p estrecha per sa valor",
};
constexpr LanguageTexts kGridExitKeysText = {
    "les tecles de sortida de la p\x85gina 1 han d'incloure Re P\x85g, Av P\x85g, Retorn i Esc",
    "las teclas de salida de la p\xa0gina 1 deben incluir Re P\xa0g, Av P\xa0g, Intro y Esc",
    "as teclas de sa\xa1"
    "da da p\xa0xina 1 deben inclu\xa1r Re P\xa0x, Av P\xa0x, Intro e Esc",
    "las t\x95"
    "cas de sortida de la pagina 1 devon inclure Pag. precedenta, Pag. seguenta, Entrada e Esc",
};

form::FormProblem Problem(const LanguageTexts& detail, int cell = 0) {
  form::FormProblem problem;
  problem.kind = form::FormProblemKind::kUnfitForOwner;
  problem.page = 1;
  problem.cell = cell;
  problem.detail = &detail;
  return problem;
}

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
  if (!model.HasPage(1) || model.Page(1).pageCellCount != kGridCells) {
    return Problem(kGridCellCountText);
  }
  for (int c = 1; c <= kGridCells; ++c) {
    if (model.Cell(1, c).cellWidth < kMinWidths[(c - 1) % kCellsPerRow]) {
      return Problem(kGridCellWidthText, c);
    }
  }
  const std::vector<form::ExitKey> keys = form::ParseKeyList(model.Page(1).pageExitKeys);
  for (std::int16_t needed :
       {form::kKeyPageUp, form::kKeyPageDown, form::kKeyEnter, form::kKeyEsc}) {
    if (!HasKey(keys, needed)) return Problem(kGridExitKeysText);
  }
  return {};
}

}  // namespace concepts
