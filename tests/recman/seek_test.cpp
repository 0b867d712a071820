// Each seek of a store from a position inside a run of entries: the reads of the engine start
// from position 0 or the largest one, where "at or after" and "after" take the same entry, so
// only a seek from a position an entry has tells the conditions on the position apart.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "recman/backend.h"
#include "recman/file_spec.h"
#include "recman/status.h"
#include "recman/store.h"
#include "recman_fixture.h"

namespace recman::testing {
namespace {

const char* ModeName(SeekMode mode) {
  switch (mode) {
    case SeekMode::kFirst:
      return "first";
    case SeekMode::kLast:
      return "last";
    case SeekMode::kAfter:
      return "after";
    case SeekMode::kAtOrAfter:
      return "at or after";
    case SeekMode::kBefore:
      return "before";
    case SeekMode::kAtOrBefore:
      return "at or before";
    case SeekMode::kEqual:
      return "equal";
  }
  return "?";
}

// An entry by the image and the number of its record (1-4), 0 for none; the image is viewed,
// from the case table or from the row read.
struct Entry {
  std::string_view image;
  int record = 0;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "(" << e.image << ", " << e.record << ")";
}

// Key 0 takes duplicates, key 1 does not; both index four records.
class SeekTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    backend_ = MakeBackend(BackendConfig::FromEnvironment());
    FileSpec spec;
    ASSERT_EQ(ParseFileSpec(SpecBuffer(8, {{{1, 1, kSegDuplicates}}, {{2, 1}}}), &spec), kOk);
    const std::string path = dir_.File("seek.dat");
    ASSERT_EQ(backend_->CreateFile(path, spec, false), kOk);
    ASSERT_EQ(backend_->OpenStore(path, &store_), kOk);
    ASSERT_EQ(store_->BeginWrite(kWriteWaitMs), kOk);
    const char* dup[] = {"B", "B", "B", "D"};
    const char* unique[] = {"A", "C", "E", "G"};
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(store_->InsertRecord(std::string(8, static_cast<char>('1' + i)), &positions_[i]),
                kOk);
      ASSERT_EQ(store_->InsertKey(0, dup[i], positions_[i]), kOk);
      ASSERT_EQ(store_->InsertKey(1, unique[i], positions_[i]), kOk);
    }
    ASSERT_EQ(store_->Commit(), kOk);
  }

  // The position of record 1-4; 0 and 5 lie before and after all of them.
  int64_t At(int record) const {
    if (record == 0) return 0;
    return record > 4 ? kPositionMax : positions_[record - 1];
  }
  Entry EntryOf(const Row& row) const {
    for (int i = 0; i < 4; ++i) {
      if (row.position == positions_[i]) {
        EXPECT_EQ(row.data, std::string(8, static_cast<char>('1' + i))) << "record " << i + 1;
        return {row.image, i + 1};
      }
    }
    ADD_FAILURE() << "no record at " << row.position;
    return {};
  }

  TempDir dir_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Store> store_;
  int64_t positions_[4] = {};
};

INSTANTIATE_TEST_SUITE_P(Backends, SeekTest, ::testing::ValuesIn(BackendsUnderTest()), BackendName);

