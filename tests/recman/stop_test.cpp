// A program told to end while a call is still running (a file changed under it so that a
// statement never ends, another station holding the record it waits for) gets a status within
// moments, and nothing of the call is written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "recman/backend.h"
#include "recman_fixture.h"

namespace recman::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Makes the next insert run on until the process is told to stop. On a server, a trigger that
// loops; an embedded file never runs triggers (the engine turns them off), so there another
// connection holds the file's write lock for as long as the test lasts, and the insert waits.
class EndlessInserts {
 public:
  explicit EndlessInserts(const std::string& path) : path_(path) {
#ifdef RECMAN_TEST_SERVER
    held_ = AsAdministrator(
        path,
        "CREATE OR REPLACE FUNCTION zc_endless() RETURNS trigger LANGUAGE plpgsql AS"
        " $$BEGIN LOOP PERFORM 1; END LOOP; END$$;"
        " CREATE TRIGGER zc_endless BEFORE INSERT ON @_records FOR EACH ROW"
        " EXECUTE FUNCTION zc_endless()");
#else
    held_ = sqlite3_open(path.c_str(), &holder_) == SQLITE_OK &&
            sqlite3_exec(holder_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!held_) ADD_FAILURE() << sqlite3_errmsg(holder_);
#endif
  }
  ~EndlessInserts() {
#ifdef RECMAN_TEST_SERVER
    (void)AsAdministrator(path_, "DROP TRIGGER zc_endless ON @_records");
#else
    sqlite3_exec(holder_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder_);
#endif
  }
  bool held() const { return held_; }

 private:
  std::string path_;
  bool held_ = false;
#ifndef RECMAN_TEST_SERVER
  sqlite3* holder_ = nullptr;
#endif
};

class StopTest : public BackendTest {};

INSTANTIATE_TEST_SUITE_P(Backends, StopTest, ::testing::ValuesIn(BackendsUnderTest()), BackendName);

TEST_P(StopTest, StopRequestEndsAStatementThatRunsOnAndWritesNothing) {
  TempDir dir;
  Engine engine;
  Client c(engine);
  ASSERT_NO_FATAL_FAILURE(OpenWithConcepts(c, dir.File("t"), 1, 'a'));
  {
    EndlessInserts endless(dir.File("t.dat"));
    ASSERT_TRUE(endless.held());
    for (const bool transaction : {false, true}) {
      SCOPED_TRACE(transaction ? "inside a transaction" : "on its own");
      if (transaction) {
        ASSERT_EQ(c.Simple(kOpBeginTransaction), kOk);
      }
      const auto start = steady_clock::now();
      {
        StopSignal stop(milliseconds(300));
        EXPECT_EQ(c.Insert(Concept(2, 'b')).status, kManagerInactive);
      }
      EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
      if (transaction) (void)c.Simple(kOpAbortTransaction);
    }
  }
  // Nothing of the cut calls was written, and the file takes inserts again.
  ASSERT_EQ(c.Simple(kOpReset), kOk);
  ASSERT_EQ(c.Open(dir.File("t")), kOk);
  EXPECT_EQ(Get32(c.Stat().data, 6), 1u);
  EXPECT_EQ(c.Get(kOpGetLast, 0).data, Concept(1, 'a'));
  EXPECT_EQ(c.Insert(Concept(3, 'c')).status, kOk);
}

TEST_P(StopTest, StopRequestEndsAWaitForAnotherStationsRecordLock) {
  TempDir dir;
  Engine holderEngine;
  Client holder(holderEngine);
  ASSERT_NO_FATAL_FAILURE(OpenWithConcepts(holder, dir.File("t"), 1, 'a'));
  ASSERT_EQ(holder.Get(kOpGetEqual + kBiasNoWaitLock, 0, std::string(1, '\1')).status, kOk);
  Engine engine;
  Client c(engine);
  ASSERT_EQ(c.Open(dir.File("t")), kOk);
  const auto start = steady_clock::now();
  {
    StopSignal stop(milliseconds(300));
    EXPECT_EQ(c.Get(kOpGetEqual + kBiasWaitLock, 0, std::string(1, '\1')).status, kManagerInactive);
  }
  EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
  EXPECT_EQ(c.Get(kOpGetEqual + kBiasNoWaitLock, 0, std::string(1, '\1')).status, kRecordInUse);
}

TEST_P(StopTest, StopRequestEndsAWaitForAnotherStationsTransaction) {
  TempDir dir;
  Engine holderEngine;
  Client holder(holderEngine);
  ASSERT_EQ(holder.Create(dir.File("t"), SpecBuffer(26, {{{1, 1}}})), kOk);
  ASSERT_EQ(holder.Open(dir.File("t")), kOk);
  ASSERT_EQ(holder.Simple(kOpBeginTransaction), kOk);
  ASSERT_EQ(holder.Insert(Concept(1, 'a')).status, kOk);
  Engine engine;
  Client c(engine);
  ASSERT_EQ(c.Open(dir.File("t")), kOk);
  ASSERT_EQ(c.Simple(kOpBeginTransaction), kOk);
  const auto start = steady_clock::now();
  {
    // A transaction waits up to 20 s for the other one's write lock.
    StopSignal stop(milliseconds(300));
    EXPECT_EQ(c.Insert(Concept(2, 'b')).status, kManagerInactive);
  }
  EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
  (void)c.Simple(kOpAbortTransaction);
  EXPECT_EQ(holder.Simple(kOpEndTransaction), kOk);
}

}  // namespace
}  // namespace recman::testing
