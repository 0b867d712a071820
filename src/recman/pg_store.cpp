#include "recman/pg_store.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "recman/pq_library.h"
#include "recman/seek_sql.h"
#include "recman/status.h"
#include "recman/stop.h"

namespace recman {
namespace {

constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr SeekDialect kSeekDialect{"$1", "$2", "JOIN"};
// Under the write lock a batch reads this many rows at least, up to the bytes bound, keeping
// what the engine did not ask for yet: round trips, not rows, are what a distant station pays.
constexpr int kServerBatchBytes = 1 << 18;
constexpr int kFirstServerBatch = 256;
constexpr int kLargestServerBatch = 4096;
// Positions drawn at once for a transaction's inserts, the first block and the largest.
constexpr int kFirstReserve = 128;
constexpr int kLargestReserve = 16384;
// What the station keeps of a file under the write lock, at most (entries and records).
constexpr size_t kKnownLimit = 200000;
// Serialises the creation of the catalogue by stations connecting at the same moment.
constexpr const char* kCatalogLockKey = "1515410502";

// Reached only through a connection, which exists only once the library is loaded.
const PqLibrary& Pq() { return *SystemPqLibrary(); }

struct ResultFree {
  void operator()(PGresult* r) const { Pq().clear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultFree>;

int16_t MapSqlState(const char* state) {
  if (state == nullptr) return kManagerInactive;
  const std::string_view s(state);
  if (s == "23505") return kDuplicateKey;
  if (s == "55P03" || s == "40P01" || s == "40001" || s == "57014") return kFileInUse;
  if (s == "2200H" || s == "22003" || s == "53100") return kDiskFull;
  if (s == "42P01" || s == "42703") return kNotARecordFile;
  // No privilege, or a server that only reads (a standby, a read-only database).
  if (s == "42501" || s == "25006") return kAccessDenied;
  if (s.substr(0, 2) == "08" || s.substr(0, 3) == "57P") return kManagerInactive;
  return kIoError;
}

int64_t ReadInt(const PGresult* r, int row, int column) {
  const auto* p = reinterpret_cast<const uint8_t*>(Pq().getvalue(r, row, column));
  const int n = Pq().getlength(r, row, column);
  int64_t v = (n > 0 && (p[0] & 0x80) != 0) ? -1 : 0;
  for (int i = 0; i < n; ++i) v = static_cast<int64_t>((static_cast<uint64_t>(v) << 8) | p[i]);
  return v;
}

std::string ReadBytes(const PGresult* r, int row, int column) {
  return std::string(Pq().getvalue(r, row, column), Pq().getlength(r, row, column));
}

// A parameter of a prepared statement in binary form.
struct Param {
  std::string bytes;
  static Param Blob(std::string_view v) { return Param{std::string(v)}; }
  static Param Int8(int64_t v) {
    std::string b(8, '\0');
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(static_cast<uint64_t>(v) >> (56 - 8 * i));
    return Param{std::move(b)};
  }
  static Param Int4(int32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(static_cast<uint32_t>(v) >> (24 - 8 * i));
    return Param{std::move(b)};
  }
};

struct Prepared {
  std::string name;
  std::string sql;
  std::vector<Oid> types;
  bool ready = false;
};

enum class Tx { kNone, kRead, kWrite };

// How long a wait for the server's answer sleeps before it looks at the stop request again, and
// how long the answer may take once the statement was cancelled before the connection is given
// up: a program told to end leaves within a second whatever the server does.
constexpr int kPollMs = 50;
constexpr auto kCancelGrace = std::chrono::milliseconds(500);
// How long the counts read with an open answer the Stat that follows it (PgStore::Counts).
constexpr auto kOpenCountsFresh = std::chrono::milliseconds(100);

// The station's connection. Shared by the backend, the stores and the locks of one engine.
// Every statement is sent and its answer awaited in a loop of our own (never the client
// library's blocking calls), which cancels the statement when the process is told to stop.
//
// Statements go in the client library's pipeline: a statement whose answer the caller cannot
// observe (a write inside a transaction whose outcome the engine already knows, the release of
// a lock, the cleanup of prepared statements) is deferred, and travels with the next statement
// that is waited for, all of them one round trip. Their answers are read then, in order; a
// deferred statement that fails anyway (the server out of space, the connection lost) marks
// the transaction broken, and its commit reports the failure.
class PgSession {
 public:
  explicit PgSession(PGconn* conn)
      : conn_(conn), cancel_(conn != nullptr ? Pq().getCancel(conn) : nullptr) {}
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;
  ~PgSession() { Drop(); }

  bool Broken() const { return conn_ == nullptr || Pq().status(conn_) != CONNECTION_OK; }
  // A forked child must not speak on its parent's connection, nor end it.
  void Abandon() {
    conn_ = nullptr;
    cancel_ = nullptr;
  }

  // Sends a statement without waiting for its answer. With `keep`, its result is kept there
  // once read; `careless` for cleanup whose failure changes nothing.
  void Defer(Prepared& p, const std::vector<Param>& params, ResultPtr* keep = nullptr,
             bool careless = false) {
    if (Broken() || !EnterPipeline()) return;
    if (!p.ready) {
      if (Pq().sendPrepare(conn_, p.name.c_str(), p.sql.c_str(), static_cast<int>(p.types.size()),
                           p.types.data()) == 0) {
        return Lost();
      }
      pending_.push_back({nullptr, careless, false, &p});
      p.ready = true;
    }
    std::array<const char*, 8> values{};
    std::array<int, 8> lengths{};
    std::array<int, 8> formats{};
    static constexpr char kEmpty[1] = {0};
    for (size_t i = 0; i < params.size() && i < values.size(); ++i) {
      values[i] = params[i].bytes.empty() ? kEmpty : params[i].bytes.data();
      lengths[i] = static_cast<int>(params[i].bytes.size());
      formats[i] = 1;
    }
    if (Pq().sendQueryPrepared(conn_, p.name.c_str(), static_cast<int>(params.size()),
                               values.data(), lengths.data(), formats.data(), 1) == 0) {
      return Lost();
    }
    ++sent_;
    pending_.push_back({keep, careless});
  }

  // One statement of text, without parameters, deferred as above.
  void DeferSql(const std::string& sql, ResultPtr* keep = nullptr, bool careless = false) {
    if (Broken() || !EnterPipeline()) return;
    if (Pq().sendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1) == 0) {
      return Lost();
    }
    ++sent_;
    pending_.push_back({keep, careless});
  }

  // Sends a statement now, and what was deferred before it, without waiting for the answers:
  // what releases a lock or ends a transaction takes effect on the server at once, while its
  // answer is read with the next statement's. It goes between two sync points, so a failure
  // before it does not make the server skip it.
  void SendNow(const std::string& sql) {
    Mark();
    DeferSql(sql, nullptr, true);
    Mark();
  }
  void SendNow(Prepared& p, const std::vector<Param>& params) {
    Mark();
    Defer(p, params, nullptr, true);
    Mark();
  }

  // Sends the statement with whatever was deferred, and waits for all of it: its status, or
  // the status of a deferred statement that failed before it.
  int16_t Run(Prepared& p, const std::vector<Param>& params, ResultPtr* out = nullptr) {
    if (Broken()) return kManagerInactive;
    ResultPtr own(nullptr);
    Defer(p, params, &own);
    return Finish(&own, out);
  }
  int16_t RunSql(const std::string& sql, ResultPtr* out = nullptr) {
    if (Broken()) return kManagerInactive;
    ResultPtr own(nullptr);
    DeferSql(sql, &own);
    return Finish(&own, out);
  }

  // A simple query (several statements allowed), after everything deferred; the result of the
  // last one, or of the one that failed.
  int16_t Exec(const std::string& sql, ResultPtr* out = nullptr) {
    if (Broken()) return kManagerInactive;
    // A failure of something deferred belongs to the transaction it broke, which reports it.
    (void)Sync();
    if (Broken()) return kManagerInactive;
    if (Pq().sendQuery(conn_, sql.c_str()) == 0) return kManagerInactive;
    ++sent_;
    interrupted_ = false;
    ResultPtr last(nullptr);
    (void)ReadResults(&last);
    const int16_t status = Status(last.get());
    if (status != kOk && tx != Tx::kNone) failedInTx = true;
    if (out != nullptr) *out = std::move(last);
    return status;
  }

  // Reads one statement's results to the end of its answer, keeping the last one, or the first
  // failure when one came. False when the connection is gone before the answer ends.
  bool ReadResults(ResultPtr* last) {
    for (;;) {
      if (!AwaitAnswer()) return false;
      PGresult* r = Pq().getResult(conn_);
      if (r == nullptr) return true;
      if (*last && Pq().resultStatus(last->get()) == PGRES_FATAL_ERROR) {
        Pq().clear(r);
        continue;
      }
      last->reset(r);
    }
  }

  // Sends what was deferred and reads every answer. The first failure among statements that
  // matter, 0 when none failed.
  int16_t Sync() {
    if (pending_.empty()) return kOk;
    interrupted_ = false;
    int16_t first = kOk;
    Mark();
    if (Broken() || Pq().flush(conn_) != 0) {
      Lost();
      return kManagerInactive;
    }
    int16_t segmentFirst = kOk;
    for (Pending& p : pending_) {
      if (p.sync) {
        // A sync point's one answer; the server stops skipping after a failure there.
        if (!AwaitAnswer()) break;
        ResultPtr end(Pq().getResult(conn_));
        segmentFirst = kOk;
        continue;
      }
      ResultPtr last(nullptr);
      const bool lost = !ReadResults(&last);
      int16_t status = lost ? kManagerInactive : Status(last.get());
      if (last && Pq().resultStatus(last.get()) == PGRES_PIPELINE_ABORTED) {
        status = segmentFirst != kOk ? segmentFirst : kIoError;
      } else if (status != kOk && segmentFirst == kOk) {
        segmentFirst = status;
      }
      if (status != kOk && !p.careless && first == kOk) first = status;
      if (status != kOk && !p.careless && tx != Tx::kNone) failedInTx = true;
      if (p.keep != nullptr) *p.keep = std::move(last);
      if (p.prepares != nullptr && status != kOk) p.prepares->ready = false;
      p.status = status;
      if (lost) break;
    }
    lastStatuses_.clear();
    for (const Pending& p : pending_) lastStatuses_.push_back(p.status);
    pending_.clear();
    if (!Broken()) (void)Pq().exitPipelineMode(conn_);
    if (first != kOk && deferredFailure == kOk) deferredFailure = first;
    return Broken() ? kManagerInactive : first;
  }

  // Forgets a store's statements on the server, so that a file created anew under the same
  // number prepares them afresh. Deferred: nothing waits for it.
  void Deallocate(const std::vector<Prepared*>& statements) {
    // Their owner goes: an answer still to come must not touch them, and one whose preparing
    // is still on its way is left to the connection's end (a name is never used twice).
    std::vector<const Prepared*> unsure;
    for (Pending& p : pending_) {
      if (std::find(statements.begin(), statements.end(), p.prepares) != statements.end()) {
        unsure.push_back(p.prepares);
        p.prepares = nullptr;
      }
    }
    for (const Prepared* p : statements) {
      if (p->ready && !Broken() && std::find(unsure.begin(), unsure.end(), p) == unsure.end()) {
        DeferSql("DEALLOCATE " + p->name, nullptr, true);
      }
    }
  }

  void EndTransaction() {
    tx = Tx::kNone;
    probed.clear();
  }

  // Whoever waited for an answer there goes before it comes.
  void Forget(const ResultPtr* keep) {
    for (Pending& p : pending_) {
      if (p.keep == keep) p.keep = nullptr;
    }
  }

  std::string NewPrefix() { return "s" + std::to_string(++statements_) + "_"; }

  // How many statements this station has sent: unchanged, it has asked the server nothing.
  uint64_t Sent() const { return sent_; }
  // Every statement sent has been answered.
  bool Answered() const { return pending_.empty(); }

  // A transaction begins: nothing written, nothing failed yet.
  void BeginTransaction() {
    deferredFailure = kOk;
    tx = Tx::kWrite;
    wroteInTx = failedInTx = false;
  }

  Tx tx = Tx::kNone;
  int writers = 0;
  // Statements the files of a write transaction leave for its commit (their kept counts).
  std::vector<std::string> atCommit;
  // The first failure of a deferred statement that mattered, until the transaction that
  // suffered it ends.
  int16_t deferredFailure = kOk;
  // Under the write lock, for the records a batch read: whether another station holds the
  // record's lock (where none did, this transaction keeps any from taking it).
  std::map<std::pair<int32_t, int64_t>, bool> probed;
  // Whether the open transaction wrote anything, and whether any of its statements failed
  // (which makes the server roll it back whatever the commit says).
  bool wroteInTx = false;
  bool failedInTx = false;

 private:
  struct Pending {
    ResultPtr* keep;
    bool careless;
    bool sync = false;
    // The statement this prepares: not ready after all when the server skipped or refused it.
    Prepared* prepares = nullptr;
    int16_t status = kOk;
  };

  int16_t Finish(ResultPtr* own, ResultPtr* out) {
    const size_t ownIndex = pending_.size() - 1;
    const bool sent = !pending_.empty();
    (void)Sync();
    if (!sent || Broken()) return kManagerInactive;
    const int16_t status = ownIndex < lastStatuses_.size() ? lastStatuses_[ownIndex] : kIoError;
    if (out != nullptr) *out = std::move(*own);
    return status;
  }

  // A sync point in the pipeline (it also sends what is there).
  void Mark() {
    if (pending_.empty() || pending_.back().sync || Broken()) return;
    if (Pq().pipelineSync(conn_) == 0) return Lost();
    pending_.push_back({nullptr, true, true});
  }

  bool EnterPipeline() {
    if (!pending_.empty()) return true;
    if (Pq().enterPipelineMode(conn_) == 0) {
      Lost();
      return false;
    }
    return true;
  }

  void Lost() {
    pending_.clear();
    Drop();
  }

  // Waits until an answer can be read without blocking; false when the connection is gone.
  bool AwaitAnswer() {
    bool cancelled = false;
    auto giveUp = std::chrono::steady_clock::time_point::max();
    while (Pq().isBusy(conn_) != 0) {
      pollfd pfd{Pq().socket(conn_), POLLIN, 0};
      const int ready = ::poll(&pfd, 1, kPollMs);
      if ((ready > 0 && Pq().consumeInput(conn_) == 0) || (ready < 0 && errno != EINTR)) {
        return false;
      }
      if (!StopRequested()) continue;
      if (!cancelled) {
        cancelled = interrupted_ = true;
        giveUp = std::chrono::steady_clock::now() + kCancelGrace;
        std::array<char, 256> error{};
        if (cancel_ == nullptr ||
            Pq().cancel(cancel_, error.data(), static_cast<int>(error.size())) == 0) {
          giveUp = std::chrono::steady_clock::now();
        }
      } else if (std::chrono::steady_clock::now() >= giveUp) {
        // The server does not answer the cancel: the connection goes, and with it the
        // transaction and the locks, as if the process had ended.
        interrupted_ = true;
        Drop();
        return false;
      }
    }
    return true;
  }

  void Drop() {
    if (cancel_ != nullptr) Pq().freeCancel(cancel_);
    if (conn_ != nullptr) Pq().finish(conn_);
    cancel_ = nullptr;
    conn_ = nullptr;
  }

  int16_t Status(const PGresult* r) const {
    // A statement cut short because the process is ending reports that, whatever the server
    // made of the cancel.
    if (interrupted_ && (r == nullptr || Pq().resultStatus(r) == PGRES_FATAL_ERROR)) {
      return kManagerInactive;
    }
    if (r == nullptr || Broken()) return kManagerInactive;
    switch (Pq().resultStatus(r)) {
      case PGRES_COMMAND_OK:
      case PGRES_TUPLES_OK:
        return kOk;
      default:
        return MapSqlState(Pq().resultErrorField(r, PG_DIAG_SQLSTATE));
    }
  }

  PGconn* conn_;
  PGcancel* cancel_;
  bool interrupted_ = false;
  uint64_t statements_ = 0;
  uint64_t sent_ = 0;
  std::vector<Pending> pending_;
  std::vector<int16_t> lastStatuses_;
};

std::string RecordsTable(int32_t id) { return "rm" + std::to_string(id) + "_records"; }
std::string KeyTable(int32_t id, int key) {
  return "rm" + std::to_string(id) + "_k" + std::to_string(key);
}
// The kept counts: row -1 the records, row k the distinct images of key k.
std::string CountsTable(int32_t id) { return "rm" + std::to_string(id) + "_counts"; }

// What the catalogue says of `relation` (an expression giving a regclass; NULL for none), in one
// line to be compared with the line of the plain table the format makes: its kind, row security,
// partition, check constraints, triggers, rules, inheritance either way, its indexes (primary,
// unique, on plain columns, whole) and its columns, each name after its length so that no
// crafted name can stand for two. Anything else is not a record file: a statement on it could
// run for ever or answer with rows that are not the file's. The line is compared by the station,
// where it costs nothing: asked of the server, the comparison doubles the planning of the first
// statement of every connection.
std::string TableShapeSql(std::string_view relation) {
  return JoinSql(
      {"(SELECT concat_ws(' ', c.relkind, c.relrowsecurity, c.relispartition, c.relchecks,",
       " EXISTS (SELECT 1 FROM pg_catalog.pg_trigger t WHERE t.tgrelid = c.oid),",
       " EXISTS (SELECT 1 FROM pg_catalog.pg_rewrite w WHERE w.ev_class = c.oid),",
       " EXISTS (SELECT 1 FROM pg_catalog.pg_inherits i",
       "  WHERE i.inhrelid = c.oid OR i.inhparent = c.oid),",
       " (SELECT string_agg(x.indisprimary::text || x.indisunique::text ||",
       "  (x.indexprs IS NULL)::text || (x.indpred IS NULL)::text, ','",
       "  ORDER BY x.indisprimary DESC, x.indexrelid)",
       "  FROM pg_catalog.pg_index x WHERE x.indrelid = c.oid),",
       " (SELECT string_agg(length(a.attname) || ':' || a.attname || ' ' || a.atttypid::int8 ||",
       "  CASE WHEN a.atthasdef THEN ' default' ELSE '' END, ',' ORDER BY a.attnum)",
       "  FROM pg_catalog.pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0",
       "  AND NOT a.attisdropped))", " FROM pg_catalog.pg_class c WHERE c.oid = ", relation, ")"});
}

// The line TableShapeSql gives of a plain table with `columns` ({name, type and default}) and
// `indexes`, each a unique index on plain columns: the primary key first, then the others.
std::string PlainShape(std::initializer_list<std::pair<std::string_view, std::string_view>> columns,
                       int indexes = 1) {
  std::string shape = "r f f 0 f f f truetruetruetrue";
  for (int i = 1; i < indexes; ++i) shape += ",falsetruetruetrue";
  char separator = ' ';
  for (const auto& [name, type] : columns) {
    shape +=
        separator + std::to_string(name.size()) + ":" + std::string(name) + " " + std::string(type);
    separator = ',';
  }
  return shape;
}

// The catalogue of files: an id drawn from its sequence, the name unique. An error when it is
// anything else, so that the server skips whatever was sent after it before any of it reads
// the catalogue (the error is told apart by its state, division by zero).
std::string CatalogCheckSql() {
  return JoinSql(
      {"SELECT 1 / COALESCE(", TableShapeSql("to_regclass('recman_files')"), " = '",
       PlainShape({{"id", "23 default"},
                   {"name", "25"},
                   {"record_length", "23"},
                   {"page_size", "23"},
                   {"key_count", "23"},
                   {"layout", "17"}},
                  2),
       "'", " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attrdef d",
       "  WHERE d.adrelid = to_regclass('recman_files') AND NOT (d.adnum = 1",
       "  AND pg_catalog.pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%')), false)::int"});
}
constexpr std::string_view kCatalogNotPlainState = "22012";

// Whether a catalogue can be read at all without running anything but the read: checked in
// full with the connection, this keeps a later statement from reading one replaced since.
constexpr std::string_view kCatalogReadable =
    "(SELECT c.relkind = 'r' AND NOT c.relrowsecurity AND NOT c.relhassubclass"
    " FROM pg_catalog.pg_class c WHERE c.oid = to_regclass('recman_files'))";

// The shapes of a file's tables, one line each: the records, each key, the kept counts (a file
// of the first version has none: "-").
std::string FileShapesSql() {
  return JoinSql({"(SELECT string_agg(COALESCE(", TableShapeSql("t.rel"),
                  ", '-'), E'\\n' ORDER BY t.n)",
                  " FROM (SELECT -1 AS n, to_regclass('rm' || f.id || '_records') AS rel",
                  " UNION ALL SELECT k, to_regclass('rm' || f.id || '_k' || k)",
                  "  FROM generate_series(0, LEAST(GREATEST(f.key_count, 0), 256) - 1) AS k",
                  " UNION ALL SELECT 256, to_regclass('rm' || f.id || '_counts')) AS t)"});
}

// Whether the shapes FileShapesSql read are those of a file with `keys` keys, and whether it
// keeps its counts.
bool FileShapesPlain(std::string_view shapes, int keys, bool* hasCounts) {
  std::string expected = PlainShape({{"position", "23"}, {"data", "17"}});
  for (int k = 0; k < keys; ++k) {
    expected += "\n" + PlainShape({{"image", "17"}, {"position", "23"}});
  }
  expected += '\n';
  if (shapes.size() < expected.size() || shapes.substr(0, expected.size()) != expected) {
    return false;
  }
  const std::string_view counts = shapes.substr(expected.size());
  *hasCounts = counts != "-";
  return !*hasCounts || counts == PlainShape({{"key", "23"}, {"n", "20"}});
}

// The kept counts read with a file's open, in the form the server writes a query's rows.
// Rows it cannot read are left out, as CountTally leaves out keys the file has not.
void ReadCountRows(std::string_view rows, CountTally* n) {
  auto number = [&rows](std::string_view tag, size_t from, int64_t* v) -> size_t {
    const size_t at = rows.find(tag, from);
    if (at == std::string_view::npos) return at;
    size_t i = at + tag.size();
    const bool negative = i < rows.size() && rows[i] == '-';
    if (negative) ++i;
    int64_t x = 0;
    int digits = 0;
    for (; i < rows.size() && rows[i] >= '0' && rows[i] <= '9' && digits < 18; ++i, ++digits) {
      x = x * 10 + (rows[i] - '0');
    }
    if (digits == 0) return std::string_view::npos;
    *v = negative ? -x : x;
    return i;
  };
  for (size_t at = 0;;) {
    int64_t key = 0, count = 0;
    at = number("<key>", at, &key);
    if (at == std::string_view::npos) return;
    at = number("<n>", at, &count);
    if (at == std::string_view::npos) return;
    n->Set(key, count);
  }
}

bool IsTrue(const PGresult* r) {
  return r != nullptr && Pq().ntuples(r) == 1 && Pq().getlength(r, 0, 0) >= 1 &&
         (Pq().getvalue(r, 0, 0)[0] == 't' || Pq().getvalue(r, 0, 0)[0] == 1);
}

class PgStore final : public Store {
 public:
  PgStore(std::shared_ptr<PgSession> session, int32_t id, FileSpec spec, bool hasCounts)
      : session_(std::move(session)), id_(id), spec_(std::move(spec)), hasCounts_(hasCounts) {
    delta_.assign(spec_.keys.size() + 1, 0);
    const std::string prefix = session_->NewPrefix();
    const std::string records = RecordsTable(id_);
    auto make = [&](Prepared& p, const std::string& what, std::string sql, std::vector<Oid> types) {
      p.name = prefix + what;
      p.sql = std::move(sql);
      p.types = std::move(types);
      all_.push_back(&p);
    };
    make(tryLock_, "lock", "SELECT pg_try_advisory_xact_lock($1, -1)", {kInt4Oid});
    make(lockWait_, "lockw", "SELECT pg_advisory_xact_lock($1, -1)", {kInt4Oid});
    make(reserve_, "rsv",
         "SELECT nextval(pg_get_serial_sequence('" + records +
             "', 'position')) FROM generate_series(1, $1)",
         {kInt4Oid});
    make(insertAt_, "insat", "INSERT INTO " + records + "(position, data) VALUES ($1, $2)",
         {kInt8Oid, kByteaOid});
    make(read_, "read", "SELECT data FROM " + records + " WHERE position = $1", {kInt8Oid});
    make(insert_, "ins", "INSERT INTO " + records + "(data) VALUES ($1) RETURNING position",
         {kByteaOid});
    make(update_, "upd", "UPDATE " + records + " SET data = $2 WHERE position = $1",
         {kInt8Oid, kByteaOid});
    make(delete_, "del", "DELETE FROM " + records + " WHERE position = $1", {kInt8Oid});
    // The write lock, the probe of the record's lock (a shared lock that another station's
    // record lock refuses and this station's own does not) and the compared write, in one
    // statement that is its own transaction.
    for (const bool probe : {false, true}) {
      make(probe ? updateProbing_ : updateMine_, probe ? "uup" : "uum",
           std::string("WITH l AS (SELECT pg_try_advisory_xact_lock($1, -1) AS file, ") +
               (probe ? "pg_try_advisory_xact_lock_shared($1, $2::int4)" : "true") +
               " AS rec), u AS (UPDATE " + records +
               " AS r SET data = $4 FROM l WHERE l.file AND l.rec AND r.position = $2"
               " AND r.data = $3 RETURNING 1)"
               " SELECT l.file::int4, l.rec::int4, (SELECT count(*) FROM u)::int4 FROM l",
           {kInt4Oid, kInt8Oid, kByteaOid, kByteaOid});
    }
    // Only the rows of keys the file has: a table made to hold many more would otherwise come
    // whole with every Stat.
    make(counts_, "cnt",
         "SELECT key, n FROM " + CountsTable(id_) + " WHERE key BETWEEN -1 AND " +
             std::to_string(static_cast<int>(spec_.keys.size()) - 1),
         {});
    // A physical seek's one parameter is the position.
    for (const SeekMode mode : kPhysicalSeekModes) {
      const int m = static_cast<int>(mode);
      make(physical_[m], "p" + std::to_string(m), SeekPhysicalSql(records, mode, "$1"),
           SeekBindsPosition(mode) ? std::vector<Oid>{kInt8Oid} : std::vector<Oid>{});
    }
    keys_.resize(spec_.keys.size());
    for (size_t k = 0; k < spec_.keys.size(); ++k) {
      const std::string table = KeyTable(id_, static_cast<int>(k));
      const std::string tag = "k" + std::to_string(k);
      KeyStatements& ks = keys_[k];
      for (const SeekMode mode : kAllSeekModes) {
        const int m = static_cast<int>(mode);
        std::vector<Oid> types;
        if (SeekBindsImage(mode)) types.push_back(kByteaOid);
        if (SeekBindsPosition(mode)) types.push_back(kInt8Oid);
        make(ks.seek[m], tag + "s" + std::to_string(m),
             SeekKeySql(kSeekDialect, table, records, mode, spec_.keys[k].duplicates, "1"),
             std::move(types));
      }
      // Under the write lock: with each row, whether another station holds its record lock;
      // where none does, a shared lock that keeps any from taking it until the transaction
      // ends, so the answer stays true for the deletes and updates that follow.
      make(ks.batch, tag + "b",
           "SELECT s.image, s.position, s.data, pg_try_advisory_xact_lock_shared(" +
               std::to_string(id_) + ", s.position::int4) FROM (" +
               SeekKeySql(kSeekDialect, table, records, SeekMode::kAfter, spec_.keys[k].duplicates,
                          "$3") +
               ") AS s",
           {kByteaOid, kInt8Oid, kInt8Oid});
      // Each also says, in the same round trip, whether the image was there before (insert)
      // or stays after (delete): the statement's snapshot does not see its own change.
      // (A unique key's distinct values are its entries: the plain statements say enough.)
      const bool dup = spec_.keys[k].duplicates;
      make(ks.insert, tag + "i",
           dup ? JoinSql({"WITH i AS (INSERT INTO ", table,
                          "(image, position) VALUES ($1, $2) ON CONFLICT DO NOTHING RETURNING 1)",
                          " SELECT (SELECT count(*) FROM i)::int4, EXISTS(SELECT 1 FROM ", table,
                          " WHERE image = $1)::int4"})
               : JoinSql({"INSERT INTO ", table,
                          "(image, position) VALUES ($1, $2) ON CONFLICT DO NOTHING"}),
           {kByteaOid, kInt8Oid});
      make(ks.erase, tag + "d",
           dup ? JoinSql({"WITH d AS (DELETE FROM ", table,
                          " WHERE image = $1 AND position = $2 RETURNING 1)",
                          " SELECT (SELECT count(*) FROM d)::int4, EXISTS(SELECT 1 FROM ", table,
                          " WHERE image = $1 AND position <> $2)::int4"})
               : JoinSql({"DELETE FROM ", table, " WHERE image = $1 AND position = $2"}),
           {kByteaOid, kInt8Oid});
    }
  }

