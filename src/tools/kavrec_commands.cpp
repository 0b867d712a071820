/*
 * Implements the kavrec commands over the record manager's single entry point, BTRCALL. Run checks
 * the arguments, turns FILE into the record layer's path and dispatches to Create, Stat, Save,
 * Load or Check. All but Create work through a RecFile, which owns one position block, closes its
 * file when destroyed, and passes a zeroed key buffer unless SetKey filled it. Save and Load share
 * the save format: per record, a decimal length, a comma, the bytes and a line end, then byte 26
 * at the end.
 */
#include "tools/kavrec_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "recman/btrcall.h"
#include "recman/byte_order.h"
#include "recman/file_spec.h"
#include "recman/status.h"

namespace kavrec {
namespace {

using recman::FileSpec;

// This is the capacity given to every read, so a record of up to this many bytes arrives whole;
// Call then cuts the buffer back to the length returned.
constexpr uint32_t kRecordBuffer = 65536;
// The path goes into a 256-byte key buffer with a zero byte after it, and its length is passed in
// one byte.
constexpr size_t kMaxName = 255;
// ParseSaveFile stops at this byte; anything after it is ignored.
constexpr char kEndOfSave = 26;

constexpr const char* kHelp =
    "usage: kavrec COMMAND [OPTION] FILE [ARGUMENT]\n"
    "Record-file utility. FILE is the record file's host path; a name without an extension\n"
    "gets .dat, a name with one (A.B.C) is used as it is.\n"
    "\n"
    "  create FILE TEMPLATE   create FILE from a creation template (a 16-bit count, then the\n"
    "                         Create buffer); an existing FILE is left alone\n"
    "  stat FILE              show record length, page size, keys, segments and records\n"
    "  save FILE OUT          write every record to OUT in the portable save format, in\n"
    "                         the order of key 0\n"
    "    --key N              in the order of key N instead\n"
    "    --physical           in physical (insertion) order\n"
    "  load FILE IN           insert the records of IN (portable save format) in one\n"
    "                         transaction; nothing is inserted if any record fails\n"
    "  check FILE             check that every index agrees with the records\n"
    "  --help                 show this text\n"
    "  --version              show the version\n"
    "\n"
    "With KAVDB set to a libpq connection string the files live in that PostgreSQL\n"
    "database, FILE named by its path with KAVROOT taken off its front.\n"
    "\n"
    "Exit status: 0 success; 1 a record-manager status (printed with its number and\n"
    "meaning) or a failed check; 2 usage, or a file other than FILE cannot be used.\n";

// One file open through the record manager; closed when it goes.
class RecFile {
 public:
  RecFile() { std::memset(block_, 0, sizeof block_); }
  RecFile(const RecFile&) = delete;
  RecFile& operator=(const RecFile&) = delete;
  ~RecFile() {
    if (open_) (void)Call(recman::kOpClose, nullptr, 0);
  }

  // The path goes in the key buffer, zero-terminated because Run keeps it under 256 bytes. Its
  // length is passed as a byte and the open mode sits where other calls put the key number. open_
  // records success, so only an opened file is closed.
  int16_t Open(const std::string& base, int mode) {
    char key[256] = {};
    std::copy(base.begin(), base.end(), key);
    char owner[5] = {};
    uint32_t length = 0;
    const int16_t s = BTRCALL(recman::kOpOpen, block_, owner, &length, key,
                              static_cast<uint8_t>(base.size()), static_cast<int8_t>(mode));
    open_ = s == recman::kOk;
    return s;
  }

  // Calls `op` with a data buffer of `capacity` bytes (or `data` as given when capacity is
  // 0); on return `data` holds what the record manager placed there and key_ its key.
  int16_t Call(int op, std::string* data, uint32_t capacity, int keyNumber = 0) {
    std::string scratch;
    if (data == nullptr) data = &scratch;
    if (capacity != 0) data->assign(capacity, '\0');
    uint32_t length = static_cast<uint32_t>(data->size());
    // A key set by SetKey serves one call only: the flag is cleared here, so every later call
    // starts from a zeroed key buffer again.
    if (!keySet_) std::memset(key_, 0, sizeof key_);
    keySet_ = false;
    const int16_t s = BTRCALL(static_cast<uint16_t>(op), block_, data->data(), &length, key_, 0,
                              static_cast<int8_t>(keyNumber));
    // The buffer is cut to the length the record manager reports and never grows past the capacity
    // given.
    data->resize(std::min<size_t>(length, data->size()));
    return s;
  }

