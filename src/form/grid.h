// Drawing a form page as the program's screen: the title bar, the fixed headings its owner's
// GridLayout gives, the cells' labels and values, and the clearing of the rows below. DrawCell
// shows one value as its attributes ask (plain, over several lines, as a choice description,
// masked, or as dashes when its row is out of use) and lets a row's head switch the four cells
// after it. The caller owns everything a GridContext refers to; drawing changes nothing in the
// model but flag 4 of cells after a row head, and never reads keys.
#pragma once

#include <cstdint>
#include <string_view>

#include "form/form_model.h"
#include "screen/screen.h"
#include "text/text_settings.h"

namespace form {

// What a grid page shows besides its cells, described by the form's owner: the fixed texts of
// the top three rows and the length of a grid row. The drawing keeps no grid of its own.
struct GridLayout {
  // Cells per grid row. A row's first cell (cell number mod cellsPerRow = 1) is its key and
  // stays visible when the row is switched off; 0 when the page has no rows.
  int cellsPerRow = 0;
  std::string_view productText = {};       // row 1 from column 1, translated
  std::string_view firstPageCaption = {};  // row 1 from column 65 on work page 1, translated
  // Row 1 from column 65 on later work pages (but not on the form's last page), translated;
  // its edit mask shows the work page number less one.
  std::string_view pageCaption = {};
  std::string_view headings = {};  // row 2, translated
  std::string_view rule = {};      // row 3, as it is
};

struct GridContext {
  screen::Screen& screen;  // also gives the console and the session (MenuTitle, language)
  FormModel& model;
  text::TextSettings& textSettings;  // separators for the page caption's mask
  std::string_view programCode;      // names the language file
  const std::int16_t& currentPage;   // the work page on screen, for the caption
  const GridLayout& layout;
};

// Draws page `page`. Leaves style 0 and, for a page without a window of its own, the cursor at
// column 1 of row 24 or below.
void DrawPage(const GridContext& grid, std::int16_t page);

// Draws one cell's value at its place in the current colour; a row head first switches the
// four cells after it (flag 4 set when its value is blank, cleared otherwise) and draws them.
void DrawCell(const GridContext& grid, std::int16_t page, std::int16_t cell);

}  // namespace form