  ~PgStore() override {
    Rollback();
    EndRead();
    session_->Deallocate(all_);
    session_->Forget(&lockAnswer_);
    session_->Forget(&reserveAnswer_);
  }

  const FileSpec& Spec() const override { return spec_; }

  int16_t BeginWrite(int waitMs) override {
    if (inWrite_) return kOk;
    if (session_->Broken()) return kManagerInactive;
    if (hasCounts_ && session_->tx == Tx::kNone) {
      // Nothing is waited for here: the server waits for the write lock itself (for as long
      // as this write may wait), and the answer comes with the first statement that is
      // waited for, whose call then reports a lock that did not come free (Settle). A second
      // file of a transaction still tries its lock and waits here, so that a refusal leaves
      // the other files' work standing.
      session_->DeferSql("BEGIN");
      session_->BeginTransaction();
      session_->DeferSql("SET LOCAL lock_timeout = " + std::to_string(waitMs));
      session_->Defer(lockWait_, {Param::Int4(id_)}, &lockAnswer_);
      lockPending_ = true;
      inWrite_ = true;
      ++session_->writers;
      std::fill(delta_.begin(), delta_.end(), 0);
      StartKnowing(waitMs == kTransactionWaitMs);
      return kOk;
    }
    const bool began = session_->tx == Tx::kNone;
    ResultPtr r(nullptr);
    if (began) {
      // One round trip: the transaction and the first try of the file's write lock.
      session_->deferredFailure = kOk;
      session_->DeferSql("BEGIN");
      const int16_t status = session_->Run(tryLock_, {Param::Int4(id_)}, &r);
      if (status != kOk) {
        session_->SendNow("ROLLBACK");
        return status;
      }
      session_->BeginTransaction();
    } else if (int16_t status = session_->Run(tryLock_, {Param::Int4(id_)}, &r); status != kOk) {
      return status;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!IsTrue(r.get())) {
      int16_t status = StopRequested() ? kManagerInactive : kFileInUse;
      if (status == kFileInUse && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        status = session_->Run(tryLock_, {Param::Int4(id_)}, &r);
        if (status == kOk) continue;
      }
      if (began && session_->writers == 0) {
        session_->SendNow("ROLLBACK");
        session_->EndTransaction();
      }
      return status;
    }
    inWrite_ = true;
    ++session_->writers;
    std::fill(delta_.begin(), delta_.end(), 0);
    StartKnowing(false);
    if (!hasCounts_) {
      // A file of the previous version: counted once, here, and kept from now on.
      if (int16_t status = AddCounts(); status != kOk) {
        Rollback();
        return status;
      }
    }
    return kOk;
  }