  std::string Key(size_t length) const { return std::string(key_, length); }
  // The key the next call passes in (otherwise the key buffer starts as zeros).
  void SetKey(const std::string& value) {
    std::memset(key_, 0, sizeof key_);
    std::memcpy(key_, value.data(), std::min(value.size(), sizeof key_));
    keySet_ = true;
  }

  int64_t Position() {
    std::string data;
    // GetPosition returns four bytes, least significant first, so 01 02 00 00 is 513; a failed
    // call reads as position 0.
    if (Call(recman::kOpGetPosition, &data, 4) != recman::kOk || data.size() < 4) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<uint32_t>(static_cast<uint8_t>(data[i])) << (8 * i);
    return v;
  }

 private:
  uint8_t block_[128];
  char key_[256];
  bool keySet_ = false;
  bool open_ = false;
};

struct Context {
  std::ostream& out;
  std::ostream& err;
  std::string base;     // the file's whole path, as the record manager takes it
  std::string display;  // FILE with .dat, for messages
};

int Fail(Context& c, const std::string& what, int16_t status) {
  c.err << "kavrec: " << c.display << ": " << what << ": status " << status << " ("
        << recman::StatusText(status) << ")\n";
  return kExitStatus;
}

int Usage(std::ostream& err, const std::string& message) {
  err << "kavrec: " << message << "\n"
      << "Try 'kavrec --help'.\n";
  return kExitUsage;
}

// Only a regular file has an end to read to: a directory reads as nothing and a device such as
// /dev/zero never ends, and either would pass for a template or a save file that it is not.
bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return !in.bad();
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // fail is checked after close, so an error on the final flush also counts as a failed write.
  return !out.fail();
}

// Get Equal on the key value, then along its duplicates, reaches the record at `position`.
bool FindsByKey(RecFile& f, int key, const std::string& value, int64_t position) {
  std::string data;
  f.SetKey(value);
  int16_t s = f.Call(recman::kOpGetEqual, &data, kRecordBuffer, key);
  // Get Equal leaves the found entry's key in the key buffer. The walk goes on while that key
  // still equals the value, along its duplicates, and ends at another value, a failed status or
  // the end of the index.
  while (s == recman::kOk && f.Key(value.size()) == value) {
    if (f.Position() == position) return true;
    s = f.Call(recman::kOpGetNext, &data, kRecordBuffer, key);
  }
  return false;
}

int16_t ReadSpec(RecFile& f, FileSpec* spec, uint32_t* records, std::string* stat) {
  std::string data;
  int16_t s = f.Call(recman::kOpStat, &data, kRecordBuffer);
  if (s != recman::kOk) return s;
  // A Stat buffer that ParseFileSpec rejects, or one too short to hold the record count at offset
  // 6, counts as not a record file.
  if (recman::ParseFileSpec(data, spec) != recman::kOk || data.size() < 10) {
    return recman::kNotARecordFile;
  }
  *records = recman::Get32(data, 6);
  *stat = data;
  return recman::kOk;
}

std::string FlagNames(uint16_t flags, uint8_t type) {
  struct Name {
    uint16_t bit;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {recman::kSegDuplicates, "duplicates"},
      {recman::kSegModifiable, "modifiable"},
      {recman::kSegBinary, "binary"},
      {recman::kSegNullKey, "null"},
      {recman::kSegCollating, "collating"},
      {recman::kSegDescending, "descending"},
      {recman::kSegCaseInsensitive, "case-insensitive"},
  };
  // Names are joined with single blanks; a segment with none of these flags shows "-".
  std::string out;
  for (const Name& n : kNames) {
    if ((flags & n.bit) != 0) out += std::string(out.empty() ? "" : " ") + n.name;
  }
  if ((flags & recman::kSegExtendedType) != 0) {
    out += std::string(out.empty() ? "" : " ") + "type " + std::to_string(type);
  }
  return out.empty() ? "-" : out;
}

std::string Hex(uint16_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s = "0x";
  // Four uppercase hex digits, high nibble first, so 258 shows as 0x0102.
  for (int shift = 12; shift >= 0; shift -= 4) s += kDigits[(v >> shift) & 15];
  return s;
}

int Create(Context& c, const std::string& templatePath) {
  std::string bytes;
  if (!ReadWholeFile(templatePath, &bytes)) {
    return Usage(c.err, "cannot read template " + templatePath + " (not a readable regular file)");
  }
  // A template shorter than its count passes what it has, and Create refuses it.
  std::string buffer(recman::CreationTemplateBuffer(bytes));
  char key[256] = {};
  std::copy(c.base.begin(), c.base.end(), key);
  // Create needs no open file, so it uses a block of its own instead of a RecFile and passes key
  // number -1 with the path.
  uint8_t block[128] = {};
  uint32_t length = static_cast<uint32_t>(buffer.size());
  const int16_t s = BTRCALL(recman::kOpCreate, block, buffer.data(), &length, key,
                            static_cast<uint8_t>(c.base.size()), -1);
  if (s != recman::kOk) return Fail(c, "create", s);
  c.out << c.display << ": created\n";
  return kExitOk;
}

int Stat(Context& c) {
  RecFile f;
  if (int16_t s = f.Open(c.base, -2); s != recman::kOk) return Fail(c, "open", s);
  FileSpec spec;
  uint32_t records = 0;
  std::string stat;
  if (int16_t s = ReadSpec(f, &spec, &records, &stat); s != recman::kOk) return Fail(c, "stat", s);
  c.out << "File: " << c.display << "\n"
        << "Record length: " << spec.recordLength
        << (spec.VariableLength() ? " (variable length)" : "") << "\n"
        << "Page size: " << spec.pageSize << "\n"
        << "File flags: " << Hex(spec.fileFlags) << "\n"
        << "Records: " << records << "\n"
        << "Keys: " << spec.keys.size() << "\n";
  // Each key's distinct-value count sits 6 bytes into the block of its first segment. at moves one
  // segment block per segment, so key 1 of a file whose key 0 has two segments reads at
  // kFileSpecSize + 2 * kSegmentSize + 6.
  size_t at = recman::kFileSpecSize;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    const uint32_t distinct = recman::Get32(stat, at + 6);
    c.out << "  Key " << k << ": length " << spec.keys[k].length << ", " << distinct
          << " distinct values\n";
    for (const recman::Segment& s : spec.keys[k].segments) {
      c.out << "    segment: position " << s.position << ", length " << s.length << ", flags "
            << Hex(s.flags) << " (" << FlagNames(s.flags, s.extendedType) << ")";
      if ((s.flags & recman::kSegCollating) != 0) {
        c.out << ", collating sequence " << static_cast<int>(s.collatingNumber);
      }
      if ((s.flags & recman::kSegNullKey) != 0) {
        c.out << ", null value " << static_cast<int>(s.nullValue);
      }
      c.out << "\n";
      at += recman::kSegmentSize;
    }
  }
  for (size_t n = 0; n < spec.collating.size(); ++n) {
    // The collating blocks close the Stat buffer, one kCollatingBlockSize each, so sequence n
    // starts that many blocks before the end. Its name is the 8 bytes after the block's first
    // byte, with trailing blanks and zeros removed.
    const size_t block = stat.size() - (spec.collating.size() - n) * recman::kCollatingBlockSize;
    std::string name = stat.substr(block + 1, 8);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    c.out << "Collating sequence " << n << ": " << name << "\n";
  }
  return kExitOk;
}

