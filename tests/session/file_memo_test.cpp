/*
 * Tests FileMemo, which caches the parsed form of files by path and rereads a file only when its
 * stamp changes or is too recent to trust. FakeFiles stands in as the FileSource, so every stamp
 * field and the clock can be set by hand. Each memo uses Identity as its parser, so the text Get
 * returns shows which version of the bytes was read. After each run of Get calls, reads() is
 * checked to tell a fresh read from a kept result. The tests cover stamp changes, the settling
 * window, stamps in the future, failed reads and eviction by capacity.
 */
#include "session/file_memo.h"

#include <gtest/gtest.h>

#include <map>

namespace session {
namespace {

// Both constants are in nanoseconds, the unit of NowNs and of every stamp time here.
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMs = 1'000'000;

// Files whose stamps and clock the test sets, so that equal stamps and recent writes can be
// made at will.
class FakeFiles final : public FileSource {
 public:
  // One fake file. Read fails while readable is false, but Stamp still answers, so a file can be
  // present yet unreadable.
  struct File {
    std::string bytes;
    platform::FileStamp stamp;
    bool readable = true;
  };
  // Gives no stamp only for an absent path, whatever readable says.
  std::optional<platform::FileStamp> Stamp(std::string_view path) override {
    const auto found = files.find(std::string(path));
    if (found == files.end()) return std::nullopt;
    return found->second.stamp;
  }
  // Fills stamp from the same record as the bytes, so a successful read always reports the stamp
  // of what it returned.
  std::optional<std::string> Read(std::string_view path, platform::FileStamp& stamp) override {
    const auto found = files.find(std::string(path));
    if (found == files.end() || !found->second.readable) return std::nullopt;
    stamp = found->second.stamp;
    return found->second.bytes;
  }
  std::int64_t NowNs() override { return now; }

  // A file last written at `at`.
  void Put(const std::string& path, std::string bytes, std::int64_t at) {
    // Device and inode are always 1 and 7, so two Puts of the same length at the same time give
    // identical stamps. Only the fields the tests change can tell them apart.
    File& f = files[path];
    f.stamp.device = 1;
    f.stamp.inode = 7;
    f.stamp.size = static_cast<std::int64_t>(bytes.size());
    // A fresh write sets the modified and changed times together; tests bump either one alone
    // afterwards.
    f.stamp.modifiedNs = f.stamp.changedNs = at;
    f.bytes = std::move(bytes);
  }