  int16_t Commit() override {
    if (!inWrite_) return kOk;
    inWrite_ = false;
    known_.valid = false;
    lockPending_ = false;
    --session_->writers;
    countsAdded_ = false;
    if (session_->tx != Tx::kWrite) return kOk;
    if (std::string update = CountsUpdate(); !update.empty()) {
      session_->atCommit.push_back(std::move(update));
    }
    // The files of a transaction share the connection: the last of them commits them all.
    if (session_->writers > 0) return kOk;
    session_->EndTransaction();
    if (!session_->wroteInTx && !session_->failedInTx && session_->deferredFailure == kOk &&
        session_->atCommit.empty() && session_->Answered()) {
      // A transaction that only read, every statement of it answered without a failure: its
      // commit can only end it and let the lock go, so it is sent as a rollback is, its answer
      // read with the next statement's.
      session_->SendNow("COMMIT");
      return kOk;
    }
    for (const std::string& sql : session_->atCommit) session_->DeferSql(sql);
    session_->atCommit.clear();
    ResultPtr r(nullptr);
    int16_t status = session_->RunSql("COMMIT", &r);
    const int16_t deferred = session_->deferredFailure;
    session_->deferredFailure = kOk;
    if (status != kOk) {
      session_->SendNow("ROLLBACK");
      return status;
    }
    // A transaction that failed earlier ends in a rollback, reported as a success of COMMIT:
    // the failure that broke it is the status.
    if (std::strcmp(Pq().cmdStatus(r.get()), "COMMIT") != 0) {
      status = deferred != kOk ? deferred : kIoError;
    }
    return status;
  }

