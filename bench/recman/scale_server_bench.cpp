// How the record manager's reads on the server backend grow with the file: Stat, Get Equal,
// the record layer's RecGetByKey and Get Next on tables of 1,000 and 1,000,000 records, each
// beside the same work done directly through libpq. The tables are made by the engine and
// filled by the server itself in one statement, so the big one costs seconds, not an hour of
// round trips. The server is the one KAVDB names, or else a throw-away local cluster.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "layer_reads.h"
#include "recman/engine.h"
#include "recman/status.h"
#include "server_conninfo.h"
#include "workload.h"

namespace {

using namespace recman;
using namespace recman_bench;

const std::string& Conninfo() { return ServerConninfo(); }

std::string Name(int records) { return "scale/t" + std::to_string(records); }

class EngineFile : public EngineFileBase {
 public:
  EngineFile(int records, bool create)
      : EngineFileBase(std::make_unique<Engine>(BackendConfig{Conninfo(), ""}),
                       Name(records) + ".dat") {
    OpenOrCreate(create, 0);
  }
};

class Connection {
 public:
  Connection() : conn_(PQconnectdb(Conninfo().c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) std::abort();
    Exec("SET client_min_messages = warning");
  }
  ~Connection() { PQfinish(conn_); }
  std::string Value(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
      std::fprintf(stderr, "%s", PQresultErrorMessage(r));
      std::abort();
    }
    std::string v = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return v;
  }
  void Exec(const std::string& sql) { (void)Value(sql); }
  void Prepare(const char* name, const std::string& sql, int params) {
    PQclear(PQprepare(conn_, name, sql.c_str(), params, nullptr));
  }
  // One prepared statement with binary parameters and results; true when it gave a row.
  bool Row(const char* name, const std::string& param, std::string* data) {
    const char* v[1] = {param.data()};
    const int lengths[1] = {static_cast<int>(param.size())};
    const int formats[1] = {1};
    PGresult* r = PQexecPrepared(conn_, name, 1, v, lengths, formats, 1);
    const bool found = PQntuples(r) == 1;
    if (found) data->assign(PQgetvalue(r, 0, 1), PQgetlength(r, 0, 1));
    PQclear(r);
    return found;
  }
  PGresult* Run(const char* name) {
    return PQexecPrepared(conn_, name, 0, nullptr, nullptr, nullptr, 1);
  }

 private:
  PGconn* conn_;
};

// The engine's table of a size, created through the engine and filled by the server; a direct
// table of the same shape beside it.
void EnsureBuilt(int records) {
  static std::set<int> done;
  if (done.count(records) != 0) return;
  { EngineFile f(records, true); }
  Connection c;
  const std::string id =
      c.Value("SELECT id FROM recman_files WHERE name = '" + Name(records) + ".dat'");
  const std::string rows = "rm" + id + "_records", key = "rm" + id + "_k0";
  // Record n: its 4-byte big-endian code, then 22 blanks; positions 1..n in code order.
  const std::string record =
      "int4send(g) || decode(repeat('20', " + std::to_string(kRecordLength - 4) + "), 'hex')";
  c.Exec("BEGIN");
  c.Exec("INSERT INTO " + rows + "(position, data) SELECT g + 1, " + record +
         " FROM generate_series(0, " + std::to_string(records - 1) + ") AS g");
  c.Exec("INSERT INTO " + key + "(image, position) SELECT substr(data, 1, 4), position FROM " +
         rows);
  c.Exec("SELECT setval(pg_get_serial_sequence('" + rows + "', 'position'), " +
         std::to_string(records) + ")");
  c.Exec("UPDATE rm" + id + "_counts SET n = " + std::to_string(records));
  const std::string direct = "direct_t" + std::to_string(records);
  c.Exec("DROP TABLE IF EXISTS " + direct + ", " + direct + "_k0");
  c.Exec("CREATE TABLE " + direct + " AS SELECT * FROM " + rows);
  c.Exec("ALTER TABLE " + direct + " ADD PRIMARY KEY (position)");
  c.Exec("CREATE TABLE " + direct + "_k0 AS SELECT * FROM " + key);
  c.Exec("ALTER TABLE " + direct + "_k0 ADD PRIMARY KEY (image)");
  c.Exec("COMMIT");
  c.Exec("ANALYZE " + rows + ", " + key + ", " + direct + ", " + direct + "_k0");
  done.insert(records);
}

