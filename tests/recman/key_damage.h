// Damage the way a failing disk does it: one byte of one index entry changed in the file's
// page itself, below SQLite, so the index keeps the entry where it was and is out of order.
// SQLite itself says where: the key table's page and its size, after a checkpoint has put
// every page in the data file. For embedded record files whose key images are one byte and
// whose positions are below 128 (one-byte integers), as a small concept file has them.
#pragma once

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>

namespace recman::testing {

// Changes the image `from` of key `keyNumber`'s entry for `position` to `to`; false when the
// entry is not found on the key table's first page.
inline bool FlipKeyImage(const std::string& dataFile, int keyNumber, int position, char from,
                         char to) {
  sqlite3* db = nullptr;
  if (sqlite3_open(dataFile.c_str(), &db) != SQLITE_OK) return false;
  long long root = 0, pageSize = 0;
  const std::string table = "key_" + std::to_string(keyNumber);
  const auto number = [&](const std::string& sql, long long* out) {
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
              sqlite3_step(st) == SQLITE_ROW;
    if (ok) *out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return ok;
  };
  const bool found =
      sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK &&
      number("SELECT rootpage FROM sqlite_schema WHERE name = '" + table + "'", &root) &&
      number("PRAGMA page_size", &pageSize);
  sqlite3_close(db);
  if (!found || root <= 0) return false;
  std::string bytes;
  {
    std::ifstream in(dataFile, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t begin = static_cast<size_t>((root - 1) * pageSize);
  if (bytes.size() < begin + static_cast<size_t>(pageSize)) return false;
  // An index cell of (blob of 1, integer of 1 byte): payload 5, header 3, types 14 and 1.
  const std::string cell = std::string("\x05\x03\x0e\x01", 4) + from + static_cast<char>(position);
  const size_t at = bytes.find(cell, begin);
  if (at == std::string::npos || at + cell.size() > begin + static_cast<size_t>(pageSize)) {
    return false;
  }
  bytes[at + 4] = to;
  std::ofstream out(dataFile, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace recman::testing