  void Rollback() override {
    if (!inWrite_) return;
    inWrite_ = false;
    known_.valid = false;
    lockPending_ = false;
    --session_->writers;
    if (countsAdded_) hasCounts_ = false;
    countsAdded_ = false;
    if (session_->tx != Tx::kWrite) return;
    session_->EndTransaction();
    session_->atCommit.clear();
    session_->deferredFailure = kOk;
    session_->SendNow("ROLLBACK");
  }

  bool InWrite() const override { return inWrite_; }

  int16_t BeginRead() override {
    if (session_->tx != Tx::kNone) return kOk;
    if (int16_t status = session_->Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        status != kOk) {
      return status;
    }
    session_->tx = Tx::kRead;
    inRead_ = true;
    return kOk;
  }

  void EndRead() override {
    if (!inRead_) return;
    inRead_ = false;
    session_->EndTransaction();
    session_->SendNow("COMMIT");
  }

  int16_t Savepoint() override {
    savedDelta_ = delta_;
    session_->DeferSql("SAVEPOINT op");
    return kOk;
  }

  void EndSavepoint(bool keep) override {
    if (!keep) {
      delta_ = savedDelta_;
      // What the undone operation wrote is no longer known exactly.
      known_.valid = false;
      ++writes_;
    }
    if (!keep) session_->DeferSql("ROLLBACK TO SAVEPOINT op");
    session_->DeferSql("RELEASE SAVEPOINT op");
  }

  int16_t SeekKey(int key, SeekMode mode, std::string_view image, int64_t position,
                  Row* row) override {
    if (KnownEmptyAfter(key, mode, image, position)) return kEndOfFile;
    std::vector<Param> params;
    if (SeekBindsImage(mode)) params.push_back(Param::Blob(image));
    if (SeekBindsPosition(mode)) params.push_back(Param::Int8(position));
    ResultPtr r(nullptr);
    if (int16_t status = Send(keys_[key].seek[static_cast<int>(mode)], params, &r); status != kOk) {
      return status;
    }
    if (Pq().ntuples(r.get()) == 0) return kEndOfFile;
    row->image = ReadBytes(r.get(), 0, 0);
    row->position = ReadInt(r.get(), 0, 1);
    row->data = ReadBytes(r.get(), 0, 2);
    Seen(key, *row);
    return kOk;
  }

  // Outside a write nothing is read ahead (ChangeStamp says so). Under the write lock a batch
  // reads many rows at once, the rows beyond what was asked kept for the next batch, and a scan
  // from the first entry to the end tells the key's whole index.
  int16_t SeekKeyBatch(int key, SeekMode mode, std::string_view image, int64_t position, int limit,
                       std::vector<Row>* rows) override {
    rows->clear();
    if (!inWrite_ || mode != SeekMode::kAfter || !known_.valid) {
      Row row;
      const int16_t status = SeekKey(key, mode, image, position, &row);
      if (status == kOk) rows->push_back(std::move(row));
      return status;
    }
    if (KnownEmptyAfter(key, mode, image, position)) return kEndOfFile;
    KnownKey& k = known_.keys[key];
    if (!k.ahead.empty() && k.aheadFrom.first == image && k.aheadFrom.second == position) {
      const size_t n = std::min<size_t>(static_cast<size_t>(limit), k.ahead.size());
      rows->assign(std::make_move_iterator(k.ahead.begin()),
                   std::make_move_iterator(k.ahead.begin() + static_cast<std::ptrdiff_t>(n)));
      k.ahead.erase(k.ahead.begin(), k.ahead.begin() + static_cast<std::ptrdiff_t>(n));
      k.aheadFrom = {rows->back().image, rows->back().position};
      return kOk;
    }
    k.ahead.clear();
    const int fetch =
        std::max(limit, std::clamp(kServerBatchBytes / std::max(1, spec_.recordLength),
                                   kFirstServerBatch, kLargestServerBatch));
    ResultPtr r(nullptr);
    if (int16_t status = Send(keys_[key].batch,
                              {Param::Blob(image), Param::Int8(position), Param::Int8(fetch)}, &r);
        status != kOk) {
      return status;
    }
    const int n = Pq().ntuples(r.get());
    std::vector<Row> all(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      all[i].image = ReadBytes(r.get(), i, 0);
      all[i].position = ReadInt(r.get(), i, 1);
      all[i].data = ReadBytes(r.get(), i, 2);
      session_->probed[{id_, all[i].position}] = ReadInt(r.get(), i, 3) == 0;
      Seen(key, all[i]);
    }
    Chain(key, image, position, all, n < fetch);
    if (n == 0) return kEndOfFile;
    const size_t served = std::min<size_t>(static_cast<size_t>(limit), all.size());
    rows->assign(std::make_move_iterator(all.begin()),
                 std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(served)));
    if (known_.valid && served < all.size()) {
      k.ahead.assign(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(served)),
                     std::make_move_iterator(all.end()));
      k.aheadFrom = {rows->back().image, rows->back().position};
    }
    return kOk;
  }

  // Under the write lock nobody else writes the file, so what this station read since is
  // still the file's until it writes itself: the stamp counts its own writes. Outside a write,
  // asking the server whether the file changed costs the round trip a seek costs, so nothing
  // is read ahead there.
  int16_t ChangeStamp(uint64_t* stamp) override {
    if (!inWrite_ || !known_.valid) return kInvalidOperation;
    *stamp = (epoch_ << 32) ^ writes_;
    return kOk;
  }

