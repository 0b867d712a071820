#include "records/record_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/cp850.h"
#include "platform/file.h"
#include "platform/host_path.h"
#include "recman/btrcall.h"
#include "recman/byte_order.h"
#include "recman/file_spec.h"
#include "session/language.h"
#include "text/language_texts.h"

namespace records {
namespace {

using platform::operator""_cp850;

// The owner name offered at every open; files without an owner accept any.
constexpr char kOwnerName[5] = {'K', 'A', 'V', '1', '\0'};

// Stat answers and templates hold signed 16-bit numbers.
std::int16_t Le16(std::string_view buffer, std::size_t offset) {
  return static_cast<std::int16_t>(recman::Get16(buffer, offset));
}

// The operations a lock bias applies to: the reads and steps, and Begin Transaction.
bool Biased(int code) {
  return (code >= recman::kOpGetEqual && code <= recman::kOpGetLast) ||
         code == recman::kOpBeginTransaction ||
         (code >= recman::kOpGetPosition && code <= recman::kOpStepNext) ||
         (code >= recman::kOpStepFirst && code <= recman::kOpStepPrevious);
}

// The text of a key area up to its first 0x00 byte.
std::size_t TextLength(const unsigned char* area, std::size_t size) {
  const void* zero = std::memchr(area, 0, size);
  return zero == nullptr ? size
                         : static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - area);
}

// The Occitan Ê and ╚ are the suite's own bytes for these texts, as its other programs show them.
constexpr text::LanguageTexts kOpenFailureText = {
    "NO ES POT ACCEDIR AL FITXER ", "NO SE PUEDE ACCEDER AL FICHERO ",
    "NOM SE PODE ACEDER AO FICHEIRO ", "NON SE PÊT ACCEDIR ATH FICH╚R "_cp850};

constexpr text::LanguageTexts kLockWaitText = {
    "FITXER BLOQUEJAT. ESPEREU UN MOMENT.", "FICHERO BLOQUEADO. ESPERE UN MOMENTO.",
    "FICHEIRO BLOQUEADO. ESPERE UM MOMENTO.", "FICH╚R BLOQUEJAT. ESPERATZ UN MOMENT."_cp850};

// One key's segments, walked through a Stat buffer: calls `segment(offset)` for each
// description and returns the offset after the key, never past the buffer.
template <typename F>
std::size_t WalkKey(const std::string& stat, std::size_t offset, F&& segment) {
  while (offset + 16 <= stat.size()) {
    segment(offset);
    const bool more = (Le16(stat, offset + 4) & recman::kSegContinues) != 0;
    offset += 16;
    if (!more) break;
  }
  return offset;
}

}  // namespace

std::string DbLogLine(std::int16_t fileNumber, std::int16_t operation, std::int16_t status) {
  std::string line;
  auto number = [&line](std::int16_t value) {
    line += value < 0 ? '-' : ' ';
    line += std::to_string(std::abs(static_cast<int>(value)));
    line += ' ';
  };
  auto pad = [&line] { line.append(14 - line.size() % 14, ' '); };
  number(fileNumber);
  pad();
  number(operation);
  pad();
  number(status);
  line += "\r\n";
  return line;
}

RecordFiles::RecordFiles(screen::Screen& screen, const session::Session& session,
                         platform::Timer& timer, std::function<void()> endProgram,
                         RecordManagerCall call)
    : screen_(screen),
      session_(session),
      timer_(timer),
      endProgram_(std::move(endProgram)),
      call_(call != nullptr ? call : &BTRCALL) {}

std::int16_t RecordFiles::Call(std::uint16_t op, void* positionBlock, void* data,
                               std::uint32_t* dataLength, void* key, std::uint8_t keyLength,
                               std::int8_t keyNumber) {
  return call_(op, positionBlock, data, dataLength, key, keyLength, keyNumber);
}

std::int16_t RecordFiles::RecSlot(std::int16_t fileNumber) const {
  std::int16_t result = 0;
  for (int i = 1; i <= kFileSlots; ++i) {
    const std::int16_t number = table_[static_cast<std::size_t>(i)].fileNumber;
    if (number == fileNumber) return static_cast<std::int16_t>(i);
    if (number == 0) result = static_cast<std::int16_t>(-i);
  }
  return result;
}

