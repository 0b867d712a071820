#include "recman/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "recman/lock_file.h"
#include "recman/seek_sql.h"
#include "recman/sqlite_vfs.h"
#include "recman/status.h"
#include "recman/stop.h"

namespace recman {
namespace {

// 'ZCRF' in the database header marks a record file.
constexpr int kApplicationId = 0x5A435246;
// 2: the file keeps its counts (table counts); files of version 1 have them counted until their
// first write adds the table.
constexpr int kFormatVersion = 2;

void InterruptOnStop(sqlite3* db);
void WaitWhenBusy(sqlite3* db, int waitMs);

int16_t MapSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return kOk;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      // A wait cut short because the process is ending (BusyHandler) is not another's lock.
      return StopRequested() ? kManagerInactive : kFileInUse;
    case SQLITE_FULL:
      return kDiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kAccessDenied;
    case SQLITE_NOTADB:
      return kNotARecordFile;
    case SQLITE_CONSTRAINT:
      return kDuplicateKey;
    case SQLITE_INTERRUPT:
      return kManagerInactive;  // cut short because the process is ending (InterruptOnStop)
    default:
      return kIoError;
  }
}

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  int Prepare(sqlite3* db, std::string_view sql) {
    return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  }
  bool Ready() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  void BindBlob(int i, std::string_view v) {
    static constexpr char kEmpty[1] = {0};
    sqlite3_bind_blob(stmt_, i, v.empty() ? kEmpty : v.data(), static_cast<int>(v.size()),
                      SQLITE_STATIC);
  }
  void BindInt(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  std::string ColumnBlob(int i) const {
    const void* p = sqlite3_column_blob(stmt_, i);
    const int n = sqlite3_column_bytes(stmt_, i);
    return p == nullptr ? std::string() : std::string(static_cast<const char*>(p), n);
  }
  // Every use binds all parameters afresh, so a reset is enough.
  void Done() { sqlite3_reset(stmt_); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement on every way out of a scope.
class StepGuard {
 public:
  explicit StepGuard(Statement& s) : s_(s) {}
  ~StepGuard() { s_.Done(); }

 private:
  Statement& s_;
};

void AssignBlob(sqlite3_stmt* s, int column, std::string* out) {
  const void* p = sqlite3_column_blob(s, column);
  const int n = sqlite3_column_bytes(s, column);
  if (p == nullptr) {
    out->clear();
  } else {
    out->assign(static_cast<const char*>(p), static_cast<size_t>(n));
  }
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

std::string KeyTable(int key) { return "key_" + std::to_string(key); }

// The records come with the index entry in one statement. CROSS JOIN keeps the key table as
// the outer loop, so the plan is an index seek whatever SQLite's statistics say. ?3 is a
// batch's row count.
constexpr SeekDialect kSeekDialect{"?1", "?2", "CROSS JOIN"};

// The format's tables, as created and as the file's schema keeps their text: a file whose
// schema holds anything else is not a record file.
constexpr std::string_view kFileSpecTable =
    "CREATE TABLE file_spec(id INTEGER PRIMARY KEY CHECK (id = 1),"
    " record_length INTEGER NOT NULL, page_size INTEGER NOT NULL,"
    " key_count INTEGER NOT NULL, layout BLOB NOT NULL)";
constexpr std::string_view kRecordsTable =
    "CREATE TABLE records(position INTEGER PRIMARY KEY, data BLOB NOT NULL)";
// The kept counts: row -1 the records, row k the distinct images of key k.
constexpr std::string_view kCountsTable =
    "CREATE TABLE counts(key INTEGER PRIMARY KEY, n INTEGER NOT NULL)";

std::string KeyTableSql(int key, bool duplicates) {
  return "CREATE TABLE " + KeyTable(key) +
         (duplicates
              ? "(image BLOB NOT NULL, position INTEGER NOT NULL, PRIMARY KEY (image, position))"
              : "(image BLOB NOT NULL PRIMARY KEY, position INTEGER NOT NULL)") +
         " WITHOUT ROWID";
}

bool HasCountsTable(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'counts'",
                         -1, &s, nullptr) == SQLITE_OK) {
    found = sqlite3_step(s) == SQLITE_ROW;
  }
  sqlite3_finalize(s);
  return found;
}

class SqliteStore final : public Store {
 public:
  SqliteStore(sqlite3* db, FileSpec spec, bool hasCounts)
      : db_(db), spec_(std::move(spec)), hasCounts_(hasCounts), sharedIndex_(SharedIndexSlot(db)) {
    keys_.resize(spec_.keys.size());
    delta_.assign(spec_.keys.size() + 1, 0);
    countAll_.resize(spec_.keys.size() + 1);
  }
  ~SqliteStore() override {
    if (inWrite_) Exec(db_, "ROLLBACK");
    keys_.clear();
    for (auto& s : physical_) s.reset();
    read_.reset();
    insert_.reset();
    update_.reset();
    delete_.reset();
    for (auto& s : countAll_) s.reset();
    counts_.reset();
    addCount_.reset();
    dataVersion_.reset();
    begin_.reset();
    commit_.reset();
    savepoint_.reset();
    beginRead_.reset();
    rollbackTo_.reset();
    release_.reset();
    sqlite3_close(db_);
  }

  const FileSpec& Spec() const override { return spec_; }

  int16_t BeginWrite(int waitMs) override {
    if (inWrite_) return kOk;
    if (waitMs != kWriteWaitMs) WaitWhenBusy(db_, waitMs);
    const int rc = RunSimple(begin_, "BEGIN IMMEDIATE");
    if (waitMs != kWriteWaitMs) WaitWhenBusy(db_, kWriteWaitMs);
    if (rc != SQLITE_DONE) return MapSqlite(rc);
    inWrite_ = true;
    std::fill(delta_.begin(), delta_.end(), 0);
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
    ++ownWrites_;
    int rc = SQLITE_DONE;
    for (size_t i = 0; rc == SQLITE_DONE && i < delta_.size(); ++i) {
      if (delta_[i] == 0) continue;
      if (Ensure(addCount_, "UPDATE counts SET n = n + ?2 WHERE key = ?1") != kOk) {
        rc = sqlite3_errcode(db_);
        break;
      }
      StepGuard guard(*addCount_);
      addCount_->BindInt(1, static_cast<int64_t>(i) - 1);
      addCount_->BindInt(2, delta_[i]);
      rc = sqlite3_step(addCount_->get());
    }
    if (rc == SQLITE_DONE) rc = RunSimple(commit_, "COMMIT");
    if (rc != SQLITE_DONE) {
      Rollback();
      return MapSqlite(rc) == kOk ? kIoError : MapSqlite(rc);
    }
    inWrite_ = false;
    countsAddedInWrite_ = false;
    return kOk;
  }

  void Rollback() override {
    if (!inWrite_) return;
    ++ownWrites_;
    Exec(db_, "ROLLBACK");
    inWrite_ = false;
    if (countsAddedInWrite_) hasCounts_ = false;
    countsAddedInWrite_ = false;
  }

  bool InWrite() const override { return inWrite_; }

  int16_t BeginRead() override {
    if (inWrite_) return kOk;
    const int rc = RunSimple(beginRead_, "BEGIN");
    if (rc != SQLITE_DONE) return MapSqlite(rc);
    inRead_ = true;
    return kOk;
  }

  void EndRead() override {
    if (!inRead_) return;
    (void)RunSimple(commit_, "COMMIT");
    inRead_ = false;
  }

  int16_t Savepoint() override {
    const int rc = RunSimple(savepoint_, "SAVEPOINT op");
    savedDelta_ = delta_;
    return rc == SQLITE_DONE ? kOk : MapSqlite(rc);
  }

  void EndSavepoint(bool keep) override {
    if (!keep) {
      (void)RunSimple(rollbackTo_, "ROLLBACK TO op");
      delta_ = savedDelta_;
      ++ownWrites_;
    }
    (void)RunSimple(release_, "RELEASE op");
  }

  int16_t SeekKey(int key, SeekMode mode, std::string_view image, int64_t position,
                  Row* row) override {
    auto& slot = keys_[key].seek[static_cast<int>(mode)];
    if (!slot) {
      slot = std::make_unique<Statement>();
      const std::string sql =
          SeekKeySql(kSeekDialect, KeyTable(key), "records", mode, spec_.keys[key].duplicates, "1");
      if (int rc = slot->Prepare(db_, sql); rc != SQLITE_OK) {
        slot.reset();
        return MapSqlite(rc);
      }
    }
    Statement& s = *slot;
    StepGuard guard(s);
    if (SeekBindsImage(mode)) s.BindBlob(1, image);
    if (SeekBindsPosition(mode)) s.BindInt(2, position);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) return kEndOfFile;
    if (rc != SQLITE_ROW) return MapSqlite(rc);
    row->image = s.ColumnBlob(0);
    row->position = sqlite3_column_int64(s.get(), 1);
    row->data = s.ColumnBlob(2);
    return kOk;
  }

  int16_t SeekKeyBatch(int key, SeekMode mode, std::string_view image, int64_t position, int limit,
                       std::vector<Row>* rows) override {
    const int way = mode == SeekMode::kAfter ? 0 : 1;
    KeyStatements& k = keys_[key];
    if (spec_.keys[key].duplicates) {
      if (!k.batch[way]) {
        const std::string sql =
            SeekKeySql(kSeekDialect, KeyTable(key), "records", mode, true, "?3");
        if (int16_t rc = Ensure(k.batch[way], sql); rc != kOk) return rc;
      }
      size_t n = 0;
      const int16_t status = ReadBatch(*k.batch[way], image, position, limit, rows, &n);
      rows->resize(n);
      if (status != kOk) return status;
      return n == 0 ? kEndOfFile : kOk;
    }
    // A unique key holds at most one entry of the image, so the batch is that entry when it
    // lies beyond the position, then a plain range of the images beyond: one statement with
    // both conditions would test every row it reads. Both read one state of the file.
    if (!k.batchEqual[way] || !k.batch[way]) {
      const std::string head = SeekKeySelect(kSeekDialect, KeyTable(key), "records") + " WHERE ";
      // ?2 stays unused in the range: a statement's parameters run up to its highest number.
      const std::string equal = head + SeekOwnImage(mode, kSeekDialect) + " LIMIT ?3";
      const std::string range =
          head + SeekBeyondImage(mode, kSeekDialect) + SeekOrder(mode, false) + " LIMIT ?3";
      if (int16_t rc = Ensure(k.batchEqual[way], equal); rc != kOk) return rc;
      if (int16_t rc = Ensure(k.batch[way], range); rc != kOk) return rc;
    }
    if (int16_t status = BeginRead(); status != kOk) return status;
    size_t n = 0;
    int16_t status = ReadBatch(*k.batchEqual[way], image, position, limit, rows, &n);
    if (status == kOk) status = ReadBatch(*k.batch[way], image, position, limit, rows, &n);
    EndRead();
    rows->resize(n);
    if (status != kOk) return status;
    return n == 0 ? kEndOfFile : kOk;
  }

  int16_t ChangeStamp(uint64_t* stamp) override {
    // Every commit, of any connection, rewrites the header of the write-ahead log's index
    // (its two copies, with a change counter) at the start of the shared index, which the
    // library keeps mapped: reading it costs no system call, where a statement would take a
    // read lock. Uncommitted writes of this connection are counted apart. The stamp is a
    // count of the changes seen, so two stamps are equal only when nothing moved between them.
    const auto* live =
        sharedIndex_ != nullptr ? const_cast<const uint8_t*>(*sharedIndex_) : nullptr;
    if (live != nullptr) {
      std::atomic_thread_fence(std::memory_order_acquire);
      // Both copies still as when the last stamp was made: nothing changed, and a step of a
      // scan asks this on every call.
      if (stampSource_ == StampSource::kIndex && ownWrites_ == stampOwnWrites_ &&
          std::memcmp(live, stampHeader_, kWalHeader) == 0 &&
          std::memcmp(live + kWalHeader, stampHeader_, kWalHeader) == 0) {
        *stamp = stampCount_;
        return kOk;
      }
      uint8_t first[kWalHeader], second[kWalHeader];
      std::memcpy(first, live, kWalHeader);
      std::memcpy(second, live + kWalHeader, kWalHeader);
      ++stampCount_;
      *stamp = stampCount_;
      // A commit writes the second copy first, so one under way shows as two copies that
      // differ: a stamp that matches nothing, and the next one is new again.
      if (std::memcmp(first, second, kWalHeader) != 0) {
        stampSource_ = StampSource::kNone;
        return kOk;
      }
      stampSource_ = StampSource::kIndex;
      std::memcpy(stampHeader_, first, kWalHeader);
      stampOwnWrites_ = ownWrites_;
      return kOk;
    }
    // No index mapped (a file not in WAL mode): data_version moves with every commit of
    // another connection.
    if (int16_t rc = Ensure(dataVersion_, "PRAGMA data_version"); rc != kOk) return rc;
    StepGuard guard(*dataVersion_);
    if (int rc = sqlite3_step(dataVersion_->get()); rc != SQLITE_ROW) return MapSqlite(rc);
    const int64_t version = sqlite3_column_int64(dataVersion_->get(), 0);
    if (stampSource_ != StampSource::kDataVersion || ownWrites_ != stampOwnWrites_ ||
        version != stampDataVersion_) {
      ++stampCount_;
      stampSource_ = StampSource::kDataVersion;
      stampDataVersion_ = version;
      stampOwnWrites_ = ownWrites_;
    }
    *stamp = stampCount_;
    return kOk;
  }

  int16_t SeekPhysical(SeekMode mode, int64_t position, Row* row) override {
    auto& slot = physical_[static_cast<int>(mode)];
    if (!slot) {
      slot = std::make_unique<Statement>();
      if (int rc = slot->Prepare(db_, SeekPhysicalSql("records", mode, kSeekDialect.position));
          rc != SQLITE_OK) {
        slot.reset();
        return MapSqlite(rc);
      }
    }
    Statement& s = *slot;
    StepGuard guard(s);
    if (SeekBindsPosition(mode)) s.BindInt(2, position);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) return kEndOfFile;
    if (rc != SQLITE_ROW) return MapSqlite(rc);
    row->image.clear();
    row->position = sqlite3_column_int64(s.get(), 0);
    row->data = s.ColumnBlob(1);
    return kOk;
  }

  int16_t ReadRecord(int64_t position, std::string* data) override {
    if (int rc = Ensure(read_, "SELECT data FROM records WHERE position = ?1"); rc != kOk) {
      return static_cast<int16_t>(rc);
    }
    StepGuard guard(*read_);
    read_->BindInt(1, position);
    const int rc = sqlite3_step(read_->get());
    if (rc == SQLITE_DONE) return kInvalidRecordAddress;
    if (rc != SQLITE_ROW) return MapSqlite(rc);
    *data = read_->ColumnBlob(0);
    return kOk;
  }

  int16_t InsertRecord(std::string_view data, int64_t* position) override {
    ++ownWrites_;
    if (int rc = Ensure(insert_, "INSERT INTO records(data) VALUES(?1)"); rc != kOk) {
      return static_cast<int16_t>(rc);
    }
    StepGuard guard(*insert_);
    insert_->BindBlob(1, data);
    const int rc = sqlite3_step(insert_->get());
    if (rc != SQLITE_DONE) return MapSqlite(rc);
    *position = sqlite3_last_insert_rowid(db_);
    // Positions travel as signed 32-bit numbers; past that the file is full.
    if (*position > INT32_MAX) return kDiskFull;
    ++delta_[0];
    return kOk;
  }

  int16_t UpdateRecord(int64_t position, std::string_view data) override {
    ++ownWrites_;
    if (int rc = Ensure(update_, "UPDATE records SET data = ?2 WHERE position = ?1"); rc != kOk) {
      return static_cast<int16_t>(rc);
    }
    StepGuard guard(*update_);
    update_->BindInt(1, position);
    update_->BindBlob(2, data);
    return MapSqlite(sqlite3_step(update_->get()));
  }

  int16_t UpdateUnchanged(int64_t, std::string_view, std::string_view, bool) override {
    return kInvalidOperation;
  }

  int16_t DeleteRecord(int64_t position) override {
    ++ownWrites_;
    if (int rc = Ensure(delete_, "DELETE FROM records WHERE position = ?1"); rc != kOk) {
      return static_cast<int16_t>(rc);
    }
    StepGuard guard(*delete_);
    delete_->BindInt(1, position);
    const int rc = sqlite3_step(delete_->get());
    if (rc == SQLITE_DONE && sqlite3_changes(db_) > 0) --delta_[0];
    return MapSqlite(rc);
  }

  int16_t InsertKey(int key, std::string_view image, int64_t position) override {
    ++ownWrites_;
    auto& k = keys_[key];
    if (!k.insert) {
      const std::string sql = "INSERT INTO " + KeyTable(key) + "(image, position) VALUES(?1, ?2)";
      if (int16_t rc = Ensure(k.insert, sql); rc != kOk) return rc;
    }
    // A key with duplicates gains a distinct value only with the first entry of its image.
    bool fresh = true;
    if (spec_.keys[key].duplicates) {
      if (int16_t status = ImageExists(key, image, &fresh); status != kOk) return status;
      fresh = !fresh;
    }
    StepGuard guard(*k.insert);
    k.insert->BindBlob(1, image);
    k.insert->BindInt(2, position);
    const int rc = sqlite3_step(k.insert->get());
    if (rc == SQLITE_DONE && fresh) ++delta_[key + 1];
    return MapSqlite(rc);
  }

  int16_t DeleteKey(int key, std::string_view image, int64_t position) override {
    ++ownWrites_;
    auto& k = keys_[key];
    if (!k.erase) {
      const std::string sql =
          "DELETE FROM " + KeyTable(key) + " WHERE image = ?1 AND position = ?2";
      if (int16_t rc = Ensure(k.erase, sql); rc != kOk) return rc;
    }
    int rc;
    {
      StepGuard guard(*k.erase);
      k.erase->BindBlob(1, image);
      k.erase->BindInt(2, position);
      rc = sqlite3_step(k.erase->get());
    }
    if (rc != SQLITE_DONE) return MapSqlite(rc);
    if (sqlite3_changes(db_) == 0) return kOk;
    // ... and loses it with the last.
    bool remains = false;
    if (spec_.keys[key].duplicates) {
      if (int16_t status = ImageExists(key, image, &remains); status != kOk) return status;
    }
    if (!remains) --delta_[key + 1];
    return kOk;
  }

  int16_t Recount(uint32_t* records, std::vector<uint32_t>* distinct) override {
    return CountsFrom(false, records, distinct);
  }

  int16_t Counts(uint32_t* records, std::vector<uint32_t>* distinct) override {
    if (!hasCounts_) hasCounts_ = HasCountsTable(db_);
    return CountsFrom(hasCounts_, records, distinct);
  }

  int16_t CountsFrom(bool kept, uint32_t* records, std::vector<uint32_t>* distinct) {
    CountTally n(spec_.keys.size());
    if (kept) {
      if (int16_t status = Ensure(counts_, "SELECT key, n FROM counts"); status != kOk) {
        return status;
      }
      StepGuard guard(*counts_);
      int rc;
      while ((rc = sqlite3_step(counts_->get())) == SQLITE_ROW) {
        n.Set(sqlite3_column_int64(counts_->get(), 0), sqlite3_column_int64(counts_->get(), 1));
      }
      if (rc != SQLITE_DONE) return MapSqlite(rc);
    } else {
      // Several statements: one read transaction makes them see one state of the file.
      if (int16_t status = BeginRead(); status != kOk) return status;
      for (size_t i = 0; i < n.n.size(); ++i) {
        if (int16_t status = CountNow(static_cast<int>(i) - 1, &n.n[i]); status != kOk) {
          EndRead();
          return status;
        }
      }
      EndRead();
    }
    // Inside a write, this transaction's own changes count too: the kept counts have them
    // only once it commits.
    if (kept && inWrite_) n.Add(delta_);
    n.Report(records, distinct);
    return kOk;
  }

 private:
  struct KeyStatements {
    std::array<std::unique_ptr<Statement>, kSeekModes> seek;
    std::unique_ptr<Statement> insert;
    std::unique_ptr<Statement> erase;
    std::unique_ptr<Statement> exists;
    std::array<std::unique_ptr<Statement>, 2> batch;       // after, before
    std::array<std::unique_ptr<Statement>, 2> batchEqual;  // a unique key's own image
  };

  // Appends the statement's rows to rows[0, *n): the rows of the last batch are written over,
  // so their strings keep their storage.
  int16_t ReadBatch(Statement& s, std::string_view image, int64_t position, int limit,
                    std::vector<Row>* rows, size_t* n) {
    StepGuard guard(s);
    s.BindBlob(1, image);
    s.BindInt(2, position);
    s.BindInt(3, limit);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
      if (*n == rows->size()) rows->emplace_back();
      Row& row = (*rows)[(*n)++];
      AssignBlob(s.get(), 0, &row.image);
      row.position = sqlite3_column_int64(s.get(), 1);
      AssignBlob(s.get(), 2, &row.data);
    }
    return rc == SQLITE_DONE ? kOk : MapSqlite(rc);
  }

  // Counts the records (key -1) or a key's distinct images, the slow way.
  int16_t CountNow(int key, int64_t* count) {
    std::unique_ptr<Statement>& slot = countAll_[key + 1];
    if (!slot) {
      const std::string sql = key < 0 ? "SELECT count(*) FROM records"
                              : spec_.keys[key].duplicates
                                  ? "SELECT count(DISTINCT image) FROM " + KeyTable(key)
                                  : "SELECT count(*) FROM " + KeyTable(key);
      if (int16_t rc = Ensure(slot, sql); rc != kOk) return rc;
    }
    StepGuard guard(*slot);
    const int rc = sqlite3_step(slot->get());
    if (rc != SQLITE_ROW) return MapSqlite(rc);
    *count = sqlite3_column_int64(slot->get(), 0);
    return kOk;
  }

  int16_t ImageExists(int key, std::string_view image, bool* exists) {
    auto& k = keys_[key];
    if (!k.exists) {
      const std::string sql = "SELECT 1 FROM " + KeyTable(key) + " WHERE image = ?1 LIMIT 1";
      if (int16_t rc = Ensure(k.exists, sql); rc != kOk) return rc;
    }
    StepGuard guard(*k.exists);
    k.exists->BindBlob(1, image);
    const int rc = sqlite3_step(k.exists->get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return MapSqlite(rc);
    *exists = rc == SQLITE_ROW;
    return kOk;
  }

  // Inside the write transaction: the table of kept counts, filled by counting once.
  int16_t AddCounts() {
    if (HasCountsTable(db_)) {
      hasCounts_ = true;
      return kOk;
    }
    // Inside the write transaction that looked: nobody else can have added it since.
    std::string sql = std::string(kCountsTable) + "; INSERT INTO counts(key, n) ";
    for (int key = -1; key < static_cast<int>(spec_.keys.size()); ++key) {
      int64_t n = 0;
      if (int16_t status = CountNow(key, &n); status != kOk) return status;
      sql += (key < 0 ? "VALUES(" : ", (") + std::to_string(key) + ", " + std::to_string(n) + ")";
    }
    if (int rc = Exec(db_, sql.c_str()); rc != SQLITE_OK) return MapSqlite(rc);
    // Prepared statements saw the old schema; SQLite prepares them again by itself.
    hasCounts_ = true;
    countsAddedInWrite_ = true;
    return kOk;
  }

  int16_t Ensure(std::unique_ptr<Statement>& slot, std::string_view sql) {
    if (slot) return kOk;
    slot = std::make_unique<Statement>();
    if (int rc = slot->Prepare(db_, sql); rc != SQLITE_OK) {
      slot.reset();
      return MapSqlite(rc);
    }
    return kOk;
  }

  int RunSimple(std::unique_ptr<Statement>& slot, const char* sql) {
    if (Ensure(slot, sql) != kOk) return sqlite3_errcode(db_);
    StepGuard guard(*slot);
    return sqlite3_step(slot->get());
  }

  sqlite3* db_;
  FileSpec spec_;
  bool inWrite_ = false;
  bool inRead_ = false;
  bool hasCounts_;
  bool countsAddedInWrite_ = false;
  // Changes to the kept counts made by the write transaction: [0] records, [k + 1] key k.
  std::vector<int64_t> delta_, savedDelta_;
  std::vector<KeyStatements> keys_;
  std::array<std::unique_ptr<Statement>, kPhysicalSeekModes.size()> physical_;
  std::vector<std::unique_ptr<Statement>> countAll_;
  std::unique_ptr<Statement> counts_, addCount_, dataVersion_;
  uint64_t ownWrites_ = 0;
  // Where the library keeps the address of its mapping of the shared index (sqlite_vfs.h).
  const volatile uint8_t* const* sharedIndex_;
  // The write-ahead log index's two header copies (48 bytes each, the change counter at 8).
  static constexpr size_t kWalHeader = 48;
  // What the last stamp was made from, with this connection's write count then.
  enum class StampSource { kNone, kIndex, kDataVersion };
  StampSource stampSource_ = StampSource::kNone;
  uint8_t stampHeader_[kWalHeader] = {};
  int64_t stampDataVersion_ = 0;
  uint64_t stampOwnWrites_ = 0;
  uint64_t stampCount_ = 0;
  std::unique_ptr<Statement> read_, insert_, update_, delete_, begin_, commit_;
  std::unique_ptr<Statement> savepoint_, rollbackTo_, release_, beginRead_;
};