  int16_t SeekPhysical(SeekMode mode, int64_t position, Row* row) override {
    std::vector<Param> params;
    if (SeekBindsPosition(mode)) params.push_back(Param::Int8(position));
    ResultPtr r(nullptr);
    if (int16_t status = Send(physical_[static_cast<int>(mode)], params, &r); status != kOk) {
      return status;
    }
    if (Pq().ntuples(r.get()) == 0) return kEndOfFile;
    row->image.clear();
    row->position = ReadInt(r.get(), 0, 0);
    row->data = ReadBytes(r.get(), 0, 1);
    SeenRecord(row->position);
    return kOk;
  }

  int16_t ReadRecord(int64_t position, std::string* data) override {
    ResultPtr r(nullptr);
    if (int16_t status = Send(read_, {Param::Int8(position)}, &r); status != kOk) {
      return status;
    }
    if (Pq().ntuples(r.get()) == 0) return kInvalidRecordAddress;
    *data = ReadBytes(r.get(), 0, 0);
    SeenRecord(position);
    return kOk;
  }

  int16_t InsertRecord(std::string_view data, int64_t* position) override {
    Wrote();
    if (known_.valid && known_.reserving) {
      // Inside a transaction: a position from the block taken with the write lock, and the
      // insert travels with the next statement that is waited for.
      if (known_.next >= known_.reserved.size()) {
        if (int16_t status = Reserve(); status != kOk) return status;
      }
      if (known_.next < known_.reserved.size()) {
        *position = known_.reserved[known_.next++];
        session_->Defer(insertAt_, {Param::Int8(*position), Param::Blob(data)});
        known_.records.insert(*position);
        ++delta_[0];
        return kOk;
      }
    }
    ResultPtr r(nullptr);
    if (int16_t status = Send(insert_, {Param::Blob(data)}, &r); status != kOk) {
      return status;
    }
    *position = ReadInt(r.get(), 0, 0);
    SeenRecord(*position);
    ++delta_[0];
    return kOk;
  }

  int16_t UpdateRecord(int64_t position, std::string_view data) override {
    Wrote();
    DropAhead(position);
    if (KnownRecord(position)) {
      session_->Defer(update_, {Param::Int8(position), Param::Blob(data)});
      return kOk;
    }
    return Send(update_, {Param::Int8(position), Param::Blob(data)});
  }

  int16_t UpdateUnchanged(int64_t position, std::string_view expected, std::string_view data,
                          bool probe) override {
    if (session_->tx != Tx::kNone) return kInvalidOperation;
    const std::vector<Param> params = {Param::Int4(id_), Param::Int8(position),
                                       Param::Blob(expected), Param::Blob(data)};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteWaitMs);
    for (;;) {
      ResultPtr r(nullptr);
      if (int16_t status = session_->Run(probe ? updateProbing_ : updateMine_, params, &r);
          status != kOk) {
        return status;
      }
      if (Pq().ntuples(r.get()) != 1) return kIoError;
      if (ReadInt(r.get(), 0, 0) == 0) {
        if (StopRequested()) return kManagerInactive;
        if (std::chrono::steady_clock::now() >= deadline) return kFileInUse;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (ReadInt(r.get(), 0, 1) == 0) return kRecordInUse;
      return ReadInt(r.get(), 0, 2) == 1 ? kOk : kConflict;
    }
  }

  int16_t DeleteRecord(int64_t position) override {
    Wrote();
    DropAhead(position);
    if (KnownRecord(position)) {
      // Read under the write lock and not deleted since: it is there, and goes.
      session_->Defer(delete_, {Param::Int8(position)});
      known_.records.erase(position);
      --delta_[0];
      return kOk;
    }
    ResultPtr r(nullptr);
    if (int16_t status = Send(delete_, {Param::Int8(position)}, &r); status != kOk) {
      return status;
    }
    if (std::strcmp(Pq().cmdTuples(r.get()), "1") == 0) --delta_[0];
    return kOk;
  }

  int16_t InsertKey(int key, std::string_view image, int64_t position) override {
    Wrote();
    if (known_.valid) {
      KnownKey& k = known_.keys[key];
      k.ahead.clear();
      if (k.complete) {
        // The whole index is known: whether the image is there needs no question.
        const bool there = HasImage(k, image);
        if (there && !spec_.keys[key].duplicates) return kDuplicateKey;
        if (!there) ++delta_[key + 1];
        session_->Defer(keys_[key].insert, {Param::Blob(image), Param::Int8(position)});
        Note(key, std::string(image), position);
        return kOk;
      }
    }
    // A refused duplicate must not abort the surrounding transaction, so it is no error to
    // the server: nothing inserted means the image is there.
    ResultPtr r(nullptr);
    if (int16_t status = Send(keys_[key].insert, {Param::Blob(image), Param::Int8(position)}, &r);
        status != kOk) {
      return status;
    }
    if (!spec_.keys[key].duplicates) {
      if (std::strcmp(Pq().cmdTuples(r.get()), "1") != 0) return kDuplicateKey;
      ++delta_[key + 1];
    } else {
      if (ReadInt(r.get(), 0, 0) == 0) return kDuplicateKey;
      if (ReadInt(r.get(), 0, 1) == 0) ++delta_[key + 1];
    }
    if (known_.valid) Note(key, std::string(image), position);
    return kOk;
  }

  int16_t DeleteKey(int key, std::string_view image, int64_t position) override {
    Wrote();
    if (known_.valid) {
      KnownKey& k = known_.keys[key];
      DropAheadEntry(k, image, position);
      const auto entry = k.entries.find({std::string(image), position});
      // An entry seen under the write lock is there; whether others of its image stay is
      // known when the whole index is (a unique key has none).
      if (entry != k.entries.end() && (!spec_.keys[key].duplicates || k.complete)) {
        k.entries.erase(entry);
        if (!spec_.keys[key].duplicates || !HasImage(k, image)) --delta_[key + 1];
        session_->Defer(keys_[key].erase, {Param::Blob(image), Param::Int8(position)});
        return kOk;
      }
    }
    ResultPtr r(nullptr);
    if (int16_t status = Send(keys_[key].erase, {Param::Blob(image), Param::Int8(position)}, &r);
        status != kOk) {
      return status;
    }
    if (!spec_.keys[key].duplicates) {
      if (std::strcmp(Pq().cmdTuples(r.get()), "1") == 0) --delta_[key + 1];
    } else if (ReadInt(r.get(), 0, 0) != 0 && ReadInt(r.get(), 0, 1) == 0) {
      --delta_[key + 1];
    }
    if (known_.valid) known_.keys[key].entries.erase({std::string(image), position});
    return kOk;
  }

  int16_t Recount(uint32_t* records, std::vector<uint32_t>* distinct) override {
    return CountsFrom(false, records, distinct);
  }

  // The kept counts as read with the open. They answer the Stat calls that come right after it
  // (a program learns a file's record length and keys there, twice in the records layer),
  // before this station asks the server anything else and within kOpenCountsFresh: nothing the
  // station did can have changed them, and another station's commit within that moment cannot
  // be told from one that ended just after the open.
  void KeepOpenCounts(std::string_view rows) {
    openCounts_.emplace(spec_.keys.size());
    ReadCountRows(rows, &*openCounts_);
    openSent_ = session_->Sent();
    openedAt_ = std::chrono::steady_clock::now();
  }

  int16_t Counts(uint32_t* records, std::vector<uint32_t>* distinct) override {
    if (openCounts_ && hasCounts_ && !inWrite_ && session_->Sent() == openSent_ &&
        std::chrono::steady_clock::now() - openedAt_ < kOpenCountsFresh) {
      openCounts_->Report(records, distinct);
      return kOk;
    }
    openCounts_.reset();
    if (!hasCounts_) {
      ResultPtr r(nullptr);
      const int16_t status =
          session_->Exec("SELECT to_regclass('" + CountsTable(id_) + "') IS NOT NULL", &r);
      Settle();
      if (status != kOk) return status;
      hasCounts_ = IsTrue(r.get());
    }
    return CountsFrom(hasCounts_, records, distinct);
  }

  int16_t CountsFrom(bool kept, uint32_t* records, std::vector<uint32_t>* distinct) {
    CountTally n(spec_.keys.size());
    ResultPtr r(nullptr);
    if (kept) {
      if (int16_t status = Send(counts_, {}, &r); status != kOk) return status;
      for (int row = 0; row < Pq().ntuples(r.get()); ++row) {
        n.Set(ReadInt(r.get(), row, 0), ReadInt(r.get(), row, 1));
      }
    } else {
      const int16_t status = session_->Exec(CountingSql(), &r);
      Settle();
      if (status != kOk) return status;
      for (int row = 0; row < Pq().ntuples(r.get()); ++row) {
        n.Set(std::atoll(Pq().getvalue(r.get(), row, 0)),
              std::atoll(Pq().getvalue(r.get(), row, 1)));
      }
    }
    if (kept && inWrite_) n.Add(delta_);
    n.Report(records, distinct);
    return kOk;
  }

 private:
  struct KeyStatements {
    std::array<Prepared, kSeekModes> seek;
    Prepared batch, insert, erase;
  };

  using Entry = std::pair<std::string, int64_t>;  // (image, position)

  // What the station knows of a key while it holds the write lock.
  struct KnownKey {
    std::set<Entry> entries;  // entries seen or written, not deleted since
    bool chained = false;     // a scan from the first entry got as far as chainEnd
    Entry chainEnd;
    bool complete = false;   // ... and on to the end: `entries` is the whole index
    std::vector<Row> ahead;  // rows read beyond a batch, for the one that follows it
    Entry aheadFrom;
  };
  struct Known {
    bool valid = false;
    std::vector<KnownKey> keys;
    std::set<int64_t> records;  // positions of records seen or written, not deleted since
    // Positions drawn from the file's sequence for the inserts of a transaction.
    bool reserving = false;
    std::vector<int64_t> reserved;
    size_t next = 0;
    int reserveSize = 0;
  };