std::int16_t RecordFiles::RecOpen(std::int16_t fileNumber, std::string_view name,
                                  std::span<char> recordArea) {
  const std::int16_t slot = RecSlot(fileNumber);
  if (slot > 0) return kStatusAlreadyOpen;
  if (slot == 0) return kStatusTableFull;
  FileEntry& entry = table_[static_cast<std::size_t>(-slot)];
  entry = FileEntry{};
  entry.fileNumber = fileNumber;
  entry.recordArea = recordArea;

  // Split into directory, base and extension: the extension starts at the first '.' of the
  // last path component, and a name without one gets ".dat".
  std::string directory;
  std::string base(name);
  std::string extension = ".dat";
  std::size_t endMark = name.size();
  for (std::size_t i = name.size(); i-- > 0;) {
    const char c = name[i];
    if (c == ':' || c == '\\' || c == '/') {
      directory = std::string(name.substr(0, i + 1));
      base = std::string(name.substr(i + 1, endMark - (i + 1)));
      break;
    }
    if (c == '.') {
      base = std::string(name.substr(0, i));
      extension = std::string(name.substr(i));
      endMark = i;
    }
  }
  const std::string path = directory + base + extension;
  const std::string hostPath = platform::HostPath(path);
  // The record manager takes a name of at most 255 bytes; a shortened one would open or create
  // some other file, so a longer one is refused as a name it cannot use.
  if (path.size() > 255 || hostPath.size() > 255) OpenFailed(path, recman::kInvalidFileName);

  std::int16_t status;
  for (;;) {
    unsigned char data[kDataAreaSize];
    std::memset(data, ' ', sizeof data);
    std::copy_n(kOwnerName, sizeof kOwnerName, data);
    unsigned char key[kKeyAreaSize] = {};
    std::copy_n(hostPath.data(), hostPath.size(), key);
    std::uint32_t length = sizeof kOwnerName;
    status = Call(recman::kOpOpen, entry.positionBlock.data(), data, &length, key,
                  static_cast<std::uint8_t>(hostPath.size()), 0);
    if (status == recman::kFileInUse) {
      timer_.PauseOn(screen_.console(), 3000);
      continue;
    }
    if (status != recman::kFileNotFound) break;

    const auto templateBytes =
        platform::ReadFileShared(session_.RootDir + "ddf\\" + base + ".xdf").value_or("");
    std::memset(data, ' ', sizeof data);
    const std::string_view layout = recman::CreationTemplateBuffer(templateBytes);
    // A template for records of another size would make a file this program cannot use: it is
    // refused before anything is created, so the next start does not meet that file instead.
    if (!recordArea.empty() && layout.size() >= 2 &&
        Le16(layout, 0) != static_cast<std::int64_t>(recordArea.size())) {
      status = recman::kInvalidRecordLength;
      break;
    }
    std::copy_n(layout.data(), std::min(layout.size(), sizeof data), data);
    length = sizeof data;
    std::memset(key, 0, sizeof key);
    std::copy_n(hostPath.data(), hostPath.size(), key);
    status = Call(recman::kOpCreate, entry.positionBlock.data(), data, &length, key,
                  static_cast<std::uint8_t>(hostPath.size()), -1);
    // 59: another station created it between our open and our create; open theirs.
    if (status != 0 && status != recman::kFileExists) break;
  }
  if (status != 0) OpenFailed(path, status);

  std::int16_t keyLength = 0, recordLength = 0;
  RecKeyInfo(fileNumber, 0, keyLength, recordLength);
  // A Stat that failed leaves the length unknown; the open stands, as every call is bounded by
  // the area anyway, and the layout is asked again at the next key lookup.
  if (entry.layoutKnown && !recordArea.empty() &&
      recordLength != static_cast<std::int64_t>(recordArea.size())) {
    std::uint32_t length = 0;
    unsigned char none[4] = {};
    (void)Call(recman::kOpClose, entry.positionBlock.data(), none, &length, none, 0, 0);
    entry = FileEntry{};
    OpenFailed(path, recman::kInvalidRecordLength);
  }
  entry.keyBuffer.assign(static_cast<std::size_t>(std::max<std::int16_t>(keyLength, 0)), '\0');
  entry.recordLength = recordLength;
  return 0;
}