  std::map<std::string, File> files;
  // The clock starts 123 ns past a whole second, so the tests can compute write times against a
  // second boundary.
  std::int64_t now = 1000 * kSecond + 123;
};

// Parser that keeps the bytes as they are.
std::string Identity(std::string_view bytes) { return std::string(bytes); }

std::string Text(const std::shared_ptr<const std::string>& parsed) {
  return parsed ? *parsed : "<none>";
}

TEST(FileMemo, AnUnchangedFileIsReadOnce) {
  FakeFiles files;
  FileMemo<std::string> memo(&Identity, 4, &files);
  // Written one second before now, well past settling, so the first read is kept and the four Gets
  // after it are served from memory.
  files.Put("a", "one", files.now - kSecond);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Text(memo.Get("a")), "one");
  EXPECT_EQ(memo.reads(), 1);
}

TEST(FileMemo, EveryPartOfTheStampTellsAChange) {
  struct Case {
    const char* name;
    void (*change)(FakeFiles::File&);
  } cases[] = {
      {"size", [](FakeFiles::File& f) { f.stamp.size += 1; }},
      {"modified", [](FakeFiles::File& f) { f.stamp.modifiedNs += 1; }},
      {"changed only (permissions, a time set back)",
       [](FakeFiles::File& f) { f.stamp.changedNs += 1; }},
      {"inode (replaced by a rename)", [](FakeFiles::File& f) { f.stamp.inode += 1; }},
      {"device", [](FakeFiles::File& f) { f.stamp.device += 1; }},
  };
  // Each case changes the bytes and exactly one stamp field. The first Get after the change must
  // reread, and the second must reuse that read, giving 2 reads in all.
  for (const Case& c : cases) {
    FakeFiles files;
    FileMemo<std::string> memo(&Identity, 4, &files);
    files.Put("a", "old", files.now - kSecond);
    EXPECT_EQ(Text(memo.Get("a")), "old");
    files.files["a"].bytes = "new";
    c.change(files.files["a"]);
    EXPECT_EQ(Text(memo.Get("a")), "new") << c.name;
    EXPECT_EQ(Text(memo.Get("a")), "new") << c.name;
    EXPECT_EQ(memo.reads(), 2) << c.name;
  }
}

TEST(FileMemo, AFileReadSoonAfterItsLastChangeIsReadAgainUntilTheStampSettles) {
  struct Case {
    const char* name;
    std::int64_t writtenAt;  // before the first read
    std::int64_t settlesAfter;
  } cases[] = {
      {"nanosecond stamps", 3 * kMs + 17, kSettleNs},
      {"whole-second stamps", 0, kSecondsGrainSettleNs},
  };
  for (const Case& c : cases) {
    FakeFiles files;
    FileMemo<std::string> memo(&Identity, 4, &files);
    // Trace with now = 1000 s + 123 ns: the floor gives 1000 s. The nanosecond case writes at 1000
    // s − 3 ms − 17 ns, and the whole-second case exactly at 1000 s. Each case gets its own
    // settling time.
    const std::int64_t written = (files.now / kSecond) * kSecond - c.writtenAt;
    // The first read comes 1 ms after the write, inside the window, so it is used but not trusted.
    files.now = written + kMs;
    files.Put("a", "one", written);
    EXPECT_EQ(Text(memo.Get("a")), "one") << c.name;
    // Rewritten within the same clock tick: same size, same stamp.
    files.files["a"].bytes = "two";
    // Exactly at the settling limit counts as still too recent. Both Gets reread, so the count is
    // 1 + 2 = 3.
    files.now = written + c.settlesAfter;
    EXPECT_EQ(Text(memo.Get("a")), "two") << c.name;
    EXPECT_EQ(Text(memo.Get("a")), "two") << c.name;
    EXPECT_EQ(memo.reads(), 3) << c.name;
    files.now += 1;  // past the settling time: this read is kept
    EXPECT_EQ(Text(memo.Get("a")), "two") << c.name;
    EXPECT_EQ(Text(memo.Get("a")), "two") << c.name;
    // Only the first Get past the limit reads; the next one reuses it, giving 4.
    EXPECT_EQ(memo.reads(), 4) << c.name;
  }
}

TEST(FileMemo, AStampInTheFutureNeverSettles) {
  FakeFiles files;
  FileMemo<std::string> memo(&Identity, 4, &files);
  // A write time after now stays inside the window however long it waits, so each of the three
  // Gets reads.
  files.Put("a", "one", files.now + kSecond);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(memo.Get("a")), "one");
  EXPECT_EQ(memo.reads(), 3);
}

TEST(FileMemo, AMissingOrUnreadableFileGivesNothingAndIsNotKept) {
  FakeFiles files;
  FileMemo<std::string> memo(&Identity, 4, &files);
  // Absent: Stamp fails and nothing is cached.
  EXPECT_EQ(memo.Get("a"), nullptr);
  files.Put("a", "one", files.now - kSecond);
  EXPECT_EQ(Text(memo.Get("a")), "one");
  files.files["a"].readable = false;
  // The changed time is bumped so the stamp differs from the cached one and the memo has to try
  // Read, which fails.
  files.files["a"].stamp.changedNs += 1;
  EXPECT_EQ(memo.Get("a"), nullptr);
  const FakeFiles::File kept = files.files["a"];
  files.files.erase("a");
  EXPECT_EQ(memo.Get("a"), nullptr);
  // Put back exactly as it was: read again, not taken from before the deletion.
  files.files["a"] = kept;
  files.files["a"].readable = true;
  // The stamp equals that of the first read, yet the file is read again because the failure
  // dropped the old entry. reads() ends at 2, the two successful reads.
  EXPECT_EQ(Text(memo.Get("a")), "one");
  EXPECT_EQ(memo.reads(), 2);
}

TEST(FileMemo, KeepsTheMostRecentlyUsedFilesUpToItsCapacity) {
  FakeFiles files;
  // Capacity two: a third path pushes one entry out.
  FileMemo<std::string> memo(&Identity, 2, &files);
  for (const char* path : {"a", "b", "c"}) files.Put(path, path, files.now - kSecond);
  EXPECT_EQ(Text(memo.Get("a")), "a");
  EXPECT_EQ(Text(memo.Get("b")), "b");
  // Touching a again makes b the least recently used.
  EXPECT_EQ(Text(memo.Get("a")), "a");
  EXPECT_EQ(Text(memo.Get("c")), "c");  // drops b, the least recently used
  EXPECT_EQ(memo.reads(), 3);
  EXPECT_EQ(Text(memo.Get("a")), "a");
  EXPECT_EQ(Text(memo.Get("c")), "c");
  // a and c are still held, so no read is added.
  EXPECT_EQ(memo.reads(), 3);
  EXPECT_EQ(Text(memo.Get("b")), "b");
  // b was dropped, so it costs a fourth read.
  EXPECT_EQ(memo.reads(), 4);
}

}  // namespace
}  // namespace session
