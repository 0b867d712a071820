// The whole program in-process on a virtual console over a copy of the default installation:
// keys in, the screen and the concept file (read back through the record manager) out.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "app/program.h"
#include "platform/key_codes.h"
#include "platform/virtual_console.h"
#include "recman/btrcall.h"
#include "recman/status.h"
#include "support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace platform::keys;

struct Concept {
  int code;
  std::string name;
  int type;
  bool operator==(const Concept&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Concept& c) {
  return out << "{" << c.code << ",'" << c.name << "'," << c.type << "}";
}

class ProgramRun : public ::testing::Test {
 protected:
  ProgramRun() {
    fs::copy(std::string(ZC_SOURCE_DIR) + "/data/root", root.path(), fs::copy_options::recursive);
    fs::create_directories(root.path() / "DADES");
    fs::create_directories(root.path() / "tmp");
    root.Write("tmp/Sessio.ini", "[Menu]\r\nTitol=Conceptes\r\nNomMenu=ZCONCTAB\r\n");
    root.Write("tmp/NerlTerm.ini", "[Sistema]\r\nData=20240315\r\nIdioma=CAT\r\n");
    env.Set("KAVROOT", root.Prefix());
    env.Set("KAVTMP", root.Prefix() + "tmp");
    // The server this test binary runs on, if any, reaches the program as a station's
    // environment names it.
    if (const char* server = std::getenv("KAVDB"); server != nullptr) env.Set("KAVDB", server);
    // The program works in its root, and so does the test: db.log lands there too.
    here = fs::current_path();
    fs::current_path(root.path());
    // What the screen showed at every wait for a key, so a message that is gone by the end of
    // the run can still be read.
    console.SetWaitHook([this](std::size_t wait) {
      screensAtWaits.push_back(console.ScreenText());
      if (alsoAtWait) alsoAtWait(wait);
    });
  }
  ~ProgramRun() override { fs::current_path(here); }
  void SetUp() override {
#ifdef RECMAN_TEST_SERVER
    // The server run must not pass quietly on the embedded files.
    const char* server = std::getenv("KAVDB");
    ASSERT_NE(server, nullptr) << "no PostgreSQL server started for this binary";
    // Stations name a file by its place under their root, so every test's concept file is the
    // same one on the shared server: each test starts from it empty, made anew from its
    // template as a missing file would be.
    recman::ConfigureRecordManager({server, root.path().string() + "/"});
    std::ifstream in(root.path() / "ddf/TVRebut.xdf", std::ios::binary);
    std::string layout(std::istreambuf_iterator<char>(in), {});
    ASSERT_GE(layout.size(), 2u);
    layout.erase(0, 2);
    layout.resize(1536, ' ');
    std::string path = (root.path() / "DADES/TVRebut.dat").string();
    unsigned char block[128] = {};
    std::uint32_t length = static_cast<std::uint32_t>(layout.size());
    ASSERT_EQ(BTRCALL(recman::kOpCreate, block, layout.data(), &length, path.data(),
                      static_cast<std::uint8_t>(path.size()), 0),
              0);
#endif
  }

  // Runs the program over the keys pushed so far; the script must end the run, and all of it
  // is used unless it ends with more Enters than needed.
  void Run() {
    Program program(console, env, timer);
    // A script that runs dry ends the program through its end path; here that is a failure.
    program.exit = [](int) {
      std::fputs("the key script ran dry before the program ended\n", stderr);
      std::_Exit(3);
    };
    logLinesBefore = LogLines();
    ASSERT_EQ(program.Run(), 0);
    if (!generousEnd) {
      EXPECT_EQ(console.PendingEvents(), 0u) << "the run ended before its script";
    }
  }
  void Keys(std::initializer_list<std::uint16_t> keys) {
    for (auto k : keys) console.PushKey(k);
  }
  // Enter until page 6 ends: 19 name cells on page 6 at most, from wherever the cursor is.
  void EnterToTheEnd() {
    generousEnd = true;
    for (int i = 0; i < 20 * 5 + 19; ++i) console.PushKey(kKeyEnter);
  }

