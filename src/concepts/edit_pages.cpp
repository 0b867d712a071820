#include "concepts/edit_pages.h"

#include <cmath>
#include <string>

#include "platform/host_path.h"
#include "platform/key_codes.h"
#include "session/language.h"
#include "text/language_texts.h"

namespace concepts {
namespace {

using namespace platform::keys;

constexpr text::LanguageTexts kWorkFileProblemText = {
    "NO ES POT OBRIR EL FITXER DE TREBALL ", "NO SE PUEDE ABRIR EL FICHERO DE TRABAJO ",
    "NON SE PODE ABRIR O FICHEIRO DE TRABALLO ", "NON SE P\xD2T DOBRIR ETH FICH\xC8R DE TRABALH "};

void TellWorkFileProblem(WorkTable& work, form::FormRunner& runner) {
  screen::Screen& screen = runner.editor.screen;
  form::TellAndWaitKey(screen, runner.editor.keyReader,
                       std::string(kWorkFileProblemText.In(screen.session().LanguageCode)) +
                           platform::ShownPath(work.WorkFilePath()));
}

// Two stations saving the table one after the other would silently lose the first one's work:
// a message box above the question, and the confirmation page's question for this once.
constexpr text::LanguageTexts kOverwriteWhy = {
    "LA TAULA S'HA CANVIAT EN UNA ALTRA ESTACI\xE0 DES QUE L'HEU OBERTA.",
    "LA TABLA SE HA CAMBIADO EN OTRA ESTACI\xE0N DESDE QUE LA ABRI\xE0.",
    "A T\xB5"
    "BOA CAMBIOU NOUTRA ESTACI\xE0N DESDE QUE A ABRIU.",
    "ERA TAULA A CAMBIAT EN UNA AUTA ESTACION DEMPU\xD4I QUE LA DOBR\xD6RETZ."};
constexpr text::LanguageTexts kOverwriteQuestion = {
    "Voleu desar-hi la vostra c\x95pia? ",
    "\xA8"
    "Desea guardar su copia encima? ",
    "Desexa gardar a s\xA3"
    "a copia enriba? ",
    "Voletz guardar era v\x95stra c\x95pia dess\xA3s? "};

// Asks in the form's own confirmation window, preset to N, whether to save over what another
// station saved. Without a confirmation page there is no safe way to ask: the answer is no.
bool AskOverwrite(form::FormRunner& runner) {
  screen::Screen& screen = runner.editor.screen;
  const std::string_view language = screen.session().LanguageCode;
  screen.console().Beep();
  screen.ShowMessage(
      8, kOverwriteWhy.In(language));  // above the confirmation window, below the headings
  const bool yes = form::AskOnConfirmationPage(runner, kOverwriteQuestion.In(language));
  screen.WinPop();
  return yes;
}

}  // namespace

std::int16_t ShownCellCount(std::int16_t fullCount, std::int16_t page) {
  const double perRow = fullCount / static_cast<double>(kRowsPerPage);
  if (page == 1) return static_cast<std::int16_t>(std::nearbyint(perRow * kFixedConcepts));
  if (page == kWorkPages) return static_cast<std::int16_t>(std::nearbyint(perRow * 19));
  return fullCount;
}

bool EditPages(WorkTable& work, form::FormRunner& runner, std::int16_t& currentPage) {
  screen::Screen& screen = runner.editor.screen;
  screen.SetStyle("n");
  screen.console().Clear();
  // Without its own work file the run would edit nothing and a save would empty the table.
  if (!work.BuildWorkTable()) {
    TellWorkFileProblem(work, runner);
    return false;
  }
  currentPage = 1;
  std::int16_t key = 0;
  form::FormPage& page1 = runner.model.Page(1);
  for (;;) {
    if (key == kKeyPageUp) {
      --currentPage;
    } else if (key == kKeyPageDown || key == kKeyEnter) {
      ++currentPage;
    }
    work.LoadPage();
    const std::int16_t fullCount = page1.pageCellCount;
    page1.pageCellCount = ShownCellCount(fullCount, currentPage);
    form::RunForm(runner, 1, currentPage > 1 ? -1 : 0, work.LastPage() ? 0 : -1, key);
    page1.pageCellCount = fullCount;
    // Esc throws the work file away: the page need not go back into it.
    if (key != kKeyEsc) work.SavePage();
    if (key == kKeyPageUp || key == kKeyPageDown) continue;
    if (key == kKeyEnter && !work.LastPage()) continue;
    if (work.Save(key, [&runner] { return AskOverwrite(runner); }) !=
        WorkTable::SaveResult::kBackToEditing) {
      break;
    }
    key = 0;  // the operator goes on editing the page they were on
  }
  return true;
}

}  // namespace concepts