TEST_P(SeekTest, EachModeTakesTheEntryTheKeyOrderGives) {
  struct Case {
    int key;
    SeekMode mode;
    Entry from;   // image and record the seek starts from
    Entry found;  // record 0: none
  };
  using M = SeekMode;
  const std::vector<Case> cases = {
      // Duplicates: B1 B2 B3 D4.
      {0, M::kFirst, {}, {"B", 1}},
      {0, M::kLast, {}, {"D", 4}},
      {0, M::kAfter, {"B", 2}, {"B", 3}},
      {0, M::kAfter, {"B", 3}, {"D", 4}},
      {0, M::kAfter, {"D", 4}, {}},
      {0, M::kAtOrAfter, {"B", 2}, {"B", 2}},
      {0, M::kAtOrAfter, {"C", 0}, {"D", 4}},
      {0, M::kBefore, {"B", 2}, {"B", 1}},
      {0, M::kBefore, {"B", 1}, {}},
      {0, M::kBefore, {"D", 4}, {"B", 3}},
      {0, M::kAtOrBefore, {"B", 2}, {"B", 2}},
      {0, M::kAtOrBefore, {"C", 5}, {"B", 3}},
      {0, M::kEqual, {"B", 0}, {"B", 1}},
      {0, M::kEqual, {"C", 0}, {}},
      // Unique: A1 C2 E3 G4; the position still counts on the image's own entry.
      {1, M::kFirst, {}, {"A", 1}},
      {1, M::kLast, {}, {"G", 4}},
      {1, M::kAfter, {"C", 2}, {"E", 3}},
      {1, M::kAfter, {"C", 1}, {"C", 2}},
      {1, M::kAfter, {"G", 4}, {}},
      {1, M::kAtOrAfter, {"C", 2}, {"C", 2}},
      {1, M::kAtOrAfter, {"C", 3}, {"E", 3}},
      {1, M::kAtOrAfter, {"D", 0}, {"E", 3}},
      {1, M::kBefore, {"C", 2}, {"A", 1}},
      {1, M::kBefore, {"C", 3}, {"C", 2}},
      {1, M::kBefore, {"A", 1}, {}},
      {1, M::kAtOrBefore, {"C", 2}, {"C", 2}},
      {1, M::kAtOrBefore, {"C", 1}, {"A", 1}},
      {1, M::kAtOrBefore, {"D", 5}, {"C", 2}},
      {1, M::kEqual, {"E", 0}, {"E", 3}},
      {1, M::kEqual, {"D", 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "key " << c.key << ", " << ModeName(c.mode) << " " << c.from);
    Row row;
    const int16_t status = store_->SeekKey(c.key, c.mode, c.from.image, At(c.from.record), &row);
    if (c.found.record == 0) {
      EXPECT_EQ(status, kEndOfFile);
    } else {
      ASSERT_EQ(status, kOk);
      EXPECT_EQ(EntryOf(row), c.found);
    }
  }
}

TEST_P(SeekTest, PhysicalSeeksFollowThePositions) {
  struct Case {
    SeekMode mode;
    int from;
    int found;  // 0: none
  };
  using M = SeekMode;
  const std::vector<Case> cases = {
      {M::kFirst, 0, 1},  {M::kLast, 0, 4},       {M::kAfter, 2, 3},
      {M::kAfter, 4, 0},  {M::kAtOrAfter, 2, 2},  {M::kBefore, 2, 1},
      {M::kBefore, 1, 0}, {M::kAtOrBefore, 2, 2}, {M::kAtOrBefore, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << ModeName(c.mode) << " " << c.from);
    Row row;
    const int16_t status = store_->SeekPhysical(c.mode, At(c.from), &row);
    if (c.found == 0) {
      EXPECT_EQ(status, kEndOfFile);
    } else {
      ASSERT_EQ(status, kOk);
      EXPECT_TRUE(row.image.empty());
      EXPECT_EQ(EntryOf(row), (Entry{"", c.found}));
    }
  }
}

// A batch reads on from the entry in the seek's direction; a backend may give fewer rows than
// asked (the server gives the first alone), never other ones.
TEST_P(SeekTest, BatchesReadOnInKeyOrder) {
  struct Case {
    int key;
    SeekMode mode;
    Entry from;
    int limit;
    std::vector<Entry> found;
  };
  using M = SeekMode;
  const std::vector<Case> cases = {
      {0, M::kAfter, {"B", 1}, 10, {{"B", 2}, {"B", 3}, {"D", 4}}},
      {0, M::kAfter, {"B", 1}, 2, {{"B", 2}, {"B", 3}}},
      {0, M::kBefore, {"D", 4}, 10, {{"B", 3}, {"B", 2}, {"B", 1}}},
      {0, M::kAfter, {"D", 4}, 10, {}},
      {1, M::kAfter, {"C", 1}, 10, {{"C", 2}, {"E", 3}, {"G", 4}}},
      {1, M::kAfter, {"C", 2}, 2, {{"E", 3}, {"G", 4}}},
      {1, M::kBefore, {"E", 4}, 10, {{"E", 3}, {"C", 2}, {"A", 1}}},
      {1, M::kBefore, {"E", 3}, 1, {{"C", 2}}},
      {1, M::kBefore, {"A", 1}, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key " << c.key << ", " << ModeName(c.mode) << " "
                                      << c.from << ", up to " << c.limit);
    std::vector<Row> rows(5);  // rows of an earlier batch are written over
    const int16_t status =
        store_->SeekKeyBatch(c.key, c.mode, c.from.image, At(c.from.record), c.limit, &rows);
    if (c.found.empty()) {
      EXPECT_EQ(status, kEndOfFile);
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(status, kOk);
    std::vector<Entry> got(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) got[i] = EntryOf(rows[i]);
    std::vector<Entry> want = c.found;
    if (Server()) want.resize(1);
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace recman::testing
