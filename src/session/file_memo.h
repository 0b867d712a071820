// Parsed settings and language files kept between lookups, so that a lookup costs one stat of
// the file instead of a read and a parse, while a file changed by anyone shows at the very next
// lookup. A memo owns the parsed forms of a handful of files (the least recently used goes
// first) and hands them out as shared, immutable values; it never writes a file.
//
// A kept form is used only while the file's stamp (device, inode, size, modification and change
// times in nanoseconds) is the one it was read at. Replacing the file gives another inode;
// rewriting it in place, touching it back or changing its permissions moves the change time,
// which nobody can set back. The one gap is the clock's grain: the kernel stamps files from a
// clock that advances a tick at a time (up to 10 ms), so two same-size writes within one tick
// can leave equal stamps. A form read less than kSettleNs after the file's last change is
// therefore used once and read again at the next lookup; only a read made once the stamp had
// settled is kept, as every later write then carries a later stamp. File systems that keep
// whole seconds only (no nanoseconds in either time) settle after two seconds and a bit.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace session {

// Where a memo gets its files and the time; tests give a fake.
class FileSource {
 public:
  virtual ~FileSource() = default;
  virtual std::optional<platform::FileStamp> Stamp(std::string_view path) = 0;
  // The bytes, with the stamp they were read at.
  virtual std::optional<std::string> Read(std::string_view path, platform::FileStamp& stamp) = 0;
  // Nanoseconds since the epoch on the clock file times are taken from.
  virtual std::int64_t NowNs() = 0;
};

// The host's files through the platform layer, shared read as every reader of them opens.
class HostFileSource final : public FileSource {
 public:
  std::optional<platform::FileStamp> Stamp(std::string_view path) override {
    return platform::StampOf(path);
  }
  std::optional<std::string> Read(std::string_view path, platform::FileStamp& stamp) override {
    return platform::ReadFileShared(path, stamp);
  }
  std::int64_t NowNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

// Two ticks of the slowest kernel clock (100 Hz) and room for a write still copying its bytes.
inline constexpr std::int64_t kSettleNs = 50'000'000;
inline constexpr std::int64_t kSecondsGrainSettleNs = 2'000'000'000 + kSettleNs;

// Whether any change to a file after `readNs` (taken before its stamp) must give it another
// stamp. A stamp in the future never settles: such a file is read at every lookup.
inline bool Settled(const platform::FileStamp& stamp, std::int64_t readNs) {
  const std::int64_t last = std::max(stamp.modifiedNs, stamp.changedNs);
  constexpr std::int64_t kNs = 1'000'000'000;
  const bool wholeSeconds = stamp.modifiedNs % kNs == 0 && stamp.changedNs % kNs == 0;
  return readNs - last > (wholeSeconds ? kSecondsGrainSettleNs : kSettleNs);
}

template <typename Parsed>
class FileMemo {
 public:
  using Parser = Parsed (*)(std::string_view bytes);

  explicit FileMemo(Parser parse, std::size_t capacity = 4, FileSource* files = nullptr)
      : parse_(parse), capacity_(std::max<std::size_t>(capacity, 1)), files_(files) {}

  // The parsed file at `path` as it is now; null when it is missing or cannot be read.
  std::shared_ptr<const Parsed> Get(std::string_view path) {
    FileSource& files = files_ != nullptr ? *files_ : host_;
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return e.path == path; });
    const std::optional<platform::FileStamp> now = files.Stamp(path);
    if (found != entries_.end()) {
      if (now && found->settled && found->stamp == *now) {
        found->used = ++clock_;
        return found->parsed;
      }
      entries_.erase(found);
    }
    if (!now) return nullptr;

    const std::int64_t readNs = files.NowNs();
    platform::FileStamp stamp;
    const std::optional<std::string> bytes = files.Read(path, stamp);
    if (!bytes) return nullptr;
    ++reads_;
    auto parsed = std::make_shared<const Parsed>(parse_(*bytes));
    if (entries_.size() >= capacity_) {
      entries_.erase(
          std::min_element(entries_.begin(), entries_.end(),
                           [](const Entry& a, const Entry& b) { return a.used < b.used; }));
    }
    entries_.push_back({std::string(path), stamp, Settled(stamp, readNs), parsed, ++clock_});
    return parsed;
  }

  // How many times a file was read and parsed.
  std::int64_t reads() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return reads_;
  }

 private:
  struct Entry {
    std::string path;
    platform::FileStamp stamp;
    bool settled = false;
    std::shared_ptr<const Parsed> parsed;
    std::uint64_t used = 0;
  };

  Parser parse_;
  std::size_t capacity_;
  FileSource* files_;
  HostFileSource host_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t clock_ = 0;
  std::int64_t reads_ = 0;
};

}  // namespace session
