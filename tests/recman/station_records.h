// The records the station program (station.cpp) writes, shared with the tests that read them:
// 32 bytes, a four-digit sequence number (key 0, unique) and the tag of the save that wrote
// them (key 1, duplicates), dot-padded.
#pragma once

#include <cstdio>
#include <string>

namespace recman::testing {

inline constexpr int kStationRecordLength = 32;
inline constexpr int kStationTagLength = 8;

inline std::string StationRecord(int sequence, const std::string& tag) {
  char number[8];
  std::snprintf(number, sizeof number, "%04d", sequence % 10000);
  std::string r = number + tag;
  r.resize(kStationRecordLength, '.');
  return r;
}

inline std::string StationTag(const std::string& record) {
  std::string tag = record.substr(4, kStationTagLength);
  tag.erase(tag.find_last_not_of('.') + 1);
  return tag;
}

}  // namespace recman::testing
