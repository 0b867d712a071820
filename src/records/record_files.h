// The layer every part of the program goes through to reach the record manager's files: the
// table of up to 40 open files known by the caller's file numbers, open-or-create from the
// creation template, the record operations with their lock modes and the lock-wait retry, the
// insert log db.log, and key images. The program owns one RecordFiles for the whole run; each
// open file's record area belongs to the caller and must outlive the file's entry. The record
// manager is never handed more of an area than the caller gave, and a file whose records are
// not exactly the area's size is refused at open.
//
// The record manager is reached only through one call of BTRCALL's shape, which tests may
// replace to produce statuses the engine rarely gives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/timer.h"
#include "recman/status.h"
#include "screen/screen.h"
#include "session/session.h"

namespace records {

using RecordManagerCall = std::int16_t (*)(std::uint16_t op, void* positionBlock, void* data,
                                           std::uint32_t* dataLength, void* key,
                                           std::uint8_t keyLength, std::int8_t keyNumber);

// The record manager's operation codes and statuses are recman's (recman/status.h); these
// are the layer's own statuses.
inline constexpr std::int16_t kStatusAlreadyOpen = 1002, kStatusTableFull = 1003,
                              kStatusNoSuchKey = 1004;

inline constexpr int kFileSlots = 40;
inline constexpr std::size_t kDataAreaSize = 1536;
inline constexpr std::size_t kKeyAreaSize = 256;

struct FileEntry {
  std::int16_t fileNumber = 0;  // 0: free
  std::array<unsigned char, 128> positionBlock{};
  // The caller's record area, and the file's record length (the same, once open).
  std::span<char> recordArea;
  std::int32_t recordLength = 0;
  std::int16_t keyNumber = 0;
  std::string keyBuffer;
  std::int16_t lockMode = 0;  // 0 D, 1 A (wait out locks), 2 B
  // The last Stat answer, which describes the file's record and key layout; kept for the rest
  // of the open once a Stat succeeded.
  std::string layout;
  bool layoutKnown = false;       // false: the last Stat failed, ask again
  std::int16_t layoutStatus = 0;  // the status of the last Stat that failed
};

class RecordFiles {
 public:
  // `endProgram` closes what the program holds and ends the process with exit code 0; it runs
  // after the fatal message of an open that failed.
  RecordFiles(screen::Screen& screen, const session::Session& session, platform::Timer& timer,
              std::function<void()> endProgram, RecordManagerCall call = nullptr);

  // Opens `name` (a suite path, extension ".dat" unless it has one) as `fileNumber` with the
  // caller's record area; creates it from RootDir + "ddf\" + base + ".xdf" when missing. Returns
  // 0, 1002 or 1003; any failure of the record manager shows the fatal message and ends the
  // program. So does a file, or a template, whose record length is not the area's size (status
  // 28): a longer record would be read half and written back short, a shorter one would drop
  // the end of every record saved. An empty area (a caller that keeps no record) is not
  // compared; its calls get blanks of the file's record length.
  [[nodiscard]] std::int16_t RecOpen(std::int16_t fileNumber, std::string_view name,
                                     std::span<char> recordArea);
  [[nodiscard]] std::int16_t RecReset();
  // > 0: the entry holding the file; < 0: not open, minus the highest free entry; 0: table full.
  [[nodiscard]] std::int16_t RecSlot(std::int16_t fileNumber) const;
  void RecKeyInfo(std::int16_t fileNumber, std::int16_t keyNumber, std::int16_t& keyLength,
                  std::int16_t& recordLength);

  [[nodiscard]] std::int16_t RecGetByKey(std::int16_t fileNumber, std::int16_t keyNumber,
                                         std::string_view key, std::int16_t direction);
  [[nodiscard]] std::int16_t RecStep(std::int16_t fileNumber, std::int16_t count);
  [[nodiscard]] std::int16_t RecDelete(std::int16_t fileNumber);
  // Inserts the record area and appends its line to db.log in the installation root.
  [[nodiscard]] std::int16_t RecInsert(std::int16_t fileNumber);
  // Position 0 asks for the current record's position (0 when it cannot be had); any other
  // position reads that record into the record area and returns the status.
  [[nodiscard]] std::int32_t RecPosition(std::int16_t fileNumber, std::int32_t position);
  // Returns 3 when the file is not open, else `status` unchanged.
  std::int16_t RecLockMode(std::int16_t fileNumber, std::string_view letters,
                           std::int16_t status = 0);
  std::string RecKeyImage(std::string_view key, std::int16_t fileNumber);
  std::string RecCurrentKeyImage(std::int16_t fileNumber);

  // Groups the calls that follow into one record-manager transaction (the whole save of the
  // table), so that other stations and a crash see all of it or none of it.
  [[nodiscard]] std::int16_t BeginTransaction();
  [[nodiscard]] std::int16_t EndTransaction();
  [[nodiscard]] std::int16_t AbortTransaction();

  // The core call: lock bias, record and key moves, and in lock mode A the wait for a locked
  // record or file behind the lock message.
  [[nodiscard]] std::int16_t RecCall(std::int16_t entry, std::int16_t operation);

  const FileEntry& Entry(int index) const { return table_[static_cast<std::size_t>(index)]; }
  const std::string& LockStack() const { return lockStack_; }

 private:
  [[nodiscard]] std::int16_t Call(std::uint16_t op, void* positionBlock, void* data,
                                  std::uint32_t* dataLength, void* key, std::uint8_t keyLength,
                                  std::int8_t keyNumber);
  // The Stat buffer after the two calls RecKeyInfo makes; empty when the file is not open.
  const std::string& StatBuffer(FileEntry& entry);
  [[noreturn]] void OpenFailed(std::string_view path, std::int16_t status);
  void AppendLogLine(std::int16_t fileNumber, std::int16_t status);
  void WritePendingLog(std::int16_t endStatus);
  [[nodiscard]] std::int16_t RollbackStatus() const;

  screen::Screen& screen_;
  const session::Session& session_;
  platform::Timer& timer_;
  std::function<void()> endProgram_;
  RecordManagerCall call_;
  std::array<FileEntry, kFileSlots + 1> table_{};
  std::string lockStack_;
  // Between Begin and End (or Abort) Transaction: the db.log lines of the inserts made so far,
  // as (file number, status), and the last failure of a record operation.
  bool inTransaction_ = false;
  std::int16_t transactionFailure_ = 0;
  std::vector<std::pair<std::int16_t, std::int16_t>> pendingLog_;
};

// The line RecInsert appends to db.log for one insert, CR LF included.
std::string DbLogLine(std::int16_t fileNumber, std::int16_t operation, std::int16_t status);

}  // namespace records
