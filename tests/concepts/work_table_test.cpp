/*
 * Exercises WorkTable, which copies the concept file into a work file of six pages of 20 rows,
 * lets the form page through it and writes it back. The tests call BuildWorkTable, then LoadPage
 * for the page in currentPage, SavePage after marking formModified, and finally WriteBack with the
 * closing key, or Discard. Page 1 holds fixed codes 1 to 10, and pages 2 to 6 hold definable codes
 * 1 to 99, stored as 128 plus the number. Some tests swap the record-manager call to fail an
 * insert or to run a second station's save in the middle of the read.
 */
#include "concepts/work_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "concept_fixture.h"
#include "recman/btrcall.h"
#include "recman/engine.h"

namespace concepts {
namespace {

using Table = WorkTable;

TEST_F(ConceptTest, AnEmptyFileGivesDefaultRows) {
  Open();
  // model, record, formModified and currentPage are shared with the table, which reads and changes
  // them in place.
  Table table(model, files, record, screen, session, formModified, currentPage);
  formModified = -1;
  ASSERT_TRUE(table.BuildWorkTable());
  EXPECT_EQ(formModified, 0);
  // Six pages of 20 rows of 26 bytes gives 6 * 20 * 26 = 3120 bytes, written even for an empty
  // file.
  EXPECT_EQ(std::filesystem::file_size(root.path() / "tmp/taula.tmp"), 6u * 20 * 26);
  table.LoadPage();
  EXPECT_EQ(Row(1), " 1|                    |S|S|S|9");
  EXPECT_EQ(Row(10), "10|                    |S|S|S|9");
  // Rows 11 to 20 of page 1 are blank because only ten fixed codes exist.
  EXPECT_EQ(Row(11), "  |                    | | | | ");
  EXPECT_FALSE(table.LastPage());
  currentPage = 2;
  table.LoadPage();
  EXPECT_EQ(Row(1), " 1|                    |S|S|S|9");
  EXPECT_EQ(Row(20), "20|                    |S|S|S|9");
  currentPage = 6;
  table.LoadPage();
  EXPECT_TRUE(table.LastPage());
  // Page 6 holds definable codes 81 to 99; row 20 would be 100 and stays blank.
  EXPECT_EQ(Row(1), "81|                    |S|S|S|9");
  EXPECT_EQ(Row(19), "99|                    |S|S|S|9");
  EXPECT_EQ(Row(20), "  |                    | | | | ");
  // Leaving unchanged writes nothing and removes the work file.
  EXPECT_TRUE(table.WriteBack(13));
  EXPECT_FALSE(std::filesystem::exists(root.path() / "tmp/taula.tmp"));
  EXPECT_EQ(LogLines(), 0);
  EXPECT_TRUE(Stored().empty());
}

TEST_F(ConceptTest, StoredConceptsShowOnTheirPagesAndTypesAsOneDigit) {
  Open();
  Store(3, "Lloguer", "SNS", 1);
  // Type 12 shows as one digit, 2.
  Store(128 + 3, "Definible tres", "NNN", 12);
  Store(128 + 85, "Vuitanta-cinc");
  Table table(model, files, record, screen, session, formModified, currentPage);
  ASSERT_TRUE(table.BuildWorkTable());
  table.LoadPage();
  EXPECT_EQ(Row(3), " 3|Lloguer             |S|N|S|1");
  currentPage = 2;
  table.LoadPage();
  EXPECT_EQ(Row(3), " 3|Definible tres      |N|N|N|2") << "fixed 3 and definable 3 are distinct";
  currentPage = 6;
  table.LoadPage();
  // Definable 85 falls on page 6, row 5 (85 - 80).
  EXPECT_EQ(Row(5), "85|Vuitanta-cinc       |S|S|S|9");
  table.Discard();
}

TEST_F(ConceptTest, ASavedChangeRewritesTheWholeTableInCodeOrder) {
  Open();
  Store(128 + 7, "Set", "SSS", 12);
  Store(2, "Dos");
  Store(128 + 99, "Darrer");
  const int linesBefore = LogLines();
  Table table(model, files, record, screen, session, formModified, currentPage);
  ASSERT_TRUE(table.BuildWorkTable());
  table.LoadPage();
  // An edit on page 2 survives paging to page 5 and back.
  currentPage = 2;
  table.LoadPage();
  // 6 * 4 + 2 is row 5's name, here definable 5, a code with no stored row.
  model.Cell(1, 6 * 4 + 2).cellValue = "Cinc nou            ";
  formModified = -1;
  // SavePage keeps the edit in the work file, so paging away and back reloads it.
  table.SavePage();
  currentPage = 5;
  table.LoadPage();
  currentPage = 2;
  table.LoadPage();
  EXPECT_EQ(Row(5), " 5|Cinc nou            |S|S|S|9");
  // Blanking a name removes its concept.
  currentPage = 6;
  table.LoadPage();
  // 6 * 18 + 2 is row 19's name on page 6, definable 99.
  model.Cell(1, 6 * 18 + 2).cellValue.assign(20, ' ');
  table.SavePage();
  EXPECT_TRUE(table.WriteBack(13));
  const std::vector<StoredConcept> expected = {
      {2, "Dos", "SSS", 9}, {128 + 5, "Cinc nou", "SSS", 9}, {128 + 7, "Set", "SSS", 2}};
  EXPECT_EQ(Stored(), expected);
  EXPECT_EQ(LogLines() - linesBefore, 3) << "one line per row written";
  EXPECT_FALSE(std::filesystem::exists(root.path() / "tmp/taula.tmp"));
}

TEST_F(ConceptTest, EscNeverTouchesTheFile) {
  Open();
  Store(1, "U");
  Table table(model, files, record, screen, session, formModified, currentPage);
  ASSERT_TRUE(table.BuildWorkTable());
  table.LoadPage();
  model.Cell(1, 2).cellValue = "Canviat             ";
  formModified = -1;
  table.SavePage();
  // Esc returns true, drops the edit and still removes the work file.
  EXPECT_TRUE(table.WriteBack(27));
  EXPECT_EQ(Stored(), (std::vector<StoredConcept>{{1, "U", "SSS", 9}}));
  EXPECT_FALSE(std::filesystem::exists(root.path() / "tmp/taula.tmp"));
}

TEST_F(ConceptTest, AWorkFileHeldElsewhereIsRefused) {
  Open();
  platform::File other;
  // An exclusive open held elsewhere makes the table's own open fail; a missing directory then
  // fails too.
  ASSERT_TRUE(other.Open(root.Prefix() + "tmp/taula.tmp", platform::Share::kExclusive, true));
  Table table(model, files, record, screen, session, formModified, currentPage);
  EXPECT_FALSE(table.BuildWorkTable());
  session.TempDir = root.Prefix() + "missing/";
  EXPECT_FALSE(table.BuildWorkTable());
}

// Fails the third insert of a save with "disk full".
int gInserts = 0;
std::int16_t ThirdInsertFails(std::uint16_t op, void* pos, void* data, std::uint32_t* length,
                              void* key, std::uint8_t keyLength, std::int8_t keyNumber) {
  // Status 18 is returned without calling BTRCALL, so that insert never reaches the file.
  if (op == recman::kOpInsert && ++gInserts == 3) return 18;
  return BTRCALL(op, pos, data, length, key, keyLength, keyNumber);
}

TEST_F(ConceptTest, AFailedSaveLeavesTheTableAsItWasAndSaysSo) {
  Open();
  Store(1, "U");
  Store(2, "Dos");
  Store(128 + 1, "Def u");
  (void)files.RecReset();
  records::RecordFiles failing(
      screen, session, timer, [] { std::exit(0); }, ThirdInsertFails);
  ASSERT_EQ(failing.RecOpen(kConceptFileId, root.Prefix() + "DADES\\TVRebut", record), 0);
  Table table(model, failing, record, screen, session, formModified, currentPage);
  ASSERT_TRUE(table.BuildWorkTable());
  table.LoadPage();
  model.Cell(1, 2).cellValue = "Un                  ";
  formModified = -1;
  table.SavePage();
  // Reset just before WriteBack so the count starts with the save's inserts.
  gInserts = 0;
  console.PushKey(13);
  // WriteBack reports the failure with one beep, waits for the pushed Enter, closes its window and
  // returns false.
  EXPECT_FALSE(table.WriteBack(13));
  EXPECT_EQ(console.beeps(), 1);
  EXPECT_EQ(console.PendingEvents(), 0u) << "the operator's key closed the message";
  EXPECT_EQ(screen.WinDepth(), 0);
  (void)failing.RecReset();
  Open();
  const std::vector<StoredConcept> before = {
      {1, "U", "SSS", 9}, {2, "Dos", "SSS", 9}, {128 + 1, "Def u", "SSS", 9}};
  // All three rows stand as before, though two inserts had gone through before the third failed.
  EXPECT_EQ(Stored(), before);
  EXPECT_FALSE(std::filesystem::exists(root.path() / "tmp/taula.tmp"));
}

// Another station, in this process: an engine of its own, as a second program has.
recman::Engine* gOtherStation = nullptr;
std::int16_t OtherStation(std::uint16_t op, void* pos, void* data, std::uint32_t* length, void* key,
                          std::uint8_t keyLength, std::int8_t keyNumber) {
  // Calls go through a separate engine, so the two stations share only the files on disk.
  return gOtherStation->Call(op, pos, data, length, key, keyLength, keyNumber);
}

// This station's calls; the other station's save starts at its first step through the file.
std::function<void()> gAtFirstStep;
std::int16_t StepsLetAnotherStationSave(std::uint16_t op, void* pos, void* data,
                                        std::uint32_t* length, void* key, std::uint8_t keyLength,
                                        std::int8_t keyNumber) {
  // exchange clears the hook before running it, so only the first GetNext starts the other save.
  if (op == recman::kOpGetNext && gAtFirstStep) std::exchange(gAtFirstStep, nullptr)();
  return BTRCALL(op, pos, data, length, key, keyLength, keyNumber);
}

TEST_F(ConceptTest, TheTableShownIsOneStateOfTheFileWhileAnotherStationSaves) {
  Open();
  Store(1, "Vell u");
  Store(2, "Vell dos");
  Store(3, "Vell tres");
  (void)files.RecReset();
  const std::string path = root.Prefix() + "DADES\\TVRebut";

  recman::Engine otherEngine;
  gOtherStation = &otherEngine;
  char otherRecord[kConceptRecordSize];
  records::RecordFiles other(
      screen, session, timer, [] { std::exit(0); }, OtherStation);
  ASSERT_EQ(other.RecOpen(kConceptFileId, path, otherRecord), 0);
  // The other station's save, as the program makes it: one transaction that empties the file
  // and fills it again.
  std::int16_t saved = -1;
  std::thread saver;
  // Runs inside this station's first GetNext, during BuildWorkTable's read.
  gAtFirstStep = [&] {
    saver = std::thread([&] {
      std::int16_t status = other.BeginTransaction();
      while (status == 0 && (status = other.RecGetByKey(kConceptFileId, 0, "", 1)) == 0) {
        status = other.RecDelete(kConceptFileId);
      }
      // Inserting continues when the delete loop ends on end of file or key not found, the
      // statuses an empty file gives.
      for (int code = 1; code <= 3 && (status == 0 || status == recman::kEndOfFile ||
                                       status == recman::kKeyNotFound);
           ++code) {
        std::memset(otherRecord, ' ', kConceptRecordSize);
        otherRecord[0] = static_cast<char>(code);
        std::memcpy(otherRecord + 1, "Nou", 3);
        status = other.RecInsert(kConceptFileId);
      }
      // saved holds -1 until the thread ends; a failing step leaves its own status there instead
      // of the commit's.
      saved = status == 0 ? other.EndTransaction() : status;
    });
    // Long enough for a save that nothing holds back to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };

  records::RecordFiles mine(
      screen, session, timer, [] { std::exit(0); }, StepsLetAnotherStationSave);
  ASSERT_EQ(mine.RecOpen(kConceptFileId, path, record), 0);
  Table table(model, mine, record, screen, session, formModified, currentPage);
  ASSERT_TRUE(table.BuildWorkTable());
  // Joined before reading saved, which the thread writes.
  saver.join();
  EXPECT_EQ(saved, 0) << "the other station's save went through once the reading ended";
  table.LoadPage();
  // The rows shown are the old ones, read as a whole before the other save landed.
  EXPECT_EQ(Row(1), " 1|Vell u              |S|S|S|9");
  EXPECT_EQ(Row(2), " 2|Vell dos            |S|S|S|9");
  EXPECT_EQ(Row(3), " 3|Vell tres           |S|S|S|9");
  table.Discard();
  (void)mine.RecReset();
  (void)other.RecReset();
  // Cleared so that the global points at no engine once this test's stack is gone.
  gOtherStation = nullptr;
}

TEST(CellNumber, ReadsLeadingDigits) {
  // Leading spaces are skipped and digits are read up to the first other character; a non-digit
  // first gives 0.
  EXPECT_EQ(CellNumber(" 7"), 7);
  EXPECT_EQ(CellNumber("12"), 12);
  EXPECT_EQ(CellNumber("  "), 0);
  EXPECT_EQ(CellNumber("3a"), 3);
  EXPECT_EQ(CellNumber("x1"), 0);
}

}  // namespace
}  // namespace concepts
