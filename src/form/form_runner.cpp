/*
 * Runs a loaded form for the operator one page at a time, editing cell values in place in the
 * model. RunForm opens a PageRun for one page, which draws it, edits its usable cells and moves
 * between them by the key each edit ends with. Linked pages run nested, as sub-forms, from inside
 * their parent's run, and the key that ends a sub-form decides whether the parent ends too.
 * AcceptValue stores each edited value and marks the form modified; leaving a changed page with
 * Esc can hold the operator there through a question asked on the last page.
 */
#include "form/form_runner.h"

#include <algorithm>
#include <string>

#include "form/key_codes.h"
#include "screen/text_layout.h"
#include "text/digits.h"

namespace form {
namespace {

// An all-blank text gives an empty view; used for the cursor-at-end position and the help topic.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// The keys with which a sub-form's end also ends the page that ran it.
bool EndsParentPage(std::int16_t key) {
  return key == kKeyPageUp || key == kKeyPageDown || key == kKeyEnd || key == kKeyCtrlB ||
         key == kKeyEnter || key == kKeyDown || key == kKeyUp;
}

// One run of one page, from its window's opening to its closing.
class PageRun {
 public:
  // key is the caller's variable: every edit writes it, and the caller reads it after the run to
  // learn how the page ended.
  PageRun(FormRunner& runner, int page, bool subForm, std::int16_t allowPageUp,
          std::int16_t allowPageDown, std::int16_t& key)
      : runner_(runner),
        model_(runner.model),
        screen_(runner.editor.screen),
        page_(page),
        subForm_(subForm),
        allowPageUp_(allowPageUp),
        allowPageDown_(allowPageDown),
        key_(key) {}

  // Opens the window when the page has one, draws the page, visits its cells until the page ends,
  // then asks whether it may be left; a refusal starts the visit again from the first usable cell.
  // The window is popped only when pushing it succeeded.
  void Run() {
    const FormPage& p = model_.Page(page_);
    bool window = false;
    if (p.pageFrame[1] != 0) {
      screen_.SetStyle("+n");
      window = screen_.WinPush(p.pageFrame[1], p.pageFrame[2], p.pageFrame[3], p.pageFrame[4]);
      if (window) screen_.WinFrame(screen::kFrameDouble);
      screen_.SetStyle("-");
    }
    DrawPage(runner_.Grid(), static_cast<std::int16_t>(page_));
    FindUsableCells();
    // With no usable cell, neither the target-page step nor the visit runs.
    bool visit = first_ <= last_;
    // When the linked run already ended this page, no cell here is visited.
    if (visit) visit = !EnterTargetPage();
    while (true) {
      if (visit) VisitCells();
      if (!ConfirmLeave(runner_, static_cast<std::int16_t>(page_), key_)) break;
      visit = true;
    }
    if (window) screen_.WinPop();
  }

 private:
  const FormPage& Page() const { return model_.Page(page_); }
  // Bounded by the cells vector as well, so a count larger than the slots is never read past their
  // end.
  int CellCount() const {
    return std::min<int>(Page().pageCellCount, static_cast<int>(Page().cells.size()) - 1);
  }
  bool PassedOver(int c) const { return (model_.Cell(page_, c).cellFlags & kFlagPassedOver) != 0; }

  // Drawing a row head switches the cells after it, so the bounds move after every edit.
  void FindUsableCells() {
    // With every cell passed over, first_ ends above last_, which Run and VisitCells read as
    // nothing to visit.
    first_ = CellCount() + 1;
    last_ = 0;
    for (int c = 1; c <= CellCount(); ++c) {
      if (PassedOver(c)) continue;
      first_ = std::min(first_, c);
      last_ = c;
    }
  }

  // Follows linked pages towards the page last left by Page Up or Page Down; true when the run
  // of the linked page ended this page too.
  bool EnterTargetPage() {
    // Example: page 1 links to 2 and 2 to 3, and the operator left page 3 by Page Down, so
    // TargetPage is 3. Re-entering page 1 follows 1, 2, 3, finds 3 and runs page 2 as a sub-form;
    // page 2 does the same for page 3; page 3 is the target itself, so it clears TargetPage and is
    // visited normally.
    std::int16_t& target = runner_.TargetPage;
    int t = page_;
    // The loader refuses cycles of linked pages; the bound keeps a model built otherwise safe.
    for (int steps = 0; target != t && target > 0 && model_.HasPage(t) &&
                        model_.Page(t).pageLinkedPage != 0 && steps <= model_.pageCount;
         ++steps) {
      t = model_.Page(t).pageLinkedPage;
    }
    // A target not on this page's chain is forgotten.
    if (t != target) target = 0;
    const std::int16_t linked = Page().pageLinkedPage;
    // Only a target further along the chain, on a page with a link, runs the linked page as a
    // sub-form; whether its ending key also ends this page is returned.
    if (target > 0 && target != page_ && linked != 0) {
      RunForm(runner_, static_cast<std::int16_t>(-linked), allowPageUp_, allowPageDown_, key_);
      return EndsParentPage(key_);
    }
    target = 0;
    return false;
  }

