// Any bytes as an embedded record file, pages and all: written to a scratch file, then opened,
// Stat'ed, scanned along every key both ways and record by record, and written to, all through
// the one call. Every answer must be a status; no scan may take more steps than the file has
// bytes (each index entry takes several), so one that goes round and round is a finding, not a
// hang; and the file must still open and answer after the writes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "../bounded_run.h"
#include "../scratch_dir.h"
#include "recman/backend.h"
#include "recman/byte_order.h"
#include "recman/engine.h"
#include "recman/file_spec.h"
#include "recman/status.h"

namespace {

using fuzz_support::Finding;
using fuzz_support::ScratchDir;

using namespace recman;

class Client {
 public:
  Client(Engine& engine, const std::string& path) : engine_(engine), path_(path) {}

  int16_t Call(int op, int keyNumber = 0, uint32_t capacity = sizeof data_) {
    length_ = capacity;
    return engine_.Call(static_cast<uint16_t>(op), block_, data_, &length_, key_, 0,
                        static_cast<int8_t>(keyNumber));
  }
  int16_t Open() {
    std::memset(key_, 0, sizeof key_);
    std::memcpy(key_, path_.data(), path_.size());
    std::memset(data_, 0, 8);
    return Call(kOpOpen, 0, 0);
  }
  uint8_t* data() { return data_; }
  uint32_t length() const { return length_; }

 private:
  Engine& engine_;
  std::string path_;
  uint8_t block_[kPositionBlockSize] = {};
  uint8_t data_[4096] = {};
  uint8_t key_[256] = {};
  uint32_t length_ = 0;
};

// Steps from `first` with `next` until a status; the number of records seen.
size_t Scan(Client& c, int first, int next, int keyNumber, size_t limit) {
  size_t steps = 0;
  for (int16_t s = c.Call(first, keyNumber); s == kOk || s == kDataBufferLength;
       s = c.Call(next, keyNumber)) {
    if (++steps > limit) Finding("a scan took more steps than the file has bytes", next);
  }
  return steps;
}

void Exercise(Engine& engine, const std::string& path, size_t fileSize) {
  Client c(engine, path);
  if (c.Open() != kOk) return;
  if (c.Call(kOpStat) != kOk) return;
  FileSpec spec;
  if (ParseFileSpec(std::string_view(reinterpret_cast<const char*>(c.data()), c.length()), &spec) !=
      kOk) {
    Finding("Stat answered a layout Create would refuse", 0);
  }
  (void)c.Call(kOpStat, -1);
  const size_t limit = fileSize + 16;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    const int key = static_cast<int>(k);
    (void)Scan(c, kOpGetFirst, kOpGetNext, key, limit);
    (void)Scan(c, kOpGetLast, kOpGetPrevious, key, limit);
    (void)Scan(c, kOpGetFirst + kBiasNoWaitLock, kOpGetNext, key, limit);
  }
  (void)Scan(c, kOpStepFirst, kOpStepNext, 0, limit);
  (void)Scan(c, kOpStepLast, kOpStepPrevious, 0, limit);
  // Writes: a record of the file's length, changed, deleted; then a rewrite inside a
  // transaction taken back.
  std::memset(c.data(), 'q', static_cast<size_t>(spec.recordLength));
  if (c.Call(kOpInsert, 0, static_cast<uint32_t>(spec.recordLength)) == kOk) {
    c.data()[0] ^= 1;
    (void)c.Call(kOpUpdate, 0, static_cast<uint32_t>(spec.recordLength));
    (void)c.Call(kOpDelete);
  }
  if (c.Call(kOpBeginTransaction) == kOk) {
    if (c.Call(kOpGetFirst) == kOk) (void)c.Call(kOpDelete);
    std::memset(c.data(), 'z', static_cast<size_t>(spec.recordLength));
    (void)c.Call(kOpInsert, 0, static_cast<uint32_t>(spec.recordLength));
    (void)c.Call(kOpAbortTransaction);
  }
  (void)c.Call(kOpStat, -1);
  (void)c.Call(kOpClose);
  // What the writes left still opens and answers (or says why not).
  Client again(engine, path);
  if (again.Open() == kOk) {
    (void)again.Call(kOpStat);
    (void)Scan(again, kOpGetFirst, kOpGetNext, 0, limit + 8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_support::BoundEachInput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchDir dir("recman-file-fuzz");
  const std::string path = dir.path + "/f.dat";
  for (const char* tail : {"", "-wal", "-shm", "-journal", "-lock"}) {
    std::error_code ignored;
    std::filesystem::remove(path + tail, ignored);
  }
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Engine engine(BackendConfig{});
  Exercise(engine, path, size);
  return 0;
}