int Records(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// Direct statements on the direct table of the benchmark's size.
class DirectTable {
 public:
  explicit DirectTable(int records) {
    const std::string t = "direct_t" + std::to_string(records);
    const std::string head = "SELECT k.image, r.data FROM " + t + "_k0 AS k JOIN " + t +
                             " AS r ON r.position = k.position ";
    c_.Prepare("eq", head + "WHERE k.image = $1", 1);
    c_.Prepare("next", head + "WHERE k.image > $1 ORDER BY k.image LIMIT 1", 1);
    c_.Prepare("count", "SELECT count(*) FROM " + t, 0);
  }
  bool Equal(const std::string& key, std::string* data) { return c_.Row("eq", key, data); }
  bool Next(std::string* key, std::string* data) {
    std::string got;
    if (!c_.Row("next", *key, &got)) return false;
    *data = got;
    *key = got.substr(0, 4);
    return true;
  }
  void Count() { PQclear(c_.Run("count")); }

 private:
  Connection c_;
};

void BM_Stat_Engine(benchmark::State& state) {
  EnsureBuilt(Records(state));
  EngineFile f(Records(state), false);
  std::string data(1536, '\0');
  for (auto _ : state) {
    data.resize(1536);
    if (f.Call(kOpStat, data, 0) != kOk) std::abort();
  }
}

// What Stat had to do when it counted: count the records.
void BM_Stat_DirectCount(benchmark::State& state) {
  EnsureBuilt(Records(state));
  DirectTable d(Records(state));
  for (auto _ : state) d.Count();
}

void BM_GetEqual_Engine(benchmark::State& state) {
  EnsureBuilt(Records(state));
  EngineFile f(Records(state), false);
  std::mt19937 random(3);
  std::string data(kRecordLength, '\0');
  for (auto _ : state) {
    data.resize(kRecordLength);
    if (f.Keyed(kOpGetEqual, data, Code(random() % Records(state))) != kOk) std::abort();
  }
}

void BM_GetEqual_Direct(benchmark::State& state) {
  EnsureBuilt(Records(state));
  DirectTable d(Records(state));
  std::mt19937 random(3);
  std::string data;
  for (auto _ : state) {
    if (!d.Equal(Code(random() % Records(state)), &data)) std::abort();
  }
}

void BM_RecGetByKey_Layer(benchmark::State& state) {
  EnsureBuilt(Records(state));
  LayerReadsByKey(state, Records(state), Name(Records(state)));
}

// Get Next over the first 10,000 records: the cost of a step, whatever the file's size.
constexpr int kSteps = 10000;

void BM_GetNext10k_Engine(benchmark::State& state) {
  EnsureBuilt(Records(state));
  EngineFile f(Records(state), false);
  const int steps = std::min(kSteps, Records(state));
  std::string data(kRecordLength, '\0');
  for (auto _ : state) {
    int n = 0;
    for (int16_t s = f.Call(kOpGetFirst, data, 0); s == kOk && n < steps;
         s = f.Call(kOpGetNext, data, 0)) {
      ++n;
    }
    if (n != steps) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * steps);
}

void BM_GetNext10k_Direct(benchmark::State& state) {
  EnsureBuilt(Records(state));
  DirectTable d(Records(state));
  const int steps = std::min(kSteps, Records(state));
  std::string data;
  for (auto _ : state) {
    int n = 0;
    std::string key;
    while (n < steps && d.Next(&key, &data)) ++n;
    if (n != steps) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * steps);
}

constexpr int kRepetitions = 3;

#define SCALE(bench) \
  BENCHMARK(bench)->Arg(1000)->Arg(1000000)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)

SCALE(BM_Stat_Engine)->Unit(benchmark::kMicrosecond);
SCALE(BM_Stat_DirectCount)->Unit(benchmark::kMicrosecond);
SCALE(BM_GetEqual_Engine)->Unit(benchmark::kMicrosecond);
SCALE(BM_GetEqual_Direct)->Unit(benchmark::kMicrosecond);
SCALE(BM_RecGetByKey_Layer)->Unit(benchmark::kMicrosecond);
SCALE(BM_GetNext10k_Engine)->Unit(benchmark::kMillisecond);
SCALE(BM_GetNext10k_Direct)->Unit(benchmark::kMillisecond);

}  // namespace
