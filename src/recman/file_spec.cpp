/*
 * Parses a caller's file-specification buffer into a FileSpec, checking record length, page size,
 * key count, every key segment and any collating tables, and keeps the parsed bytes as a layout
 * with its count fields zeroed. The other functions work from a parsed FileSpec. KeyValueOf
 * gathers a key's segment bytes from a record. KeyImageOf turns that value into bytes whose
 * byte-wise order follows the segment flags. IsNullValue tests a value against the key's null
 * bytes, and StatLayout writes counts back into the layout for a stat reply.
 */
#include "recman/file_spec.h"

#include <algorithm>

#include "recman/byte_order.h"
#include "recman/status.h"

namespace recman {
namespace {

// Counts go into a layout in place.
void Put32(std::string* b, size_t at, uint32_t v) { Store32(b->data() + at, v); }

// A size must be a multiple of 512 from 512 to 16384, so 4096 passes and 1000 fails.
bool ValidPageSize(int size) { return size >= 512 && size <= 16384 && size % 512 == 0; }

bool ValidIntegerLength(int length) {
  return length == 1 || length == 2 || length == 4 || length == 8;
}

}  // namespace

// The spec is cleared first, but on an error status it may still hold the fields read before the
// failure.
int16_t ParseFileSpec(std::string_view buffer, FileSpec* spec) {
  *spec = FileSpec{};
  if (buffer.size() < kFileSpecSize) return kDataBufferLength;
  spec->recordLength = Get16(buffer, 0);
  spec->pageSize = Get16(buffer, 2);
  const int keyCount = Get16(buffer, 4);
  spec->fileFlags = Get16(buffer, 10);
  if (spec->recordLength < kMinRecordLength || spec->recordLength > kMaxRecordLength) {
    return kInvalidRecordLength;
  }
  if (!ValidPageSize(spec->pageSize)) return kPageSizeError;
  if (keyCount < 1 || keyCount > kMaxKeys) return kNumberOfKeys;

  size_t at = kFileSpecSize;
  // A value of -1 means no collating table is needed. Otherwise tables 0 through this number must
  // follow the segments in order.
  int highestCollating = -1;
  for (int k = 0; k < keyCount; ++k) {
    KeySpec key;
    bool more = true;
    while (more) {
      // Every read is checked before `at` advances, so `at` never passes the buffer size and this
      // subtraction cannot wrap.
      if (buffer.size() - at < kSegmentSize) return kDataBufferLength;
      Segment s;
      s.position = Get16(buffer, at);
      s.length = Get16(buffer, at + 2);
      s.flags = Get16(buffer, at + 4);
      s.extendedType = static_cast<uint8_t>(buffer[at + 10]);
      s.nullValue = static_cast<uint8_t>(buffer[at + 11]);
      s.collatingNumber = static_cast<uint8_t>(buffer[at + 15]);
      at += kSegmentSize;
      more = (s.flags & kSegContinues) != 0;
      if (s.length == 0) return kInvalidKeyLength;
      // Positions are 1-based: a segment at 10 with length 4 covers bytes 10 to 13 and needs a
      // record length of at least 13.
      if (s.position == 0 || s.position + s.length - 1 > spec->recordLength) {
        return kInvalidKeyPosition;
      }
      key.length += s.length;
      if (key.length > kMaxKeyLength) return kInvalidKeyLength;
      const bool dup = (s.flags & kSegDuplicates) != 0;
      const bool mod = (s.flags & kSegModifiable) != 0;
      const bool null = (s.flags & kSegNullKey) != 0;
      // The first segment sets the key's duplicate, modifiable and null flags, and every later
      // segment must repeat them.
      if (key.segments.empty()) {
        key.duplicates = dup;
        key.modifiable = mod;
        key.nullKey = null;
      } else if (dup != key.duplicates || mod != key.modifiable || null != key.nullKey) {
        return kInconsistentKeyFlags;
      }
      if ((s.flags & kSegExtendedType) != 0) {
        switch (s.extendedType) {
          case kTypeString:
            break;
          case kTypeInteger:
          case kTypeUnsignedBinary:
            if (!ValidIntegerLength(s.length)) return kInvalidKeyLength;
            break;
          default:
            return kKeyTypeError;
        }
      }
      if ((s.flags & kSegCollating) != 0) {
        highestCollating = std::max<int>(highestCollating, s.collatingNumber);
      }
      key.segments.push_back(s);
    }
    spec->keys.push_back(std::move(key));
  }
  for (int n = 0; n <= highestCollating; ++n) {
    if (buffer.size() - at < kCollatingBlockSize) return kDataBufferLength;
    // Each block must start with the signature byte, and its 256-byte table starts at offset 9.
    if (static_cast<uint8_t>(buffer[at]) != kCollatingSignature) return kInvalidCollatingSequence;
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(buffer[at + 9 + i]);
    spec->collating.push_back(table);
    at += kCollatingBlockSize;
  }
  spec->layout.assign(buffer.substr(0, at));
  // The record count at offset 6 and each segment's count at offset 6 of its block are zeroed, so
  // StatLayout can fill them later.
  Put32(&spec->layout, 6, 0);
  size_t segments = 0;
  for (const KeySpec& key : spec->keys) segments += key.segments.size();
  for (size_t i = 0; i < segments; ++i)
    Put32(&spec->layout, kFileSpecSize + kSegmentSize * i + 6, 0);
  return kOk;
}

std::string KeyValueOf(const KeySpec& key, std::string_view record) {
  std::string value;
  value.reserve(key.length);
  for (const Segment& s : key.segments) value.append(record.substr(s.position - 1, s.length));
  return value;
}

std::string KeyImageOf(const FileSpec& spec, const KeySpec& key, std::string_view keyValue) {
  std::string image(keyValue);
  size_t at = 0;
  for (const Segment& s : key.segments) {
    auto* begin = reinterpret_cast<uint8_t*>(image.data()) + at;
    auto* end = begin + s.length;
    const bool extended = (s.flags & kSegExtendedType) != 0;
    // The bytes are reversed and the top bit of the new first byte is flipped. For a little-endian
    // two's-complement value, 1 (01 00) becomes 80 01 and -1 (FF FF) becomes 7F FF, so negatives
    // sort first.
    if (extended && s.extendedType == kTypeInteger) {
      std::reverse(begin, end);
      *begin ^= 0x80;
    } else if ((extended && s.extendedType == kTypeUnsignedBinary) ||
               (!extended && (s.flags & kSegBinary) != 0)) {
      std::reverse(begin, end);
    } else if ((s.flags & kSegCollating) != 0) {
      const auto& table = spec.collating[s.collatingNumber];
      for (auto* p = begin; p != end; ++p) *p = table[*p];
    } else if ((s.flags & kSegCaseInsensitive) != 0) {
      for (auto* p = begin; p != end; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<uint8_t>(*p - 'a' + 'A');
      }
    }
    // Inverting comes after any other transform, so it reverses whichever order that transform
    // produced.
    if ((s.flags & kSegDescending) != 0) {
      for (auto* p = begin; p != end; ++p) *p = static_cast<uint8_t>(~*p);
    }
    at += s.length;
  }
  return image;
}

// The result is false unless the key allows nulls, and true only when every byte of each segment
// equals that segment's null value.
bool IsNullValue(const KeySpec& key, std::string_view keyValue) {
  if (!key.nullKey) return false;
  size_t at = 0;
  for (const Segment& s : key.segments) {
    for (int i = 0; i < s.length; ++i) {
      if (static_cast<uint8_t>(keyValue[at + i]) != s.nullValue) return false;
    }
    at += s.length;
  }
  return true;
}

std::string StatLayout(const FileSpec& spec, uint32_t records,
                       const std::vector<uint32_t>& distinct) {
  std::string out = spec.layout;
  Put32(&out, 6, records);
  size_t at = kFileSpecSize;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    // Each key's distinct count is written into every one of its segments, and keys with no entry
    // in `distinct` get 0.
    const uint32_t count = k < distinct.size() ? distinct[k] : 0;
    for (size_t s = 0; s < spec.keys[k].segments.size(); ++s) {
      Put32(&out, at + 6, count);
      at += kSegmentSize;
    }
  }
  return out;
}

std::string_view CreationTemplateBuffer(std::string_view templateBytes) {
  if (templateBytes.size() < 2) return {};
  // The first two bytes are a signed count; zero or a negative count gives an empty view, and a
  // count past the end is cut short by substr.
  const auto count = static_cast<int16_t>(Get16(templateBytes, 0));
  return templateBytes.substr(2, count > 0 ? static_cast<size_t>(count) : 0);
}

}  // namespace recman
