// Key order, duplicates, positions, updates, deletes and transactions on one process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recman/engine.h"
#include "recman_fixture.h"

namespace recman::testing {
namespace {

// 8-byte records with the key bytes at the front.
std::string Rec(const std::string& head, char tail = '.') {
  // Pads a short head with `tail` up to 8 bytes, and resize also cuts a longer one, so Rec("Ax1")
  // is "Ax1....." and every record matches the 8-byte record length the specs give.
  std::string r = head;
  r.resize(8, tail);
  return r;
}

// Renders each byte as two upper-case hex digits and a space, so "A\x01" prints as "41 01 ", which
// makes binary key heads readable in failure messages.
std::string Hex(const std::string& s) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

class KeysTest : public BackendTest {
 protected:
  // A failed ASSERT here returns only from Make, not from the calling test, so later steps of that
  // test still run against whatever file state exists.
  void Make(const std::string& spec, const std::string& name = "f") {
    ASSERT_EQ(client_.Create(dir_.File(name), spec), kOk);
    ASSERT_EQ(client_.Open(dir_.File(name)), kOk);
  }

  // The records' first `width` bytes in the order of `key`, by Get First and Get Next.
  std::vector<std::string> Walk(int key, size_t width, Client* c = nullptr) {
    // The loop stops on any status other than kOk, not only at end of file, so an unexpected error
    // shows up as a shorter list.
    if (c == nullptr) c = &client_;
    std::vector<std::string> out;
    for (Result r = c->Get(kOpGetFirst, key); r.status == kOk; r = c->Get(kOpGetNext, key)) {
      out.push_back(r.data.substr(0, width));
    }
    return out;
  }

