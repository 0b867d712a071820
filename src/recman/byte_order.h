// Little-endian integers in byte buffers. The record manager's position blocks, Stat answers,
// file layouts and creation templates store their numbers lowest byte first, and so do the
// records of the suite's files: every layer that reads or writes one uses these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace recman {

// The `count` bytes (1 to 4) at `at` as an unsigned number; bytes past the end read as 0, so a
// short buffer gives what it holds instead of reading beyond it.
inline uint32_t GetLittleEndian(std::string_view bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    const size_t index = at + static_cast<size_t>(i);
    value = (value << 8) | (index < bytes.size() ? static_cast<uint8_t>(bytes[index]) : 0u);
  }
  return value;
}
inline uint16_t Get16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(GetLittleEndian(bytes, at, 2));
}
inline uint32_t Get32(std::string_view bytes, size_t at) { return GetLittleEndian(bytes, at, 4); }

// The same from memory the caller knows holds four bytes.
inline uint32_t Load32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Writes the low `count` bytes of `value`, lowest first.
inline void StoreLittleEndian(void* p, uint32_t value, int count) {
  auto* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void Store32(void* p, uint32_t value) { StoreLittleEndian(p, value, 4); }
inline void AppendLittleEndian(std::string& out, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace recman
