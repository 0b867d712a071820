#include "app/program.h"

#include <cstdlib>
#include <string_view>

#include "app/command_line.h"
#include "concepts/concept_grid.h"
#include "concepts/edit_pages.h"
#include "form/form_loader.h"
#include "platform/cp850.h"
#include "platform/file.h"
#include "recman/btrcall.h"
#include "session/language.h"
#include "session/settings.h"
#include "text/language_texts.h"

namespace app {
namespace {

using platform::operator""_cp850;

// What a terminal smaller than the screen shows, in the session's language.
constexpr text::LanguageTexts kSmallScreenText = {
    "La finestra del terminal és massa petita. Amplieu-la fins a 80 x 25 com a mínim, o "
    "premeu Esc per sortir sense desar."_cp850,
    "La ventana del terminal es demasiado pequeña. Amplíela hasta 80 x 25 como mínimo, o "
    "pulse Esc para salir sin guardar."_cp850,
    "A xanela do terminal é demasiado pequena. Amplíea até 80 x 25 como mínimo, ou prema "
    "Esc para saír sen gardar."_cp850,
    "La fenèstra del terminal es tròp pichona. Agrandissètz-la fins a 80 x 25 "
    "al mens, o quichatz Esc per sortir sens enregistrar."_cp850};

}  // namespace

Program::Program(platform::Console& console, const platform::Environment& environment,
                 platform::Timer& timer)
    : exit([](int code) { std::exit(code); }),
      console_(console),
      environment_(environment),
      // Named before the form is loaded: the language file takes its name from it.
      programCode_("ZCONCTAB"),
      screen_(console, session_, environment),
      fieldEditor_(screen_, keyReader_, exitKeys_, textSettings_),
      formRunner_(fieldEditor_, formModel_, programCode_, formModified_, currentPage_),
      popups_(popups::PopupContext{screen_, keyReader_, exitKeys_, textSettings_}),
      recordFiles_(screen_, session_, timer, [this] { EndNow(); }),
      browse_{screen_, keyReader_, exitKeys_, formModel_, recordFiles_, {}, {}, {}},
      workTable_(formModel_, recordFiles_, conceptRecord_.data(), screen_, session_, formModified_,
                 currentPage_) {
  keyReader_.Popups = &popups_;
  formRunner_.gridLayout = concepts::kConceptGrid;
  // F4 opens the cell's pick list; its search page runs through the same form runner, and a
  // long scan of a record file looks at the keyboard so that Esc can stop it.
  browse_.runSearchPage = [this](std::int16_t page, std::int16_t& key) {
    form::RunForm(formRunner_, page, 0, 0, key);
  };
  browse_.takeWaitingKey = [this]() -> std::int16_t {
    return console_.InputWaiting() ? form::WaitKey(console_, keyReader_) : std::int16_t{0};
  };
  formRunner_.BrowseList = [this](std::int16_t lookup) {
    std::int16_t cancelled = form::kBrowseCancelled;
    form::BrowseList(browse_, lookup, cancelled);
    return cancelled;
  };
}

int Program::Run() {
  console_.SetEndHandler([this] { EndNow(); });
  console_.SetCursorSize(0);
  session_ = session::SetUpSession(environment_);
  console_.SetSmallScreenNotice(kSmallScreenText.In(session_.LanguageCode));
  // With no root the current directory stays, and every installation path is relative to it.
  if (!session_.RootDir.empty()) {
    [[maybe_unused]] const bool changed = platform::ChangeDirectory(session_.RootDir);
  }
  textSettings_ = session::MakeTextSettings(session_.RootDir);
  // The loader checks what the rest of the program relies on, the concept grid included; a form
  // it refuses ends the run before any record file is touched.
  if (const form::FormLoad load =
          form::LoadForm(session_, programCode_, formModel_, concepts::CheckConceptGrid);
      !load.ok()) {
    ShowFatal(load.message);
    return 0;
  }
  // The record manager keeps its files where this run's environment says, on a server or in
  // the installation.
  recman::ConfigureRecordManager({environment_.GetHost("KAVDB"), environment_.GetHost("KAVROOT")});
  // A file that cannot be opened or created does not come back: the operator is told, and
  // the program ends through EndNow.
  conceptFileStatus_ = recordFiles_.RecOpen(
      kConceptFileId, session_.RootDir + std::string(kConceptFileName), conceptRecord_);
  concepts::EditPages(workTable_, formRunner_, currentPage_);
  console_.FinishInput();
  CloseAll();
  return 0;
}

void Program::CloseAll() {
  // Ordinary files are closed by their owners as each operation ends, so only the record
  // manager's remain.
  conceptFileStatus_ = recordFiles_.RecReset();
}

void Program::ShowFatal(const std::string& message) {
  form::TellAndWaitKey(screen_, keyReader_, message);
}

void Program::EndNow() {
  // Input is gone or the program was told to end: nothing typed so far is saved.
  console_.FinishInput();
  workTable_.Discard();
  CloseAll();
  if (restoreConsole) restoreConsole();
  exit(0);
  std::abort();  // `exit` must not return
}

}  // namespace app
