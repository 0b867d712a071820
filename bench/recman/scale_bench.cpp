// How the record manager's reads grow with the file: Stat, Get Equal, the record layer's
// RecGetByKey and a Get Next scan on files of 1,000 and 1,000,000 records, each beside the
// same work done directly on SQLite in this binary. Stat and RecGetByKey must cost the same at
// both sizes. The files are built once into RECMAN_SCALE_DIR (default: a directory in the
// system's temporary directory) and reused by later runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "layer_reads.h"
#include "recman/engine.h"
#include "recman/status.h"
#include "sqlite_scan.h"
#include "workload.h"

namespace {

using namespace recman;
using namespace recman_bench;

// Bump when the files' layout or content changes, so old ones are built again.
constexpr const char* kBuildTag = "scale-1";

std::string ScaleDir() {
  const char* dir = std::getenv("RECMAN_SCALE_DIR");
  const std::string path = dir != nullptr && *dir != '\0'
                               ? std::string(dir)
                               : (std::filesystem::temp_directory_path() / "recman-scale").string();
  std::filesystem::create_directories(path);
  return path;
}

std::string Base(int records) { return ScaleDir() + "/scale-" + std::to_string(records); }

class EngineFile : public EngineFileBase {
 public:
  EngineFile(int records, bool create)
      : EngineFileBase(std::make_unique<Engine>(), Base(records) + ".dat") {
    OpenOrCreate(create, 0);
  }
};

// The same tables and statements a hand-written program would use.
class DirectFile {
 public:
  explicit DirectFile(int records, bool create = false) {
    sqlite3_open_v2((Base(records) + ".db").c_str(), &db_,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    if (create) {
      Exec(
          "DROP TABLE IF EXISTS records; DROP TABLE IF EXISTS key_0;"
          "CREATE TABLE records(position INTEGER PRIMARY KEY, data BLOB NOT NULL);"
          "CREATE TABLE key_0(image BLOB NOT NULL PRIMARY KEY, position INTEGER NOT NULL)"
          " WITHOUT ROWID;");
    }
    Prepare(&insertRecord_, "INSERT INTO records(data) VALUES(?1)");
    Prepare(&insertKey_, "INSERT INTO key_0(image, position) VALUES(?1, ?2)");
    Prepare(&equal_,
            "SELECT k.position, r.data FROM key_0 AS k CROSS JOIN records AS r"
            " ON r.position = k.position WHERE k.image = ?1");
    Prepare(&count_, "SELECT count(*) FROM records");
    Prepare(&scan_,
            "SELECT k.image, r.data FROM key_0 AS k CROSS JOIN records AS r"
            " ON r.position = k.position ORDER BY k.image");
  }
  ~DirectFile() {
    for (sqlite3_stmt* s : {insertRecord_, insertKey_, equal_, count_, scan_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

  void Insert(const std::string& record) {
    sqlite3_bind_blob(insertRecord_, 1, record.data(), static_cast<int>(record.size()),
                      SQLITE_STATIC);
    Step(insertRecord_);
    const int64_t position = sqlite3_last_insert_rowid(db_);
    sqlite3_bind_blob(insertKey_, 1, record.data(), 4, SQLITE_STATIC);
    sqlite3_bind_int64(insertKey_, 2, position);
    Step(insertKey_);
  }
  bool Equal(const std::string& key, std::string* data) {
    sqlite3_bind_blob(equal_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(equal_) == SQLITE_ROW;
    if (found) {
      data->assign(static_cast<const char*>(sqlite3_column_blob(equal_, 1)),
                   sqlite3_column_bytes(equal_, 1));
    }
    sqlite3_reset(equal_);
    return found;
  }
  int64_t Count() {
    sqlite3_step(count_);
    const int64_t n = sqlite3_column_int64(count_, 0);
    sqlite3_reset(count_);
    return n;
  }
  // Takes the key and the record of every row, as Get Next hands both back.
  int Scan() { return ScanKeysAndRecords(scan_, 1); }

 private:
  void Prepare(sqlite3_stmt** s, const char* sql) { sqlite3_prepare_v2(db_, sql, -1, s, nullptr); }
  static void Step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) std::abort();
    sqlite3_reset(s);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt *insertRecord_ = nullptr, *insertKey_ = nullptr, *equal_ = nullptr,
               *count_ = nullptr, *scan_ = nullptr;
};

// Builds both files of a size unless a previous run left them complete.
void EnsureBuilt(int records) {
  static std::set<int> done;
  if (done.count(records) != 0) return;
  const std::string mark = Base(records) + ".ready";
  std::ifstream in(mark);
  std::string tag;
  if (!(in >> tag) || tag != kBuildTag) {
    for (const char* suffix :
         {".dat", ".dat-wal", ".dat-shm", ".dat-lock", ".db", ".db-wal", ".db-shm", ".ready"}) {
      std::filesystem::remove(Base(records) + suffix);
    }
    {
      EngineFile f(records, true);
      std::string none;
      f.Call(kOpBeginTransaction, none, 0);
      for (int n = 0; n < records; ++n) {
        std::string r = Record(static_cast<uint32_t>(n));
        if (f.Call(kOpInsert, r, 0) != kOk) std::abort();
      }
      if (f.Call(kOpEndTransaction, none, 0) != kOk) std::abort();
    }
    DirectFile d(records, true);
    d.Exec("BEGIN");
    for (int n = 0; n < records; ++n) d.Insert(Record(static_cast<uint32_t>(n)));
    d.Exec("COMMIT");
    std::ofstream(mark) << kBuildTag << "\n";
  }
  done.insert(records);
}

int Records(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void BM_Stat_Engine(benchmark::State& state) {
  EnsureBuilt(Records(state));
  EngineFile f(Records(state), false);
  std::string data(1536, '\0');
  for (auto _ : state) {
    data.resize(1536);
    if (f.Call(kOpStat, data, 0) != kOk) std::abort();
    benchmark::DoNotOptimize(data.data());
  }
}

// What Stat had to do when it counted: count the records.
void BM_Stat_DirectCount(benchmark::State& state) {
  EnsureBuilt(Records(state));
  DirectFile d(Records(state));
  for (auto _ : state) {
    if (d.Count() != Records(state)) std::abort();
  }
}

void BM_GetEqual_Engine(benchmark::State& state) {
  EnsureBuilt(Records(state));
  EngineFile f(Records(state), false);
  std::mt19937 random(3);
  std::string data(kRecordLength, '\0');
  for (auto _ : state) {
    data.resize(kRecordLength);
    if (f.Keyed(kOpGetEqual, data, Code(random() % Records(state))) != kOk) std::abort();
    benchmark::DoNotOptimize(data.data());
  }
}

void BM_GetEqual_Direct(benchmark::State& state) {
  EnsureBuilt(Records(state));
  DirectFile d(Records(state));
  std::mt19937 random(3);
  std::string data;
  for (auto _ : state) {
    if (!d.Equal(Code(random() % Records(state)), &data)) std::abort();
    benchmark::DoNotOptimize(data.data());
  }
}

// The program's own read by key, through the layer and BTRCALL (two Stat calls and a Get
// Equal per read).
void BM_RecGetByKey_Layer(benchmark::State& state) {
  EnsureBuilt(Records(state));
  LayerReadsByKey(state, Records(state), Base(Records(state)));
}

void BM_GetNextScan_Engine(benchmark::State& state) {
  EnsureBuilt(Records(state));
  EngineFile f(Records(state), false);
  std::string data(kRecordLength, '\0');
  for (auto _ : state) {
    int n = 0;
    for (int16_t s = f.Call(kOpGetFirst, data, 0); s == kOk; s = f.Call(kOpGetNext, data, 0)) {
      ++n;
    }
    if (n != Records(state)) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * Records(state));
}

void BM_GetNextScan_DirectOneCursor(benchmark::State& state) {
  EnsureBuilt(Records(state));
  DirectFile d(Records(state));
  for (auto _ : state) {
    if (d.Scan() != Records(state)) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * Records(state));
}

constexpr int kRepetitions = 5;

#define SCALE(bench) \
  BENCHMARK(bench)->Arg(1000)->Arg(1000000)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)

SCALE(BM_Stat_Engine)->Unit(benchmark::kMicrosecond);
SCALE(BM_Stat_DirectCount)->Unit(benchmark::kMicrosecond);
SCALE(BM_GetEqual_Engine)->Unit(benchmark::kMicrosecond);
SCALE(BM_GetEqual_Direct)->Unit(benchmark::kMicrosecond);
SCALE(BM_RecGetByKey_Layer)->Unit(benchmark::kMicrosecond);
SCALE(BM_GetNextScan_Engine)->Unit(benchmark::kMillisecond);
SCALE(BM_GetNextScan_DirectOneCursor)->Unit(benchmark::kMillisecond);

}  // namespace