  // Starts at the first usable cell and goes on while c lies within the bounds, which EditCell may
  // move; Move returning false, or moving c out of the bounds, ends the visit.
  void VisitCells() {
    int c = first_;
    while (c >= first_ && c <= last_) {
      const bool passedOver = PassedOver(c);
      if (!passedOver) EditCell(c);
      const int before = c;
      if (!Move(c)) return;
      // A key that stays put on a cell it should pass over would never be read again.
      if (c == before && passedOver) c = first_;
    }
  }

  // Paired with the "-" at the end of EditCell; the F4 branch undoes and repeats this call so the
  // pairing still holds.
  void SetCellExitKeys(bool masked) {
    ExitKeySet& keys = runner_.editor.exitKeys;
    SetExitKeys(keys, "+ea", Page().pageExitKeys + ",3b00");
    if (masked) SetExitKeys(keys, "h", "");
  }

  void EditCell(int c) {
    FieldEditor& editor = runner_.editor;
    platform::Console& console = screen_.console();
    const FormCell& cell = model_.Cell(page_, c);
    const int row = cell.cellRow;
    // The field starts right after the label.
    const int column = cell.cellCol + static_cast<int>(cell.cellLabel.size());
    // A cell marked afresh or masked opens blank instead of showing its stored value.
    const bool afresh = (cell.cellFlags & (kFlagEnteredAfresh | kFlagMasked)) != 0;
    const bool masked = (cell.cellFlags & kFlagMasked) != 0;
    SetCellExitKeys(masked);
    std::string text =
        afresh ? std::string(static_cast<std::size_t>(std::max<int>(cell.cellWidth, 0)), ' ')
               : text::FixedText(cell.cellValue, cell.cellWidth);
    // The pad after the field is blanked before editing starts.
    if (cell.cellPad != 0) {
      screen_.WinLocate(row, column + cell.cellWidth);
      console.WriteBlanks(cell.cellPad);
    }

    bool refused = false;
    // The cell is edited again, with a beep, for as long as its value or the list choice is
    // refused.
    do {
      SetFieldChoices(editor, cell.cellChoices);
      std::int16_t pos = 1;
      // Example: for the text "AB" followed by blanks, editing starts at position 3.
      if (cell.cellFlags & kFlagCursorAtEnd) {
        pos = static_cast<std::int16_t>(WithoutTrailingBlanks(text).size() + 1);
      }
      key_ = EditField(editor, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column),
                       cell.cellEditWidth, text, pos);
      refused = false;
      // Help is shown only when the session names a topic.
      if (key_ == kKeyF1) {
        const std::string_view topic = WithoutTrailingBlanks(screen_.session().HelpTopic);
        if (!topic.empty()) screen_.ShowHelp(topic);
        key_ = 0;
      } else if (key_ == kKeyF4) {
        key_ = 0;
        if (cell.cellLookup > 0) {
          // A missing BrowseList counts as cancelled, giving -1.
          const std::int16_t cancelled =
              runner_.BrowseList ? runner_.BrowseList(cell.cellLookup) : std::int16_t{-1};
          // The list brackets its own keys with the one save slot, which leaves the slot free
          // and the caller's set in force: this cell's keys are set again.
          SetExitKeys(editor.exitKeys, "-", "");
          SetCellExitKeys(masked);
          // A cancelled list asks for the same cell again.
          if (cancelled != 0) {
            refused = true;
          } else {
            // Example: after a choice from the list on cell 5 of a 5-cell page without a link,
            // Enter carries the operator past the last cell and off the page; otherwise Down moves
            // on as it would from the keyboard.
            key_ = c == Page().pageCellCount && Page().pageLinkedPage == 0 ? kKeyEnter : kKeyDown;
          }
        }
      } else {
        // Rewrites the field with the edited text and blanks the pad after it.
        if (cell.cellPad != 0 && !PassedOver(c)) {
          screen_.WinLocate(row, column);
          // A hidden value never reaches the screen, not even for a moment.
          console.Write(masked ? std::string(text.size(), ' ') : text);
          console.WriteBlanks(cell.cellPad);
        }
        // Esc drops the edit: the cell is redrawn from its stored value.
        if (key_ == kKeyEsc) {
          DrawCell(runner_.Grid(), static_cast<std::int16_t>(page_), static_cast<std::int16_t>(c));
        } else {
          // Leaving a fresh-entry cell blank keeps the stored value instead of storing blanks.
          if (afresh && screen::IsFilledWith(text, ' ')) text = cell.cellValue;
          refused = AcceptValue(runner_, static_cast<std::int16_t>(page_), text,
                                static_cast<std::int16_t>(c), key_) != 0;
        }
      }
      // An accepted value may redraw a row head and switch cells, so the bounds are found again.
      FindUsableCells();
      if (refused) console.Beep();
    } while (refused);

