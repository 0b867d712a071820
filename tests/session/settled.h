// Waits until a read of the file would be kept between lookups, so that what a test changes
// next is a kept file and not one read afresh anyway.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "session/file_memo.h"

namespace session {

inline void WaitUntilSettled(const std::string& path) {
  HostFileSource host;
  for (int i = 0; i < 400; ++i) {
    const auto stamp = platform::StampOf(path);
    if (!stamp || Settled(*stamp, host.NowNs())) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace session
