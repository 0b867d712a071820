// The counts Stat reports (records, distinct values of each key) are kept in the file and
// follow every write, refused and rolled-back ones included; files written before they were
// kept still open, count once, and keep them from their first write on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "recman/engine.h"
#include "recman_fixture.h"
#include "tools/kavrec_commands.h"

namespace recman::testing {
namespace {

struct Counts {
  uint32_t records, key0, key1;
  bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << "{" << c.records << ", " << c.key0 << ", " << c.key1 << "}";
}

// 8-byte records: key 0 = bytes 1-2 (unique, modifiable), key 1 = byte 3 (duplicates).
std::string Rec(const std::string& key0, char key1) { return key0 + key1 + "....."; }

class CountsTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(client_.Create(path_, SpecBuffer(8, {{{1, 2, kSegModifiable}},
                                                   {{3, 1, kSegDuplicates | kSegModifiable}}})),
              kOk);
    ASSERT_EQ(client_.Open(path_), kOk);
  }

  // Stat as kept (key number 0) or as counted from the records and indexes (key number -1).
  static Counts StatOf(Client& c, int keyNumber) {
    std::string data(4096, '\0'), key;
    EXPECT_EQ(c.Call(kOpStat, &data, &key, keyNumber), kOk);
    return {Get32(data, 6), Get32(data, kFileSpecSize + 6),
            Get32(data, kFileSpecSize + kSegmentSize + 6)};
  }
  Counts Kept() { return StatOf(client_, 0); }
  Counts Counted() { return StatOf(client_, -1); }

  // Runs `sql` on the file behind the engine's back; "counts" names its table of kept counts.
  void Tamper(const std::string& sql) {
#ifdef RECMAN_TEST_SERVER
    std::string text = sql;
    text.replace(text.find("counts"), 6, "@_counts");
    (void)AsAdministrator(path_ + ".dat", text);
#else
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((path_ + ".dat").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
#endif
  }

  TempDir dir_;
  std::string path_ = dir_.File("counted");
  Engine engine_;
  Client client_{engine_};
};

INSTANTIATE_TEST_SUITE_P(Backends, CountsTest, ::testing::ValuesIn(BackendsUnderTest()),
                         BackendName);

TEST_P(CountsTest, KeptCountsFollowEveryWrite) {
  Client& c = client_;
  struct Step {
    const char* what;
    std::function<void()> run;
    Counts expected;
  };
  const std::vector<Step> steps = {
      {"inserts",
       [&] {
         ASSERT_EQ(c.Insert(Rec("Aa", 'X')).status, kOk);
         ASSERT_EQ(c.Insert(Rec("Bb", 'X')).status, kOk);
         ASSERT_EQ(c.Insert(Rec("Cc", 'Y')).status, kOk);
       },
       {3, 3, 2}},
      {"refused insert",
       [&] { ASSERT_EQ(c.Insert(Rec("Aa", 'Q')).status, kDuplicateKey); },
       {3, 3, 2}},
      {"update to a new duplicate value, the old one still used",
       [&] {
         ASSERT_EQ(c.Get(kOpGetEqual, 0, "Bb").status, kOk);
         ASSERT_EQ(c.Update(Rec("Bb", 'Z')), kOk);
       },
       {3, 3, 3}},
      {"delete of the last record of a value",
       [&] {
         ASSERT_EQ(c.Get(kOpGetEqual, 0, "Aa").status, kOk);
         ASSERT_EQ(c.Delete(), kOk);
       },
       {2, 2, 2}},
      {"transaction kept, with a refused insert inside",
       [&] {
         ASSERT_EQ(c.Simple(kOpBeginTransaction), kOk);
         ASSERT_EQ(c.Insert(Rec("Dd", 'Y')).status, kOk);
         ASSERT_EQ(c.Insert(Rec("Ee", 'W')).status, kOk);
         ASSERT_EQ(c.Insert(Rec("Cc", 'V')).status, kDuplicateKey);
         EXPECT_EQ(Kept(), (Counts{4, 4, 3})) << "the transaction sees its own writes";
         EXPECT_EQ(Counted(), (Counts{4, 4, 3}));
         ASSERT_EQ(c.Simple(kOpEndTransaction), kOk);
       },
       {4, 4, 3}},
      {"transaction aborted",
       [&] {
         ASSERT_EQ(c.Simple(kOpBeginTransaction), kOk);
         ASSERT_EQ(c.Insert(Rec("Ff", 'V')).status, kOk);
         ASSERT_EQ(c.Get(kOpGetEqual, 0, "Dd").status, kOk);
         ASSERT_EQ(c.Delete(), kOk);
         ASSERT_EQ(c.Simple(kOpAbortTransaction), kOk);
       },
       {4, 4, 3}},
      {"refused update inside a transaction",
       [&] {
         ASSERT_EQ(c.Simple(kOpBeginTransaction), kOk);
         ASSERT_EQ(c.Get(kOpGetEqual, 0, "Cc").status, kOk);
         ASSERT_EQ(c.Update(Rec("Ee", 'U')), kDuplicateKey);
         ASSERT_EQ(c.Insert(Rec("Gg", 'Y')).status, kOk);
         ASSERT_EQ(c.Simple(kOpEndTransaction), kOk);
       },
       {5, 5, 3}},
  };
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(Kept(), step.expected) << step.what;
    EXPECT_EQ(Counted(), step.expected) << step.what;
  }
  // Another station sees the same.
  Engine other;
  Client o(other);
  ASSERT_EQ(o.Open(path_), kOk);
  EXPECT_EQ(StatOf(o, 0), (Counts{5, 5, 3}));
}