int16_t BuildFile(const std::string& path, const FileSpec& spec) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           kRecordVfsName);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return kCreateIoError;
  }
  std::string sql = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA application_id=" +
                    std::to_string(kApplicationId) +
                    "; PRAGMA user_version=" + std::to_string(kFormatVersion) + "; BEGIN;" +
                    std::string(kFileSpecTable) + ";" + std::string(kRecordsTable) + ";" +
                    std::string(kCountsTable) + ";";
  for (int key = -1; key < static_cast<int>(spec.keys.size()); ++key) {
    sql += "INSERT INTO counts(key, n) VALUES(" + std::to_string(key) + ", 0);";
  }
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    sql += KeyTableSql(static_cast<int>(k), spec.keys[k].duplicates) + ";";
  }
  rc = Exec(db, sql.c_str());
  if (rc == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db,
                            "INSERT INTO file_spec(id, record_length, page_size, key_count, layout)"
                            " VALUES(1, ?1, ?2, ?3, ?4)",
                            -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_int(st, 1, spec.recordLength);
      sqlite3_bind_int(st, 2, spec.pageSize);
      sqlite3_bind_int(st, 3, static_cast<int>(spec.keys.size()));
      sqlite3_bind_blob(st, 4, spec.layout.data(), static_cast<int>(spec.layout.size()),
                        SQLITE_STATIC);
      rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    }
    sqlite3_finalize(st);
  }
  if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
  const int closeRc = sqlite3_close(db);
  if (rc != SQLITE_OK || closeRc != SQLITE_OK) {
    return MapSqlite(rc) == kDiskFull ? kDiskFull : kCreateIoError;
  }
  return kOk;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncDirectory(const std::string& path) {
  const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

const char* ColumnText(sqlite3_stmt* s, int column) {
  const unsigned char* t = sqlite3_column_text(s, column);
  return t == nullptr ? "" : reinterpret_cast<const char*>(t);
}

// Why a file could not be opened or read at open, as its owner can act on it: a good file on a
// full disk, or one this process may not write, is not a foreign file. `ours` once the file's
// mark was read, so a damaged record file tells apart from something else.
int16_t OpenFailure(sqlite3* db, int rc, bool ours) {
  switch (rc & 0xFF) {
    case SQLITE_FULL:
      return kDiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kFileInUse;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kAccessDenied;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
      switch (db == nullptr ? 0 : sqlite3_system_errno(db)) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
          return kDiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
          return kAccessDenied;
        default:
          // The library opens a file it may not write read-only; the shared index it then
          // cannot create beside it is this process's lack of access.
          return db != nullptr && sqlite3_db_readonly(db, "main") == 1 ? kAccessDenied : kIoError;
      }
    case SQLITE_CORRUPT:
      return ours ? kIoError : kNotARecordFile;
    default:
      return kNotARecordFile;
  }
}

