// Stations as separate programs started by exec, each with its own engine, descriptors and
// locks: what forked children hide, since a child carries its parent's open files. Whole-table
// saves racing each other while readers watch, round after round.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "recman_fixture.h"
#include "station_process.h"
#include "station_records.h"
#include "tools/kavrec_commands.h"

namespace recman::testing {
namespace {

constexpr int kRows = 109;

class ProgramsTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    Engine engine;
    Client c(engine);
    ASSERT_EQ(c.Create(path_, StationSpec()), kOk);
    ASSERT_EQ(c.Open(path_), kOk);
    for (int i = 0; i < kRows; ++i) ASSERT_EQ(c.Insert(StationRecord(i, "init")).status, kOk);
    ASSERT_EQ(c.Close(), kOk);
  }

  std::string DataFile() const { return path_ + ".dat"; }

  void ExpectCheckClean() {
    std::ostringstream out, err;
    EXPECT_EQ(kavrec::Run({"check", DataFile()}, out, err), kavrec::kExitOk)
        << out.str() << err.str();
  }

  // Rounds of simultaneous saves by `writers` programs, with one reader that keeps the file
  // open and one that opens it for each read. Each save reads the table it replaces, so the
  // saves of a round must form one chain from the table before the round: every save read the
  // one committed just before it. The table after the round is the chain's last, and both
  // readers see exactly it.
  void RaceSaves(int writers, int rounds) {
    std::vector<std::unique_ptr<Station>> w;
    for (int i = 1; i <= writers; ++i) {
      w.push_back(
          std::make_unique<Station>(StationCommand("writer", DataFile(), "w" + std::to_string(i))));
    }
    Station kept(StationCommand("reader", DataFile(), "kept"));
    Station reopening(StationCommand("reopener", DataFile(), "reopening"));
    const std::string full = " " + std::to_string(kRows);
    std::string table = "init";
    for (int round = 1; round <= rounds; ++round) {
      const std::string label = "round " + std::to_string(round);
      for (auto& s : w) s->Send("write " + std::to_string(round));
      kept.Send("read");
      reopening.Send("read");
      // Read while the saves go on: always one whole table, of this round or the last.
      std::vector<std::string> during = {kept.Receive(), reopening.Receive()};
      std::map<std::string, std::string> readBy;  // the table a save read -> its own tag
      for (int i = 0; i < writers; ++i) {
        const std::string answer = w[i]->Receive();
        const std::string tag = "w" + std::to_string(i + 1) + "r" + std::to_string(round);
        std::istringstream in(answer);
        std::string ok, read, count;
        in >> ok >> read >> count;
        ASSERT_EQ(ok, "ok") << label << ", writer " << i + 1 << ": " << answer;
        EXPECT_EQ(" " + count, full) << label << ", writer " << i + 1 << " read a part";
        EXPECT_TRUE(readBy.emplace(read, tag).second)
            << label << ": two saves read " << read << ", so one of them was lost";
      }
      std::string last = table;
      for (int i = 0; i < writers && readBy.count(last) != 0; ++i) last = readBy[last];
      for (const auto& [read, tag] : readBy) {
        EXPECT_TRUE(read == table || read.find("r" + std::to_string(round)) != std::string::npos)
            << label << ": a save read " << read << ", neither the last round's nor this one's";
      }
      EXPECT_NE(last, table) << label << ": no save read the table of the round before";
      for (const std::string& seen : during) {
        std::istringstream in(seen);
        std::string ok, tags, count;
        in >> ok >> tags >> count;
        EXPECT_EQ(ok, "ok") << label << ": " << seen;
        // A scan that a save overtakes goes on in the new table, where the record it stood on
        // comes again as the new one of its key (it lies after the old one): every key, some
        // twice, and each tag a committed one.
        EXPECT_GE(std::atoi(count.c_str()), kRows) << label << ": read during the saves: " << seen;
        EXPECT_LE(std::atoi(count.c_str()), kRows + writers)
            << label << ": read during the saves: " << seen;
        std::istringstream each(tags);
        for (std::string t; std::getline(each, t, ',');) {
          EXPECT_TRUE(t == table || readBy.count(t) != 0 || t == last)
              << label << ": read during the saves: " << seen;
        }
      }
      table = last;
      EXPECT_EQ(kept.Ask("read"), "ok " + table + full) << label << ", reader kept open";
      EXPECT_EQ(reopening.Ask("read"), "ok " + table + full) << label << ", reader reopening";
      if (HasFatalFailure()) return;
    }
    for (auto& s : w) s->Send("quit");
    w.clear();
    kept.Send("quit");
    reopening.Send("quit");
    // A program started afterwards sees the last save too.
    Station later(StationCommand("reopener", DataFile(), "later"));
    EXPECT_EQ(later.Ask("read"), "ok " + table + full);
    later.Send("quit");
    ExpectCheckClean();
  }

  TempDir dir_;
  std::string path_ = dir_.File("table");
};

INSTANTIATE_TEST_SUITE_P(Backends, ProgramsTest, ::testing::ValuesIn(BackendsUnderTest()),
                         BackendName);

TEST_P(ProgramsTest, TwoWritersSavingTogetherLoseNoSave) { RaceSaves(2, 15); }

TEST_P(ProgramsTest, ThreeWritersSavingTogetherLoseNoSave) { RaceSaves(3, 15); }

}  // namespace
}  // namespace recman::testing