void RecordFiles::OpenFailed(std::string_view path, std::int16_t status) {
  std::string message(kOpenFailureText.In(session_.LanguageCode));
  message += platform::ShownPath(path);
  message += " (" + std::to_string(status) + ")";
  screen_.TellAndWait(12, message);
  // The program's own way out; it does not come back.
  if (endProgram_) endProgram_();
  std::abort();
}

std::int16_t RecordFiles::RecReset() {
  std::uint32_t length = 0;
  unsigned char data[4] = {};
  unsigned char key[4] = {};
  const std::int16_t status =
      Call(recman::kOpReset, table_[0].positionBlock.data(), data, &length, key, 0, 0);
  // A reset ends an open transaction without keeping it.
  if (status == 0 && inTransaction_) WritePendingLog(RollbackStatus());
  if (status == 0) {
    for (int i = 1; i <= kFileSlots; ++i) table_[static_cast<std::size_t>(i)] = FileEntry{};
  }
  return status;
}

const std::string& RecordFiles::StatBuffer(FileEntry& entry) {
  // A file's record and key layout is fixed when it is created and an open file stays the same
  // file, so one good answer serves every later key lookup of this open.
  if (entry.layoutKnown) return entry.layout;
  std::string data(kDataAreaSize, ' ');
  unsigned char key[kKeyAreaSize];
  std::memset(key, ' ', 255);
  key[255] = 0;
  std::uint32_t length = kDataAreaSize;
  const std::int16_t firstStatus =
      Call(recman::kOpStat, entry.positionBlock.data(), data.data(), &length, key, 255, 0);
  const std::int16_t pageSize = Le16(data, 2);
  const std::string first = data;

  data.assign(kDataAreaSize, ' ');
  std::fill_n(data.begin(), std::clamp<int>(pageSize, 0, kDataAreaSize), '\0');
  length = kDataAreaSize;
  const std::int16_t secondStatus =
      Call(recman::kOpStat, entry.positionBlock.data(), data.data(), &length, key,
           static_cast<std::uint8_t>(TextLength(key, 255)), 0);
  entry.layoutStatus = firstStatus != 0 ? firstStatus : secondStatus;
  // The first answer's header travels with the second's descriptions.
  entry.layout = first.substr(0, 16) + data.substr(16);
  // A failed Stat is asked again next time rather than remembered.
  entry.layoutKnown = firstStatus == 0 && secondStatus == 0;
  return entry.layout;
}

void RecordFiles::RecKeyInfo(std::int16_t fileNumber, std::int16_t keyNumber,
                             std::int16_t& keyLength, std::int16_t& recordLength) {
  keyLength = 0;
  recordLength = 0;
  const std::int16_t slot = RecSlot(fileNumber);
  if (slot <= 0) return;
  const std::string& stat = StatBuffer(table_[static_cast<std::size_t>(slot)]);
  recordLength = Le16(stat, 0);
  const std::int16_t keys = Le16(stat, 4);
  if (keyNumber >= keys) return;
  std::size_t offset = 16;
  for (int k = 0; k <= keyNumber && offset + 16 <= stat.size(); ++k) {
    keyLength = 0;
    offset = WalkKey(stat, offset, [&](std::size_t at) {
      keyLength = static_cast<std::int16_t>(keyLength + Le16(stat, at + 2));
    });
  }
}

