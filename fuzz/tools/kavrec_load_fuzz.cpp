// Any bytes as a portable save, loaded by `kavrec load` into a fresh file of variable-length
// records with a unique key and a key with duplicates. A load either takes every record or none
// (the file stays empty); what it took saves back the same, record by record; and `kavrec
// check` finds the file consistent either way.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../bounded_run.h"
#include "../scratch_dir.h"
#include "recman/byte_order.h"
#include "recman/file_spec.h"
#include "tools/kavrec_commands.h"

namespace {

using fuzz_support::Finding;
using fuzz_support::ScratchDir;

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records of at least 6 bytes: key 0 the first two (unique), key 1 bytes 3-4 (binary,
// duplicates).
std::string Template() {
  const auto put16 = [](std::string* b, size_t at, uint16_t v) {
    recman::StoreLittleEndian(b->data() + at, v, 2);
  };
  std::string spec(16 + 32, '\0');
  put16(&spec, 0, 6);
  put16(&spec, 2, 512);
  put16(&spec, 4, 2);
  put16(&spec, 10, recman::kFileVariableLength);
  put16(&spec, 16, 1);
  put16(&spec, 18, 2);
  put16(&spec, 32, 3);
  put16(&spec, 34, 2);
  put16(&spec, 36, recman::kSegDuplicates | recman::kSegBinary);
  std::string t(2, '\0');
  put16(&t, 0, static_cast<uint16_t>(spec.size()));
  return t + spec;
}

int Kavrec(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::ostringstream o, e;
  const int code = kavrec::Run(args, o, e);
  if (out != nullptr) *out = o.str() + e.str();
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The embedded files, whatever the shell running the fuzzer names.
  ::unsetenv("KAVDB");
  fuzz_support::BoundEachInput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchDir dir("kavrec-load-fuzz");
  const std::string file = dir.path + "/L.dat";
  const std::string templ = dir.path + "/L.xdf";
  const std::string save = dir.path + "/in.sav";
  const std::string back = dir.path + "/back.sav";
  static const bool templateWritten = (WriteAll(templ, Template()), true);
  (void)templateWritten;
  std::error_code ignored;
  for (const char* tail : {"", "-wal", "-shm", "-lock"})
    std::filesystem::remove(file + tail, ignored);
  std::string said;
  if (Kavrec({"create", file, templ}, &said) != kavrec::kExitOk) Finding("create failed", said);

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  WriteAll(save, bytes);
  const int loaded = Kavrec({"load", file, save}, &said);
  std::vector<std::string> records;
  size_t bad = 0;
  const bool parsed = kavrec::ParseSaveFile(bytes, &records, &bad);
  if (loaded == kavrec::kExitOk && !parsed) Finding("a save the parser refuses was loaded", said);

  if (Kavrec({"save", file, back, "--physical"}, &said) != kavrec::kExitOk) {
    Finding("the file cannot be saved after a load", said);
  }
  std::vector<std::string> saved;
  if (!kavrec::ParseSaveFile(ReadAll(back), &saved, &bad))
    Finding("kavrec's own save is refused", said);
  if (loaded == kavrec::kExitOk && saved != records) {
    Finding("a load that succeeded did not keep every record as it was", said);
  }
  if (loaded != kavrec::kExitOk && !saved.empty()) Finding("a failed load left records", said);
  if (Kavrec({"check", file}, &said) != kavrec::kExitOk) Finding("check fails after a load", said);
  return 0;
}
