// What only the server backend has: a server that is not there, a connection that breaks in
// the middle of work, and stations with different installation roots sharing one table.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "recman/engine.h"
#include "recman_fixture.h"

namespace recman::testing {
namespace {

constexpr int kConcepts = 20;
constexpr const char* kTable = "DADES/TVRebut.dat";

// Fixture for the server-only cases; each test builds its own engines as separate stations instead
// of using a shared one.
class ServerTest : public BackendTest {
 protected:
  // A station's configuration: the server cluster's connection string plus an installation root,
  // so two calls with different roots give two stations on the same database.
  BackendConfig Station(const std::string& root) const {
    return BackendConfig{ServerCluster().conninfo(), root};
  }
  // A client of its own (the engine's handle is in `engine`) on the shared concept table.
  static int16_t OpenTable(Client& c, const std::string& root) {
    // The root is prefixed to the same relative name, so stations with different roots reach one
    // shared table.
    return c.Open(root + "DADES/TVRebut");
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, ServerTest, ::testing::ValuesIn(BackendsUnderTest()),
                         BackendName);

// The host is a temporary folder, so libpq looks there for a server socket that does not exist;
// connect_timeout=2 keeps each attempt short.
TEST_P(ServerTest, UnreachableServerGivesInactiveManager) {
  TempDir dir;
  Engine engine(
      BackendConfig{"host=" + dir.path() + " port=5432 user=postgres connect_timeout=2", ""});
  Client c(engine);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(c.Create(dir.File("t"), SpecBuffer(26, {{{1, 1}}})), kManagerInactive);
  EXPECT_EQ(c.Open(dir.File("t")), kManagerInactive);
  // Both the create and the open must report the inactive manager within ten seconds, not hang on
  // the missing server.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // No open succeeded, so the client has no file and a read reports that instead of the server
  // state.
  EXPECT_EQ(c.Get(kOpGetFirst, 0).status, kFileNotOpen);
}

// Ends every session of the record manager but the caller's, as a server restart or a network
// cut would.
void CutConnections() {
  // A plain libpq session of its own, outside the engine, so it is not one of the sessions it
  // ends.
  PGconn* admin = PQconnectdb(ServerCluster().conninfo().c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
  // Each session named 'recman' is terminated, except this admin session, which is excluded by its
  // own backend pid.
  PGresult* r = PQexec(admin,
                       "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                       " WHERE application_name = 'recman' AND pid <> pg_backend_pid()");
  EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
  // The result is cleared and the admin session finished whatever the status was, so neither leaks
  // when the check fails.
  PQclear(r);
  PQfinish(admin);
}

TEST_P(ServerTest, LostConnectionGivesAStatusAndRollsTheTransactionBack) {
  Engine engine(Station("/a/"));
  Client c(engine);
  ASSERT_EQ(c.Create("/a/DADES/Lost", SpecBuffer(26, {{{1, 1}}})), kOk);
  ASSERT_EQ(c.Open("/a/DADES/Lost"), kOk);
  // Record 1 is inserted before the transaction, so it is committed; record 2 is inside it and
  // goes with the lost session.
  ASSERT_EQ(c.Insert(Concept(1, 'o')).status, kOk);
  ASSERT_EQ(c.Simple(kOpBeginTransaction), kOk);
  ASSERT_EQ(c.Insert(Concept(2, 'n')).status, kOk);
  CutConnections();
  const auto start = std::chrono::steady_clock::now();
  // After the cut, every call must answer with a status quickly instead of blocking on the dead
  // connection.
  EXPECT_EQ(c.Insert(Concept(3, 'n')).status, kManagerInactive);
  EXPECT_EQ(c.Get(kOpGetFirst, 0).status, kManagerInactive);
  // The transaction died with its session, so ending it cannot succeed.
  EXPECT_NE(c.Simple(kOpEndTransaction), kOk);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Once everything is let go the station connects again and finds the table as before.
  ASSERT_EQ(c.Simple(kOpReset), kOk);
  ASSERT_EQ(c.Open("/a/DADES/Lost"), kOk);
  // The 32-bit value at offset 6 of the stat buffer counts the records: 1 shows record 2 was
  // rolled back.
  EXPECT_EQ(Get32(c.Stat().data, 6), 1u);
}

// The program's save: inside one transaction, delete every record, then insert the table.
int SaveRounds(int rounds) {
  Engine engine;  // this station's root comes from its environment
  Client c(engine);
  // Each failing step returns its own code, 1 to 5, which becomes the child's exit status for the
  // parent to check.
  if (c.Open(std::string(std::getenv("KAVROOT")) + "DADES/TVRebut") != kOk) return 1;
  for (int round = 0; round < rounds; ++round) {
    // Even rounds write 'n' and odd rounds 'o': with 40 rounds, the last is round 39, so 'o' is
    // what remains.
    const char tag = round % 2 == 0 ? 'n' : 'o';
    if (c.Simple(kOpBeginTransaction) != kOk) return 2;
    // A single zero byte as the image starts the scan at the lowest key; each record is deleted
    // and the scan moves to the next until no record is left.
    int16_t s = c.Get(kOpGetGreaterOrEqual, 0, std::string(1, '\0')).status;
    while (s == kOk) {
      if (c.Delete() != kOk) return 3;
      s = c.Get(kOpGetNext, 0).status;
    }
    for (int i = 1; i <= kConcepts; ++i) {
      if (c.Insert(Concept(static_cast<char>(i), tag)).status != kOk) return 4;
    }
    // Only at this commit do the deletes and the 20 inserts become visible together, which is what
    // the reader checks.
    if (c.Simple(kOpEndTransaction) != kOk) return 5;
  }
  return 0;
}

// The child sets KAVROOT for the body's engine and leaves through _exit, so the body's return
// value is its exit status and the child runs none of the parent's exit handlers.
pid_t ForkStation(const std::string& root, int (*body)(int), int arg) {
  const pid_t pid = fork();
  if (pid == 0) {
    ::setenv("KAVROOT", root.c_str(), 1);
    _exit(body(arg));
  }
  return pid;
}

TEST_P(ServerTest, StationsWithOtherRootsShareTheTableAndReadersNeverSeeItEmpty) {
  Engine engine(Station("/station-a/"));
  Client c(engine);
  ASSERT_EQ(c.Create("/station-a/DADES/TVRebut", SpecBuffer(26, {{{1, 1}}}), 0), kOk);
  ASSERT_EQ(OpenTable(c, "/station-a/"), kOk);
  for (int i = 1; i <= kConcepts; ++i)
    ASSERT_EQ(c.Insert(Concept(static_cast<char>(i), 'o')).status, kOk);

  // The saver runs as a separate process with a root unlike this station's, and rewrites the table
  // 40 times.
  const pid_t saver = ForkStation("/home/other/station-b/", SaveRounds, 40);
  int reads = 0;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the saver still runs; the exit status is filled in the
  // call that sees it end.
  while (waitpid(saver, &status, WNOHANG) == 0) {
    const Result st = c.Stat();
    ASSERT_EQ(st.status, kOk);
    // Every read must see all 20 records; a count below that would mean a save's deletes showed
    // before its commit.
    EXPECT_EQ(Get32(st.data, 6), static_cast<uint32_t>(kConcepts)) << "read " << reads;
    std::set<char> codes;
    for (Result r = c.Get(kOpGetFirst, 0); r.status == kOk; r = c.Get(kOpGetNext, 0)) {
      // A record is either the old or the new version of its own code, never anything else.
      EXPECT_TRUE(r.data == Concept(r.key[0], 'o') || r.data == Concept(r.key[0], 'n'));
      codes.insert(r.key[0]);
    }
    // Twenty distinct codes rule out a record counted twice while another is missing.
    EXPECT_EQ(codes.size(), static_cast<size_t>(kConcepts)) << "read " << reads;
    ++reads;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(c.Get(kOpGetFirst, 0).data, Concept(1, 'o'));  // the last round saved 'o'
}

// The lock is held by a live process: the child locks record 5 without waiting, reports through
// the pipe, then pause() blocks it until a signal arrives.
int HoldLock(int writeFd) {
  Engine engine;
  Client c(engine);
  if (c.Open(std::string(std::getenv("KAVROOT")) + "DADES/TVRebut") != kOk) return 1;
  // The lock bias is added to the operation code; the key is the one byte holding the concept
  // code.
  if (c.Get(kOpGetEqual + kBiasNoWaitLock, 0, std::string(1, '\5')).status != kOk) return 2;
  const char locked = 'L';
  if (write(writeFd, &locked, 1) != 1) return 3;
  pause();
  return 0;
}

TEST_P(ServerTest, RecordLockedOnAnotherStationGives84UntilItsProcessDies) {
  Engine engine(Station("/station-a/"));
  Client c(engine);
  ASSERT_EQ(c.Create("/station-a/DADES/TVRebut", SpecBuffer(26, {{{1, 1}}}), 0), kOk);
  ASSERT_EQ(OpenTable(c, "/station-a/"), kOk);
  for (int i = 1; i <= 9; ++i) ASSERT_EQ(c.Insert(Concept(static_cast<char>(i), 'o')).status, kOk);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t holder = ForkStation("/b/", HoldLock, fds[1]);
  // The parent closes its copy of the write end, so the read below returns 0 instead of blocking
  // forever if the child exits without writing.
  close(fds[1]);
  char got = 0;
  ASSERT_EQ(read(fds[0], &got, 1), 1);
  close(fds[0]);
  // The reply 'L' means the lock is held, so trying to lock the record now finds it in use.
  EXPECT_EQ(c.Get(kOpGetEqual + kBiasNoWaitLock, 0, std::string(1, '\5')).status, kRecordInUse);
  // A read without a lock bias still succeeds: the lock stops locking and updating, not reading.
  ASSERT_EQ(c.Get(kOpGetEqual, 0, std::string(1, '\5')).status, kOk);
  // The update is refused while the other station holds the record.
  EXPECT_EQ(c.Update(Concept(5, 'n')), kRecordInUse);
  // Record 6 is free, so the lock covers only the one record.
  EXPECT_EQ(c.Get(kOpGetEqual + kBiasNoWaitLock, 0, std::string(1, '\6')).status, kOk);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  // The server notices the dead session at once on a local socket; allow it a moment.
  int16_t s = kRecordInUse;
  // Up to 100 tries 20 ms apart, about two seconds, for the server to drop the killed session's
  // lock.
  for (int i = 0; i < 100 && s == kRecordInUse; ++i) {
    s = c.Get(kOpGetEqual + kBiasNoWaitLock, 0, std::string(1, '\5')).status;
    if (s == kRecordInUse) usleep(20000);
  }
  EXPECT_EQ(s, kOk);
}

// A whole-file rewrite inside a transaction, as the program saves, on a file with a unique key
// and a key with duplicates: the station learns the index while it holds the write lock and
// answers from it, and every call's status is still the one the server's contents give.
TEST_P(ServerTest, ARewriteUnderTheWriteLockGivesEveryStatusAndKeepsTheCounts) {
  Engine engine(Station("/a/"));
  Client c(engine);
  // Key 0 is the unique byte 1, holding the code; key 1 is byte 2, holding the group, and takes
  // duplicates. The record lambda fills exactly these two bytes.
  const std::string spec = SpecBuffer(26, {{{1, 1}}, {{2, 1, kSegDuplicates}}});
  ASSERT_EQ(c.Create("/a/DADES/Rewrite", spec), kOk);
  ASSERT_EQ(c.Open("/a/DADES/Rewrite"), kOk);
  auto record = [](int code, char group) {
    std::string r(26, 'x');
    r[0] = static_cast<char>(code);
    r[1] = group;
    return r;
  };
  // Codes 1 to 249, with groups cycling over seven letters, so key 1 has long runs of duplicates.
  for (int i = 1; i < 250; ++i) ASSERT_EQ(c.Insert(record(i, 'a' + i % 7)).status, kOk);
  // Code 9 exists already, so the unique key refuses it.
  EXPECT_EQ(c.Insert(record(9, 'b')).status, kDuplicateKey);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(c.Simple(kOpBeginTransaction), kOk);
    int deleted = 0;
    int16_t s = c.Get(kOpGetGreaterOrEqual, 0, std::string(1, '\0')).status;
    while (s == kOk) {
      ASSERT_EQ(c.Delete(), kOk);
      ++deleted;
      s = c.Get(kOpGetNext, 0).status;
    }
    EXPECT_EQ(s, kEndOfFile);
    // All 249 records go, whichever round it is: before round 1, the 120 new ones plus 129 added
    // back.
    EXPECT_EQ(deleted, 249);
    for (int i = 1; i <= 120; ++i) {
      // Round 0 gives code i the group 'a' + i % 5, round 1 'a' + (i + 1) % 5, so each round
      // changes the duplicate key's contents.
      EXPECT_EQ(c.Insert(record(i, 'a' + (i + round) % 5)).status, kOk) << i;
    }
    // A code already inserted in this transaction is refused; the transaction goes on.
    EXPECT_EQ(c.Insert(record(7, 'z')).status, kDuplicateKey);
    EXPECT_EQ(c.Simple(kOpEndTransaction), kOk);
    // Stat gives the station's own answer; the raw call with a 4096-byte buffer and key number -1
    // is compared with it on the first 64 bytes.
    const Result kept = c.Stat();
    std::string counted(4096, '\0'), key;
    ASSERT_EQ(c.Call(kOpStat, &counted, &key, -1), kOk);
    EXPECT_EQ(Get32(kept.data, 6), 120u);
    EXPECT_EQ(kept.data.substr(0, 64), counted.substr(0, 64)) << "kept and counted differ";
    // Add the rows back for the next round's scan.
    for (int i = 121; i < 250; ++i) ASSERT_EQ(c.Insert(record(i, 'q')).status, kOk);
  }
  // Round 1 left code 7 with group 'a' + 8 % 5, which is 'd'; the later inserts of 121 to 249 do
  // not touch it.
  EXPECT_EQ(c.Get(kOpGetEqual, 0, std::string(1, '\7')).data, record(7, 'a' + (7 + 1) % 5));
}

// A transaction that only read ends without waiting for its commit, but the commit is on its
// way at once: another station takes the write lock it held at once, and a read of the first
// station after it still answers.
TEST_P(ServerTest, ATransactionThatOnlyReadLetsTheWriteLockGoAtItsEnd) {
  Engine engine(Station("/a/"));
  Client c(engine);
  // ASSERT_NO_FATAL_FAILURE stops the test when the helper's own assertions fail.
  ASSERT_NO_FATAL_FAILURE(OpenWithConcepts(c, "/a/DADES/Read", 3, 'o'));
  ASSERT_EQ(c.Simple(kOpBeginTransaction), kOk);
  // The transaction only reads every record to the end and writes nothing.
  int16_t s = c.Get(kOpGetFirst, 0).status;
  while (s == kOk) s = c.Get(kOpGetNext, 0).status;
  EXPECT_EQ(s, kEndOfFile);
  EXPECT_EQ(c.Simple(kOpEndTransaction), kOk);

  // A second station with another root opens the same table by the same relative name.
  Engine otherEngine(Station("/b/"));
  Client other(otherEngine);
  ASSERT_EQ(other.Open("/b/DADES/Read"), kOk);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(other.Simple(kOpBeginTransaction), kOk);
  EXPECT_EQ(other.Insert(Concept(9, 'n')).status, kOk);
  EXPECT_EQ(other.Simple(kOpEndTransaction), kOk);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
      << "the write lock stayed with the station that read";
  // The first station still answers after the other's commit, and sees the record 9 the other
  // inserted.
  EXPECT_EQ(c.Get(kOpGetEqual, 0, std::string(1, '\x09')).status, kOk);
}

TEST_P(ServerTest, ARecordLockedOnAnotherStationRefusesItsDeleteInsideARewrite) {
  Engine engine(Station("/a/"));
  Client c(engine);
  ASSERT_NO_FATAL_FAILURE(OpenWithConcepts(c, "/a/DADES/Held", 9, 'o'));
  Engine otherEngine(Station("/b/"));
  Client other(otherEngine);
  ASSERT_EQ(other.Open("/b/DADES/Held"), kOk);
  // The other station locks record 3 without waiting, before the rewrite starts.
  ASSERT_EQ(other.Get(kOpGetEqual + kBiasNoWaitLock, 0, std::string(1, '\3')).status, kOk);
  ASSERT_EQ(c.Simple(kOpBeginTransaction), kOk);
  for (Result r = c.Get(kOpGetGreaterOrEqual, 0, std::string(1, '\0')); r.status == kOk;
       r = c.Get(kOpGetNext, 0)) {
    // Each delete is checked as the scan passes: only record 3, held elsewhere, is refused, and
    // the scan goes on past it.
    EXPECT_EQ(c.Delete(), r.key[0] == 3 ? kRecordInUse : kOk) << static_cast<int>(r.key[0]);
  }
  EXPECT_EQ(c.Simple(kOpEndTransaction), kOk);
  // The transaction still commits: the one record left is the locked record 3.
  EXPECT_EQ(Get32(c.Stat().data, 6), 1u);
  EXPECT_EQ(c.Get(kOpGetFirst, 0).key, std::string(1, '\3'));
}

// A trigger function that never returns; the cases that install triggers rely on the open never
// firing one.
constexpr const char* kEndlessFunction =
    "CREATE OR REPLACE FUNCTION zc_endless() RETURNS trigger LANGUAGE plpgsql AS"
    " $$BEGIN LOOP PERFORM 1; END LOOP; END$$;";

TEST_P(ServerTest, TablesThatAreNotThePlainTablesOfTheFormatAreNotARecordFile) {
  struct Case {
    const char* what;
    const char* sql;
  };
  // In each statement, '@' names the file's tables; the key count cases show it stands for 'rm'
  // followed by the file's id.
  const Case cases[] = {
      {"records replaced by a view that never ends",
       "ALTER TABLE @_records RENAME TO @_saved; CREATE VIEW @_records AS WITH RECURSIVE"
       " c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT n AS position,"
       " '\\x00'::bytea AS data FROM c"},
      {"a trigger that loops on insert",
       "CREATE TRIGGER zc_endless BEFORE INSERT ON @_records FOR EACH ROW"
       " EXECUTE FUNCTION zc_endless()"},
      {"a rule on a key table", "CREATE RULE zc_rule AS ON INSERT TO @_k0 DO INSTEAD NOTHING"},
      {"an extra index", "CREATE INDEX ON @_records (data)"},
      {"a column default", "ALTER TABLE @_k0 ALTER COLUMN position SET DEFAULT 0"},
      {"a check constraint", "ALTER TABLE @_records ADD CHECK (length(data) > 0)"},
      {"row security", "ALTER TABLE @_records ENABLE ROW LEVEL SECURITY"},
      {"a child table", "CREATE TABLE @_child () INHERITS (@_k0)"},
      {"a column of another type",
       "ALTER TABLE @_records ALTER COLUMN data TYPE text USING encode(data, 'hex')"},
      {"a key table missing", "DROP TABLE @_k0"},
      {"a key count no layout has",
       "UPDATE recman_files SET key_count = -2147483648"
       " WHERE 'rm' || id = '@'"},
      {"a key count past the last key table",
       "UPDATE recman_files SET key_count = 2147483647"
       " WHERE 'rm' || id = '@'"},
      {"one column whose name spells the two columns",
       "DROP TABLE @_records; CREATE TABLE @_records(\"position 23,data\" bytea PRIMARY KEY)"},
      {"the counts replaced by a view",
       "DROP TABLE @_counts; CREATE VIEW @_counts AS SELECT -1 AS key, 0::bigint AS n"},
  };
  // With an empty name, the function is installed once, before any case.
  AsAdministrator("", kEndlessFunction);
  Engine engine(Station("/a/"));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Client client(engine);
    const std::string name = "DADES/Tamper" + std::to_string(++n);
    ASSERT_EQ(client.Create("/a/" + name, SpecBuffer(26, {{{1, 1}}})), kOk);
    ASSERT_EQ(client.Open("/a/" + name), kOk);
    // The file is closed before it is altered, so the next open has to read the altered tables.
    ASSERT_EQ(client.Close(), kOk);
    AsAdministrator(name + ".dat", c.sql);
    const auto start = std::chrono::steady_clock::now();
    // Each altered file is refused within five seconds, so the open never runs the endless view or
    // trigger.
    EXPECT_EQ(client.Open("/a/" + name), kNotARecordFile);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST_P(ServerTest, ACatalogueThatIsNotPlainRefusesEveryFile) {
  {
    Engine engine(Station("/a/"));
    Client c(engine);
    ASSERT_EQ(c.Create("/a/DADES/Catalogued", SpecBuffer(26, {{{1, 1}}})), kOk);
  }
  // The trigger is put on the catalogue shared by every file, not on one file's tables.
  AsAdministrator("", std::string(kEndlessFunction) +
                          "CREATE TRIGGER zc_endless BEFORE INSERT ON recman_files FOR EACH ROW"
                          " EXECUTE FUNCTION zc_endless()");
  {
    Engine engine(Station("/a/"));
    Client c(engine);
    EXPECT_EQ(c.Open("/a/DADES/Catalogued"), kNotARecordFile);
    // A create is refused as well as an open while the catalogue carries the trigger.
    EXPECT_EQ(c.Create("/a/DADES/Another", SpecBuffer(26, {{{1, 1}}})), kNotARecordFile);
  }
  // Once the trigger is dropped, the file created before it opens again.
  AsAdministrator("", "DROP TRIGGER zc_endless ON recman_files");
  Engine engine(Station("/a/"));
  Client c(engine);
  EXPECT_EQ(c.Open("/a/DADES/Catalogued"), kOk);
}

TEST_P(ServerTest, EveryStatementIsBoundedButTheWaitForARecordLock) {
  // The station's bound, shortened for the test through the connection string.
  const BackendConfig bounded{ServerCluster().conninfo() + " options='-c statement_timeout=1s'",
                              "/a/"};
  Engine engine(bounded);
  Client c(engine);
  ASSERT_EQ(c.Create("/a/DADES/Bounded", SpecBuffer(26, {{{1, 1}}})), kOk);
  ASSERT_EQ(c.Open("/a/DADES/Bounded"), kOk);
  ASSERT_EQ(c.Insert(Concept(1, 'a')).status, kOk);

  PGconn* admin = PQconnectdb(ServerCluster().conninfo().c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
  // The catalogue holds the name without the root and with '.dat' added, which is how stations
  // with any root find one row.
  PGresult* r = PQexec(admin,
                       "SELECT 'LOCK TABLE rm' || id || '_records IN ACCESS EXCLUSIVE MODE'"
                       " FROM recman_files WHERE name = 'DADES/Bounded.dat'");
  // BEGIN and the lock run as one transaction, so the table stays locked until the ROLLBACK below.
  const std::string lock = std::string("BEGIN; ") + PQgetvalue(r, 0, 0);
  PQclear(r);
  PQclear(PQexec(admin, lock.c_str()));
  auto start = std::chrono::steady_clock::now();
  // The read waits on the table lock until the 1-second statement bound, then reports the file in
  // use.
  EXPECT_EQ(c.Get(kOpGetFirst, 0).status, kFileInUse);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  PQclear(PQexec(admin, "ROLLBACK"));
  PQfinish(admin);

  // Another station holds the record for two seconds: the wait outlasts the bound.
  std::atomic<bool> held{false};
  std::thread other([&] {
    Engine otherEngine(bounded);
    Client o(otherEngine);
    EXPECT_EQ(o.Open("/a/DADES/Bounded"), kOk);
    EXPECT_EQ(o.Get(kOpGetEqual + kBiasNoWaitLock, 0, std::string(1, '\1')).status, kOk);
    held = true;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(o.Simple(kOpUnlock), kOk);
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  start = std::chrono::steady_clock::now();
  // The waiting lock succeeds after more than 1.5 seconds, past the 1-second bound, so the lock
  // wait is not cut off.
  EXPECT_EQ(c.Get(kOpGetEqual + kBiasWaitLock, 0, std::string(1, '\1')).status, kOk);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  other.join();
}

}  // namespace
}  // namespace recman::testing