std::int16_t RecordFiles::RecCall(std::int16_t index, std::int16_t operation) {
  FileEntry& entry = table_[static_cast<std::size_t>(index)];
  int code = operation;
  if (Biased(code) && entry.lockMode != 0) code += recman::kBiasNoWaitLock;
  int attempts = 0;
  std::int16_t status;
  // The length passed is the size of the area the record manager works on, never a number
  // read from the file: a file whose records are longer gets 22 and no byte past the area.
  const std::size_t areaSize =
      entry.recordArea.empty()
          ? std::clamp<std::size_t>(static_cast<std::size_t>(std::max(entry.recordLength, 0)), 0,
                                    kDataAreaSize)
          : entry.recordArea.size();
  for (;;) {
    if (attempts == 1) screen_.ShowMessage(24, kLockWaitText.In(session_.LanguageCode));
    // The record manager works on the caller's record area itself, and what it hands back
    // there is exactly what a copy back would put. Without an area it gets blanks.
    unsigned char blanks[kDataAreaSize];
    unsigned char* data = reinterpret_cast<unsigned char*>(entry.recordArea.data());
    if (entry.recordArea.empty()) {
      std::memset(blanks, ' ', areaSize);
      data = blanks;
    }
    std::uint32_t length = static_cast<std::uint32_t>(areaSize);
    unsigned char key[kKeyAreaSize];
    // The code as called: a biased one is none of these.
    const unsigned char fill =
        (code == recman::kOpGetGreater || code == recman::kOpGetGreaterOrEqual) ? 0x00
        : (code == recman::kOpGetLess || code == recman::kOpGetLessOrEqual)     ? 0xFF
                                                                                : ' ';
    std::memset(key, fill, sizeof key);
    const std::size_t keyLength = std::min(entry.keyBuffer.size(), kKeyAreaSize - 1);
    std::copy_n(entry.keyBuffer.data(), keyLength, key);
    status = Call(static_cast<std::uint16_t>(code), entry.positionBlock.data(), data, &length, key,
                  static_cast<std::uint8_t>(keyLength), static_cast<std::int8_t>(entry.keyNumber));
    entry.keyBuffer.assign(reinterpret_cast<const char*>(key), keyLength);
    if ((status == recman::kRecordInUse || status == recman::kFileInUse) && entry.lockMode == 1) {
      timer_.PauseOn(screen_.console(),
                     static_cast<std::int32_t>(1 + std::lround(10000.0 * timer_.Random())));
      if (attempts < 2) ++attempts;
      continue;
    }
    break;
  }
  if (attempts != 0) screen_.WinPop();
  if (inTransaction_ && status != 0 && status != recman::kKeyNotFound &&
      status != recman::kEndOfFile && status != recman::kDataBufferLength) {
    transactionFailure_ = status;
  }
  return status;
}

std::int16_t RecordFiles::RecGetByKey(std::int16_t fileNumber, std::int16_t keyNumber,
                                      std::string_view key, std::int16_t direction) {
  const std::int16_t slot = RecSlot(fileNumber);
  if (slot <= 0) return recman::kFileNotOpen;
  std::int16_t keyLength, recordLength;
  RecKeyInfo(fileNumber, keyNumber, keyLength, recordLength);
  if (keyLength <= 0) return kStatusNoSuchKey;
  FileEntry& entry = table_[static_cast<std::size_t>(slot)];
  entry.keyNumber = keyNumber;
  entry.keyBuffer = std::string(key.substr(0, static_cast<std::size_t>(keyLength)));
  entry.keyBuffer.resize(static_cast<std::size_t>(keyLength), '\0');
  const std::int16_t op = direction < 0    ? recman::kOpGetLessOrEqual
                          : direction == 0 ? recman::kOpGetEqual
                                           : recman::kOpGetGreaterOrEqual;
  const std::int16_t status = RecCall(slot, op);
  return status == recman::kDataBufferLength ? 0 : status;
}

std::int16_t RecordFiles::RecStep(std::int16_t fileNumber, std::int16_t count) {
  const std::int16_t slot = RecSlot(fileNumber);
  if (slot <= 0) return recman::kFileNotOpen;
  FileEntry& entry = table_[static_cast<std::size_t>(slot)];
  const std::int16_t op = count < 0 ? recman::kOpGetPrevious : recman::kOpGetNext;
  std::int16_t status = 0;
  int n = std::abs(static_cast<int>(count));
  unsigned char key[kKeyAreaSize] = {};
  // The skips pass the key's whole length: a key value may hold 0x00 bytes, and a length cut
  // at the first of them is too short for the record manager to return the key.
  const std::size_t keyLength = std::min(entry.keyBuffer.size(), kKeyAreaSize - 1);
  while (n > 1 && status == 0) {
    unsigned char data[kDataAreaSize];
    std::uint32_t length = kDataAreaSize;
    status = Call(static_cast<std::uint16_t>(op), entry.positionBlock.data(), data, &length, key,
                  static_cast<std::uint8_t>(keyLength), static_cast<std::int8_t>(entry.keyNumber));
    entry.keyBuffer.assign(reinterpret_cast<const char*>(key), keyLength);
    if (status == recman::kDataBufferLength) status = 0;
    --n;
  }
  if (n == 0 || status != 0) return status;
  status = RecCall(slot, op);
  return status == recman::kDataBufferLength ? 0 : status;
}