  // The stored concepts, through a record layer of our own.
  std::vector<Concept> Stored() {
    platform::VirtualConsole quiet;
    session::Session session;
    session.RootDir = root.Prefix();
    screen::Screen screen(quiet, session, env);
    records::RecordFiles files(screen, session, timer, [] { std::abort(); });
    char area[26] = {};
    std::vector<Concept> out;
    if (files.RecOpen(503, root.Prefix() + "DADES\\TVRebut", area) != 0) return out;
    for (std::int16_t s = files.RecGetByKey(503, 0, "", 1); s == 0; s = files.RecStep(503, 1)) {
      std::string name(area + 1, 20);
      name.erase(name.find_last_not_of(' ') + 1);
      out.push_back({static_cast<unsigned char>(area[0]), name,
                     static_cast<unsigned char>(area[24]) | (area[25] << 8)});
    }
    (void)files.RecReset();
    return out;
  }
  void Store(int code, std::string_view name, int type = 9) {
    platform::VirtualConsole quiet;
    session::Session session;
    session.RootDir = root.Prefix();
    screen::Screen screen(quiet, session, env);
    records::RecordFiles files(screen, session, timer, [] { std::abort(); });
    char area[26];
    std::memset(area, ' ', sizeof area);
    ASSERT_EQ(files.RecOpen(503, root.Prefix() + "DADES\\TVRebut", area), 0);
    area[0] = static_cast<char>(code);
    std::memcpy(area + 1, name.data(), name.size());
    area[21] = area[22] = area[23] = 'S';
    area[24] = static_cast<char>(type);
    area[25] = 0;
    ASSERT_EQ(files.RecInsert(503), 0);
    (void)files.RecReset();
  }
  std::string Row(int r) { return console.RowText(r); }
  // With End among the page's exit keys, Enter in a field becomes End, which ends the editing.
  void EnterSaves() {
    std::string form = root.Read("FORMS/ZCONCTAB.KFM");
    const std::string keys = "\"4900,5100,d,1b,4800,5000\"";
    const auto at = form.find(keys);
    ASSERT_NE(at, std::string::npos);
    form.replace(at, keys.size(), "\"4900,5100,d,1b,4800,5000,4f00\"");
    root.Write("FORMS/ZCONCTAB.KFM", form);
  }
  void StationSavesMeanwhile(std::string_view answers);
  // How many of the screens the run waited on show `text`.
  int ScreensShowing(std::string_view text) {
    return static_cast<int>(std::count_if(
        screensAtWaits.begin(), screensAtWaits.end(),
        [&](const std::string& screen) { return screen.find(text) != std::string::npos; }));
  }
  bool WorkFileExists() { return fs::exists(root.path() / "tmp/taula.tmp"); }
  // Lines db.log gained during the run.
  int LogLinesOfRun() { return LogLines() - logLinesBefore; }
  int LogLines() {
    const std::string log = root.Read("db.log");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

  testing_support::TempDir root;
  fs::path here;
  platform::MapEnvironment env;
  platform::VirtualConsole console;
  std::vector<std::string> screensAtWaits;
  std::function<void(std::size_t)> alsoAtWait;  // another station's work, at a given wait
  platform::FakeTimer timer;
  bool generousEnd = false;
  int logLinesBefore = 0;
};

TEST_F(ProgramRun, AnEmptyTableSavedUnchangedWritesNothing) {
  EnterToTheEnd();
  Run();
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(LogLinesOfRun(), 0);
  EXPECT_FALSE(WorkFileExists());
  // The last page shown was page 6: 19 rows, concepts 81 to 99.
  EXPECT_NE(Row(4).find("81"), std::string::npos) << Row(4);
  EXPECT_NE(Row(22).find("99"), std::string::npos) << Row(22);
  EXPECT_EQ(Row(23).find_first_not_of(' '), std::string::npos) << Row(23);
}

TEST_F(ProgramRun, PageOneShowsTenRowsAndPageUpStaysThere) {
  Keys({kKeyPageUp, kKeyPageUp, kKeyEsc});
  Run();
  EXPECT_NE(Row(1).find("CONCEPTES FIXOS"), std::string::npos) << Row(1);
  EXPECT_EQ(Row(4).substr(0, 7), "      1");
  EXPECT_EQ(Row(13).substr(0, 7), "     10");
  EXPECT_EQ(Row(14).find_first_not_of(' '), std::string::npos) << Row(14);
}

TEST_F(ProgramRun, AChangedNameIsSavedWithTheWholeTableInCodeOrder) {
  Store(128 + 5, "Cinc");
  Store(2, "Dos", 12);
  Store(128 + 9, "Nou");
  // Page 2, first name: a new definable concept 1; then on to the end.
  Keys({kKeyPageDown, kKeyPageDown});
  console.PushText("Quota anual");
  console.PushKey(kKeyEnter);
  EnterToTheEnd();
  Run();
  const std::vector<Concept> expected = {
      {2, "Dos", 2}, {129, "Quota anual", 9}, {128 + 5, "Cinc", 9}, {128 + 9, "Nou", 9}};
  EXPECT_EQ(Stored(), expected) << "a type of 12 shows as 2 and is written back as 2";
  EXPECT_EQ(LogLinesOfRun(), 4);
  EXPECT_FALSE(WorkFileExists());
}

TEST_F(ProgramRun, ABlankedNameRemovesItsConcept) {
  Store(1, "U");
  Store(3, "Tres");
  Keys({kKeyCtrlY, kKeyEnter});
  EnterToTheEnd();
  Run();
  EXPECT_EQ(Stored(), (std::vector<Concept>{{3, "Tres", 9}}));
}

TEST_F(ProgramRun, EscConfirmedWithSLeavesTheFileUntouched) {
  Store(1, "U");
  console.PushText("Canviat");
  Keys({kKeyEnter, kKeyEsc, kKeyEsc});  // back to the first cell, then leave: the question
  console.PushText("N");
  Keys({kKeyEnter, kKeyEsc});  // declined: back on the page; asked again
  console.PushText("S");
  Keys({kKeyEnter});
  // On the server backend there is no file beside the installation to look at.
  const fs::path file = root.path() / "DADES/TVRebut.dat";
  const auto before = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type{};
  Run();
  EXPECT_EQ(Stored(), (std::vector<Concept>{{1, "U", 9}}));
  if (fs::exists(file)) {
    EXPECT_EQ(fs::last_write_time(file), before);
  }
  EXPECT_EQ(LogLinesOfRun(), 0);
  EXPECT_FALSE(WorkFileExists());
}

TEST_F(ProgramRun, AnEditSurvivesPagingAway) {
  Keys({kKeyPageDown, kKeyPageDown});
  console.PushText("Segona");
  Keys({kKeyEnter});
  // Page Down goes to a page's last cell, and from there to the next page, whose first cell
  // the cursor takes; Page Up on a first cell goes to the page before.
  for (int i = 0; i < 6; ++i) console.PushKey(kKeyPageDown);  // to page 5
  for (int i = 0; i < 3; ++i) console.PushKey(kKeyPageUp);    // back to page 2
  Keys({kKeyEsc});
  console.PushText("S");
  Keys({kKeyEnter});
  Run();
  EXPECT_NE(Row(4).find("Segona"), std::string::npos) << "page 2 as last shown: " << Row(4);
  EXPECT_TRUE(Stored().empty()) << "left with Esc";
}

TEST_F(ProgramRun, PageDownOnTheLastPageStaysThere) {
  for (int i = 0; i < 14; ++i) console.PushKey(kKeyPageDown);
  Keys({kKeyEsc, kKeyEsc});  // from the last cell to the first, then leave
  Run();
  EXPECT_NE(Row(4).find("81"), std::string::npos) << Row(4);
}

TEST_F(ProgramRun, EndInThePageExitKeysEndsTheEditingAndSaves) {
  EnterSaves();
  console.PushText("Primer");
  Keys({kKeyEnter});
  Run();
  EXPECT_EQ(Stored(), (std::vector<Concept>{{1, "Primer", 9}}));
}

TEST_F(ProgramRun, PopupsTypeIntoTheNameCell) {
  console.PushKey(0x2D00, platform::kLeftAlt);  // Alt+X
  console.PushText("12+3=F");
  Keys({kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter});  // over the row's flags and type
  console.PushKey(0x2E00, platform::kLeftAlt);                    // Alt+C on the next row's name
  console.PushText("F");
  Keys({kKeyEnter});
  EnterToTheEnd();
  Run();
  const std::vector<Concept> stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], (Concept{1, "1500", 9}));
  EXPECT_EQ(stored[1], (Concept{2, "15/3/2024", 9}));
}