// Key order by default, as a portable save is expected to come; physical order on request
// (`keyNumber` < 0), and for a file without keys, which has no other order.
int Save(Context& c, const std::string& outPath, int keyNumber) {
  RecFile f;
  if (int16_t s = f.Open(c.base, -2); s != recman::kOk) return Fail(c, "open", s);
  if (keyNumber >= 0) {
    FileSpec spec;
    uint32_t records = 0;
    std::string stat;
    if (int16_t s = ReadSpec(f, &spec, &records, &stat); s != recman::kOk) {
      return Fail(c, "stat", s);
    }
    // A keyless file has no key order, so key 0, given or by default, falls back to physical
    // order; any other key beyond the file's keys is a usage error.
    if (spec.keys.empty() && keyNumber == 0) {
      keyNumber = -1;
    } else if (static_cast<size_t>(keyNumber) >= spec.keys.size()) {
      return Usage(c.err, c.display + " has no key " + std::to_string(keyNumber));
    }
  }
  const bool physical = keyNumber < 0;
  const int key = physical ? 0 : keyNumber;
  std::string bytes;
  std::string data;
  size_t count = 0;
  int16_t s =
      f.Call(physical ? recman::kOpStepFirst : recman::kOpGetFirst, &data, kRecordBuffer, key);
  // The walk must end with end of file; any other status fails, naming record count + 1. OUT is
  // written only after a complete walk, so a failed read leaves it untouched.
  while (s == recman::kOk) {
    bytes += FormatSaveRecord(data);
    ++count;
    s = f.Call(physical ? recman::kOpStepNext : recman::kOpGetNext, &data, kRecordBuffer, key);
  }
  if (s != recman::kEndOfFile) return Fail(c, "read record " + std::to_string(count + 1), s);
  bytes += kEndOfSave;
  if (!WriteWholeFile(outPath, bytes)) return Usage(c.err, "cannot write " + outPath);
  c.out << c.display << ": " << count << " records saved to " << outPath << "\n";
  return kExitOk;
}

