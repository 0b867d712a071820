// A program told to end while a call is still running (a file changed under it so that a
// statement never ends, another station holding the record it waits for) gets a status within
// moments, and nothing of the call is written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#ifdef RECMAN_TEST_SERVER
#include <libpq-fe.h>

#include <cstdlib>
#endif

#include "recman/backend.h"
#include "recman_fixture.h"

namespace recman::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::string Concept(char code, char tag) {
  std::string r(26, tag);
  r[0] = code;
  return r;
}

// Runs `sql` on the file's own storage, as someone with the database's tools could while a
// station has the file open; `@` stands for the file's table prefix on a server.
bool Tamper(const std::string& path, const std::string& sqliteSql, const std::string& serverSql) {
#ifdef RECMAN_TEST_SERVER
  (void)sqliteSql;
  PGconn* admin = PQconnectdb(std::getenv("KAVDB"));
  bool ok = PQstatus(admin) == CONNECTION_OK;
  const std::string find = "SELECT id FROM recman_files WHERE name = '" + path + "'";
  PGresult* r = PQexec(admin, find.c_str());
  ok = ok && PQntuples(r) == 1;
  const std::string prefix = ok ? std::string("rm") + PQgetvalue(r, 0, 0) : "";
  PQclear(r);
  std::string sql = serverSql;
  for (size_t at = sql.find('@'); at != std::string::npos; at = sql.find('@', at)) {
    sql.replace(at, 1, prefix);
  }
  r = PQexec(admin, sql.c_str());
  ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) ADD_FAILURE() << PQerrorMessage(admin);
  PQclear(r);
  PQfinish(admin);
  return ok;
#else
  (void)serverSql;
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sqliteSql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) ADD_FAILURE() << sqlite3_errmsg(db);
  sqlite3_close(db);
  return ok;
#endif
}

bool MakeInsertsEndless(const std::string& path) {
  return Tamper(path,
                "CREATE VIEW zc_endless AS WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1"
                " FROM c) SELECT n FROM c; CREATE TRIGGER zc_endless BEFORE INSERT ON records"
                " BEGIN SELECT count(*) FROM zc_endless; END",
                "CREATE OR REPLACE FUNCTION zc_endless() RETURNS trigger LANGUAGE plpgsql AS"
                " $$BEGIN LOOP PERFORM 1; END LOOP; END$$;"
                " CREATE TRIGGER zc_endless BEFORE INSERT ON @_records FOR EACH ROW"
                " EXECUTE FUNCTION zc_endless()");
}

bool MakeInsertsEnd(const std::string& path) {
  return Tamper(path, "DROP TRIGGER zc_endless; DROP VIEW zc_endless",
                "DROP TRIGGER zc_endless ON @_records");
}

class StopTest : public BackendTest {};

INSTANTIATE_TEST_SUITE_P(Backends, StopTest, ::testing::ValuesIn(BackendsUnderTest()), BackendName);

TEST_P(StopTest, StopRequestEndsAStatementThatRunsOnAndWritesNothing) {
  TempDir dir;
  Engine engine;
  Client c(engine);
  ASSERT_EQ(c.Create(dir.File("t"), SpecBuffer(26, {{{1, 1}}})), kOk);
  ASSERT_EQ(c.Open(dir.File("t")), kOk);
  ASSERT_EQ(c.Insert(Concept(1, 'a')).status, kOk);
  ASSERT_TRUE(MakeInsertsEndless(dir.File("t.dat")));
  for (const bool transaction : {false, true}) {
    SCOPED_TRACE(transaction ? "inside a transaction" : "on its own");
    if (transaction) ASSERT_EQ(c.Simple(kOpBeginTransaction), kOk);
    const auto start = steady_clock::now();
    {
      StopSignal stop(milliseconds(300));
      EXPECT_EQ(c.Insert(Concept(2, 'b')).status, kManagerInactive);
    }
    EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
    if (transaction) (void)c.Simple(kOpAbortTransaction);
  }
  // Reopened once the file is sound again: a file with such a trigger is refused at open.
  ASSERT_TRUE(MakeInsertsEnd(dir.File("t.dat")));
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
  ASSERT_EQ(holder.Create(dir.File("t"), SpecBuffer(26, {{{1, 1}}})), kOk);
  ASSERT_EQ(holder.Open(dir.File("t")), kOk);
  ASSERT_EQ(holder.Insert(Concept(1, 'a')).status, kOk);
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
    const int16_t status = c.Insert(Concept(2, 'b')).status;
    EXPECT_TRUE(status == kManagerInactive || status == kFileInUse) << status;
  }
  EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
  (void)c.Simple(kOpAbortTransaction);
  EXPECT_EQ(holder.Simple(kOpEndTransaction), kOk);
}

}  // namespace
}  // namespace recman::testing
