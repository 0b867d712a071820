// The records the station program (station.cpp) writes, shared with the tests that read them:
// 32 bytes, a four-digit sequence number (key 0, unique) and the tag of the save that wrote
// them (key 1, duplicates), dot-padded.
#pragma once

#include <cstdio>
#include <string>

namespace recman::testing {

inline constexpr int kStationRecordLength = 32;
inline constexpr int kStationTagLength = 8;

// The Create buffer of the station's table: record length 32, key 0 the sequence number, key 1
// the tag with duplicates (the layout of file_spec.h, little-endian).
inline std::string StationSpec() {
  std::string b(16 + 2 * 16, '\0');
  auto put = [&b](size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  put(0, kStationRecordLength);
  put(2, 512);
  put(4, 2);
  put(16, 1);
  put(18, 4);
  put(32, 5);
  put(34, kStationTagLength);
  put(36, 0x01);  // duplicates
  return b;
}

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
