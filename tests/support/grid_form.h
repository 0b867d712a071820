// A form whose page 1 has the concept grid's shape (20 rows of six cells: code, name, three
// flags, type) and a one-cell last page, for what runs the work table without a form file: the
// concept tests and the work table's fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "form/form_model.h"

namespace testing_support {

inline form::FormModel GridForm() {
  form::FormModel model;
  model.pageCount = 2;
  model.maxCells = 120;
  model.pages.resize(3);
  for (int p = 1; p <= 2; ++p) model.pages[p].cells.resize(121);
  model.pages[1].pageCellCount = 120;
  static constexpr int kWidths[6] = {2, 20, 1, 1, 1, 1};
  for (int c = 1; c <= 120; ++c) {
    form::FormCell& cell = model.pages[1].cells[c];
    cell.cellWidth = static_cast<std::int16_t>(kWidths[(c - 1) % 6]);
    cell.cellValue.assign(static_cast<std::size_t>(cell.cellWidth), ' ');
  }
  model.pages[2].pageCellCount = 1;
  model.pages[2].cells[1].cellWidth = 1;
  model.pages[2].cells[1].cellValue = " ";
  return model;
}

}  // namespace testing_support
