// The program's own read by key, through the record layer and BTRCALL (its key-info Stat calls
// and a Get Equal per read), on a file of `records` records named `name` for the layer: the
// same loop for every backend, so their figures compare.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

#include "platform/environment.h"
#include "platform/timer.h"
#include "platform/virtual_console.h"
#include "records/record_files.h"
#include "screen/screen.h"
#include "session/session.h"
#include "workload.h"

namespace recman_bench {

inline void LayerReadsByKey(benchmark::State& state, int records, const std::string& name) {
  platform::VirtualConsole console;
  platform::MapEnvironment environment;
  platform::FakeTimer timer;
  session::Session session;
  screen::Screen screen(console, session, environment);
  records::RecordFiles files(screen, session, timer, [] { std::abort(); });
  char area[64] = {};
  if (files.RecOpen(1, name, area) != 0) std::abort();
  std::mt19937 random(3);
  for (auto _ : state) {
    if (files.RecGetByKey(1, 0, Code(random() % records), 0) != 0) std::abort();
    benchmark::DoNotOptimize(area);
  }
  (void)files.RecReset();
}

}  // namespace recman_bench