TEST_F(ProgramRun, WithoutAUsableTemporaryDirectoryTheOperatorIsToldWhereTheWorkFileFailed) {
  // Neither WinPush.tmp nor taula.tmp can be made in a folder that is not there; the message
  // must still show, with the path as the host writes it.
  env.Set("KAVTMP", root.Prefix() + "gone");
  Keys({kKeyEnter});
  Run();
  const std::string expected = "NO ES POT OBRIR EL FITXER DE TREBALL " + root.Prefix() + "gone/";
  EXPECT_GT(ScreensShowing(expected), 0) << "never shown: " << expected << "\nlast screen:\n"
                                         << (screensAtWaits.empty() ? "" : screensAtWaits.back());
  EXPECT_TRUE(Stored().empty());
}

// Another station saves while this one edits: the save asks before wiping that work out. The
// other station is another process (kavrec) inserting concept 2 while this run waits for its
// first key. `answers` answers each question in turn.
void ProgramRun::StationSavesMeanwhile(std::string_view answers) {
  EnterSaves();
  std::string theirs(26, ' ');
  theirs[0] = 2;
  theirs.replace(1, 4, "Seva");
  theirs[21] = theirs[22] = theirs[23] = 'S';
  theirs[24] = 9;
  theirs[25] = 0;
  root.Write("theirs.sav", "26," + theirs + "\r\n\x1a");
  // The other station has the same root, as stations sharing a server may or may not.
  const std::string command = "KAVROOT='" + root.Prefix() + "' " + std::string(ZC_KAVREC) +
                              " load " + root.Prefix() + "DADES/TVRebut.dat " + root.Prefix() +
                              "theirs.sav >/dev/null";
  alsoAtWait = [command](std::size_t wait) {
    if (wait == 1) {
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  };
  console.PushText("Meva");
  Keys({kKeyEnter});  // saves: the question
  for (std::size_t i = 0; i < answers.size(); ++i) {
    console.PushText(std::string(1, answers[i]));
    Keys({kKeyEnter});
    if (answers[i] == 'N')
      Keys({i + 1 < answers.size() ? kKeyEnter : kKeyEsc});  // save again, or leave
  }
  if (answers.back() == 'N') {
    console.PushText("S");  // yes, leave without saving
    Keys({kKeyEnter});
  }
  Run();
  alsoAtWait = nullptr;
  // Each question is a stretch of waits with the reason on screen.
  int questions = 0;
  bool shown = false;
  for (const std::string& screen : screensAtWaits) {
    const bool now =
        screen.find("LA TAULA S'HA CANVIAT EN UNA ALTRA ESTACI\xE0") != std::string::npos;
    questions += now && !shown;
    shown = now;
  }
  EXPECT_EQ(questions, static_cast<int>(answers.size()));
  EXPECT_FALSE(WorkFileExists());
}

TEST_F(ProgramRun, NoToSavingOverAnotherStationGoesBackToEditingAndEscKeepsTheirs) {
  StationSavesMeanwhile("N");
  EXPECT_EQ(Stored(), (std::vector<Concept>{{2, "Seva", 9}}));
  EXPECT_EQ(LogLinesOfRun(), 0);
}

TEST_F(ProgramRun, ASecondSaveAsksAgainAndYesSavesThisCopyOverTheirs) {
  StationSavesMeanwhile("NS");
  EXPECT_EQ(Stored(), (std::vector<Concept>{{1, "Meva", 9}}));
}

// Nobody else wrote: the save does not ask.
TEST_F(ProgramRun, ASaveWithNoOtherStationsChangesDoesNotAsk) {
  Store(2, "Seva");
  EnterSaves();
  console.PushText("Meva");
  Keys({kKeyEnter});
  Run();
  EXPECT_EQ(Stored(), (std::vector<Concept>{{1, "Meva", 9}, {2, "Seva", 9}}));
  EXPECT_EQ(ScreensShowing("ESTACI\xE0"), 0);
}

// A concept file, or its creation template, made for records of another length: every station
// stops at start-up with the fatal open message and status 28, and the file is left as it was.
TEST_F(ProgramRun, AConceptFileOfAnotherRecordLengthStopsTheStationAndStaysAsItWas) {
  const std::string path = (root.path() / "DADES/TVRebut.dat").string();
  const std::string templateBytes = root.Read("ddf/TVRebut.xdf");
  struct Case {
    int recordLength;
    bool onlyTheTemplate;
  } cases[] = {{10, false}, {200, false}, {10, true}, {200, true}};
  for (const Case& c : cases) {
#ifdef RECMAN_TEST_SERVER
    // A file on the shared server cannot be made missing, so the template alone is not tried.
    if (c.onlyTheTemplate) continue;
#endif
    SCOPED_TRACE(std::to_string(c.recordLength) + (c.onlyTheTemplate ? " template" : " file"));
    std::string layout = templateBytes;
    layout[2] = static_cast<char>(c.recordLength);
    unsigned char block[128] = {};
    std::string key = path;
    unsigned char keyOut[256] = {};  // for the calls that hand a key value back
    std::uint32_t length = 0;
    std::string record(1536, 'r');
    record[0] = 'Q';
    fs::remove(path);
    if (c.onlyTheTemplate) {
      root.Write("ddf/TVRebut.xdf", layout);
    } else {
      root.Write("ddf/TVRebut.xdf", templateBytes);
      std::string create = layout.substr(2);
      length = static_cast<std::uint32_t>(create.size());
      ASSERT_EQ(BTRCALL(recman::kOpCreate, block, create.data(), &length, key.data(),
                        static_cast<std::uint8_t>(key.size()), 0),
                0);
      ASSERT_EQ(BTRCALL(recman::kOpOpen, block, record.data(), &length, key.data(),
                        static_cast<std::uint8_t>(key.size()), 0),
                0);
      length = static_cast<std::uint32_t>(c.recordLength);
      ASSERT_EQ(BTRCALL(recman::kOpInsert, block, record.data(), &length, keyOut, 0, 0), 0);
      ASSERT_EQ(BTRCALL(recman::kOpReset, block, record.data(), &length, keyOut, 0, 0), 0);
    }
    // Enter takes the message away; then the program ends, showing what it showed.
    console.PushKey(kKeyEnter);
    EXPECT_EXIT(
        {
          Program program(console, env, timer);
          program.exit = [this](int code) {
            for (const std::string& screen : screensAtWaits) std::fputs(screen.c_str(), stderr);
            std::_Exit(code);
          };
          (void)program.Run();
          std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "NO ES POT ACCEDIR AL FITXER .*DADES.TVRebut.dat \\(28\\)");
    if (c.onlyTheTemplate) {
      EXPECT_FALSE(fs::exists(path)) << "nothing is created from such a template";
      continue;
    }
    ASSERT_EQ(BTRCALL(recman::kOpOpen, block, record.data(), &length, key.data(),
                      static_cast<std::uint8_t>(key.size()), 0),
              0);
    std::string stored(1536, '\0');
    length = static_cast<std::uint32_t>(stored.size());
    ASSERT_EQ(BTRCALL(recman::kOpGetFirst, block, stored.data(), &length, keyOut, 0, 0), 0);
    stored.resize(length);
    EXPECT_EQ(stored, record.substr(0, static_cast<std::size_t>(c.recordLength)));
    length = 1536;
    EXPECT_EQ(BTRCALL(recman::kOpGetNext, block, stored.data(), &length, keyOut, 0, 0),
              recman::kEndOfFile);
    ASSERT_EQ(BTRCALL(recman::kOpReset, block, record.data(), &length, keyOut, 0, 0), 0);
    EXPECT_EQ(LogLines(), 0) << "no insert was made";
  }
}

}  // namespace
}  // namespace app
