// The record manager beside the same work done directly on SQLite: the same tables, the same
// statements a hand-written program would prepare, the same durability settings. The ratio of
// each pair is the engine's overhead. Files live in the system's temporary directory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "recman/engine.h"
#include "recman/status.h"
#include "sqlite_scan.h"
#include "workload.h"

namespace {

using namespace recman;

using namespace recman_bench;

// One scratch directory for the run, removed at exit.
struct ScratchDir {
  std::string path;
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable string and
  // its data() is passed; the result names a new directory that only this run uses.
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "recman-bench-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  // The error_code overload keeps a failed removal at program exit from throwing.
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The function-local static creates the directory on the first call only, and its destructor
// removes it and everything in it when the program ends.
const std::string& Dir() {
  static const ScratchDir dir;
  return dir.path;
}

// Deletes the file with its write-ahead log, shared-memory and lock side files, so a created file
// starts with nothing left from an earlier iteration; a missing file is not an error.
void Remove(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-lock"}) std::filesystem::remove(path + suffix);
}

// ---- the engine ----------------------------------------------------------------------------

class EngineFile : public EngineFileBase {
 public:
  EngineFile(const std::string& name, bool create)
      : EngineFileBase(std::make_unique<Engine>(), Dir() + "/" + name + ".dat") {
    // Leftovers are removed before OpenOrCreate runs, so creating always starts from no file.
    if (create) Remove(Dir() + "/" + name + ".dat");
    OpenOrCreate(create, -1);
  }
};

// ---- direct SQLite, the same tables ----------------------------------------------------------

class DirectFile {
 public:
  // Builds the same two-table layout: records keyed by position, and key_0 mapping the 4-byte key
  // image to a position, declared WITHOUT ROWID so the key table is itself the ordered tree.
  DirectFile(const std::string& name, bool create) {
    const std::string path = Dir() + "/" + name + ".db";
    if (create) Remove(path);
    sqlite3_open_v2(path.c_str(), &db_,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Waits up to 1000 ms on a locked database instead of failing at once.
    sqlite3_busy_timeout(db_, 1000);
    // WAL with synchronous FULL makes each commit sync the log, the durability the comparison
    // assumes.
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    if (create) {
      // Tables are made only on create; opening an existing file keeps its rows.
      Exec(
          "CREATE TABLE records(position INTEGER PRIMARY KEY, data BLOB NOT NULL);"
          "CREATE TABLE key_0(image BLOB NOT NULL PRIMARY KEY, position INTEGER NOT NULL)"
          " WITHOUT ROWID;");
    }
    Prepare(&insertRecord_, "INSERT INTO records(data) VALUES(?1)");
    Prepare(&insertKey_, "INSERT INTO key_0(image, position) VALUES(?1, ?2)");
    // In SQLite a CROSS JOIN fixes the loop order: key_0 is searched first, then each record is
    // fetched by its position.
    Prepare(&equal_,
            "SELECT k.image, k.position, r.data FROM key_0 AS k CROSS JOIN records AS r"
            " ON r.position = k.position WHERE k.image = ?1");
    // Strictly greater than the last key with LIMIT 1, so each step is a fresh lookup. An empty
    // key sorts before every blob, so it yields the first record.
    Prepare(&next_,
            "SELECT k.image, k.position, r.data FROM key_0 AS k CROSS JOIN records AS r"
            " ON r.position = k.position WHERE k.image > ?1 ORDER BY k.image LIMIT 1");
    Prepare(&scan_,
            "SELECT k.image, k.position, r.data FROM key_0 AS k CROSS JOIN records AS r"
            " ON r.position = k.position ORDER BY k.image");
    Prepare(&update_, "UPDATE records SET data = ?2 WHERE position = ?1");
    // IMMEDIATE takes the write lock when the transaction begins, not at the first write.
    Prepare(&begin_, "BEGIN IMMEDIATE");
    Prepare(&commit_, "COMMIT");
  }
  ~DirectFile() {
    for (sqlite3_stmt* s :
         {insertRecord_, insertKey_, equal_, next_, scan_, update_, begin_, commit_}) {
      sqlite3_finalize(s);
    }
    sqlite3_close(db_);
  }

  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // Resets after stepping so the prepared statement can run again; the step's result is not
  // checked.
  static void Run(sqlite3_stmt* s) {
    sqlite3_step(s);
    sqlite3_reset(s);
  }

  // The record's first 4 bytes are its key image. The key row must be inserted after the record
  // row, because last_insert_rowid then gives the position SQLite just assigned.
  void Insert(const std::string& record) {
    sqlite3_bind_blob(insertRecord_, 1, record.data(), static_cast<int>(record.size()),
                      SQLITE_STATIC);
    Run(insertRecord_);
    sqlite3_bind_blob(insertKey_, 1, record.data(), 4, SQLITE_STATIC);
    sqlite3_bind_int64(insertKey_, 2, sqlite3_last_insert_rowid(db_));
    Run(insertKey_);
  }

  // Reads the record with `key` into `data`; its position, or 0.
  int64_t Equal(const std::string& key, std::string* data) {
    sqlite3_bind_blob(equal_, 1, key.data(), 4, SQLITE_STATIC);
    int64_t position = 0;
    if (sqlite3_step(equal_) == SQLITE_ROW) {
      position = sqlite3_column_int64(equal_, 1);
      data->assign(static_cast<const char*>(sqlite3_column_blob(equal_, 2)),
                   sqlite3_column_bytes(equal_, 2));
    }
    // Column pointers stay valid only until the reset, which is why the data is copied first.
    sqlite3_reset(equal_);
    return position;
  }

  // One record after `key`, read afresh as the engine must: false at the end.
  bool Next(std::string* key, std::string* data) {
    // SQLITE_TRANSIENT makes SQLite copy the key, because key is overwritten from the result row
    // while the statement is still bound.
    sqlite3_bind_blob(next_, 1, key->data(), static_cast<int>(key->size()), SQLITE_TRANSIENT);
    const bool row = sqlite3_step(next_) == SQLITE_ROW;
    if (row) {
      // The found image becomes the next search key, so the following call continues after this
      // record.
      key->assign(static_cast<const char*>(sqlite3_column_blob(next_, 0)),
                  sqlite3_column_bytes(next_, 0));
      data->assign(static_cast<const char*>(sqlite3_column_blob(next_, 2)),
                   sqlite3_column_bytes(next_, 2));
    }
    sqlite3_reset(next_);
    return row;
  }

  // Takes the key and the record of every row, as Get Next hands both back.
  int Scan() { return ScanKeysAndRecords(scan_, 2); }

  // Each update has its own BEGIN IMMEDIATE and COMMIT, so every one is a separate transaction
  // synced under synchronous FULL.
  void Update(int64_t position, const std::string& data) {
    Run(begin_);
    sqlite3_bind_int64(update_, 1, position);
    sqlite3_bind_blob(update_, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
    Run(update_);
    Run(commit_);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt *insertRecord_ = nullptr, *insertKey_ = nullptr, *equal_ = nullptr, *next_ = nullptr,
               *scan_ = nullptr, *update_ = nullptr, *begin_ = nullptr, *commit_ = nullptr;

 private:
  void Prepare(sqlite3_stmt** s, const char* sql) {
    sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, s, nullptr);
  }
};

// The files the read benchmarks use, filled once.
void EnsureFilled() {
  // The static is initialised once per process, so both read files are built only for the first
  // benchmark that needs them. Seed 1 gives both backends the same shuffled order, so inserts
  // arrive out of key order.
  static const bool filled = [] {
    const std::vector<uint32_t> order = Shuffled(kRecords, 1);
    {
      EngineFile f("read", true);
      std::string none;
      f.Call(kOpBeginTransaction, none, 0);
      for (uint32_t n : order) {
        std::string r = Record(n);
        // Any failed insert aborts, because the read benchmarks expect every key to be present.
        if (f.Call(kOpInsert, r, 0) != kOk) std::abort();
      }
      f.Call(kOpEndTransaction, none, 0);
    }
    DirectFile d("read", true);
    // All direct inserts share one transaction, as the engine's do.
    d.Exec("BEGIN");
    for (uint32_t n : order) d.Insert(Record(n));
    d.Exec("COMMIT");
    return true;
  }();
  (void)filled;
}

// ---- insert 100,000 records in one transaction ------------------------------------------------

void BM_Insert100k_Engine(benchmark::State& state) { InsertAllWithEngine<EngineFile>(state); }

void BM_Insert100k_Direct(benchmark::State& state) {
  // Records are built before the loop, so their construction is never timed.
  const std::vector<uint32_t> order = Shuffled(kRecords, 2);
  std::vector<std::string> records;
  for (uint32_t n : order) records.push_back(Record(n));
  for (auto _ : state) {
    // Creating the file and closing it (finalize and close) are paused, so only the inserts and
    // their commit are timed.
    state.PauseTiming();
    auto d = std::make_unique<DirectFile>("insert", true);
    state.ResumeTiming();
    d->Exec("BEGIN IMMEDIATE");
    for (const std::string& r : records) d->Insert(r);
    d->Exec("COMMIT");
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// ---- Get Equal on random keys -------------------------------------------------------------------

void BM_GetEqual_Engine(benchmark::State& state) {
  EnsureFilled();
  GetEqualWithEngine<EngineFile>(state);
}

void BM_GetEqual_Direct(benchmark::State& state) {
  EnsureFilled();
  DirectFile d("read", false);
  std::mt19937 random(3);
  std::string data;
  for (auto _ : state) {
    // A position of 0 means the key was not found, which aborts the run.
    if (d.Equal(Code(random() % kRecords), &data) == 0) std::abort();
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- Get Next over the whole file ---------------------------------------------------------------

void BM_GetNextWholeFile_Engine(benchmark::State& state) {
  EnsureFilled();
  GetNextWholeFileWithEngine<EngineFile>(state);
}

// Each record looked up afresh after the previous key, as a call-per-record interface must.
void BM_GetNextWholeFile_Direct(benchmark::State& state) {
  EnsureFilled();
  DirectFile d("read", false);
  std::string data;
  for (auto _ : state) {
    // Each pass starts from the empty key, so the walk covers the file from its first record.
    int n = 0;
    std::string key;
    while (d.Next(&key, &data)) ++n;
    // A count other than kRecords means the walk skipped or repeated records.
    if (n != kRecords) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// For reference only: one statement stepped through the file, which holds a read snapshot
// across the whole walk (a call interface shared with other processes cannot).
void BM_GetNextWholeFile_DirectOneCursor(benchmark::State& state) {
  EnsureFilled();
  DirectFile d("read", false);
  for (auto _ : state) {
    if (d.Scan() != kRecords) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// ---- Get Equal + Update, each update durable on its own --------------------------------------

void BM_GetEqualUpdate_Engine(benchmark::State& state) {
  EnsureFilled();
  GetEqualUpdateWithEngine<EngineFile>(state);
}

void BM_GetEqualUpdate_Direct(benchmark::State& state) {
  EnsureFilled();
  DirectFile d("read", false);
  std::mt19937 random(4);
  std::string data;
  // fill cycles through the 26 letters 'a' to 'z' and is passed to Record along with n; after 'z'
  // it wraps back to 'a'.
  char fill = 'a';
  for (auto _ : state) {
    const uint32_t n = random() % kRecords;
    const int64_t position = d.Equal(Code(n), &data);
    if (position == 0) std::abort();
    d.Update(position, Record(n, fill));
    fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
  }
  state.SetItemsProcessed(state.iterations());
}

constexpr int kRepetitions = 5;

// One iteration per repetition, because each iteration builds and commits a whole file;
// kRepetitions runs give the aggregates.
BENCHMARK(BM_Insert100k_Engine)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Insert100k_Direct)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
// No unit or iteration count is set here, so the library's defaults apply.
BENCHMARK(BM_GetEqual_Engine)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetEqual_Direct)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetNextWholeFile_Engine)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GetNextWholeFile_Direct)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GetNextWholeFile_DirectOneCursor)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
// Reported in microseconds, because each iteration includes a synced commit.
BENCHMARK(BM_GetEqualUpdate_Engine)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GetEqualUpdate_Direct)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

}  // namespace
