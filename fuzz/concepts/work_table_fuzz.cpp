// Arbitrary bytes as taula.tmp, put in place after the work table was built (anything that can
// write the operator's terminal directory can change it during a run): every page loads with
// each cell keeping its width, and the save that reads the rows back either writes a table of
// whole concepts or says it did not, leaving the concept file readable.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "../scratch_dir.h"
#include "concepts/work_table.h"
#include "platform/environment.h"
#include "platform/timer.h"
#include "platform/virtual_console.h"
#include "support/grid_form.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

using testing_support::GridForm;

struct World {
  World() : screen(console, session, environment) {
    const std::string& directory = scratch.path;
    std::filesystem::create_directories(directory + "/DADES");
    std::filesystem::create_directories(directory + "/ddf");
    std::filesystem::copy_file(std::string(ZC_SOURCE_DIR) + "/data/root/ddf/TVRebut.xdf",
                               directory + "/ddf/TVRebut.xdf");
    session.RootDir = directory + "/";
    session.TempDir = directory + "/";
    session.LanguageCode = "CAT";
    session.StylePalette = {{{15, 0}, {7, 1}, {0, 7}, {14, 4}, {1, 3}}};
    Check(files.RecOpen(concepts::kConceptFileId, session.RootDir + "DADES\\TVRebut", record) == 0);
  }

  fuzz_support::ScratchDir scratch{"work-table-fuzz"};
  session::Session session;
  platform::MapEnvironment environment;
  platform::VirtualConsole console;
  platform::FakeTimer timer;
  screen::Screen screen;
  records::RecordFiles files{screen, session, timer, [] { std::abort(); }};
  char record[concepts::kConceptRecordSize] = {};
  form::FormModel model = GridForm();
  std::int16_t formModified = 0;
  std::int16_t currentPage = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  concepts::WorkTable table(world.model, world.files, world.record, world.screen, world.session,
                            world.formModified, world.currentPage);
  Check(table.BuildWorkTable());
  {
    std::ofstream out(table.WorkFilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (std::int16_t page = 1; page <= concepts::kWorkPages; ++page) {
    world.currentPage = page;
    table.LoadPage();
    for (int c = 1; c <= 120; ++c) {
      const form::FormCell& cell = world.model.Cell(1, c);
      Check(cell.cellValue.size() == static_cast<std::size_t>(cell.cellWidth));
    }
  }
  world.formModified = -1;
  // A save that cannot be made (two rows with one code) says so and waits for a key.
  world.console.PushKey(13);
  (void)table.WriteBack(13);
  while (world.console.PendingEvents() > 0) (void)world.console.WaitEvent();
  Check(world.screen.WinDepth() == 0);
  Check(!std::filesystem::exists(table.WorkFilePath()));
  // What the save left is a table this program reads again.
  int stored = 0;
  for (std::int16_t s = world.files.RecGetByKey(concepts::kConceptFileId, 0, "", 1); s == 0;
       s = world.files.RecStep(concepts::kConceptFileId, 1)) {
    Check(++stored <= 120);
  }
  return 0;
}
