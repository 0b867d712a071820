#include "recman/stop.h"

#include <atomic>

namespace recman {
namespace {

// Process-wide because signals are: the flag belongs to the program's signal handler.
std::atomic<const volatile std::sig_atomic_t*> stopFlag{nullptr};

}  // namespace

void SetStopFlag(const volatile std::sig_atomic_t* flag) {
  stopFlag.store(flag, std::memory_order_release);
}

bool StopRequested() {
  const volatile std::sig_atomic_t* flag = stopFlag.load(std::memory_order_acquire);
  return flag != nullptr && *flag != 0;
}

}  // namespace recman