// A Stat right after an open may be answered with what the open read, but never past anything
// this station did or asked since: its own write through another handle, or a read.
TEST_P(CountsTest, AStatAfterAnOpenSeesWhatThisStationDidSince) {
  Client other(engine_);
  ASSERT_EQ(other.Open(path_), kOk);
  ASSERT_EQ(client_.Insert(Rec("Aa", 'X')).status, kOk);
  EXPECT_EQ(StatOf(other, 0), (Counts{1, 1, 1})) << "a write through another handle";
  ASSERT_EQ(other.Close(), kOk);

  ASSERT_EQ(other.Open(path_), kOk);
  Tamper("UPDATE counts SET n = n + 10 WHERE key = -1");
  ASSERT_EQ(other.Get(kOpGetFirst, 0).status, kOk);
  EXPECT_EQ(StatOf(other, 0), (Counts{11, 1, 1})) << "a read asked since";
}

TEST_P(CountsTest, FilesWithoutKeptCountsAreCountedThenKept) {
  ASSERT_EQ(client_.Insert(Rec("Aa", 'X')).status, kOk);
  ASSERT_EQ(client_.Insert(Rec("Bb", 'X')).status, kOk);
  ASSERT_EQ(client_.Close(), kOk);
  Tamper("DROP TABLE counts");  // as files of the previous version are
  {
    Engine engine;
    Client c(engine);
    ASSERT_EQ(c.Open(path_), kOk);
    EXPECT_EQ(StatOf(c, 0), (Counts{2, 2, 1})) << "counted";
    ASSERT_EQ(c.Insert(Rec("Cc", 'Y')).status, kOk);
    EXPECT_EQ(StatOf(c, 0), (Counts{3, 3, 2}));
  }
  // Kept from the first write on: Stat reads them, it does not count.
  ASSERT_EQ(client_.Open(path_), kOk);
  ASSERT_EQ(client_.Insert(Rec("Dd", 'Y')).status, kOk);
  EXPECT_EQ(Kept(), (Counts{4, 4, 2}));
  Tamper("UPDATE counts SET n = n + 10 WHERE key = -1");
  EXPECT_EQ(Kept(), (Counts{14, 4, 2}));
  EXPECT_EQ(Counted(), (Counts{4, 4, 2}));
  std::ostringstream out, err;
  EXPECT_EQ(kavrec::Run({"check", path_ + ".dat"}, out, err), kavrec::kExitStatus);
  EXPECT_NE(out.str().find("kept count of records is 14, counting gives 4"), std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace recman::testing
