// What the targets that drive the engine over real files share: one scratch directory for the
// whole run (in memory where the machine has /dev/shm, so the disk does not slow the search),
// removed when the fuzzer exits, and the one way a target reports a finding: a message, then
// abort, which the driver records with the input that caused it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_support {

struct ScratchDir {
  std::string path;
  explicit ScratchDir(const std::string& name) {
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/" + name + "-XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    path = made;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

[[noreturn]] inline void Finding(const char* what, long detail) {
  std::fprintf(stderr, "%s (%ld)\n", what, detail);
  std::abort();
}

[[noreturn]] inline void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace fuzz_support
