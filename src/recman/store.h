// Storage of one record file, behind the engine: records by position and one ordered index of
// key images per key, and the counts Stat reports. The engine owns each Store for as long as
// any handle of its process has the file open. A Store knows nothing of position blocks, locks
// or statuses of the call beyond the few it returns; it keeps no rows across calls, since other
// processes write the same file (the engine's read-ahead keeps them only while ChangeStamp
// says nobody wrote). Two backends implement it: SQLite files and a server database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recman/file_spec.h"

namespace recman {

enum class SeekMode {
  kFirst,       // the first entry
  kLast,        // the last entry
  kAfter,       // the first entry above (image, position)
  kAtOrAfter,   // the first entry at or above (image, position)
  kBefore,      // the last entry below (image, position)
  kAtOrBefore,  // the last entry at or below (image, position)
  kEqual,       // the first entry of exactly that image (keys only)
};
inline constexpr int kSeekModes = 7;

// Index entries are ordered by image, then position; positions start at 1, so (image, 0) lies
// before every entry of that image and (image, kPositionMax) after them.
inline constexpr int64_t kPositionMax = INT64_MAX;

// How long a single write waits for another process's write to end before it returns 85, and
// how long a transaction waits at its start for another transaction to end: a whole-file
// rewrite of another station queues instead of failing.
inline constexpr int kWriteWaitMs = 1000;
inline constexpr int kTransactionWaitMs = 20000;

// The counts a backend gathers for Counts: n[0] the records, n[k + 1] key k's distinct
// images, filled from (key, count) rows keyed -1 up as both backends keep them.
struct CountTally {
  explicit CountTally(size_t keys) : n(keys + 1, 0) {}
  // Rows of keys the file does not have are left out.
  void Set(int64_t key, int64_t count) {
    if (key >= -1 && key + 1 < static_cast<int64_t>(n.size())) n[key + 1] = count;
  }
  // An open write's own changes, which the kept counts have only once it commits.
  void Add(const std::vector<int64_t>& delta) {
    for (size_t i = 0; i < n.size(); ++i) n[i] += delta[i];
  }
  void Report(uint32_t* records, std::vector<uint32_t>* distinct) const {
    *records = static_cast<uint32_t>(n[0]);
    distinct->assign(n.size() - 1, 0);
    for (size_t k = 0; k + 1 < n.size(); ++k) (*distinct)[k] = static_cast<uint32_t>(n[k + 1]);
  }
  std::vector<int64_t> n;
};

struct Row {
  int64_t position = 0;
  std::string image;  // empty for physical seeks
  std::string data;
};

class Store {
 public:
  virtual ~Store() = default;

  virtual const FileSpec& Spec() const = 0;

  // A write transaction: BeginWrite takes the file's write lock, waiting up to `waitMs` for
  // another writer (85 when it does not come free); Commit makes the changes durable.
  [[nodiscard]] virtual int16_t BeginWrite(int waitMs) = 0;
  [[nodiscard]] virtual int16_t Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InWrite() const = 0;
  // A read of several statements that sees one state of the file (inside a write transaction
  // it already does, and these do nothing).
  [[nodiscard]] virtual int16_t BeginRead() = 0;
  virtual void EndRead() = 0;
  // Inside a write transaction, one operation's changes as a unit: undone together when the
  // operation fails, so a transaction keeps only whole operations.
  [[nodiscard]] virtual int16_t Savepoint() = 0;
  virtual void EndSavepoint(bool keep) = 0;

  // 0 with the row, 9 when there is none, or a failure status.
  [[nodiscard]] virtual int16_t SeekKey(int key, SeekMode mode, std::string_view image,
                                        int64_t position, Row* row) = 0;
  [[nodiscard]] virtual int16_t SeekPhysical(SeekMode mode, int64_t position, Row* row) = 0;
  // Up to `limit` entries from the seek on, in its direction, in one statement: the read-ahead
  // of Get Next and Get Previous. 0 with at least one row, 9 when there is none.
  [[nodiscard]] virtual int16_t SeekKeyBatch(int key, SeekMode mode, std::string_view image,
                                             int64_t position, int limit,
                                             std::vector<Row>* rows) = 0;
  // A number that differs from the last one given whenever the file may have changed since:
  // a commit of another process, a write of this one. Read before a read-ahead, it tells
  // whether the rows read are still the file's. Status 1 when the backend cannot tell cheaply
  // (then nothing is read ahead).
  [[nodiscard]] virtual int16_t ChangeStamp(uint64_t* stamp) = 0;
  // 0 with the data, 43 when no record has that position.
  [[nodiscard]] virtual int16_t ReadRecord(int64_t position, std::string* data) = 0;

  // Writes, only inside BeginWrite/Commit.
  [[nodiscard]] virtual int16_t InsertRecord(std::string_view data, int64_t* position) = 0;
  [[nodiscard]] virtual int16_t UpdateRecord(int64_t position, std::string_view data) = 0;
  // Outside any write: in a write of its own, with the file's write lock (waited for as
  // BeginWrite waits), replaces the record's bytes when they still are `expected` (80 when
  // not), and with `probe` only when no other station holds the record's lock (84). For an
  // update that changes no key. 1 when the backend has no such shortcut.
  [[nodiscard]] virtual int16_t UpdateUnchanged(int64_t position, std::string_view expected,
                                                std::string_view data, bool probe) = 0;
  [[nodiscard]] virtual int16_t DeleteRecord(int64_t position) = 0;
  // 5 when the key does not take duplicates and the image is already there.
  [[nodiscard]] virtual int16_t InsertKey(int key, std::string_view image, int64_t position) = 0;
  [[nodiscard]] virtual int16_t DeleteKey(int key, std::string_view image, int64_t position) = 0;

  // The number of records and of distinct images of each key, as the file keeps them (a file
  // written before it kept them has them counted instead, until its first write keeps them),
  // all from one state of the file.
  [[nodiscard]] virtual int16_t Counts(uint32_t* records, std::vector<uint32_t>* distinct) = 0;
  // The same counted afresh from the records and index entries themselves, to check the kept
  // ones against.
  [[nodiscard]] virtual int16_t Recount(uint32_t* records, std::vector<uint32_t>* distinct) = 0;
};

}  // namespace recman