// The schema of a record file is the format's tables, each exactly as created, and at most the
// library's own indexes for their keys: no views, triggers, other indexes or tables, which
// could run or cost anything on a read.
class SchemaCheck {
 public:
  void Add(std::string_view type, std::string_view name, std::string_view table, const char* sql) {
    if (type == "table" && sql != nullptr) {
      if (name == "file_spec" && sql == kFileSpecTable) {
        ++fileSpec_;
      } else if (name == "records" && sql == kRecordsTable) {
        ++records_;
      } else if (name == "counts" && sql == kCountsTable) {
        ++counts_;
      } else if (name.substr(0, 4) == "key_") {
        keyTables_.emplace_back(name, sql);
      } else {
        foreign_ = true;
      }
    } else if (type == "index" && sql == nullptr && name.substr(0, 17) == "sqlite_autoindex_") {
      indexed_.emplace_back(table);
    } else {
      foreign_ = true;
    }
  }
  // The tables every record file has, once each, and nothing foreign.
  bool Plain() const { return !foreign_ && fileSpec_ == 1 && records_ == 1 && counts_ <= 1; }
  bool HasCounts() const { return counts_ == 1; }
  // Exactly one table per key of `spec`, as its duplicates call for, and indexes only on
  // tables of the format.
  bool HasKeyTables(const FileSpec& spec) const {
    if (keyTables_.size() != spec.keys.size()) return false;
    std::vector<bool> seen(spec.keys.size(), false);
    for (const auto& [name, sql] : keyTables_) {
      size_t k = 0;
      while (k < spec.keys.size() && name != KeyTable(static_cast<int>(k))) ++k;
      if (k == spec.keys.size() || seen[k] ||
          sql != KeyTableSql(static_cast<int>(k), spec.keys[k].duplicates)) {
        return false;
      }
      seen[k] = true;
    }
    for (const std::string& table : indexed_) {
      const bool known = table == "file_spec" || table == "records" || table == "counts" ||
                         std::any_of(keyTables_.begin(), keyTables_.end(),
                                     [&](const auto& t) { return t.first == table; });
      if (!known) return false;
    }
    return true;
  }

