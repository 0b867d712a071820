// The grid of receipt concepts as form page 1 holds it: its one set of dimensions, what the
// screen shows above it, and the check that a loaded form can hold it. The form layer draws
// and runs whatever grid it is described; only this module knows the concept table's.
// Constants and one pure check; nothing here draws, reads files or keeps state.
#pragma once

#include "form/form_loader.h"
#include "form/form_model.h"
#include "form/grid.h"

namespace concepts {

// 20 rows of six cells: code, name, three flags (VAT, withholding, settlement), type.
inline constexpr int kCellsPerRow = 6;
inline constexpr int kRowsPerPage = 20;
inline constexpr int kGridCells = kCellsPerRow * kRowsPerPage;

// The fixed texts are Catalan, translated when drawn but for the rule under the headings.
inline constexpr form::GridLayout kConceptGrid = {
    .cellsPerRow = kCellsPerRow,
    .productText = "VERTICAL",
    .firstPageCaption = "CONCEPTES FIXOS",
    .pageCaption = "   DEFINIBLES 9",  // the 9 takes the number of the block of definables
    .headings = "     C. CONCEPTE             IVA RETENIBLE LIQUIDABLE TIPUS               ",
    .rule = "     -- -------------------- --- --------- ---------- --------------------",
};

// Whether page 1 can hold the concept table: 120 cells, widths that hold the values written
// into them (code 2, name 20, flags and type 1), and the exit keys Page Up, Page Down, Enter
// and Esc. A problem is of kind kUnfitForOwner, on page 1, with the cell when one is at fault;
// it is a form::FormCheck for LoadForm.
[[nodiscard]] form::FormProblem CheckConceptGrid(const form::FormModel& model);

}  // namespace concepts
