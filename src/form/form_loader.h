// Reading the form definition file (FORMS\<program>.KFM under the root) into the FormModel,
// with every label, choice list and lookup heading translated as it is read. The loader checks
// what the rest of the program relies on (counts, cell counts, linked pages, lookup numbers,
// sizes that index or repeat, windows and the labels inside them, the confirmation page), runs
// the check its owner adds for what only the owner knows, and describes the first problem in the
// operator's language. The caller owns the model; on a problem its contents are partial and must
// not be used. Nothing here draws or waits for a key.
//
// Records, in this order (items as the ItemReader reads them; comment lines, whose first
// non-blank character is an apostrophe, may stand before each record but not inside one):
//   counts:        pageCount, maxCells
//   page p:        exit-key list, pageCellCount, pageLinkedPage, pageFrame 1..4
//                  then per cell: row, col, label, width, edit width, pad, flags, kind,
//                  lookup, choices
//   lookup count:  lookupCount (the file may end before it)
//   lookup L:      lookupAttr 0..6, heading text, lookupAttr 7
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "session/session.h"
#include "text/language_texts.h"

namespace form {

// The whole form may hold at most this many cells (pageCount x maxCells).
inline constexpr int kMaxFormCells = 32767;
// Forms are laid out on the 80-column logical screen.
inline constexpr int kFormScreenColumns = 80;

enum class FormProblemKind {
  kNone,
  kCannotOpen,
  kEmpty,
  kEndsEarly,
  kNumberTooLarge,
  kBadCounts,
  kTooManyCells,
  kBadCellCount,
  kBadLinkedPage,
  kLinkCycle,
  kBadCellSize,
  kBadRowHead,
  kBadCellLookup,
  kBadLookupCount,
  kBadLookup,
  kBadPageWindow,
  kBadLookupWindow,
  kLabelTooLong,
  kNoConfirmationPage,
  kBadConfirmationCell,
  kUnfitForOwner,  // refused by the owner's check; `detail` says why
};

struct FormProblem {
  FormProblemKind kind = FormProblemKind::kNone;
  int line = 0;  // 1-based line of the file, 0 when the problem is not tied to one
  int page = 0;
  int cell = 0;
  int lookup = 0;
  // kUnfitForOwner: the owner's own sentence (a constant table), which may name {P}, {C} and
  // {K}; without one the operator reads only that the file is not correct.
  const text::LanguageTexts* detail = nullptr;
  bool ok() const { return kind == FormProblemKind::kNone; }
};

// What a form's owner checks of a loaded form beyond what the loader knows: no problem, or one
// of kind kUnfitForOwner.
using FormCheck = std::function<FormProblem(const FormModel&)>;

using TranslateFunction = std::function<std::string(std::string_view)>;

// Reads a form file's bytes into `model`, translating texts through `translate` (label, then
// choices, per cell; the heading per lookup). Besides the counts and numbers it checks that
// every window has its bottom and right edges at or past its top and left edges, that every
// translated label ends inside its page's window (or the screen, for a page without one), and
// that the form has a confirmation page: the last page, other than the first, whose first cell
// can take the answer S (a width, not passed over, not numeric, S among its choices).
[[nodiscard]] FormProblem ParseForm(std::string_view bytes, const TranslateFunction& translate,
                                    FormModel& model);

// RootDir + "FORMS\" + programCode + ".KFM".
std::string FormFilePath(const session::Session& session, std::string_view programCode);

// One sentence for the operator naming `file` and the problem, in the language of
// `languageCode` (Catalan for any code but SPA, GLG and OCI), code page 850.
std::string DescribeFormProblem(const FormProblem& problem, std::string_view file,
                                std::string_view languageCode);

struct FormLoad {
  FormProblem problem;
  std::string message;  // DescribeFormProblem of the problem; empty when the form loaded
  bool ok() const { return problem.ok(); }
};

// LoadForm of the main flow: reads the program's form file into `model`, translating through
// the session's language file, and checks it, with `check` last when one is given.
[[nodiscard]] FormLoad LoadForm(const session::Session& session, std::string_view programCode,
                                FormModel& model, const FormCheck& check = {});

}  // namespace form