 private:
  int fileSpec_ = 0, records_ = 0, counts_ = 0;
  bool foreign_ = false;
  std::vector<std::pair<std::string, std::string>> keyTables_;
  std::vector<std::string> indexed_;
};

}  // namespace

namespace {

// Before the library's first use in the process: no memory statistics, which nobody reads and
// which take a global mutex on every allocation the library makes.
void ConfigureSqliteOnce() {
  static const bool configured = [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return sqlite3_initialize() == SQLITE_OK && RegisterRecordVfs();
  }();
  (void)configured;
}

}  // namespace

int16_t CreateSqliteFile(const std::string& path, const FileSpec& spec, bool replace) {
  ConfigureSqliteOnce();
  struct stat st {};
  if (!replace && ::stat(path.c_str(), &st) == 0) return kFileExists;
  const std::string temp = path + ".new-" + std::to_string(::getpid());
  RemoveFile(temp);
  RemoveFile(temp + "-wal");
  RemoveFile(temp + "-shm");
  // The library would create the file with a fixed mode (0644); made here first, empty, it
  // takes the process's umask like any file a program creates, and its "-wal" and "-shm" take
  // the data file's mode from the library: a folder shared by a group of operators (umask 002)
  // works. Nobody has the new name open yet, so this descriptor closes no one's locks.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ENOSPC || errno == EDQUOT ? kDiskFull : kCreateIoError;
  ::close(fd);
  if (int16_t status = BuildFile(temp, spec); status != kOk) {
    RemoveFile(temp);
    RemoveFile(temp + "-wal");
    RemoveFile(temp + "-shm");
    return status;
  }
  int16_t status = kOk;
  if (replace) {
    // A write-ahead log left by the old file must not be replayed into the new one.
    RemoveFile(path + "-wal");
    RemoveFile(path + "-shm");
    if (::rename(temp.c_str(), path.c_str()) != 0) status = kCreateIoError;
  } else if (::link(temp.c_str(), path.c_str()) != 0) {
    status = errno == EEXIST ? kFileExists : kCreateIoError;
  }
  RemoveFile(temp);
  if (status == kOk) SyncDirectory(path);
  return status;
}