int Load(Context& c, const std::string& inPath) {
  std::string bytes;
  if (!ReadWholeFile(inPath, &bytes))
    return Usage(c.err, "cannot read " + inPath + " (not a readable regular file)");
  std::vector<std::string> records;
  size_t bad = 0;
  // The whole save file is parsed before the record file is opened, so a malformed one changes
  // nothing and the message names its first bad record.
  if (!ParseSaveFile(bytes, &records, &bad)) {
    return Usage(c.err, inPath + ": record " + std::to_string(bad) + " is not in the save format");
  }
  RecFile f;
  if (int16_t s = f.Open(c.base, 0); s != recman::kOk) return Fail(c, "open", s);
  if (int16_t s = f.Call(recman::kOpBeginTransaction, nullptr, 0); s != recman::kOk) {
    return Fail(c, "begin transaction", s);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    std::string data = records[i];
    // Capacity 0 passes the record as it is, with its own size as the data length.
    if (int16_t s = f.Call(recman::kOpInsert, &data, 0); s != recman::kOk) {
      (void)f.Call(recman::kOpAbortTransaction, nullptr, 0);
      return Fail(c, "record " + std::to_string(i + 1), s);
    }
  }
  if (int16_t s = f.Call(recman::kOpEndTransaction, nullptr, 0); s != recman::kOk) {
    return Fail(c, "end transaction", s);
  }
  c.out << c.display << ": " << records.size() << " records loaded from " << inPath << "\n";
  return kExitOk;
}

