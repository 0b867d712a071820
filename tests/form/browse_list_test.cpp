/*
 * Tests BrowseList, the framed, scrolling pick list of a form lookup, by driving it through a
 * virtual console and reading back what it drew. The fixture builds a session under a temporary
 * root and defines lookup 1, whose window is 4 rows by 20 columns inside its frame, and a second
 * lookup. Rows come either from a Browse.tmp row file that PrepareRows writes or from a record
 * file that OpenConcepts fills, with rowText turning the record area into row text. Run queues a
 * key script and snapshots the list once the keys run out. It then closes the list with Esc and
 * checks that exit keys, styles, windows, locks and the row file were all given back.
 */
#include "form/browse_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/key_codes.h"
#include "platform/virtual_console.h"
#include "support/temp_dir.h"

namespace form {
namespace {

namespace fs = std::filesystem;
// The file number under which OpenConcepts opens the concept file, and which tests store in a
// lookup's file slot so that lookup lists records.
constexpr std::int16_t kConcepts = 503;
using namespace platform::keys;
// The attribute of style 4 ("u", the bar) under the fixture's palette.
constexpr std::uint8_t kBarAttribute = 0x31;

// The list window of lookup 1: rows 5-10, columns 10-31, so 4 rows of 20 columns inside.
constexpr int kWindowTop = 5, kWindowLeft = 10, kHeight = 4, kWidth = 20;

// Reads the template as raw bytes so the fixture can copy it under the temporary root before any
// record file is opened.
std::string TemplateBytes() {
  std::ifstream in(std::string(ZC_SOURCE_DIR) + "/data/root/ddf/TVRebut.xdf", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the list showed while it waited for the key after the script.
struct View {
  std::string heading;            // the top frame line, corners included
  std::vector<std::string> rows;  // the window's rows, inside the frame
  int bar = 0;                    // the highlighted row, 0 when none
};

class BrowseListTest : public ::testing::Test {
 protected:
  // RootDir and TempDir share the temporary prefix, so Browse.tmp is written where Run later
  // checks that it was deleted.
  BrowseListTest() : screen(console, session, environment) {
    session.RootDir = root.Prefix();
    session.TempDir = root.Prefix();
    session.LanguageCode = "CAT";
    // Style n takes pair n, packed as background times 16 plus foreground: style 4 {1, 3} gives 3
    // * 16 + 1 = 0x31, the bar attribute.
    session.StylePalette = {{{15, 0}, {7, 1}, {0, 7}, {14, 4}, {1, 3}}};
    root.Write("ddf/TVRebut.xdf", TemplateBytes());
    fs::create_directories(root.path() / "DADES");
    // Three slots with a count of 2 make lookups 1 and 2 valid and leave slot 0 unused; lookup 3
    // is out of range, which the last test relies on.
    model.lookupCount = 2;
    model.lookups.resize(3);
    // Frame rows 5 to 10 and columns 10 to 31; the frame takes one cell on each side, leaving 4
    // rows of 20 columns for entries.
    model.lookups[1].lookupAttr = {
        0, 0, kWindowTop, kWindowLeft, kWindowTop + kHeight + 1, kWindowLeft + kWidth + 1, 0, 0};
    model.lookups[1].lookupText = "CODI_CLIENT NOM";
    model.lookups[2].lookupAttr = {0, 0, 2, 40, 8, 70, 0, 0};
    model.lookups[2].lookupText = "SEGONA";
    // A saved level with its own key lets Run check that BrowseList restores the current set, the
    // saved set and the depth, not only the current keys.
    exitKeys.ExitKeys = {13, 27};
    exitKeys.ExitResults = {13, 27};
    exitKeys.ExitSaveDepth = 1;  // as inside a field edit of the form runner
    exitKeys.SavedExitKeys = {0x3B00};
    exitKeys.SavedExitResults = {0x3B00};
    // Shows the first 21 bytes of the record area as the row and counts calls, so a test can bound
    // how many records the list read.
    context.rowText = [this](const records::BrowseState&) {
      ++rowTextCalls;
      return std::string(area, 21);
    };
  }
  // Closes any file OpenConcepts opened so it does not outlive the test; the result is ignored.
  ~BrowseListTest() override { (void)files.RecReset(); }

  // A row file as another program would leave it: entry k has the text `text(k)` and record
  // position 100 + k.
  void PrepareRows(int count, const std::function<std::string(int)>& text) {
    // Each header stores the 1-based byte offset of the previous entry's header, the record
    // position and the row length; entry 1 sits at offset 1 with previous 0.
    std::string bytes;
    std::int32_t previous = 0;
    for (int k = 1; k <= count; ++k) {
      const std::string row = text(k);
      // The header of entry k starts where the bytes so far end, so its 1-based offset is the
      // current size plus one; it becomes the next entry's previous link.
      const auto at = static_cast<std::int32_t>(bytes.size()) + 1;
      bytes += records::EncodeRowHeader({previous, 100 + k, static_cast<std::int16_t>(row.size())});
      bytes += row;
      previous = at;
    }
    root.Write("Browse.tmp", bytes);
  }
  void PrepareEntries(int count) {
    PrepareRows(count, [](int k) { return "Entry " + std::to_string(k); });
  }
  // The concept file with one record per code, listed by lookup 1 with key 0.
  void OpenConcepts(std::string_view codes) {
    // RecOpen is given area as the record area; each RecInsert below stores whatever area holds at
    // that moment.
    ASSERT_EQ(files.RecOpen(kConcepts, root.Prefix() + "DADES\\TVRebut", area), 0);
    for (char code : codes) {
      // Record layout: the code at byte 0, "Concept " from byte 2 and the code again at byte 10,
      // so code A reads "A Concept A" in its first 11 bytes.
      std::memset(area, ' ', sizeof area);
      area[0] = code;
      std::memcpy(area + 2, "Concept ", 8);
      area[10] = code;
      ASSERT_EQ(files.RecInsert(kConcepts), 0);
    }
    model.lookups[1].lookupAttr[kLookupFile] = kConcepts;
  }

  // Runs lookup `lookup` with the keys of `script`; once they are used up, looks at the list and
  // closes it with Esc. Checks that everything taken on opening was given back.
  View Run(const std::vector<std::uint16_t>& script, std::int16_t lookup = 1) {
    for (std::uint16_t key : script) console.PushKey(key);
    View view;
    // Runs only when the script is used up. Columns are 1-based: the heading covers columns left
    // to right, corners included (22 cells here), and each row covers columns left+1 to right-1
    // (20 cells).
    console.SetEndHandler([&] {
      const screen::WindowRect& window = screen.CurrentWindow();
      view.heading =
          console.RowText(window.top).substr(window.left - 1, window.right - window.left + 1);
      for (int row = window.top + 1; row < window.bottom; ++row) {
        view.rows.push_back(
            console.RowText(row).substr(window.left, window.right - window.left - 1));
        // The bar is found by its attribute; row - window.top makes the first row inside the frame
        // number 1.
        if (console.AttributeAt(row, window.left + 1) == kBarAttribute) {
          view.bar = row - window.top;
        }
      }
      // Closing with Esc means the list always ends after the snapshot, whether or not a pick was
      // made.
      console.PushKey(kKeyEsc);
    });
    const ExitKeySet exitKeysBefore = exitKeys;
    const int styleBefore = screen.CurrentStyle();
    // A fresh pick stops a result left by an earlier Run from passing this one's checks.
    pick = BrowsePick{};
    BrowseList(context, lookup, cancelled, &pick);
    console.SetEndHandler(nullptr);
    // Every scripted key must be consumed, so a key the list ignored or ended on early shows up
    // here.
    EXPECT_EQ(console.PendingEvents(), 0u);
    EXPECT_EQ(exitKeys.ExitKeys, exitKeysBefore.ExitKeys);
    EXPECT_EQ(exitKeys.SavedExitKeys, exitKeysBefore.SavedExitKeys);
    EXPECT_EQ(exitKeys.ExitSaveDepth, exitKeysBefore.ExitSaveDepth);
    EXPECT_EQ(screen.CurrentStyle(), styleBefore);
    EXPECT_EQ(screen.SavedStyles(), 0u);
    EXPECT_EQ(screen.WinDepth(), 0);
    EXPECT_TRUE(files.LockStack().empty());
    EXPECT_FALSE(fs::exists(root.path() / "Browse.tmp")) << "the row file is deleted";
    return view;
  }

  testing_support::TempDir root;
  session::Session session;
  platform::MapEnvironment environment;
  platform::VirtualConsole console;
  platform::FakeTimer timer;
  screen::Screen screen;
  records::RecordFiles files{screen, session, timer, [] { std::exit(0); }};
  KeyReaderState keys;
  ExitKeySet exitKeys;
  FormModel model;
  // The hooks start empty; tests set rowText, takeWaitingKey and runSearchPage by name when they
  // need them.
  BrowseContext context{screen, keys, exitKeys, model, files, {}, {}, {}};
  // 26 bytes hold the 11 bytes OpenConcepts writes, and rowText reads 21 of them.
  char area[26] = {};
  int rowTextCalls = 0;
  std::int16_t cancelled = 0;
  BrowsePick pick;
};

std::string Padded(std::string text) {
  text.resize(kWidth, ' ');
  return text;
}

// The window rows showing entries first..last, blank below.
std::vector<std::string> Entries(int first, int last) {
  std::vector<std::string> rows;
  for (int k = first; k <= last; ++k) rows.push_back(Padded("Entry " + std::to_string(k)));
  while (rows.size() < static_cast<std::size_t>(kHeight)) rows.push_back(Padded(""));
  return rows;
}

// On an empty list no move key changes anything, and both Enter and Esc report a cancel because
// there is nothing to pick.
TEST_F(BrowseListTest, AnEmptyListShowsBlankRowsWithTheBarOnRowOneAndPicksNothing) {
  const View view = Run({kKeyDown, kKeyPageDown, kKeyUp, kKeyPageUp, kKeyLeft, kKeyRight});
  EXPECT_EQ(view.rows, Entries(1, 0));
  EXPECT_EQ(view.bar, 1);
  for (std::uint16_t key : {kKeyEnter, kKeyEsc}) {
    cancelled = 0;
    Run({key});
    EXPECT_EQ(cancelled, kBrowseCancelled) << key;
  }

  // This program's hook: a record-backed list reads its records and lists none of them.
  OpenConcepts("ABC");
  // Without rowText the three records yield no row, so the list still opens with the bar on row 1
  // and Enter cancels.
  context.rowText = nullptr;
  EXPECT_EQ(Run({}).bar, 1);
  Run({kKeyEnter});
  EXPECT_EQ(cancelled, kBrowseCancelled);
}

// Example: "page down keeps the bar row" moves the bar to entry 2, then Page Down shifts the view
// by four rows to 5-8, leaving the bar on row 2 (entry 6).
TEST_F(BrowseListTest, VerticalMovesOverTenEntriesInFourRows) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
    int first, last, bar;
  } cases[] = {
      {"opened", {}, 1, 4, 1},
      {"down three times", {kKeyDown, kKeyDown, kKeyDown}, 1, 4, 4},
      {"the fourth down scrolls", {kKeyDown, kKeyDown, kKeyDown, kKeyDown}, 2, 5, 4},
      {"up at the top", {kKeyUp}, 1, 4, 1},
      {"up on row 1 scrolls back",
       {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyUp, kKeyUp, kKeyUp, kKeyUp},
       3,
       6,
       1},
      {"page down keeps the bar row", {kKeyDown, kKeyPageDown}, 5, 8, 2},
      {"page up keeps the bar row", {kKeyPageDown, kKeyDown, kKeyDown, kKeyPageUp}, 1, 4, 3},
      {"page up from 3-6, bar on 3",
       {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyUp, kKeyPageUp},
       1,
       4,
       1},
      {"page up from 2-5, bar on 4", {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyPageUp}, 1, 4, 1},
      {"page down to the end",
       {kKeyDown, kKeyDown, kKeyDown, kKeyPageDown, kKeyPageDown},
       9,
       10,
       2},
      {"page down past the end",
       {kKeyPageDown, kKeyPageDown, kKeyPageDown, kKeyPageDown},
       9,
       10,
       1},
      {"down at the end", {kKeyPageDown, kKeyPageDown, kKeyDown, kKeyDown, kKeyDown}, 9, 10, 2},
      {"down to the last", std::vector<std::uint16_t>(12, kKeyDown), 7, 10, 4},
      {"page up at the top", {kKeyDown, kKeyPageUp}, 1, 4, 2},
  };
  for (const Case& c : cases) {
    // Run checks that BrowseList deletes the row file, so every case writes a new one.
    PrepareEntries(10);
    const View view = Run(c.keys);
    EXPECT_EQ(view.rows, Entries(c.first, c.last)) << c.name;
    EXPECT_EQ(view.bar, c.bar) << c.name;
  }
}

TEST_F(BrowseListTest, EnterPicksTheEntryUnderTheBar) {
  PrepareEntries(10);
  // Three Downs bring the bar to row 4, the fourth scrolls to 2-5, the fifth to 3-6, so the bar
  // rests on entry 6, whose record position is 100 + 6.
  Run({kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter});
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(pick.text, "Entry 6");
  EXPECT_EQ(pick.recordPosition, 106);
}

// shift is the 1-based first column of the rows that is shown. Each Right adds 8 until shift 25
// and Left subtracts 8 down to 1. The left corner changes once the view is shifted, and the right
// corner goes back to the plain corner once the wide row's end is in view.
TEST_F(BrowseListTest, SidewaysByEightWhileRowsReachPastTheEdge) {
  // Row 2 is 20 characters wider than the window.
  const std::string wide = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  model.lookups[1].lookupText = "NOM";
  const std::string blanks(kWidth, '\xCD');
  struct Case {
    std::vector<std::uint16_t> keys;
    int shift;
    char leftCorner, rightCorner;
  } cases[] = {
      {{}, 1, '\xC9', '\x10'},
      {{kKeyRight}, 9, '\x11', '\x10'},
      {{kKeyRight, kKeyRight}, 17, '\x11', '\x10'},
      {{kKeyRight, kKeyRight, kKeyRight}, 25, '\x11', '\xBB'},
      {{kKeyRight, kKeyRight, kKeyRight, kKeyRight}, 25, '\x11', '\xBB'},
      {{kKeyRight, kKeyRight, kKeyRight, kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft},
       1,
       '\xC9',
       '\x10'},
      {{kKeyLeft}, 1, '\xC9', '\x10'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("shift " + std::to_string(c.shift) + " after " + std::to_string(c.keys.size()));
    // Only row 2 is wider than the window: 40 characters against 20 columns.
    PrepareRows(3, [&](int k) { return k == 2 ? wide : "row " + std::to_string(k); });
    const View view = Run(c.keys);
    const std::size_t from = static_cast<std::size_t>(c.shift - 1);
    EXPECT_EQ(view.rows[1], Padded(from < wide.size() ? wide.substr(from, kWidth) : ""));
    EXPECT_EQ(view.rows[0], Padded(c.shift == 1 ? "row 1" : ""));
    // The lookup text heads the frame only while unshifted; any shift turns the whole top line
    // into frame.
    const std::string heading = c.shift == 1 ? "NOM" + blanks.substr(3) : blanks;
    EXPECT_EQ(view.heading, c.leftCorner + heading + c.rightCorner);
  }

  // A wide row further down shows in the corner once it comes into view.
  const auto wideLast = [&](int k) { return k == 6 ? wide : "row " + std::to_string(k); };
  PrepareRows(6, wideLast);
  EXPECT_EQ(Run({}).heading.back(), '\xBB');
  PrepareRows(6, wideLast);
  EXPECT_EQ(Run({kKeyPageDown}).heading.back(), '\x10');
}

// The underscore in CODI_CLIENT becomes a blank, the blank between words becomes frame line, and
// frame fills the rest up to 20 cells.
TEST_F(BrowseListTest, HeadingDrawsBlanksAsLinesAndUnderscoresAsBlanks) {
  const View view = Run({});
  EXPECT_EQ(view.heading,
            "\xC9"
            "CODI CLIENT\xCDNOM\xCD\xCD\xCD\xCD\xCD"
            "\xBB");
  model.lookups[1].lookupText = "CODI_CLIENT NOM AND A VERY LONG TAIL";
  EXPECT_EQ(Run({}).heading.back(), '\x10') << "a heading wider than the window";
}

TEST_F(BrowseListTest, F4OpensTheFurtherLookupOrEndsTheList) {
  PrepareEntries(3);
  Run({kKeyF4});
  EXPECT_EQ(cancelled, kBrowseCancelled) << "no further lookup: no pick";

  PrepareEntries(3);
  model.lookups[1].lookupAttr[kLookupNext] = 2;
  OpenConcepts("ABCDE");
  model.lookups[2].lookupAttr[kLookupFile] = kConcepts;
  model.lookups[1].lookupAttr[kLookupFile] = 0;
  // Lookup 1 lists the row file and lookup 2 the concepts. The scripted Enter picks in the further
  // list, which ends before the script runs out, so the end handler never fires and the heading
  // stays empty.
  const View view = Run({kKeyDown, kKeyF4, kKeyDown, kKeyEnter});
  EXPECT_EQ(view.heading, "");
  EXPECT_EQ(cancelled, 0) << "the further list's pick";
  // Down from A makes B the pick, and the record area holds its record.
  EXPECT_EQ(area[0], 'B');
  EXPECT_EQ(pick.text, "") << "a record-backed pick leaves the row text alone";

  PrepareEntries(3);
  // F4 alone leaves the further list open when the keys run out, so the snapshot shows lookup 2's
  // window and its first record, and Esc cancels it.
  const View further = Run({kKeyF4});
  EXPECT_EQ(further.heading.substr(0, 7), "\xC9SEGONA");
  EXPECT_EQ(further.rows[0].substr(0, 11), "A Concept A");
  EXPECT_EQ(cancelled, kBrowseCancelled);
}

TEST_F(BrowseListTest, APickReloadsTheRecordOfARecordBackedList) {
  const std::string codes = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  OpenConcepts(codes);
  files.RecLockMode(kConcepts, "b");
  // Two Page Downs show 9-12 with the bar on row 1, and Down moves it to entry 10, which holds
  // code 9 because the codes start at 0.
  const View view = Run({kKeyPageDown, kKeyPageDown, kKeyDown, kKeyEnter});
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(std::string(area, 11), "9 Concept 9");
  // Stepping forward one record from the pick reaches A, showing that the pick was made the
  // current record.
  EXPECT_EQ(files.RecStep(kConcepts, 1), 0) << "the picked record is current";
  EXPECT_EQ(area[0], 'A');
  EXPECT_EQ(files.Entry(40).lockMode, 2) << "the lock mode is given back";
  EXPECT_LE(rowTextCalls, 14) << "records are read only as far as the list was moved";

  // 40 Downs run past the 36 records, so the list stops with the last record on row 4.
  const View last = Run(std::vector<std::uint16_t>(40, kKeyDown));
  EXPECT_EQ(last.rows.back().substr(0, 11), "Z Concept Z");
  EXPECT_EQ(last.bar, 4);
}

TEST_F(BrowseListTest, EscDuringAScanOfEmptyRowsStopsIt) {
  OpenConcepts("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Empty row text means no record yields a row, so the list keeps reading records until a waiting
  // key stops it.
  context.rowText = [this](const records::BrowseState&) {
    ++rowTextCalls;
    return std::string();
  };
  // Hands the list a pending key only when one is queued, so the scan is not blocked waiting for
  // input.
  context.takeWaitingKey = [this]() -> std::int16_t {
    return console.PendingEvents() > 0 ? WaitKey(console, keys) : 0;
  };
  const View view = Run({'x', kKeyEsc});
  EXPECT_EQ(rowTextCalls, 2) << "'x' is lost, Esc ends the scan";
  EXPECT_EQ(view.rows, Entries(1, 0));
  EXPECT_EQ(cancelled, kBrowseCancelled);
}

TEST_F(BrowseListTest, TheSearchPageRunsFirstAndEscThereCancelsBeforeAnyDrawing) {
  PrepareEntries(3);
  model.lookups[1].lookupAttr[kLookupSearchPage] = 4;
  std::vector<std::int16_t> pagesRun;
  std::int16_t searchKey = kKeyEsc;
  context.runSearchPage = [&](std::int16_t page, std::int16_t& key) {
    pagesRun.push_back(page);
    key = searchKey;
  };
  const std::string before = console.ScreenText();
  std::int16_t outcome = 0;
  // Called without a pick; Esc from the search page ends the lookup before any window is drawn, so
  // the screen text is unchanged.
  BrowseList(context, 1, outcome);
  EXPECT_EQ(outcome, kBrowseCancelled);
  EXPECT_EQ(console.ScreenText(), before);
  EXPECT_EQ(pagesRun, std::vector<std::int16_t>{4});

  // With Enter from the search page the list opens normally; the scripted Enter then picks entry
  // 1, and the page has run once more.
  searchKey = kKeyEnter;
  Run({kKeyEnter});
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(pick.text, "Entry 1");
  EXPECT_EQ(pagesRun.size(), 2u);
}

TEST_F(BrowseListTest, AWindowThatCannotOpenOrHoldsNoRowCancels) {
  struct Case {
    std::array<std::int16_t, 4> window;
  } cases[] = {{{5, 10, 6, 31}}, {{5, 10, 10, 11}}, {{5, 10, 120, 31}}, {{0, 0, 0, 0}}};
  for (const Case& c : cases) {
    PrepareEntries(3);
    // Overwrites four consecutive attributes starting at kLookupTop with the case's window.
    std::copy(c.window.begin(), c.window.end(), model.lookups[1].lookupAttr.begin() + kLookupTop);
    console.PushKey(kKeyEnter);
    BrowseList(context, 1, cancelled);
    EXPECT_EQ(cancelled, kBrowseCancelled) << c.window[0] << "," << c.window[2];
    EXPECT_EQ(console.PendingEvents(), 1u) << "no key is read";
    EXPECT_EQ(screen.WinDepth(), 0);
    // Removes the unread Enter so the next case starts with an empty queue.
    console.WaitEvent();
  }
  BrowseList(context, 3, cancelled);
  EXPECT_EQ(cancelled, kBrowseCancelled) << "no such lookup";
}

}  // namespace
}  // namespace form
