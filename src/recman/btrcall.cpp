#include "recman/btrcall.h"

#include <mutex>
#include <optional>

#include "recman/engine.h"

namespace {

// The C entry point has no context argument, so the process's one engine lives here. It is
// built on the first call and destroyed at exit, which closes every file cleanly.
struct Process {
  std::mutex mutex;
  std::optional<recman::BackendConfig> config;  // as given, until the engine is built
  std::optional<recman::Engine> engine;

  recman::Engine& Engine() {
    if (!engine) engine.emplace(config ? *config : recman::BackendConfig::FromEnvironment());
    return *engine;
  }
};

Process& TheProcess() {
  static Process process;
  return process;
}

}  // namespace

extern "C" int16_t BTRCALL(uint16_t op, void* posBlock, void* data, uint32_t* dataLength, void* key,
                           uint8_t keyLength, int8_t keyNumber) {
  Process& p = TheProcess();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.Engine().Call(op, posBlock, data, dataLength, key, keyLength, keyNumber);
}

namespace recman {

void ConfigureRecordManager(const BackendConfig& config) {
  Process& p = TheProcess();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.config == config) return;
  p.engine.reset();
  p.config = config;
}

}  // namespace recman