  // A statement waited for; then whatever came back for what was deferred before it.
  int16_t Send(Prepared& p, const std::vector<Param>& params, ResultPtr* out = nullptr) {
    const int16_t status = session_->Run(p, params, out);
    Settle();
    return status;
  }

  // Reads the answers to what BeginWrite and the reservation of positions deferred, once
  // they have come.
  void Settle() {
    if (lockPending_ && (lockAnswer_ != nullptr || session_->Broken())) {
      lockPending_ = false;
      const bool locked =
          lockAnswer_ != nullptr && Pq().resultStatus(lockAnswer_.get()) == PGRES_TUPLES_OK;
      lockAnswer_.reset();
      if (!locked && inWrite_) {
        // The write lock did not come free in time: the write never began, and the call that
        // waited for the answer reported it.
        known_.valid = false;
        inWrite_ = false;
        --session_->writers;
        if (session_->tx == Tx::kWrite && session_->writers == 0) {
          session_->EndTransaction();
          session_->atCommit.clear();
          session_->deferredFailure = kOk;
          session_->SendNow("ROLLBACK");
        }
      }
    }
    if (reservePending_ && (reserveAnswer_ != nullptr || session_->Broken())) {
      reservePending_ = false;
      if (reserveAnswer_ != nullptr && Pq().resultStatus(reserveAnswer_.get()) == PGRES_TUPLES_OK) {
        for (int i = 0; i < Pq().ntuples(reserveAnswer_.get()); ++i) {
          known_.reserved.push_back(ReadInt(reserveAnswer_.get(), i, 0));
        }
      }
      reserveAnswer_.reset();
    }
  }

  void StartKnowing(bool transaction) {
    ++epoch_;
    writes_ = 0;
    known_ = Known{};
    known_.valid = true;
    known_.keys.resize(spec_.keys.size());
    known_.reserving = transaction;
    if (transaction) {
      known_.reserveSize = kFirstReserve;
      session_->Defer(reserve_, {Param::Int4(known_.reserveSize)}, &reserveAnswer_);
      reservePending_ = true;
    }
  }

  // More positions: the first block's answer, or a larger block.
  int16_t Reserve() {
    if (reservePending_) {
      const int16_t status = session_->Sync();
      Settle();
      if (status != kOk) return status;
      if (known_.next < known_.reserved.size()) return kOk;
    }
    known_.reserveSize = std::min(known_.reserveSize * 4, kLargestReserve);
    ResultPtr r(nullptr);
    if (int16_t status = Send(reserve_, {Param::Int4(known_.reserveSize)}, &r); status != kOk) {
      return status;
    }
    for (int i = 0; i < Pq().ntuples(r.get()); ++i)
      known_.reserved.push_back(ReadInt(r.get(), i, 0));
    return kOk;
  }

  void Wrote() {
    ++writes_;
    session_->wroteInTx = true;
  }

  // Past this many known entries and records the station stops keeping them, and waits for the
  // server's answers again.
  void Cap() {
    size_t n = known_.records.size();
    for (const KnownKey& k : known_.keys) n += k.entries.size() + k.ahead.size();
    if (n > kKnownLimit) known_ = Known{};
  }
  void SeenRecord(int64_t position) {
    if (!inWrite_ || !known_.valid) return;
    known_.records.insert(position);
    if (known_.records.size() % 1024 == 0) Cap();
  }
  void Seen(int key, const Row& row) {
    if (!inWrite_ || !known_.valid) return;
    known_.keys[key].entries.insert({row.image, row.position});
    SeenRecord(row.position);
  }
  void Note(int key, std::string image, int64_t position) {
    if (known_.valid) known_.keys[key].entries.insert({std::move(image), position});
  }
  bool KnownRecord(int64_t position) const {
    return inWrite_ && known_.valid && known_.records.count(position) != 0;
  }
  static bool HasImage(const KnownKey& k, std::string_view image) {
    const auto it = k.entries.lower_bound({std::string(image), INT64_MIN});
    return it != k.entries.end() && it->first == image;
  }
  // A batch from `from` on that read `rows`: from the first entry, or on from where the scan
  // from the first entry got, it extends what is known of the whole index.
  void Chain(int key, std::string_view image, int64_t position, const std::vector<Row>& rows,
             bool reachedEnd) {
    if (!known_.valid) return;
    KnownKey& k = known_.keys[key];
    const bool fromFirst =
        position == 0 && std::all_of(image.begin(), image.end(), [](char c) { return c == 0; });
    if (!fromFirst && !(k.chained && k.chainEnd.first == image && k.chainEnd.second == position)) {
      return;
    }
    k.chained = true;
    k.chainEnd = rows.empty() ? Entry{std::string(image), position}
                              : Entry{rows.back().image, rows.back().position};
    if (reachedEnd) k.complete = true;
  }
  // True when the whole index is known and holds no entry the seek would find.
  bool KnownEmptyAfter(int key, SeekMode mode, std::string_view image, int64_t position) const {
    if (!inWrite_ || !known_.valid || !known_.keys[key].complete) return false;
    const std::set<Entry>& e = known_.keys[key].entries;
    switch (mode) {
      case SeekMode::kFirst:
        return e.empty();
      case SeekMode::kAfter:
        return e.upper_bound({std::string(image), position}) == e.end();
      case SeekMode::kAtOrAfter:
        return e.lower_bound({std::string(image), position}) == e.end();
      default:
        return false;
    }
  }
  void DropAhead(int64_t position) {
    for (KnownKey& k : known_.keys) {
      std::erase_if(k.ahead, [position](const Row& r) { return r.position == position; });
    }
  }
  static void DropAheadEntry(KnownKey& k, std::string_view image, int64_t position) {
    std::erase_if(k.ahead,
                  [&](const Row& r) { return r.position == position && r.image == image; });
  }

  // The counts, counted: rows (key, n) from -1 up, in text.
  std::string CountingSql() const {
    std::string sql = "SELECT -1, count(*) FROM " + RecordsTable(id_);
    for (size_t k = 0; k < spec_.keys.size(); ++k) {
      const std::string table = KeyTable(id_, static_cast<int>(k));
      sql += " UNION ALL SELECT " + std::to_string(k) + ", " +
             (spec_.keys[k].duplicates ? "count(DISTINCT image)" : "count(*)") + " FROM " + table;
    }
    return sql;
  }

  int16_t AddCounts() {
    const std::string table = CountsTable(id_);
    const std::string sql = "CREATE TABLE IF NOT EXISTS " + table +
                            "(key integer PRIMARY KEY, n bigint NOT NULL); INSERT INTO " + table +
                            "(key, n) SELECT * FROM (" + CountingSql() +
                            ") AS c ON CONFLICT DO NOTHING";
    if (int16_t status = session_->Exec(sql); status != kOk) return status;
    session_->wroteInTx = true;
    hasCounts_ = true;
    countsAdded_ = true;
    return kOk;
  }

  // What the commit adds to the kept counts: this transaction's changes.
  std::string CountsUpdate() const {
    std::string values;
    for (size_t i = 0; i < delta_.size(); ++i) {
      if (delta_[i] != 0) {
        values += std::string(values.empty() ? "" : ", ") + "(" +
                  std::to_string(static_cast<int64_t>(i) - 1) + ", " + std::to_string(delta_[i]) +
                  ")";
      }
    }
    if (values.empty()) return {};
    return "UPDATE " + CountsTable(id_) + " AS c SET n = c.n + v.d FROM (VALUES " + values +
           ") AS v(k, d) WHERE c.key = v.k;";
  }

  std::shared_ptr<PgSession> session_;
  int32_t id_;
  FileSpec spec_;
  bool inWrite_ = false;
  bool inRead_ = false;
  bool hasCounts_;
  std::optional<CountTally> openCounts_;
  uint64_t openSent_ = 0;
  std::chrono::steady_clock::time_point openedAt_;
  bool countsAdded_ = false;
  // Changes to the kept counts made by the write transaction: [0] records, [k + 1] key k.
  std::vector<int64_t> delta_, savedDelta_;
  Prepared tryLock_, read_, insert_, update_, delete_, counts_, updateProbing_, updateMine_;
  Prepared lockWait_, reserve_, insertAt_;
  // The write lock and the first block of positions, asked for by BeginWrite and read by
  // Settle once their answers have come.
  bool lockPending_ = false, reservePending_ = false;
  ResultPtr lockAnswer_{nullptr}, reserveAnswer_{nullptr};
  Known known_;
  // The stamp under the write lock: which write transaction, and how many writes in it.
  uint64_t epoch_ = 0, writes_ = 0;
  std::array<Prepared, kPhysicalSeekModes.size()> physical_;
  std::vector<KeyStatements> keys_;
  std::vector<Prepared*> all_;
};

// Which handle of this station holds what: the server sees one session per station, and a
// session's advisory locks do not conflict with each other, so handles of one station are
// told apart here.
struct LockTable {
  struct OpenState {
    int shared = 0;
    const void* exclusive = nullptr;
  };
  std::map<std::pair<int32_t, int64_t>, const void*> records;
  std::map<int32_t, OpenState> opens;
  // Files whose shared open lock was taken with the finding of the file, for the open that
  // follows it.
  std::set<int32_t> openedAhead;
};

class PgLocks final : public HandleLocks {
 public:
  PgLocks(std::shared_ptr<PgSession> session, LockTable* table, int32_t id)
      : session_(std::move(session)), table_(table), id_(id) {
    const std::string prefix = session_->NewPrefix();
    auto make = [&](Prepared& p, const std::string& what, const std::string& sql) {
      p.name = prefix + what;
      p.sql = sql;
      p.types = {kInt4Oid, kInt4Oid};
      all_.push_back(&p);
    };
    make(tryLock_, "tl", "SELECT pg_try_advisory_lock($1, $2)");
    make(unlock_, "ul", "SELECT pg_advisory_unlock($1, $2)");
    make(tryShared_, "ts", "SELECT pg_try_advisory_lock_shared($1, $2)");
    make(unlockShared_, "us", "SELECT pg_advisory_unlock_shared($1, $2)");
    make(probe_, "pr",
         "SELECT CASE WHEN pg_try_advisory_lock($1, $2) THEN NOT pg_advisory_unlock($1, $2)"
         " ELSE true END");
  }