int16_t OpenSqliteStore(const std::string& path, std::unique_ptr<Store>* store) {
  ConfigureSqliteOnce();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return kFileNotFound;
    if (errno == EACCES) return kAccessDenied;
    return kIoError;
  }
  if (!S_ISREG(st.st_mode)) return kNotARecordFile;
  if (::access(path.c_str(), R_OK) != 0) return kAccessDenied;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           kRecordVfsName);
  if (rc != SQLITE_OK) {
    const int16_t status = (rc & 0xFF) == SQLITE_CANTOPEN && sqlite3_system_errno(db) == ENOENT
                               ? kFileNotFound
                               : OpenFailure(db, rc, false);
    sqlite3_close(db);
    return status;
  }
  sqlite3_busy_timeout(db, kWriteWaitMs);
  InterruptOnStop(db);
  sqlite3_extended_result_codes(db, 0);
  // Whatever the file holds runs nothing: no triggers, no views, no functions with side
  // effects from its schema, and no writes to the schema itself.
  (void)sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  (void)sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  (void)sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  (void)sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  auto fail = [db](int16_t status) {
    sqlite3_close(db);
    return status;
  };
  // What makes the file a record file, in three short statements (opening is most of a short
  // program's start-up): its mark and format version; a schema of the format's tables and
  // nothing else, looked at before any of them is read; the layout.
  sqlite3_stmt* s = nullptr;
  int appId = 0, version = 0;
  rc = sqlite3_prepare_v2(db,
                          "SELECT (SELECT application_id FROM pragma_application_id),"
                          " (SELECT user_version FROM pragma_user_version)",
                          -1, &s, nullptr);
  if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    appId = sqlite3_column_int(s, 0);
    version = sqlite3_column_int(s, 1);
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_ROW) return fail(OpenFailure(db, rc, false));
  if (appId != kApplicationId || version < 1) return fail(kNotARecordFile);
  // A newer engine's file: this one does not know what else it must keep true there, so it
  // reads nothing further and writes nothing.
  if (version > kFormatVersion) return fail(kNotARecordFile);

  SchemaCheck schema;
  rc = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema", -1, &s,
                          nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      schema.Add(ColumnText(s, 0), ColumnText(s, 1), ColumnText(s, 2),
                 sqlite3_column_type(s, 3) == SQLITE_NULL ? nullptr : ColumnText(s, 3));
    }
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return fail(OpenFailure(db, rc, true));
  if (!schema.Plain()) return fail(kNotARecordFile);

  int keyCount = -1;
  std::string layout;
  rc = sqlite3_prepare_v2(db, "SELECT layout, key_count FROM file_spec WHERE id = 1", -1, &s,
                          nullptr);
  if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (sqlite3_column_type(s, 0) == SQLITE_BLOB) {
      layout.assign(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                    sqlite3_column_bytes(s, 0));
    }
    keyCount = sqlite3_column_int(s, 1);
  }
  sqlite3_finalize(s);
  // No layout row: some other file.
  if (rc == SQLITE_DONE) return fail(kNotARecordFile);
  if (rc != SQLITE_ROW) return fail(OpenFailure(db, rc, true));

  // Durability: a call that returns 0 has its change on disk, so it survives the process and
  // the machine. NORMAL would survive only the process.
  // Deleted bytes are not zeroed: some builds of the library zero them by default, which is a
  // seventh of what a delete costs, for business data that the next write reuses anyway.
  if (rc = Exec(db, "PRAGMA synchronous=FULL; PRAGMA secure_delete=OFF"); rc != SQLITE_OK) {
    return fail(OpenFailure(db, rc, true));
  }
  // No memory-mapped reads: the files are shared with every program of the suite, and with a
  // mapping a failing disk or a file cut short by another program would end the process with a
  // signal instead of giving a status.

  FileSpec spec;
  if (ParseFileSpec(layout, &spec) != kOk || static_cast<int>(spec.keys.size()) != keyCount ||
      !schema.HasKeyTables(spec)) {
    return fail(kNotARecordFile);
  }
  *store = std::make_unique<SqliteStore>(db, std::move(spec), schema.HasCounts());
  return kOk;
}