    if (masked) SetExitKeys(editor.exitKeys, "v", "");
    SetExitKeys(editor.exitKeys, "-", "");
  }

  // Applies key_ to the current cell c; false when the page ends.
  bool Move(int& c) {
    const std::int16_t linked = Page().pageLinkedPage;
    switch (key_) {
      case kKeyPageUp:
        // Page Up first goes to the first usable cell; only from there, and only when allowed,
        // does it leave, remembering this page for EnterTargetPage. Page Down works the same way
        // towards the last cell.
        if (c > first_ || allowPageUp_ == 0) {
          c = first_;
          return true;
        }
        runner_.TargetPage = static_cast<std::int16_t>(page_);
        return false;
      case kKeyPageDown:
        if (c < last_ || allowPageDown_ == 0) {
          c = last_;
          return true;
        }
        runner_.TargetPage = static_cast<std::int16_t>(page_);
        return false;
      case kKeyEnd:
      case kKeyCtrlB:
        return false;
      case kKeyEsc:
        // Esc first returns to the first usable cell and ends the page from there.
        if (c > first_) {
          c = first_;
          return true;
        }
        return false;
      case kKeyEnter:
      case kKeyDown:
      case kKeyF2:
        // A linked page runs as a sub-form when leaving the last usable cell, or at once on F2;
        // this page goes on unless the sub-form's key ends it too.
        if ((c == last_ || key_ == kKeyF2) && linked > 0) {
          RunForm(runner_, static_cast<std::int16_t>(-linked), allowPageUp_, allowPageDown_, key_);
          return !EndsParentPage(key_);
        }
        // Enter always advances, so from the last cell it leaves the bounds and ends the visit;
        // Down stops at the last cell; F2 on a page without a link stays put.
        if (key_ == kKeyEnter || (key_ == kKeyDown && c < last_)) ++c;
        return true;
      case kKeyUp:
        if (c > first_) {
          --c;
          return true;
        }
        // At the first cell of a sub-form, Up returns to the parent as Esc, which does not end the
        // parent.
        if (subForm_) {
          key_ = kKeyEsc;
          return false;
        }
        return true;
      case kKeyNone:
        return true;
      default:
        // Negative keys are mouse clicks; any other key ends the page.
        if (key_ < 0) {
          MoveToClickedCell(c);
          return true;
        }
        return false;
    }
  }

  void MoveToClickedCell(int& c) const {
    // Click coordinates are made relative to the window's top-left corner before they are compared
    // with cell positions.
    const int column = FieldClickColumn(key_) - Page().pageFrame[2];
    const int row = FieldClickRow(key_) - Page().pageFrame[1];
    for (int i = 1; i <= CellCount(); ++i) {
      if (PassedOver(i)) continue;
      const FormCell& cell = model_.Cell(page_, i);
      // Example: column 5, a 6-character label, edit width 20, width 60 and pad 0 give 3 lines and
      // columns 5 to 30. The first usable cell whose area holds the click wins; a click outside
      // them all leaves c as it was.
      const int lines = cell.cellEditWidth != 0 ? cell.cellWidth / cell.cellEditWidth : 1;
      const int width = cell.cellEditWidth != 0 ? cell.cellEditWidth : cell.cellWidth;
      const int left = cell.cellCol;
      const int right =
          cell.cellCol + static_cast<int>(cell.cellLabel.size()) + width + cell.cellPad - 1;
      if (row >= cell.cellRow && row <= cell.cellRow + lines - 1 && column >= left &&
          column <= right) {
        c = i;
        return;
      }
    }
  }