  ~PgLocks() override {
    while (!held_.empty()) UnlockRecord(*held_.begin());
    auto& open = table_->opens[id_];
    if (openMode_ == kExclusive) {
      open.exclusive = nullptr;
      Server(unlock_, 0);
    } else if (openMode_ == kShared && --open.shared == 0) {
      Server(unlockShared_, 0);
    }
    if (open.shared == 0 && open.exclusive == nullptr) table_->opens.erase(id_);
    session_->Deallocate(all_);
  }

  int16_t LockOpen(bool exclusive, int waitMs) override {
    auto& open = table_->opens[id_];
    if (open.exclusive != nullptr || (exclusive && open.shared > 0)) return kFileInUse;
    if (!exclusive && open.shared > 0) {
      ++open.shared;
      openMode_ = kShared;
      return kOk;
    }
    if (table_->openedAhead.erase(id_) != 0) {
      if (!exclusive) {
        ++open.shared;
        openMode_ = kShared;
        return kOk;
      }
      session_->SendNow(unlockShared_, Params(0));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      ResultPtr r(nullptr);
      if (int16_t status = session_->Run(exclusive ? tryLock_ : tryShared_, Params(0), &r);
          status != kOk) {
        return status;
      }
      if (IsTrue(r.get())) break;
      if (StopRequested()) return kManagerInactive;
      if (std::chrono::steady_clock::now() >= deadline) return kFileInUse;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (exclusive) {
      open.exclusive = this;
      openMode_ = kExclusive;
    } else {
      ++open.shared;
      openMode_ = kShared;
    }
    return kOk;
  }

  int16_t LockRecord(int64_t position, bool wait) override {
    if (position <= 0 || position > INT32_MAX) return kInvalidRecordAddress;
    const auto key = std::make_pair(id_, position);
    if (auto it = table_->records.find(key); it != table_->records.end()) {
      // Another handle of this station: waiting here would wait for ourselves.
      return it->second == this ? kOk : kRecordInUse;
    }
    ResultPtr r(nullptr);
    if (wait) {
      // Waits as long as the other station holds the record, so the bound every statement
      // has is lifted for this one; a stop request still cancels it.
      if (int16_t status = session_->Exec("SET statement_timeout = 0; SELECT pg_advisory_lock(" +
                                          std::to_string(id_) + ", " + std::to_string(position) +
                                          "); RESET statement_timeout");
          status != kOk) {
        return status == kFileInUse ? kRecordInUse : status;
      }
    } else if (int16_t status = session_->Run(tryLock_, Params(position), &r); status != kOk) {
      return status == kFileInUse ? kRecordInUse : status;
    } else if (!IsTrue(r.get())) {
      return kRecordInUse;
    }
    table_->records[key] = this;
    held_.push_back(position);
    return kOk;
  }

  void UnlockRecord(int64_t position) override {
    const auto key = std::make_pair(id_, position);
    if (auto it = table_->records.find(key); it != table_->records.end() && it->second == this) {
      table_->records.erase(it);
      Server(unlock_, position);
    }
    for (size_t i = 0; i < held_.size(); ++i) {
      if (held_[i] == position) {
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }

  bool RecordLockedByAnotherHandle(int64_t position) override {
    auto it = table_->records.find(std::make_pair(id_, position));
    return it != table_->records.end() && it->second != this;
  }

  bool RecordLockedElsewhere(int64_t position) override {
    if (auto it = table_->records.find(std::make_pair(id_, position));
        it != table_->records.end()) {
      return it->second != this;
    }
    if (session_->tx == Tx::kWrite) {
      if (auto it = session_->probed.find({id_, position}); it != session_->probed.end()) {
        return it->second;
      }
    }
    ResultPtr r(nullptr);
    if (session_->Run(probe_, Params(position), &r) != kOk) return false;
    return IsTrue(r.get());
  }

 private:
  enum Mode { kNone, kShared, kExclusive };

  std::vector<Param> Params(int64_t second) const {
    return {Param::Int4(id_), Param::Int4(static_cast<int32_t>(second))};
  }
  // A release nobody waits for: it travels with the next statement, or the goodbye.
  void Server(Prepared& p, int64_t second) {
    if (session_->Broken()) return;
    session_->SendNow(p, Params(second));
  }

  std::shared_ptr<PgSession> session_;
  LockTable* table_;
  int32_t id_;
  Mode openMode_ = kNone;
  std::vector<int64_t> held_;
  Prepared tryLock_, unlock_, tryShared_, unlockShared_, probe_;
  std::vector<Prepared*> all_;
};

class PgBackend final : public Backend {
 public:
  PgBackend(std::string conninfo, std::string root, const PqLibrary* library)
      : conninfo_(std::move(conninfo)), root_(std::move(root)), library_(library) {}

  ~PgBackend() override {
    if (session_) {
      session_->Forget(&setupMade_);
      session_->Forget(&setupPlain_);
    }
  }

  std::string Identity(const std::string& path) override {
    return "pg:" + DatabaseName(path, root_);
  }

  bool Exists(const std::string& path) override {
    std::shared_ptr<PgSession> s;
    if (Session(&s) != kOk) return false;
    Found found;
    return FindFile(*s, DatabaseName(path, root_), false, &found) == kOk;
  }

  int16_t OpenStore(const std::string& path, std::unique_ptr<Store>* store) override {
    std::shared_ptr<PgSession> s;
    if (int16_t status = Session(&s); status != kOk) return status;
    const std::string name = DatabaseName(path, root_);
    // The shared open lock the open that follows most likely asks for is tried in the same
    // round trip (LockOpen takes it, or lets it go for an exclusive open), and the kept counts
    // the Stat that follows an open asks for are read there too.
    Found found;
    FileSpec spec;
    int16_t status = FindFile(*s, name, true, &found);
    if (status == kOk && (ParseFileSpec(found.layout, &spec) != kOk ||
                          static_cast<int>(spec.keys.size()) != found.keyCount)) {
      status = kNotARecordFile;
    }
    if (found.lockedAhead && status == kOk) {
      locks_.openedAhead.insert(found.id);
    } else if (found.lockedAhead && !s->Broken()) {
      s->SendNow(openUnlock_, {Param::Int4(found.id), Param::Int4(0)});
    }
    if (status != kOk) return status;
    auto made = std::make_unique<PgStore>(s, found.id, std::move(spec), found.hasCounts);
    if (found.hasCounts && !found.countRows.empty()) made->KeepOpenCounts(found.countRows);
    *store = std::move(made);
    return kOk;
  }

  int16_t CreateFile(const std::string& path, const FileSpec& spec, bool replace) override {
    std::shared_ptr<PgSession> s;
    if (int16_t status = Session(&s); status != kOk) return status;
    if (int16_t status = Checked(s->Sync()); status != kOk) return status;
    // Inside a transaction of this station the new file commits with it.
    const bool own = s->tx == Tx::kNone;
    if (int16_t status = s->Exec(own ? "BEGIN" : "SAVEPOINT create"); status != kOk) {
      return status;
    }
    int16_t status = BuildFile(*s, DatabaseName(path, root_), spec, replace);
    if (status == kOk) {
      ResultPtr r(nullptr);
      status = s->Exec(own ? "COMMIT" : "RELEASE SAVEPOINT create", &r);
      if (status == kOk && own && std::strcmp(Pq().cmdStatus(r.get()), "COMMIT") != 0) {
        status = kCreateIoError;
      }
      return status;
    }
    (void)s->Exec(own ? "ROLLBACK" : "ROLLBACK TO SAVEPOINT create; RELEASE SAVEPOINT create");
    return status;
  }

  int16_t OpenLocks(const std::string& path, std::unique_ptr<HandleLocks>* locks) override {
    std::shared_ptr<PgSession> s;
    if (int16_t status = Session(&s); status != kOk) return status;
    int32_t id = 0;
    const std::string name = DatabaseName(path, root_);
    if (auto known = ids_.find(name); known != ids_.end()) {
      id = known->second;
    } else {
      Found found;
      if (int16_t status = FindFile(*s, name, false, &found); status != kOk) return status;
      id = found.id;
    }
    *locks = std::make_unique<PgLocks>(s, &locks_, id);
    return kOk;
  }

  void Idle() override {
    if (session_ && session_->Broken() && session_.use_count() == 1) session_.reset();
  }

  void AbandonAfterFork() override {
    if (session_) session_->Abandon();
    session_.reset();
    locks_ = LockTable{};
    setupPending_ = false;
    ids_.clear();
  }

 private:
  int16_t Session(std::shared_ptr<PgSession>* out) {
    // A connection that failed is replaced once nothing of this station still uses it: its
    // locks and transaction went with it.
    if (session_ && session_->Broken() && session_.use_count() == 1) session_.reset();
    if (!session_) {
      if (int16_t status = Connect(); status != kOk) return status;
    }
    if (session_->Broken()) return kManagerInactive;
    *out = session_;
    return kOk;
  }

  int16_t Connect() {
    // Without the client library the server is as unreachable as one that does not answer.
    if (library_ == nullptr) return kManagerInactive;
    // Defaults first: whatever the connection string says overrides them. Keepalives bound
    // the wait for a server that vanished without closing the connection.
    // Every statement is bounded too: nothing the engine sends takes long on a sound file,
    // and one that does (a file damaged or tampered with after it was opened, a server that
    // hangs) ends with a status instead of holding the station.
    const char* keys[] = {"connect_timeout",  "keepalives",
                          "keepalives_idle",  "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout",
                          "application_name", "options",
                          "dbname",           nullptr};
    const char* values[] = {"5",
                            "1",
                            "5",
                            "2",
                            "3",
                            "15000",
                            "recman",
                            "-c statement_timeout=30s -c client_min_messages=warning",
                            conninfo_.c_str(),
                            nullptr};
    PGconn* conn = Pq().connectdbParams(keys, values, 1);
    if (conn == nullptr) return kManagerInactive;
    auto session = std::make_shared<PgSession>(conn);
    if (Pq().status(conn) != CONNECTION_OK) return kManagerInactive;
    // The catalogue is made if it is missing and then checked, in the round trip of the
    // first statement the station waits for (Checked reads the answers).
    session->DeferSql("BEGIN");
    session->DeferSql(std::string("SELECT pg_advisory_xact_lock(") + kCatalogLockKey + ")");
    session->DeferSql(
        "CREATE TABLE IF NOT EXISTS recman_files(id serial PRIMARY KEY,"
        " name text NOT NULL UNIQUE, record_length integer NOT NULL,"
        " page_size integer NOT NULL, key_count integer NOT NULL, layout bytea NOT NULL)",
        &setupMade_);
    session->DeferSql("COMMIT");
    session->DeferSql(CatalogCheckSql(), &setupPlain_);
    setupPending_ = true;
    session_ = std::move(session);
    find_.ready = false;
    openUnlock_.ready = false;
    ids_.clear();
    return kOk;
  }

  // After the first statement of a connection: the connection's set-up as it went. A catalogue
  // that could not be made is said as the server said it (no privilege or a server that only
  // reads 46, out of space 18, gone 20, anything else 2), and one that is not the plain table
  // the format makes is not ours to read (30); either way the connection goes.
  int16_t Checked(int16_t status) {
    if (!setupPending_) return status;
    setupPending_ = false;
    int16_t setup = kOk;
    if (setupMade_ == nullptr || Pq().resultStatus(setupMade_.get()) != PGRES_COMMAND_OK) {
      setup = status != kOk ? status : kIoError;
      if (setupMade_ != nullptr && Pq().resultStatus(setupMade_.get()) == PGRES_FATAL_ERROR) {
        setup = MapSqlState(Pq().resultErrorField(setupMade_.get(), PG_DIAG_SQLSTATE));
      }
    } else if (setupPlain_ == nullptr) {
      setup = status != kOk ? status : kIoError;
    } else if (Pq().resultStatus(setupPlain_.get()) == PGRES_FATAL_ERROR) {
      const char* state = Pq().resultErrorField(setupPlain_.get(), PG_DIAG_SQLSTATE);
      setup =
          state != nullptr && state == kCatalogNotPlainState ? kNotARecordFile : MapSqlState(state);
    } else if (Pq().resultStatus(setupPlain_.get()) != PGRES_TUPLES_OK ||
               Pq().ntuples(setupPlain_.get()) != 1 || ReadInt(setupPlain_.get(), 0, 0) != 1) {
      setup = kNotARecordFile;
    }
    setupMade_.reset();
    setupPlain_.reset();
    if (setup == kOk) return status;
    session_.reset();
    return setup;
  }

  struct Found {
    int32_t id = 0;
    std::string layout;
    int keyCount = 0;
    bool hasCounts = false;
    // The shared open lock, taken when the file was found for an open.
    bool lockedAhead = false;
    // The kept counts as the server wrote them, when they could be read with the finding.
    std::string countRows;
  };

  int16_t FindFile(PgSession& s, const std::string& name, bool opening, Found* found) {
    ResultPtr r(nullptr);
    const std::string open(1, opening ? '\1' : '\0');
    if (int16_t status = Checked(s.Run(find_, {Param::Blob(name), Param::Blob(open)}, &r));
        status != kOk) {
      return status;
    }
    if (Pq().ntuples(r.get()) == 0) return kFileNotFound;
    found->id = static_cast<int32_t>(ReadInt(r.get(), 0, 0));
    found->layout = ReadBytes(r.get(), 0, 1);
    found->keyCount = static_cast<int>(ReadInt(r.get(), 0, 2));
    found->lockedAhead = ReadInt(r.get(), 0, 3) != 0;
    found->countRows = ReadBytes(r.get(), 0, 5);
    if (found->keyCount < 0 || found->keyCount > 255 ||
        !FileShapesPlain(ReadBytes(r.get(), 0, 4), found->keyCount, &found->hasCounts)) {
      return kNotARecordFile;
    }
    // A file keeps its number for good (a replacing Create keeps it too).
    ids_[name] = found->id;
    return kOk;
  }

  static int16_t BuildFile(PgSession& s, const std::string& name, const FileSpec& spec,
                           bool replace) {
    Prepared find{
        "", "SELECT id, key_count FROM recman_files WHERE name = $1 FOR UPDATE", {kTextOid}};
    Prepared add{"",
                 "INSERT INTO recman_files(name, record_length, page_size, key_count, layout)"
                 " VALUES ($1, $2, $3, $4, $5) ON CONFLICT (name) DO NOTHING RETURNING id",
                 {kTextOid, kInt4Oid, kInt4Oid, kInt4Oid, kByteaOid}};
    Prepared change{"",
                    "UPDATE recman_files SET record_length = $2, page_size = $3, key_count = $4,"
                    " layout = $5 WHERE id = $1",
                    {kInt4Oid, kInt4Oid, kInt4Oid, kInt4Oid, kByteaOid}};
    const std::vector<Param> values = {Param::Int4(spec.recordLength), Param::Int4(spec.pageSize),
                                       Param::Int4(static_cast<int32_t>(spec.keys.size())),
                                       Param::Blob(spec.layout)};
    ResultPtr r(nullptr);
    // Unnamed statements: prepared and used once.
    if (int16_t status = s.Run(find, {Param::Blob(name)}, &r); status != kOk) return status;
    int32_t id = 0;
    std::string ddl;
    if (Pq().ntuples(r.get()) == 1) {
      if (!replace) return kFileExists;
      id = static_cast<int32_t>(ReadInt(r.get(), 0, 0));
      const int oldKeys = static_cast<int>(ReadInt(r.get(), 0, 1));
      ddl = "SET LOCAL lock_timeout = '5s'; DROP TABLE IF EXISTS " + RecordsTable(id);
      for (int k = 0; k < oldKeys; ++k) ddl += ", " + KeyTable(id, k);
      ddl += ";";
      std::vector<Param> p = {Param::Int4(id)};
      p.insert(p.end(), values.begin(), values.end());
      if (int16_t status = s.Run(change, p); status != kOk) return status;
    } else {
      std::vector<Param> p = {Param::Blob(name)};
      p.insert(p.end(), values.begin(), values.end());
      if (int16_t status = s.Run(add, p, &r); status != kOk) return status;
      if (Pq().ntuples(r.get()) == 0) return kFileExists;
      id = static_cast<int32_t>(ReadInt(r.get(), 0, 0));
    }
    ddl += "CREATE TABLE " + RecordsTable(id) +
           "(position integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, data bytea NOT NULL);";
    ddl += "DROP TABLE IF EXISTS " + CountsTable(id) + "; CREATE TABLE " + CountsTable(id) +
           "(key integer PRIMARY KEY, n bigint NOT NULL); INSERT INTO " + CountsTable(id) +
           "(key, n) SELECT generate_series(-1, " +
           std::to_string(static_cast<int>(spec.keys.size()) - 1) + "), 0;";
    for (size_t k = 0; k < spec.keys.size(); ++k) {
      ddl += "CREATE TABLE " + KeyTable(id, static_cast<int>(k)) +
             (spec.keys[k].duplicates
                  ? "(image bytea NOT NULL, position integer NOT NULL, PRIMARY KEY (image, "
                    "position));"
                  : "(image bytea NOT NULL PRIMARY KEY, position integer NOT NULL);");
    }
    const int16_t status = s.Exec(ddl);
    return status == kOk || status == kManagerInactive || status == kFileInUse ? status
                                                                               : kCreateIoError;
  }

  std::string conninfo_;
  std::string root_;
  const PqLibrary* library_;
  std::shared_ptr<PgSession> session_;
  // The answers of a new connection's set-up, read by Checked.
  bool setupPending_ = false;
  ResultPtr setupMade_{nullptr}, setupPlain_{nullptr};
  // The number of each file found sound on this connection.
  std::map<std::string, int32_t> ids_;
  LockTable locks_;
  Prepared find_{
      "recman_find",
      "SELECT f.id, f.layout, f.key_count,"
      " COALESCE(CASE WHEN $2 THEN pg_try_advisory_lock_shared(f.id, 0)::int4 END, 0), " +
          FileShapesSql() +
          ", CASE WHEN $2 THEN (SELECT CASE WHEN c.relkind = 'r' AND NOT c.relrowsecurity"
          " AND NOT c.relhassubclass THEN pg_catalog.query_to_xml('SELECT key, n FROM ' ||"
          " c.oid::regclass::text || ' WHERE key BETWEEN -1 AND ' ||"
          " (LEAST(GREATEST(f.key_count, 0), 256) - 1), false,"
          " true, '')::text END FROM pg_catalog.pg_class c"
          " WHERE c.oid = to_regclass('rm' || f.id || '_counts')) END"
          " FROM recman_files AS f WHERE f.name = $1 AND " +
          std::string(kCatalogReadable),
      {kTextOid, kBoolOid}};
  Prepared openUnlock_{
      "recman_open_unlock", "SELECT pg_advisory_unlock_shared($1, $2)", {kInt4Oid, kInt4Oid}};
};

}  // namespace

std::unique_ptr<Backend> MakePgBackend(const std::string& conninfo, const std::string& root,
                                       const PqLibrary* library) {
  return std::make_unique<PgBackend>(conninfo, root, library);
}

}  // namespace recman
