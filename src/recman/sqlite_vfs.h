// The VFS every record file is opened through: the platform's own, passed through call for call,
// that notes where the library mapped the first region of a file's shared write-ahead index
// (its "-shm" file). The engine reads the index header from that mapping to tell whether
// anybody committed, a read of memory per step. It must never open the data file, its "-wal" or
// its "-shm" with a descriptor of its own: on Linux, closing any descriptor of a file drops
// every POSIX lock the process holds on it, the library's own locks included, and other
// stations would then recover or reset the log under a live connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace recman {

inline constexpr const char* kRecordVfsName = "zc-records";

// Registers the VFS once per process (not as the default). False when the platform has none to
// wrap.
bool RegisterRecordVfs();

// Where `db`'s main file keeps the address of the first region of its shared index: null in the
// slot while none is mapped (before the first read, or a file not in WAL mode). The slot lives
// as long as the connection. Null when the file was not opened through this VFS.
const volatile uint8_t* const* SharedIndexSlot(sqlite3* db);

}  // namespace recman