std::int16_t RecordFiles::RecDelete(std::int16_t fileNumber) {
  const std::int16_t slot = RecSlot(fileNumber);
  if (slot <= 0) return recman::kFileNotOpen;
  const std::int16_t status = RecCall(slot, recman::kOpDelete);
  FileEntry& entry = table_[static_cast<std::size_t>(slot)];
  if (status != 0) std::fill(entry.keyBuffer.begin(), entry.keyBuffer.end(), '\0');
  return status;
}

std::int16_t RecordFiles::RecInsert(std::int16_t fileNumber) {
  const std::int16_t slot = RecSlot(fileNumber);
  if (slot <= 0) return recman::kFileNotOpen;
  const std::int16_t status = RecCall(slot, recman::kOpInsert);
  if (inTransaction_) {
    pendingLog_.emplace_back(fileNumber, status);
  } else {
    AppendLogLine(fileNumber, status);
  }
  FileEntry& entry = table_[static_cast<std::size_t>(slot)];
  if (status != 0) std::fill(entry.keyBuffer.begin(), entry.keyBuffer.end(), '\0');
  return status;
}

void RecordFiles::AppendLogLine(std::int16_t fileNumber, std::int16_t status) {
  // The insert has happened whatever becomes of its line: a log that cannot be written (a
  // read-only installation, a full disk) is passed over in silence.
  [[maybe_unused]] const bool written = platform::AppendToFile(
      session_.RootDir + "db.log", DbLogLine(fileNumber, recman::kOpInsert, status));
}

std::int32_t RecordFiles::RecPosition(std::int16_t fileNumber, std::int32_t position) {
  const std::int16_t slot = RecSlot(fileNumber);
  if (slot <= 0) return position == 0 ? 0 : recman::kFileNotOpen;
  FileEntry& entry = table_[static_cast<std::size_t>(slot)];
  unsigned char data[kDataAreaSize] = {};
  unsigned char key[kKeyAreaSize] = {};
  std::uint32_t length = kDataAreaSize;
  if (position == 0) {
    const std::int16_t status =
        Call(recman::kOpGetPosition, entry.positionBlock.data(), data, &length, key, 0, 0);
    return status == 0 ? static_cast<std::int32_t>(recman::Load32(data)) : 0;
  }
  recman::Store32(data, static_cast<std::uint32_t>(position));
  std::int16_t status = Call(recman::kOpGetDirect, entry.positionBlock.data(), data, &length, key,
                             0, static_cast<std::int8_t>(entry.keyNumber));
  // The key keeps its length: its value may hold 0x00 bytes.
  if (status == 0 || status == recman::kDataBufferLength) {
    entry.keyBuffer.assign(reinterpret_cast<const char*>(key), entry.keyBuffer.size());
  }
  if (status == recman::kDataBufferLength) status = 0;
  if (status == 0 && !entry.recordArea.empty()) {
    std::memcpy(entry.recordArea.data(), data,
                std::min<std::size_t>({length, entry.recordArea.size(), kDataAreaSize}));
  }
  return status;
}

std::int16_t RecordFiles::RecLockMode(std::int16_t fileNumber, std::string_view letters,
                                      std::int16_t status) {
  const std::int16_t slot = RecSlot(fileNumber);
  if (slot <= 0) return recman::kFileNotOpen;
  FileEntry& entry = table_[static_cast<std::size_t>(slot)];
  for (char c : letters) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'D':
        entry.lockMode = 0;
        break;
      case 'A':
        entry.lockMode = 1;
        break;
      case 'B':
        entry.lockMode = 2;
        break;
      case '+':
        lockStack_ += static_cast<char>(slot);
        lockStack_ += static_cast<char>(entry.lockMode);
        break;
      case '-':
        for (std::size_t i = lockStack_.size(); i >= 2; i -= 2) {
          if (lockStack_[i - 2] == static_cast<char>(slot)) {
            entry.lockMode = static_cast<unsigned char>(lockStack_[i - 1]);
            lockStack_.erase(i - 2, 2);
            break;
          }
        }
        break;
      default:
        break;
    }
  }
  return status;
}

