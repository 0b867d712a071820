// Any bytes as a creation template (.xdf): its count and the Create buffer after it, taken as
// the records layer takes them (at most its 1,536-byte data area), then a file created from it,
// opened, Stat'ed, written and read back through the one call. Every answer is a status; what
// Create accepts opens, answers Stat with the same layout, and holds a record of its length.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_support::BoundEachInput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // One scratch directory per process; every input reuses the same file name and removes the file
  // at the end.
  static const ScratchDir dir("recman-template-fuzz");
  const std::string path = dir.path + "/t.dat";
  const std::string_view layout =
      CreationTemplateBuffer(std::string_view(reinterpret_cast<const char*>(bytes), size));
  if (layout.size() > size) Finding("the template's buffer is larger than the template", 0);
  uint8_t data[1536];
  // The Create buffer is always 1,536 bytes: the template's buffer, padded with spaces or cut at
  // 1,536.
  std::memset(data, ' ', sizeof data);
  std::copy_n(layout.begin(), std::min(layout.size(), sizeof data), data);
  uint8_t key[256] = {};
  // The key buffer holds the path, and its length goes as the key length argument.
  std::memcpy(key, path.data(), path.size());
  uint8_t block[kPositionBlockSize] = {};
  uint32_t length = sizeof data;

  Engine engine(BackendConfig{});
  const int16_t created =
      engine.Call(kOpCreate, block, data, &length, key, static_cast<uint8_t>(path.size()), 0);
  FileSpec spec;
  // The parser sees the same 1,536 bytes Create was given, so both must accept or both refuse.
  const int16_t parsed =
      ParseFileSpec(std::string_view(reinterpret_cast<const char*>(data), sizeof data), &spec);
  if ((created == kOk) != (parsed == kOk)) Finding("Create and the parser disagree", created);
  if (created != kOk) return 0;

  length = 0;
  if (const int16_t s =
          engine.Call(kOpOpen, block, data, &length, key, static_cast<uint8_t>(path.size()), 0);
      s != kOk) {
    Finding("a file just created does not open", s);
  }
  uint8_t stat[4096];
  length = sizeof stat;
  if (const int16_t s = engine.Call(kOpStat, block, stat, &length, key, 0, 0); s != kOk) {
    Finding("Stat of a file just created fails", s);
  }
  // Stat's answer must be exactly as long as the parsed layout and start with the record length as
  // a 16-bit word.
  if (length != spec.layout.size() ||
      Get16(std::string_view(reinterpret_cast<const char*>(stat), length), 0) !=
          static_cast<uint16_t>(spec.recordLength)) {
    Finding("Stat answers another layout than Create took", length);
  }
  // The buffer is MaxRecordLength bytes of 'r', but only recordLength of them are offered to
  // Insert.
  std::string record(static_cast<size_t>(spec.MaxRecordLength()), 'r');
  length = static_cast<uint32_t>(spec.recordLength);
  const int16_t inserted = engine.Call(kOpInsert, block, record.data(), &length, key, 0, 0);
  if (inserted != kOk && inserted != kDuplicateKey)
    Finding("a record of its length is refused", inserted);
  // Sixteen spare bytes let a record returned longer than recordLength show up in length.
  std::string back(record.size() + 16, '\0');
  length = static_cast<uint32_t>(back.size());
  const int16_t first = engine.Call(kOpStepFirst, block, back.data(), &length, key, 0, 0);
  if (first != kOk || length != static_cast<uint32_t>(spec.recordLength) ||
      back.compare(0, length, record, 0, length) != 0) {
    Finding("the record does not read back as written", first);
  }
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    length = static_cast<uint32_t>(back.size());
    // kEndOfFile is accepted, since the record need not appear in every key's index.
    const int16_t s =
        engine.Call(kOpGetFirst, block, back.data(), &length, key, 0, static_cast<int8_t>(k));
    if (s != kOk && s != kEndOfFile) Finding("a key cannot be read", s);
  }
  length = 0;
  (void)engine.Call(kOpReset, block, back.data(), &length, key, 0, 0);
  std::error_code ignored;
  // Removes the file and any companions with these suffixes, so the next input creates from
  // nothing.
  for (const char* tail : {"", "-wal", "-shm", "-lock"})
    std::filesystem::remove(path + tail, ignored);
  return 0;
}
