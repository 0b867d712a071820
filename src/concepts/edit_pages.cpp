#include "concepts/edit_pages.h"

#include <cmath>
#include <string>

#include "platform/cp850.h"
#include "platform/host_path.h"
#include "platform/key_codes.h"
#include "session/language.h"
#include "text/language_texts.h"

namespace concepts {
namespace {

using namespace platform::keys;
using platform::operator""_cp850;

// The Occitan Ê and ╚ follow the suite's own texts for a file it cannot open.
constexpr text::LanguageTexts kWorkFileProblemText = {
    "NO ES POT OBRIR EL FITXER DE TREBALL ", "NO SE PUEDE ABRIR EL FICHERO DE TRABAJO ",
    "NON SE PODE ABRIR O FICHEIRO DE TRABALLO ", "NON SE PÊT DOBRIR ETH FICH╚R DE TRABALH "_cp850};

void TellWorkFileProblem(WorkTable& work, form::FormRunner& runner) {
  screen::Screen& screen = runner.editor.screen;
  form::TellAndWaitKey(screen, runner.editor.keyReader,
                       std::string(kWorkFileProblemText.In(screen.session().LanguageCode)) +
                           platform::ShownPath(work.WorkFilePath()));
}

// Two stations saving the table one after the other would silently lose the first one's work:
// a message box above the question, and the confirmation page's question for this once.
constexpr text::LanguageTexts kOverwriteWhy = {
    "LA TAULA S'HA CANVIAT EN UNA ALTRA ESTACIÓ DES QUE L'HEU OBERTA."_cp850,
    "LA TABLA SE HA CAMBIADO EN OTRA ESTACIÓN DESDE QUE LA ABRIÓ."_cp850,
    "A TÁBOA CAMBIOU NOUTRA ESTACIÓN DESDE QUE A ABRIU."_cp850,
    "ERA TAULA A CAMBIAT EN UNA AUTA ESTACION DEMPUÈI QUE LA DOBRÍRETZ."_cp850};
constexpr text::LanguageTexts kOverwriteQuestion = {
    "Voleu desar-hi la vostra còpia? "_cp850, "¿Desea guardar su copia encima? "_cp850,
    "Desexa gardar a súa copia enriba? "_cp850, "Voletz guardar era vòstra còpia dessús? "_cp850};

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