std::string RecordFiles::RecKeyImage(std::string_view key, std::int16_t fileNumber) {
  const std::int16_t slot = RecSlot(fileNumber);
  std::string image(key);
  if (slot <= 0) return image;
  FileEntry& entry = table_[static_cast<std::size_t>(slot)];
  const std::string& stat = StatBuffer(entry);
  const std::int16_t keys = Le16(stat, 4);
  std::size_t offset = 16;
  for (int k = 0; k < keys && offset + 16 <= stat.size(); ++k) {
    offset = WalkKey(stat, offset, [](std::size_t) {});
  }
  const std::size_t table = offset + 9;  // signature byte and 8-byte name
  offset = 16;
  for (int k = 0; k <= entry.keyNumber && offset + 16 <= stat.size(); ++k) {
    std::size_t start = 0;
    const bool current = k == entry.keyNumber;
    offset = WalkKey(stat, offset, [&](std::size_t at) {
      const std::size_t n = static_cast<std::size_t>(std::max<std::int16_t>(Le16(stat, at + 2), 0));
      const std::int16_t flags = Le16(stat, at + 4);
      if (current) {
        if (flags & recman::kSegBinary) {
          if (image.size() < start + n) image.resize(start + n, '\0');
          std::reverse(image.begin() + static_cast<std::ptrdiff_t>(start),
                       image.begin() + static_cast<std::ptrdiff_t>(start + n));
        } else if (flags & recman::kSegCollating) {
          for (std::size_t i = start; i < std::min(start + n, image.size()); ++i) {
            const std::size_t weight = table + static_cast<unsigned char>(image[i]);
            if (weight < stat.size()) image[i] = stat[weight];
          }
        }
      }
      start += n;
    });
  }
  return image;
}

std::string RecordFiles::RecCurrentKeyImage(std::int16_t fileNumber) {
  const std::int16_t slot = RecSlot(fileNumber);
  if (slot <= 0) return {};
  return RecKeyImage(table_[static_cast<std::size_t>(slot)].keyBuffer, fileNumber);
}

std::int16_t RecordFiles::BeginTransaction() {
  unsigned char block[128] = {}, data[4] = {}, key[4] = {};
  std::uint32_t length = 0;
  const std::int16_t status = Call(recman::kOpBeginTransaction, block, data, &length, key, 0, 0);
  if (status == 0) {
    inTransaction_ = true;
    transactionFailure_ = 0;
    pendingLog_.clear();
  }
  return status;
}

std::int16_t RecordFiles::EndTransaction() {
  unsigned char block[128] = {}, data[4] = {}, key[4] = {};
  std::uint32_t length = 0;
  const std::int16_t status = Call(recman::kOpEndTransaction, block, data, &length, key, 0, 0);
  if (inTransaction_) WritePendingLog(status);
  return status;
}

std::int16_t RecordFiles::AbortTransaction() {
  unsigned char block[128] = {}, data[4] = {}, key[4] = {};
  std::uint32_t length = 0;
  const std::int16_t status = Call(recman::kOpAbortTransaction, block, data, &length, key, 0, 0);
  if (inTransaction_) WritePendingLog(RollbackStatus());
  return status;
}

std::int16_t RecordFiles::RollbackStatus() const {
  // The failure that made the caller give up; a save abandoned without one is logged with the
  // record manager's status for an ended transaction, so no line of it reads as written.
  return transactionFailure_ != 0 ? transactionFailure_ : recman::kEndAbortTransactionError;
}

void RecordFiles::WritePendingLog(std::int16_t endStatus) {
  // The lines of a transaction's inserts are written when it ends, so the log never claims a
  // record the file does not hold: a rolled-back insert carries the status that ended it.
  std::string lines;
  for (const auto& [fileNumber, status] : pendingLog_) {
    lines += DbLogLine(fileNumber, recman::kOpInsert, status != 0 ? status : endStatus);
  }
  pendingLog_.clear();
  inTransaction_ = false;
  transactionFailure_ = 0;
  if (!lines.empty()) [[maybe_unused]]
    const bool written = platform::AppendToFile(session_.RootDir + "db.log", lines);
}

}  // namespace records
