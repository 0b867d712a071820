/*
 * Wraps the platform's default VFS so that every call passes straight through, and registers it
 * under kRecordVfsName. Each open file is one block the library allocates: a NotedFile header,
 * then the platform's own file object at kRealOffset. Open fills the header and points base at the
 * forwarding table that matches the real file's method version. Only Close, ShmMap and ShmUnmap do
 * more than forward: ShmMap stores where region 0 of the shared index was mapped, and the other
 * two clear that address. SharedIndexSlot finds that stored address for a connection, recognising
 * this VFS's files by their method table.
 */
#include "recman/sqlite_vfs.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace recman {
namespace {

// The library allocates szOsFile bytes per open file: this header, then the platform's own
// file object, which every call is passed on to.
struct NotedFile {
  // Must stay the first member: the library holds the file as a sqlite3_file*, and every cast to
  // NotedFile* depends on base sitting at offset zero.
  sqlite3_file base;
  // Points into the same allocation, kRealOffset bytes in, and is set by Open before the real open
  // runs.
  sqlite3_file* real;
  // Address of the mapped region 0, or null while nothing is mapped; callers reach it through
  // SharedIndexSlot.
  const volatile uint8_t* sharedIndex;
};

// Rounds the header size up to the strictest alignment so the real file object sits correctly
// aligned, e.g. a 24-byte header with 16-byte alignment gives (24 + 15) / 16 * 16 = 32.
constexpr size_t kRealOffset = (sizeof(NotedFile) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<NotedFile*>(f)->real; }
const sqlite3_io_methods* RealMethods(sqlite3_file* f) { return Real(f)->pMethods; }

int Close(sqlite3_file* f) {
  // Cleared before the real close, which may unmap the region, so the slot never outlives the
  // mapping.
  reinterpret_cast<NotedFile*>(f)->sharedIndex = nullptr;
  return RealMethods(f)->xClose(Real(f));
}
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return RealMethods(f)->xRead(Real(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  return RealMethods(f)->xWrite(Real(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return RealMethods(f)->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) { return RealMethods(f)->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return RealMethods(f)->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) { return RealMethods(f)->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return RealMethods(f)->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) {
  return RealMethods(f)->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return RealMethods(f)->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return RealMethods(f)->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) {
  return RealMethods(f)->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  const int rc = RealMethods(f)->xShmMap(Real(f), region, size, extend, out);
  // A read-only index comes mapped too, with SQLITE_READONLY.
  if (region == 0 && *out != nullptr && (rc == SQLITE_OK || (rc & 0xFF) == SQLITE_READONLY)) {
    reinterpret_cast<NotedFile*>(f)->sharedIndex = static_cast<const volatile uint8_t*>(*out);
  }
  return rc;
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return RealMethods(f)->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { RealMethods(f)->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
  // Cleared before the real unmap, for the same reason as in Close.
  reinterpret_cast<NotedFile*>(f)->sharedIndex = nullptr;
  return RealMethods(f)->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return RealMethods(f)->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
  return RealMethods(f)->xUnfetch(Real(f), offset, p);
}

// One table per version of the platform's methods, so the library calls only what it has.
constexpr sqlite3_io_methods MethodsOfVersion(int version) {
  // A table's version tells the library which members it may call, so shared-memory and fetch
  // entries are null below the version that defines them.
  return {version,
          Close,
          Read,
          Write,
          Truncate,
          Sync,
          FileSize,
          Lock,
          Unlock,
          CheckReservedLock,
          FileControl,
          SectorSize,
          DeviceCharacteristics,
          version >= 2 ? ShmMap : nullptr,
          version >= 2 ? ShmLock : nullptr,
          version >= 2 ? ShmBarrier : nullptr,
          version >= 2 ? ShmUnmap : nullptr,
          version >= 3 ? Fetch : nullptr,
          version >= 3 ? Unfetch : nullptr};
}
// SharedIndexSlot identifies this VFS's files by these three addresses, so files must only ever be
// given tables from this array.
constexpr std::array<sqlite3_io_methods, 3> kMethods = {MethodsOfVersion(1), MethodsOfVersion(2),
                                                        MethodsOfVersion(3)};

sqlite3_vfs* RealVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* noted = reinterpret_cast<NotedFile*>(file);
  // Stays null unless the real open supplies methods, so a failed open whose real file has none is
  // never closed through the forwarders.
  noted->base.pMethods = nullptr;
  noted->sharedIndex = nullptr;
  // There is room for the real file because RecordVfs sets szOsFile to kRealOffset plus the real
  // szOsFile.
  noted->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
  noted->real->pMethods = nullptr;
  const int rc = RealVfs(vfs)->xOpen(RealVfs(vfs), name, noted->real, flags, outFlags);
  // The library closes what has methods, even after a failed open: so do we.
  if (const sqlite3_io_methods* m = noted->real->pMethods; m != nullptr) {
    // Versions above 3 are served by the version-3 table, because the wrapper has no later
    // methods; version 2, for example, maps to kMethods[1].
    noted->base.pMethods = &kMethods[static_cast<size_t>(std::clamp(m->iVersion, 1, 3) - 1)];
  }
  return rc;
}
int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  return RealVfs(vfs)->xDelete(RealVfs(vfs), name, syncDir);
}
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, n, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) {
  return RealVfs(vfs)->xDlOpen(RealVfs(vfs), name);
}
void DlError(sqlite3_vfs* vfs, int n, char* out) { RealVfs(vfs)->xDlError(RealVfs(vfs), n, out); }
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return RealVfs(vfs)->xDlSym(RealVfs(vfs), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) { RealVfs(vfs)->xDlClose(RealVfs(vfs), handle); }
int Randomness(sqlite3_vfs* vfs, int n, char* out) {
  return RealVfs(vfs)->xRandomness(RealVfs(vfs), n, out);
}
int Sleep(sqlite3_vfs* vfs, int microseconds) {
  return RealVfs(vfs)->xSleep(RealVfs(vfs), microseconds);
}
int CurrentTime(sqlite3_vfs* vfs, double* out) {
  return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), out);
}
int GetLastError(sqlite3_vfs* vfs, int n, char* out) {
  return RealVfs(vfs)->xGetLastError(RealVfs(vfs), n, out);
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return RealVfs(vfs)->xCurrentTimeInt64(RealVfs(vfs), out);
}
int SetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
  return RealVfs(vfs)->xSetSystemCall(RealVfs(vfs), name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs* vfs, const char* name) {
  return RealVfs(vfs)->xGetSystemCall(RealVfs(vfs), name);
}
const char* NextSystemCall(sqlite3_vfs* vfs, const char* name) {
  return RealVfs(vfs)->xNextSystemCall(RealVfs(vfs), name);
}