int Check(Context& c) {
  RecFile f;
  if (int16_t s = f.Open(c.base, -2); s != recman::kOk) return Fail(c, "open", s);
  FileSpec spec;
  uint32_t statRecords = 0;
  std::string stat;
  if (int16_t s = ReadSpec(f, &spec, &statRecords, &stat); s != recman::kOk) {
    return Fail(c, "stat", s);
  }
  size_t problems = 0;
  // Every problem is counted, but only the first 20 are printed; the final message gives the full
  // count.
  auto problem = [&](const std::string& text) {
    if (++problems <= 20) c.out << c.display << ": " << text << "\n";
  };

  // Stat with key number -1 counts from the records and index entries themselves: the kept
  // counts must agree with it, and the walks below with both.
  std::string counted;
  if (int16_t s = f.Call(recman::kOpStat, &counted, kRecordBuffer, -1); s != recman::kOk) {
    return Fail(c, "stat", s);
  }
  if (counted.size() != stat.size()) return Fail(c, "stat", recman::kNotARecordFile);
  // Kept and counted figures are compared at the same offsets: the record count at 6 and, for
  // every segment, the four bytes 6 into its block.
  auto compare = [&](size_t at, const std::string& what) {
    if (recman::Get32(stat, at) != recman::Get32(counted, at)) {
      problem("kept count of " + what + " is " + std::to_string(recman::Get32(stat, at)) +
              ", counting gives " + std::to_string(recman::Get32(counted, at)));
    }
  };
  compare(6, "records");
  size_t segment = 0;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    for (size_t i = 0; i < spec.keys[k].segments.size(); ++i, ++segment) {
      compare(recman::kFileSpecSize + recman::kSegmentSize * segment + 6,
              "key " + std::to_string(k) + " distinct values");
    }
  }
  // The walks below are measured against the counted figures; differences in the kept ones were
  // already reported above.
  stat = counted;
  statRecords = recman::Get32(counted, 6);

  std::map<int64_t, std::string> records;
  std::string data;
  int16_t s = f.Call(recman::kOpStepFirst, &data, kRecordBuffer);
  while (s == recman::kOk) {
    const int64_t position = f.Position();
    // A record shorter than the declared length is reported and padded with zeros, so each key
    // value below is taken from a full-length record.
    if (static_cast<int>(data.size()) < spec.recordLength) {
      problem("record at position " + std::to_string(position) + " is too short");
      data.resize(spec.recordLength, '\0');
    }
    // Records are mapped by position, so the key walks can match an index entry to its record; a
    // position met twice is reported and keeps its first record.
    if (!records.emplace(position, data).second) {
      problem("position " + std::to_string(position) + " stepped on twice");
    }
    s = f.Call(recman::kOpStepNext, &data, kRecordBuffer);
  }
  // The record manager stops a walk that would go back over what it passed (a damaged file)
  // with 2: that is a finding of the check, and the other walks still say what they can.
  const int64_t lastStepped = records.empty() ? 0 : records.rbegin()->first;
  if (s == recman::kIoError) {
    problem("records stop after position " + std::to_string(lastStepped) +
            ": status 2 (out of order or unreadable)");
  } else if (s != recman::kEndOfFile) {
    return Fail(c, "step", s);
  }
  if (records.size() != statRecords) {
    problem("Stat counts " + std::to_string(statRecords) + " records, the file holds " +
            std::to_string(records.size()));
  }

  size_t firstSegment = 0;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    const recman::KeySpec& key = spec.keys[k];
    const std::string where = "key " + std::to_string(k) + ": ";
    std::map<int64_t, bool> seen;
    std::string lastImage;
    int64_t lastPosition = 0;
    uint32_t distinct = 0;
    // Each index is walked in key order, and each entry's key buffer and position are compared
    // with the record the physical walk stored at that position.
    s = f.Call(recman::kOpGetFirst, &data, kRecordBuffer, static_cast<int>(k));
    while (s == recman::kOk) {
      const std::string got = f.Key(key.length);
      const int64_t position = f.Position();
      auto it = records.find(position);
      if (it == records.end()) {
        problem(where + "entry for position " + std::to_string(position) + " has no record");
      } else {
        const std::string value = recman::KeyValueOf(key, it->second);
        const std::string image = recman::KeyImageOf(spec, key, value);
        if (got != value) {
          problem(where + "key value of position " + std::to_string(position) + " differs");
        }
        // Order is judged on the image KeyImageOf builds, not on raw bytes. Images must never
        // decrease, may repeat only for a key with duplicates, and equal images must come in
        // rising position order.
        if (!seen.empty() && (image < lastImage || (image == lastImage && !key.duplicates) ||
                              (image == lastImage && position <= lastPosition))) {
          problem(where + "position " + std::to_string(position) + " is out of order");
        }
        // A distinct value is counted at the first entry and at every change of image, so images
        // A, A, B count 2.
        if (seen.empty() || image != lastImage) ++distinct;
        if (!seen.emplace(position, true).second) {
          problem(where + "position " + std::to_string(position) + " appears twice");
        }
        lastImage = image;
        lastPosition = position;
      }
      s = f.Call(recman::kOpGetNext, &data, kRecordBuffer, static_cast<int>(k));
    }
    // Status 2 once some entry has been checked is a finding; otherwise any status but end of file
    // fails the command.
    if (s == recman::kIoError && !seen.empty()) {
      problem(where + "the index stops after position " + std::to_string(lastPosition) +
              ": status 2 (an entry out of order, or unreadable)");
    } else if (s != recman::kEndOfFile) {
      return Fail(c, where + "read", s);
    }
    // Stat counts the index's own entries: one it holds for no record shows here.
    const uint32_t statDistinct =
        recman::Get32(stat, recman::kFileSpecSize + recman::kSegmentSize * firstSegment + 6);
    // firstSegment moves past this key's segments, so it now names the next key's first segment
    // block, matching Stat's layout.
    firstSegment += key.segments.size();
    if (statDistinct != distinct) {
      problem(where + "Stat counts " + std::to_string(statDistinct) +
              " distinct values, the records have " + std::to_string(distinct));
    }
    for (const auto& [position, record] : records) {
      const std::string value = recman::KeyValueOf(key, record);
      // Records whose key value IsNullValue reports as null are not expected in the index and are
      // skipped.
      if (recman::IsNullValue(key, value)) continue;
      if (!seen.count(position)) {
        problem(where + "record at position " + std::to_string(position) + " is not indexed");
      } else if (!FindsByKey(f, static_cast<int>(k), value, position)) {
        problem(where + "record at position " + std::to_string(position) +
                " is not found by its key value");
      }
    }
  }
  if (problems > 0) {
    c.err << "kavrec: " << c.display << ": check failed, " << problems << " problems\n";
    return kExitStatus;
  }
  c.out << c.display << ": " << records.size() << " records, " << spec.keys.size()
        << " keys: consistent\n";
  return kExitOk;
}

}  // namespace

