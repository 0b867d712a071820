// The SQLite baselines' one-cursor scan of the key order, shared so every benchmark times the
// same loop against Get Next.
#pragma once

#include <sqlite3.h>

#include <string>

namespace recman_bench {

// Steps `scan` to its end and resets it, taking the key (column 0) and the record (column
// `dataColumn`) of every row, as Get Next hands both back. The number of rows.
inline int ScanKeysAndRecords(sqlite3_stmt* scan, int dataColumn) {
  int n = 0;
  std::string key, data;
  while (sqlite3_step(scan) == SQLITE_ROW) {
    key.assign(static_cast<const char*>(sqlite3_column_blob(scan, 0)),
               sqlite3_column_bytes(scan, 0));
    data.assign(static_cast<const char*>(sqlite3_column_blob(scan, dataColumn)),
                sqlite3_column_bytes(scan, dataColumn));
    ++n;
  }
  sqlite3_reset(scan);
  return n;
}

}  // namespace recman_bench