sqlite3_vfs* RecordVfs() {
  // The function-local static runs this initialiser once, even across threads. A failure is kept
  // as null, so later calls do not retry.
  static sqlite3_vfs* const vfs = []() -> sqlite3_vfs* {
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    if (real == nullptr) return nullptr;
    // Static because the library keeps this pointer for as long as it stays registered.
    static sqlite3_vfs v{};
    // Capped at 3, since this wrapper fills no member beyond version 3.
    v.iVersion = std::min(real->iVersion, 3);
    v.szOsFile = static_cast<int>(kRealOffset) + real->szOsFile;
    v.mxPathname = real->mxPathname;
    v.zName = kRecordVfsName;
    v.pAppData = real;
    v.xOpen = Open;
    v.xDelete = Delete;
    v.xAccess = Access;
    v.xFullPathname = FullPathname;
    // Optional methods are offered only when the real VFS has them, so the library sees the same
    // gaps it would see without the wrapper.
    v.xDlOpen = real->xDlOpen != nullptr ? DlOpen : nullptr;
    v.xDlError = real->xDlError != nullptr ? DlError : nullptr;
    v.xDlSym = real->xDlSym != nullptr ? DlSym : nullptr;
    v.xDlClose = real->xDlClose != nullptr ? DlClose : nullptr;
    v.xRandomness = Randomness;
    v.xSleep = Sleep;
    v.xCurrentTime = CurrentTime;
    v.xGetLastError = GetLastError;
    if (v.iVersion >= 2) v.xCurrentTimeInt64 = CurrentTimeInt64;
    if (v.iVersion >= 3) {
      v.xSetSystemCall = real->xSetSystemCall != nullptr ? SetSystemCall : nullptr;
      v.xGetSystemCall = real->xGetSystemCall != nullptr ? GetSystemCall : nullptr;
      v.xNextSystemCall = real->xNextSystemCall != nullptr ? NextSystemCall : nullptr;
    }
    // The 0 registers the VFS without making it the default.
    return sqlite3_vfs_register(&v, 0) == SQLITE_OK ? &v : nullptr;
  }();
  return vfs;
}

}  // namespace

bool RegisterRecordVfs() { return RecordVfs() != nullptr; }

const volatile uint8_t* const* SharedIndexSlot(sqlite3* db) {
  sqlite3_file* file = nullptr;
  // SQLITE_FCNTL_FILE_POINTER hands back the sqlite3_file of the "main" database. A null pointer,
  // or null methods, means no file is open.
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr) {
    return nullptr;
  }
  // Only a file of this VFS has the slot: its methods are one of the tables above.
  bool ours = false;
  // Compares the file's methods against each of the three tables. Any other VFS's file does not
  // start with a NotedFile, so casting it would be invalid.
  for (const auto& m : kMethods) ours = ours || file->pMethods == &m;
  return ours ? &reinterpret_cast<NotedFile*>(file)->sharedIndex : nullptr;
}

}  // namespace recman