namespace {

class SqliteLocks final : public HandleLocks {
 public:
  explicit SqliteLocks(LockFile lock) : lock_(std::move(lock)) {}
  int16_t LockOpen(bool exclusive, int waitMs) override {
    return lock_.LockOpen(exclusive, waitMs);
  }
  int16_t LockRecord(int64_t position, bool wait) override {
    return lock_.LockRecord(position, wait);
  }
  void UnlockRecord(int64_t position) override { lock_.UnlockRecord(position); }
  bool RecordLockedElsewhere(int64_t position) override {
    return lock_.RecordLockedElsewhere(position);
  }

 private:
  LockFile lock_;
};

class SqliteBackend final : public Backend {
 public:
  std::string Identity(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  bool Exists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }
  int16_t OpenStore(const std::string& path, std::unique_ptr<Store>* store) override {
    return OpenSqliteStore(path, store);
  }
  int16_t CreateFile(const std::string& path, const FileSpec& spec, bool replace) override {
    return CreateSqliteFile(path, spec, replace);
  }
  int16_t OpenLocks(const std::string& path, std::unique_ptr<HandleLocks>* locks) override {
    LockFile lock;
    if (int16_t status = lock.Open(path); status != kOk) return status;
    *locks = std::make_unique<SqliteLocks>(std::move(lock));
    return kOk;
  }
};

// A statement that runs on (a file tampered with after it was opened: a trigger that loops, a
// view that never ends) gives up once the process is told to stop. A few thousand steps of the
// library's machine take microseconds, so the check costs nothing a caller could see.
void InterruptOnStop(sqlite3* db) {
  sqlite3_progress_handler(
      db, 4000, [](void*) { return StopRequested() ? 1 : 0; }, nullptr);
  WaitWhenBusy(db, kWriteWaitMs);
}

// The library's own busy timeout, with its pauses, that also gives up when the process is told
// to stop: a wait for another process's write (up to 20 s in a transaction) does not hold a
// program that is ending. The wait travels in the handler's argument.
int BusyHandler(void* waitMs, int count) {
  static constexpr int kPauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  constexpr int kKnown = static_cast<int>(std::size(kPauses));
  const auto budget = static_cast<int>(reinterpret_cast<intptr_t>(waitMs));
  int waited = 0;
  for (int i = 0; i < std::min(count, kKnown); ++i) waited += kPauses[i];
  if (count > kKnown) waited += (count - kKnown) * 100;
  if (StopRequested() || waited >= budget) return 0;
  const int pause = std::min(count < kKnown ? kPauses[count] : 100, budget - waited);
  for (int slept = 0; slept < pause && !StopRequested(); slept += 10) {
    sqlite3_sleep(std::min(10, pause - slept));
  }
  return StopRequested() ? 0 : 1;
}

void WaitWhenBusy(sqlite3* db, int waitMs) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  sqlite3_busy_handler(db, BusyHandler, reinterpret_cast<void*>(static_cast<intptr_t>(waitMs)));
}

}  // namespace

std::unique_ptr<Backend> MakeSqliteBackend() { return std::make_unique<SqliteBackend>(); }

}  // namespace recman