std::string FormatSaveRecord(const std::string& record) {
  // A 5-byte record "hello" becomes "5,hello" plus a carriage return and line feed. The bytes go
  // in as they are, since the length says where they end.
  return std::to_string(record.size()) + "," + record + "\r\n";
}

bool ParseSaveFile(const std::string& bytes, std::vector<std::string>* records, size_t* badRecord) {
  records->clear();
  size_t at = 0;
  // Bytes after the end marker are ignored, and a file without one is accepted when it ends at a
  // record boundary.
  while (at < bytes.size() && bytes[at] != kEndOfSave) {
    *badRecord = records->size() + 1;
    size_t length = 0;
    size_t digits = 0;
    // The length has one to six digits; a seventh digit stays in place and then fails the comma
    // test.
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && digits < 6) {
      length = length * 10 + static_cast<size_t>(bytes[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || at >= bytes.size() || bytes[at] != ',') return false;
    ++at;
    if (bytes.size() - at < length) return false;
    records->push_back(bytes.substr(at, length));
    at += length;
    // Either CRLF or a bare LF ends a record; anything else after the stated length fails the
    // whole file.
    if (bytes.compare(at, 2, "\r\n") == 0) {
      at += 2;
    } else if (at < bytes.size() && bytes[at] == '\n') {
      ++at;
    } else {
      return false;
    }
  }
  return true;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // --help and --version are honoured only as the sole argument.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kHelp;
    return kExitOk;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "kavrec " << ZC_VERSION << "\n";
    return kExitOk;
  }
  if (args.empty()) return Usage(err, "missing command");
  const std::string& command = args[0];
  // The number of operands each command needs; 0 marks an unknown command.
  const size_t wanted = command == "stat" || command == "check"                         ? 1
                        : command == "create" || command == "save" || command == "load" ? 2
                                                                                        : 0;
  if (wanted == 0) return Usage(err, "unknown command '" + command + "'");
  std::vector<std::string> operands;
  int saveKey = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    if (command == "save" && args[i] == "--physical") {
      saveKey = -1;
    } else if (command == "save" && args[i] == "--key" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos) {
        return Usage(err, "--key needs a key number, not '" + n + "'");
      }
      saveKey = std::stoi(n);
    } else if (args[i].size() > 2 && args[i].compare(0, 2, "--") == 0) {
      return Usage(err, "unknown option '" + args[i] + "' for " + command);
    } else {
      operands.push_back(args[i]);
    }
  }
  if (operands.size() != wanted) return Usage(err, "wrong number of arguments for " + command);
  const std::string& name = operands[0];
  if (name.empty() || name.size() > kMaxName || name.find('\0') != std::string::npos) {
    return Usage(err, "unusable file name '" + name + "'");
  }
  // The record layer's own naming: the extension starts at the first '.' of the last path
  // component, and only a name without one gets ".dat".
  const size_t lastComponent =
      name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1;
  // "data/cli" becomes "data/cli.dat" and "data/cli.v1" stays as it is. "a.b/cli", whose dot lies
  // before the last '/', still gets ".dat".
  const bool hasExtension = name.find('.', lastComponent) != std::string::npos;
  const std::string path = hasExtension ? name : name + ".dat";
  // Adding ".dat" pushes a name of 252 to 255 bytes past the limit, so the length is checked
  // again.
  if (path.size() > kMaxName) return Usage(err, "unusable file name '" + name + "'");
  Context c{out, err, path, path};
  int code = kExitUsage;
  if (command == "create") code = Create(c, operands[1]);
  if (command == "stat") code = Stat(c);
  if (command == "save") code = Save(c, operands[1], saveKey);
  if (command == "load") code = Load(c, operands[1]);
  if (command == "check") code = Check(c);
  // The Reset is made after whichever command ran, whether it succeeded or not, and after that
  // command's RecFile has already closed the file.
  uint32_t zero = 0;
  (void)BTRCALL(recman::kOpReset, nullptr, nullptr, &zero, nullptr, 0, 0);
  return code;
}

}  // namespace kavrec