  TempDir dir_;
  Engine engine_;
  // engine_ is declared before client_ and so is constructed first; client_ takes it by reference
  // at construction.
  Client client_{engine_};
};

// Each test runs once for every backend BackendsUnderTest returns, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, KeysTest, ::testing::ValuesIn(BackendsUnderTest()), BackendName);

TEST_P(KeysTest, KeyImagesOrderRecords) {
  // An identity collating table except that 'Z' maps to 0, so in the collating case "A", "Z", "M"
  // sort as Z, A, M.
  uint8_t zFirst[256];
  for (int i = 0; i < 256; ++i) zFirst[i] = static_cast<uint8_t>(i);
  zFirst['Z'] = 0;
  struct Case {
    const char* what;
    std::vector<SegmentDef> key;
    std::string collating;
    std::vector<std::string> inserted;  // the records' leading bytes
    std::vector<std::string> ordered;
  };
  // Worked orders: little-endian "\x00\x01"=256, "\xFF\x00"=255, "\x02\x00"=2 sort 2, 255, 256; as
  // signed integers "\x00\x80"=-32768, "\xD4\xFE"=-300, "\xFF\xFF"=-1, "\x01\x00"=1; as unsigned
  // the values are 1, 32768, 65535.
  const std::vector<Case> cases = {
      {"binary little-endian",
       {{1, 2, kSegBinary}},
       "",
       {std::string("\x00\x01", 2), std::string("\xFF\x00", 2), std::string("\x02\x00", 2)},
       {std::string("\x02\x00", 2), std::string("\xFF\x00", 2), std::string("\x00\x01", 2)}},
      {"descending", {{1, 1, kSegDescending}}, "", {"B", "A", "C"}, {"C", "B", "A"}},
      {"case-insensitive", {{1, 1, kSegCaseInsensitive}}, "", {"B", "a", "C"}, {"a", "B", "C"}},
      {"collating sequence",
       {{1, 1, kSegCollating}},
       CollatingBlock("ZFIRST", zFirst),
       {"A", "Z", "M"},
       {"Z", "A", "M"}},
      {"segmented, second binary descending",
       {{1, 1}, {2, 2, kSegBinary | kSegDescending}},
       "",
       {std::string("A\x01\x00", 3), std::string("B\x00\x00", 3), std::string("A\x02\x00", 3),
        std::string("A\x00\x01", 3)},
       {std::string("A\x00\x01", 3), std::string("A\x02\x00", 3), std::string("A\x01\x00", 3),
        std::string("B\x00\x00", 3)}},
      {"signed integer",
       {{1, 2, kSegExtendedType, kTypeInteger}},
       "",
       {std::string("\xFF\xFF", 2), std::string("\x01\x00", 2), std::string("\xD4\xFE", 2),
        std::string("\x00\x80", 2)},
       {std::string("\x00\x80", 2), std::string("\xD4\xFE", 2), std::string("\xFF\xFF", 2),
        std::string("\x01\x00", 2)}},
      {"unsigned binary type",
       {{1, 2, kSegExtendedType, kTypeUnsignedBinary}},
       "",
       {std::string("\xFF\xFF", 2), std::string("\x01\x00", 2), std::string("\x00\x80", 2)},
       {std::string("\x01\x00", 2), std::string("\x00\x80", 2), std::string("\xFF\xFF", 2)}},
      {"null key leaves blank values out",
       {{1, 1, kSegNullKey, 0, ' '}},
       "",
       {"B", " ", "A"},
       {"A", "B"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own file, k0, k1 and so on, so records from one case never show up in the
    // next; the Close at the end of the loop body frees client_ for the next Make.
    Make(SpecBuffer(8, {c.key}, 512, 0, c.collating), "k" + std::to_string(n++));
    for (const std::string& head : c.inserted) {
      ASSERT_EQ(client_.Insert(Rec(head)).status, kOk) << Hex(head);
    }
    // All heads in one case have the same length, so the first one gives the width compared.
    const size_t width = c.inserted[0].size();
    std::vector<std::string> got = Walk(0, width);
    EXPECT_EQ(got, c.ordered);
    // Walking back gives the reverse.
    std::vector<std::string> back;
    for (Result r = client_.Get(kOpGetLast, 0); r.status == kOk;
         r = client_.Get(kOpGetPrevious, 0)) {
      back.push_back(r.data.substr(0, width));
    }
    EXPECT_EQ(std::vector<std::string>(back.rbegin(), back.rend()), c.ordered);
    // Every indexed record is found by Get Equal on its own key value.
    for (const std::string& head : c.ordered) {
      const Result r = client_.Get(kOpGetEqual, 0, head);
      EXPECT_EQ(r.status, kOk) << Hex(head);
      EXPECT_EQ(r.key, head);
    }
    ASSERT_EQ(client_.Close(), kOk);
  }
}

// "AB" collides with "ab" under the case-insensitive segment; the Get Equal on "Ab" finds the
// record and returns its key as stored, "ab".
TEST_P(KeysTest, CaseInsensitiveKeyFindsEitherCaseAndRefusesBothAsDuplicates) {
  Make(SpecBuffer(8, {{{1, 2, kSegCaseInsensitive}}}));
  ASSERT_EQ(client_.Insert(Rec("ab")).status, kOk);
  EXPECT_EQ(client_.Insert(Rec("AB")).status, kDuplicateKey);
  const Result r = client_.Get(kOpGetEqual, 0, "Ab");
  EXPECT_EQ(r.status, kOk);
  EXPECT_EQ(r.key, "ab");
}

TEST_P(KeysTest, DuplicatesComeBackInInsertionOrder) {
  Make(SpecBuffer(8, {{{1, 1, kSegDuplicates}}}));
  for (const char* r : {"A1", "B1", "A2", "A3", "C1"})
    ASSERT_EQ(client_.Insert(Rec(r)).status, kOk);
  struct Case {
    int op;
    const char* key;
    const char* found;
  };
  // With A1, A2, A3 sharing key "A": Get Equal and Greater Or Equal land on the first duplicate,
  // Less Or Equal and Less than "B" on the last, and Greater skips all three to reach B1.
  const std::vector<Case> cases = {
      {kOpGetEqual, "A", "A1"},       {kOpGetGreaterOrEqual, "A", "A1"},
      {kOpGetLessOrEqual, "A", "A3"}, {kOpGetLess, "B", "A3"},
      {kOpGetGreater, "A", "B1"},     {kOpGetLast, "", "C1"},
      {kOpGetLessOrEqual, "B", "B1"},
  };
  for (const Case& c : cases) {
    const Result r = client_.Get(c.op, 0, c.key);
    EXPECT_EQ(r.status, kOk) << c.op << " " << c.key;
    EXPECT_EQ(r.data.substr(0, 2), c.found) << c.op << " " << c.key;
  }
  EXPECT_EQ(Walk(0, 2), (std::vector<std::string>{"A1", "A2", "A3", "B1", "C1"}));
  // From B1, the first "B", Get Previous crosses back to A3, the last "A" duplicate, not A1.
  ASSERT_EQ(client_.Get(kOpGetEqual, 0, "B").status, kOk);
  EXPECT_EQ(client_.Get(kOpGetPrevious, 0).data.substr(0, 2), "A3");
  // Stat counts records and distinct values.
  const Result st = client_.Stat();
  // Five records, with three distinct key values (A, B and C) read from 16 bytes further on.
  EXPECT_EQ(Get32(st.data, 6), 5u);
  EXPECT_EQ(Get32(st.data, 16 + 6), 3u);
}

TEST_P(KeysTest, InsertedRecordIsCurrent) {
  Make(SpecBuffer(8, {{{1, 1}}}));
  for (const char* r : {"A", "C", "E"}) ASSERT_EQ(client_.Insert(Rec(r)).status, kOk);
  ASSERT_EQ(client_.Insert(Rec("D")).status, kOk);
  // Insert makes the new record current in key 0 order, so from D, Get Next reaches E; after B is
  // inserted, Get Previous from B reaches A.
  const int64_t position = client_.Position();
  EXPECT_GT(position, 0);
  EXPECT_EQ(client_.Get(kOpGetNext, 0).key, "E");
  ASSERT_EQ(client_.Insert(Rec("B")).status, kOk);
  EXPECT_EQ(client_.Get(kOpGetPrevious, 0).key, "A");
  EXPECT_EQ(client_.Direct(static_cast<uint32_t>(position), 0).key, "D");
}

TEST_P(KeysTest, GetDirectContinuesOnTheKeyGiven) {
  // Key 0 ascending on byte 1, key 1 descending on byte 2.
  Make(SpecBuffer(8, {{{1, 1}}, {{2, 1, kSegDescending}}}));
  for (const char* r : {"a3", "b1", "c2"}) ASSERT_EQ(client_.Insert(Rec(r)).status, kOk);
  ASSERT_EQ(client_.Get(kOpGetEqual, 0, "b").status, kOk);
  const int64_t b = client_.Position();
  ASSERT_EQ(client_.Get(kOpGetFirst, 0).status, kOk);
  // Direct on key 1 reads b1 and makes key 1 current with value "1"; key 1 descending orders the
  // records 3, 2, 1, that is a3, c2, b1.
  const Result direct = client_.Direct(static_cast<uint32_t>(b), 1);
  ASSERT_EQ(direct.status, kOk);
  EXPECT_EQ(direct.key, "1");
  // On key 1 (descending) nothing follows "1"; "2" comes before it.
  EXPECT_EQ(client_.Get(kOpGetNext, 1).status, kEndOfFile);
  ASSERT_EQ(client_.Direct(static_cast<uint32_t>(b), 1).status, kOk);
  EXPECT_EQ(client_.Get(kOpGetPrevious, 1).data.substr(0, 2), "c2");
  // The current position is on key 1, so a Get Next on key 0 is refused rather than switching
  // keys.
  EXPECT_EQ(client_.Get(kOpGetNext, 0).status, kDifferentKeyNumber);
  EXPECT_EQ(client_.Direct(0, 0).status, kInvalidRecordAddress);
  EXPECT_EQ(client_.Direct(999, 0).status, kInvalidRecordAddress);
  // The file defines only keys 0 and 1.
  EXPECT_EQ(client_.Direct(static_cast<uint32_t>(b), 2).status, kInvalidKeyNumber);
}

TEST_P(KeysTest, AfterDeleteNextAndPreviousAreTheNeighbours) {
  Make(SpecBuffer(8, {{{1, 1, kSegDuplicates}}}));
  for (const char* r : {"A1", "B1", "B2", "B3", "C1"})
    ASSERT_EQ(client_.Insert(Rec(r)).status, kOk);
  ASSERT_EQ(client_.Get(kOpGetEqual, 0, "B").status, kOk);
  ASSERT_EQ(client_.Get(kOpGetNext, 0).data.substr(0, 2), "B2");
  const int64_t b2 = client_.Position();
  // After a Delete there is no current record: a second Delete fails, and Position returns the
  // negated status, yet Get Next and Get Previous still move to the deleted record's neighbours,
  // B3 and then B1.
  ASSERT_EQ(client_.Delete(), kOk);
  EXPECT_EQ(client_.Delete(), kInvalidPositioning);
  EXPECT_EQ(client_.Position(), -kInvalidPositioning);
  EXPECT_EQ(client_.Get(kOpGetNext, 0).data.substr(0, 2), "B3");
  ASSERT_EQ(client_.Delete(), kOk);
  EXPECT_EQ(client_.Get(kOpGetPrevious, 0).data.substr(0, 2), "B1");
  EXPECT_EQ(client_.Direct(static_cast<uint32_t>(b2), 0).status, kInvalidRecordAddress);
  EXPECT_EQ(Walk(0, 2), (std::vector<std::string>{"A1", "B1", "C1"}));
  // The emptying loop of a table rewrite: Get First, then Delete and Get Next until the end.
  Result r = client_.Get(kOpGetGreaterOrEqual, 0, std::string(1, '\0'));
  // Get Next after each Delete continues from the deleted record's place, so the loop removes
  // every record and ends with kEndOfFile.
  while (r.status == kOk) {
    ASSERT_EQ(client_.Delete(), kOk);
    r = client_.Get(kOpGetNext, 0);
  }
  EXPECT_EQ(r.status, kEndOfFile);
  EXPECT_EQ(Get32(client_.Stat().data, 6), 0u);
}

TEST_P(KeysTest, PositionsStayWhileTheRecordExists) {
  Make(SpecBuffer(8, {{{1, 1}}}));
  std::vector<int64_t> positions;
  for (const char* r : {"A", "B", "C", "D"}) {
    ASSERT_EQ(client_.Insert(Rec(r)).status, kOk);
    positions.push_back(client_.Position());
  }
  ASSERT_EQ(client_.Get(kOpGetEqual, 0, "B").status, kOk);
  ASSERT_EQ(client_.Delete(), kOk);
  // C's position still reaches C after B is deleted, and the Update keeps that position, so Direct
  // returns the updated record.
  ASSERT_EQ(client_.Get(kOpGetEqual, 0, "C").status, kOk);
  ASSERT_EQ(client_.Update(Rec("C", '!')), kOk);
  EXPECT_EQ(client_.Direct(static_cast<uint32_t>(positions[2]), 0).data, Rec("C", '!'));
  EXPECT_EQ(client_.Direct(static_cast<uint32_t>(positions[3]), 0).key, "D");
  EXPECT_EQ(client_.Direct(static_cast<uint32_t>(positions[0]), 0).key, "A");
  // Physical steps visit every record once.
  std::string steps;
  // Physical steps go in position order and skip the deleted B, giving "ACD".
  for (Result r = client_.Get(kOpStepFirst, 0); r.status == kOk; r = client_.Get(kOpStepNext, 0)) {
    steps += r.data[0];
  }
  EXPECT_EQ(steps, "ACD");
}

TEST_P(KeysTest, UpdateKeepsKeysConsistent) {
  // Key 0 unique and not modifiable; key 1 modifiable with duplicates; key 2 unique modifiable.
  Make(SpecBuffer(8,
                  {{{1, 1}}, {{2, 1, kSegModifiable | kSegDuplicates}}, {{3, 1, kSegModifiable}}}));
  for (const char* r : {"Ax1", "By2", "Cx3"}) ASSERT_EQ(client_.Insert(Rec(r)).status, kOk);
  Client fresh(engine_);
  ASSERT_EQ(fresh.Open(dir_.File("f")), kOk);
  // A handle that has read nothing has no current record to update.
  EXPECT_EQ(fresh.Update(Rec("Ax1")), kInvalidPositioning);
  ASSERT_EQ(client_.Get(kOpGetEqual, 0, "A").status, kOk);
  // "Zx1" changes key 0, which is not modifiable; "Ax3" would give key 2 the value "3" already
  // held by Cx3. Only then does "Az9" succeed.
  EXPECT_EQ(client_.Update(Rec("Zx1")), kModifiableKeyError);
  EXPECT_EQ(client_.Update(Rec("Ax3")), kDuplicateKey);
  ASSERT_EQ(client_.Update(Rec("Az9")), kOk);
  // Key 1 on byte 2 orders x, y, z; key 2 on byte 3 orders 2, 3, 9. The old key 2 value "1" is
  // gone after the update.
  EXPECT_EQ(Walk(1, 3), (std::vector<std::string>{"Cx3", "By2", "Az9"}));
  EXPECT_EQ(Walk(2, 3), (std::vector<std::string>{"By2", "Cx3", "Az9"}));
  EXPECT_EQ(client_.Get(kOpGetEqual, 2, "1").status, kKeyNotFound);
  // A refused update changed nothing.
  EXPECT_EQ(Walk(0, 3), (std::vector<std::string>{"Az9", "By2", "Cx3"}));
}

TEST_P(KeysTest, UpdateOrDeleteOfARecordChangedMeanwhileIsAConflict) {
  Make(SpecBuffer(8, {{{1, 1}}}));
  ASSERT_EQ(client_.Insert(Rec("A")).status, kOk);
  Client other(engine_);
  ASSERT_EQ(other.Open(dir_.File("f")), kOk);
  ASSERT_EQ(other.Get(kOpGetEqual, 0, "A").status, kOk);
  ASSERT_EQ(client_.Get(kOpGetEqual, 0, "A").status, kOk);
  ASSERT_EQ(client_.Update(Rec("A", '1')), kOk);
  // other read A before client_ updated it, so other's Update and Delete both get kConflict;
  // re-reading gives other the current version, after which its Delete succeeds and client_'s
  // later Update of the deleted record conflicts.
  EXPECT_EQ(other.Update(Rec("A", '2')), kConflict);
  EXPECT_EQ(other.Delete(), kConflict);
  ASSERT_EQ(other.Get(kOpGetEqual, 0, "A").data, Rec("A", '1'));
  EXPECT_EQ(other.Delete(), kOk);
  EXPECT_EQ(client_.Update(Rec("A", '3')), kConflict);
}

TEST_P(KeysTest, ARecordLockedByOneHandleRefusesAnotherHandlesWrites) {
  Make(SpecBuffer(8, {{{1, 1}}}));
  ASSERT_EQ(client_.Insert(Rec("A")).status, kOk);
  Client other(engine_);
  ASSERT_EQ(other.Open(dir_.File("f")), kOk);
  // The no-wait lock bias makes client_ hold A's record lock, so other can read A but not write it
  // until client_'s Update releases the lock.
  ASSERT_EQ(client_.Get(kOpGetEqual + kBiasNoWaitLock, 0, "A").status, kOk);
  ASSERT_EQ(other.Get(kOpGetEqual, 0, "A").status, kOk);
  EXPECT_EQ(other.Update(Rec("A", '2')), kRecordInUse);
  EXPECT_EQ(other.Delete(), kRecordInUse);
  EXPECT_EQ(client_.Update(Rec("A", '1')), kOk) << "the holder writes, and lets go";
  ASSERT_EQ(other.Get(kOpGetEqual, 0, "A").data, Rec("A", '1'));
  EXPECT_EQ(other.Update(Rec("A", '2')), kOk);
}

TEST_P(KeysTest, ReadOnlyOpenRefusesWrites) {
  Make(SpecBuffer(8, {{{1, 1}}}));
  ASSERT_EQ(client_.Insert(Rec("A")).status, kOk);
  Client reader(engine_);
  // The -2 mode opens for reading only: Get works, while Insert, Update and Delete each return
  // kAccessDenied.
  ASSERT_EQ(reader.Open(dir_.File("f"), -2), kOk);
  EXPECT_EQ(reader.Insert(Rec("B")).status, kAccessDenied);
  ASSERT_EQ(reader.Get(kOpGetFirst, 0).status, kOk);
  EXPECT_EQ(reader.Update(Rec("A", '1')), kAccessDenied);
  EXPECT_EQ(reader.Delete(), kAccessDenied);
}

TEST_P(KeysTest, VariableLengthRecordsKeepTheirLength) {
  Make(SpecBuffer(8, {{{1, 1}}}, 512, kFileVariableLength));
  // The record is longer than the 8-byte fixed part and comes back whole; "B" is shorter than the
  // fixed part and is refused.
  ASSERT_EQ(client_.Insert(Rec("A") + "tail of some length").status, kOk);
  EXPECT_EQ(client_.Insert("B").status, kDataBufferLength);
  EXPECT_EQ(client_.Get(kOpGetFirst, 0).data, Rec("A") + "tail of some length");
}

TEST_P(KeysTest, TransactionsCommitOrRollBackTogether) {
  Make(SpecBuffer(8, {{{1, 1}}}));
  ASSERT_EQ(client_.Simple(kOpBeginTransaction), kOk);
  // Transactions do not nest: a second Begin is refused while one is active.
  EXPECT_EQ(client_.Simple(kOpBeginTransaction), kTransactionActive);
  ASSERT_EQ(client_.Insert(Rec("A")).status, kOk);
  ASSERT_EQ(client_.Insert(Rec("B")).status, kOk);
  // The duplicate Insert fails inside the transaction without ending it, and the Abort then
  // discards A and B together.
  EXPECT_EQ(client_.Insert(Rec("A")).status, kDuplicateKey);
  EXPECT_EQ(Walk(0, 1), (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(client_.Simple(kOpAbortTransaction), kOk);
  EXPECT_EQ(Walk(0, 1), std::vector<std::string>{});

  ASSERT_EQ(client_.Simple(kOpBeginTransaction), kOk);
  ASSERT_EQ(client_.Insert(Rec("C")).status, kOk);
  // A failing operation inside the transaction undoes only itself.
  ASSERT_EQ(client_.Get(kOpGetEqual, 0, "C").status, kOk);
  // The refused Update leaves C in place and the transaction open, so End commits C.
  EXPECT_EQ(client_.Update(Rec("D")), kModifiableKeyError);
  ASSERT_EQ(client_.Simple(kOpEndTransaction), kOk);
  // A second Engine with its own client reads the file after the commit, so C comes from the file
  // itself and not from engine_.
  Engine later;
  Client reader(later);
  ASSERT_EQ(reader.Open(dir_.File("f")), kOk);
  EXPECT_EQ(Walk(0, 1, &reader), std::vector<std::string>{"C"});
}

TEST_P(KeysTest, ResetClosesEverythingAndAbortsTheTransaction) {
  Make(SpecBuffer(8, {{{1, 1}}}));
  ASSERT_EQ(client_.Simple(kOpBeginTransaction), kOk);
  ASSERT_EQ(client_.Insert(Rec("A")).status, kOk);
  // Reset closes the open file and aborts the active transaction, so Get reports no open file, End
  // finds no transaction, and after reopening the file holds no records.
  ASSERT_EQ(client_.Simple(kOpReset), kOk);
  EXPECT_EQ(client_.Get(kOpGetFirst, 0).status, kFileNotOpen);
  EXPECT_EQ(client_.Simple(kOpEndTransaction), kEndAbortTransactionError);
  ASSERT_EQ(client_.Open(dir_.File("f")), kOk);
  EXPECT_EQ(client_.Get(kOpGetFirst, 0).status, kEndOfFile);
}

}  // namespace
}  // namespace recman::testing