  FormRunner& runner_;
  FormModel& model_;
  screen::Screen& screen_;
  const int page_;
  const bool subForm_;
  const std::int16_t allowPageUp_;
  const std::int16_t allowPageDown_;
  std::int16_t& key_;
  // first_ above last_ means there is no usable cell.
  int first_ = 1;
  int last_ = 0;
};

}  // namespace

void RunForm(FormRunner& runner, std::int16_t page, std::int16_t allowPageUp,
             std::int16_t allowPageDown, std::int16_t& key) {
  // A negative page number runs that page as a sub-form; an absent page does nothing and leaves
  // key as it was.
  const bool subForm = page < 0;
  const int p = subForm ? -static_cast<int>(page) : page;
  if (!runner.model.HasPage(p)) return;
  PageRun(runner, p, subForm, allowPageUp, allowPageDown, key).Run();
}

std::int16_t AcceptValue(FormRunner& runner, std::int16_t page, std::string_view text,
                         std::int16_t cell, std::int16_t /*key*/) {
  // Returns -1 for a refused value, 0 once it is stored and redrawn.
  if (!runner.model.HasCell(page, cell)) return -1;
  FormCell& target = runner.model.Cell(page, cell);
  // Numeric cells are checked with nothing allowed, so they take neither sign nor point.
  if (target.cellKind == kKindNumeric && CheckNumberText(text, "") != 0) return -1;
  // Only a value actually stored counts as a change: a refused one leaves the cell as it was.
  std::string stored = text::FixedText(text, target.cellWidth);
  if (stored != target.cellValue) runner.FormModified = -1;
  target.cellValue = std::move(stored);
  // Redrawing may switch the cells after a row head.
  DrawCell(runner.Grid(), page, cell);
  return 0;
}

std::int16_t CheckNumberText(std::string_view text, std::string_view allowed) {
  // Blanks anywhere are ignored, and an empty or all-blank text passes. With allowed "-.", "-1.5"
  // passes but "1-" and "1.2.3" are refused; with nothing allowed, only digits and blanks pass.
  const bool pointAllowed = allowed.find('.') != std::string_view::npos;
  const bool signAllowed = allowed.find_first_of("+-") != std::string_view::npos;
  bool sign = false;
  bool digit = false;
  bool point = false;
  for (char ch : text) {
    if (ch == '+' || ch == '-') {
      if (!signAllowed || sign || digit || point) return -1;
      sign = true;
    } else if (ch == '.') {
      if (!pointAllowed || point) return -1;
      point = true;
    } else if (ch >= '0' && ch <= '9') {
      digit = true;
    } else if (ch != ' ') {
      return -1;
    }
  }
  return 0;
}

bool ConfirmLeave(FormRunner& runner, std::int16_t page, std::int16_t key) {
  FormModel& model = runner.model;
  // Only leaving a page before the last one with Esc after a change is questioned; true keeps the
  // operator on the page.
  if (page >= model.pageCount || runner.FormModified == 0 || key != kKeyEsc) return false;
  // A form without a question to ask cannot hold the operator on the page for ever.
  if (!model.HasCell(model.pageCount, 1)) return false;
  return !AskOnConfirmationPage(runner);
}

bool AskOnConfirmationPage(FormRunner& runner, std::string_view question) {
  FormModel& model = runner.model;
  // Saves the answer cell's label, shows question in its place when one is given, presets N and
  // runs the last page with Page Up and Page Down refused. The label is restored afterwards, and
  // the answer counts as yes only when it equals S fitted to the cell's width.
  if (model.pageCount < 2 || !model.HasCell(model.pageCount, 1)) return false;
  FormCell& answer = model.Cell(model.pageCount, 1);
  const std::string label = answer.cellLabel;
  if (!question.empty()) answer.cellLabel = std::string(question);
  answer.cellValue = text::FixedText("N", answer.cellWidth);
  std::int16_t confirmation = 0;
  // Running the last page never asks again, since ConfirmLeave questions only pages before it.
  RunForm(runner, model.pageCount, 0, 0, confirmation);
  answer.cellLabel = label;
  return answer.cellValue == text::FixedText("S", answer.cellWidth);
}

}  // namespace form
