// For the targets whose inputs drive a whole engine over files: a bound on each input's time
// unless the command line sets one, so an input that never ends is reported as a finding
// within seconds instead of after the driver's default of twenty minutes.
#pragma once

#include <cstdlib>
#include <cstring>

namespace fuzz_support {

inline constexpr const char* kInputTimeout = "-timeout=10";

// Called from LLVMFuzzerInitialize, which the driver runs before it reads its flags.
inline void BoundEachInput(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-timeout=", 9) == 0) return;
  }
  // Kept for the whole run, as the driver keeps argv.
  auto** grown =
      static_cast<char**>(std::calloc(static_cast<std::size_t>(*argc) + 2, sizeof(char*)));
  if (grown == nullptr) return;
  for (int i = 0; i < *argc; ++i) grown[i] = (*argv)[i];
  grown[*argc] = const_cast<char*>(kInputTimeout);
  ++*argc;
  *argv = grown;
}

}  // namespace fuzz_support
