/*
 * Tests the record engine through the Client wrapper, raw Engine::Call and the BTRCALL entry
 * point. EngineTest runs once per backend from BackendsUnderTest. EmbeddedFileTest and the
 * DatabaseName and ByteOrder tests are built only without RECMAN_TEST_SERVER, the first because it
 * writes and damages .dat files directly. The tests cover create-time checks of the spec buffer,
 * recognising foreign and damaged files, and keyed reads and scans. They also cover statuses for
 * misuse, buffers shorter than the record and the C entry point. Each test gets its own temporary
 * directory, engine and client from EngineFiles.
 */
#include "recman/engine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "key_damage.h"
#include "recman/btrcall.h"
#include "recman/byte_order.h"
#include "recman_fixture.h"

namespace recman::testing {
namespace {

// 26-byte records keyed on their first byte, as the concept table is.
std::string ConceptSpec() { return SpecBuffer(26, {{{1, 1}}}); }

// Builds a 26-byte record of spaces with `code` in byte 0, the key. At most the first 20
// characters of `name` go in from byte 1, so bytes 21 to 25 stay spaces whatever the name.
std::string Concept(char code, const std::string& name) {
  std::string r(26, ' ');
  r[0] = code;
  r.replace(1, std::min<size_t>(name.size(), 20), name.substr(0, 20));
  return r;
}

// client_ is declared after engine_, so it is built from an engine that already exists.
class EngineFiles {
 protected:
  // Paths carry no extension; tests add ".dat" when they touch the file themselves.
  std::string Path(const std::string& name = "table") { return dir_.File(name); }

  // Creates and opens a file with the given spec; the client stays open.
  void Make(const std::string& spec) {
    // An ASSERT here ends only Make, not the test that called it.
    ASSERT_EQ(client_.Create(Path(), spec), kOk);
    ASSERT_EQ(client_.Open(Path()), kOk);
  }

  TempDir dir_;
  Engine engine_;
  Client client_{engine_};
};

class EngineTest : public BackendTest, protected EngineFiles {
 protected:
  // Whether the file exists wherever this backend keeps files.
  bool Exists(const std::string& name) {
    // For embedded files the check is on disk. On the server an open decides: any status other
    // than kFileNotFound means the file is there, and a successful open is closed again.
    if (!Server()) return std::filesystem::exists(name + ".dat");
    Client c(engine_);
    const int16_t status = c.Open(name);
    if (status == kOk) (void)c.Close();
    return status != kFileNotFound;
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, EngineTest, ::testing::ValuesIn(BackendsUnderTest()),
                         BackendName);

// What only the embedded files have: bytes on disk that anyone can damage.
class EmbeddedFileTest : public ::testing::Test, protected EngineFiles {};

// A third argument of -1 makes Create refuse an existing file with kFileExists, while 0 (next
// test) replaces it.
TEST_P(EngineTest, CreateRefusesExistingFileAndOpenFindsIt) {
  ASSERT_EQ(client_.Create(Path(), ConceptSpec()), kOk);
  EXPECT_TRUE(Exists(Path()));
  EXPECT_EQ(client_.Create(Path(), ConceptSpec(), -1), kFileExists);
  EXPECT_EQ(client_.Open(Path("missing")), kFileNotFound);
  ASSERT_EQ(client_.Open(Path()), kOk);
  const Result st = client_.Stat();
  ASSERT_EQ(st.status, kOk);
  // Stat answers 32 bytes whose first six repeat the spec's, followed by the record count as a
  // 32-bit value at byte 6, here 0.
  EXPECT_EQ(st.data.size(), 32u);
  EXPECT_EQ(st.data.substr(0, 6), ConceptSpec().substr(0, 6));
  EXPECT_EQ(Get32(st.data, 6), 0u);
}

TEST_P(EngineTest, CreateWithReplaceEmptiesAFileNobodyHasOpen) {
  Make(ConceptSpec());
  ASSERT_EQ(client_.Insert(Concept(1, "A")).status, kOk);
  // Replacing is refused with kFileInUse while this client still has the file open.
  EXPECT_EQ(client_.Create(Path(), ConceptSpec(), 0), kFileInUse);
  ASSERT_EQ(client_.Close(), kOk);
  ASSERT_EQ(client_.Create(Path(), ConceptSpec(), 0), kOk);
  ASSERT_EQ(client_.Open(Path()), kOk);
  // The replaced file is empty: its record count is 0 again.
  EXPECT_EQ(Get32(client_.Stat().data, 6), 0u);
}

#ifndef RECMAN_TEST_SERVER
TEST_F(EmbeddedFileTest, ForeignFilesAreNotRecordFiles) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"text", "DADES\r\nnot a record file\r\n"},
      {"sqlite header then junk", std::string("SQLite format 3\0", 16) + std::string(100, 'x')},
      {"zeros", std::string(8192, '\0')},
  };
  for (const Case& c : cases) {
    // The temporary stream is flushed and closed at the end of the statement, before Open reads
    // the file.
    std::ofstream(Path(c.name) + ".dat", std::ios::binary) << c.bytes;
    EXPECT_EQ(client_.Open(Path(c.name)), kNotARecordFile) << c.name;
  }
}

// Writes 400 records of 200 bytes, keyed on the texts 1000 to 1399, then damages the file three
// ways. Each copy must open with kOk, kNotARecordFile or kIoError. If it opens, a scan must end on
// a status other than kOk, and an insert and a stat must simply return.
TEST_F(EmbeddedFileTest, DamagedRecordFilesGiveStatusesNotCrashes) {
  Make(SpecBuffer(200, {{{1, 4}}}));
  std::string record(200, 'x');
  for (int i = 0; i < 400; ++i) {
    record.replace(0, 4, std::to_string(1000 + i));
    ASSERT_EQ(client_.Insert(record).status, kOk);
  }
  ASSERT_EQ(client_.Close(), kOk);
  const auto size = std::filesystem::file_size(Path() + ".dat");
  std::ifstream in(Path() + ".dat", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string scribbled = whole;
  // Overwrites every 97th byte from offset 4096 on, past the first page.
  for (size_t at = 4096; at < scribbled.size(); at += 97) scribbled[at] = '\x5A';
  const std::vector<Case> cases = {
      {"cut in half", whole.substr(0, size / 2)},
      {"cut after the header page", whole.substr(0, 4096)},
      {"pages scribbled over", scribbled},
  };
  for (const Case& c : cases) {
    // &c - &cases[0] is the case's index, so the copies are named damaged-0 to damaged-2.
    const std::string path = Path(std::string("damaged-") + std::to_string(&c - &cases[0]));
    std::ofstream(path + ".dat", std::ios::binary) << c.bytes;
    Client reader(engine_);
    const int16_t open = reader.Open(path);
    // A file with the record file's mark whose pages are damaged is a damaged file (2).
    EXPECT_TRUE(open == kOk || open == kNotARecordFile || open == kIoError)
        << c.what << ": " << open;
    if (open != kOk) continue;
    int16_t s = reader.Get(kOpGetFirst, 0).status;
    // The cap of 500 reads, above the 400 records, keeps a scan that never ends from hanging the
    // test.
    for (int i = 0; i < 500 && s == kOk; ++i) s = reader.Get(kOpGetNext, 0).status;
    EXPECT_NE(s, kOk) << c.what;
    (void)reader.Insert(std::string(200, 'y')).status;
    (void)reader.Stat();
  }
}

// One byte of one index entry changed on disk puts it out of order. A scan along the key that
// meets it stops there with 2 instead of following it back over entries it passed; whichever
// way a scan goes, it ends. (Where SQLite's own search jumps over the damaged entry, a scan
// can miss entries without meeting it; `kavrec check` tells that one by the counts.)
TEST_F(EmbeddedFileTest, AnIndexEntryOutOfOrderStopsTheScanWithStatus2) {
  struct Scan {
    int first, next;
  };
  // The locked scan adds a no-wait lock bias to its first read and then continues with plain Get
  // Next.
  const Scan forward{kOpGetFirst, kOpGetNext}, backward{kOpGetLast, kOpGetPrevious},
      locked{kOpGetFirst + kBiasNoWaitLock, kOpGetNext};
  struct Case {
    char to;  // the new image of the entry of code 55 (position 55)
    std::vector<Scan> meeting;
  } cases[] = {{100, {forward, locked}}, {3, {backward}}, {0, {backward}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.to));
    const std::string path = Path(std::string("flipped-") + std::to_string(c.to));
    ASSERT_EQ(client_.Create(path, ConceptSpec()), kOk);
    ASSERT_EQ(client_.Open(path), kOk);
    // Codes 1 to 109 go in order, so the entry of code 55 is the 55th of key 0.
    for (char code = 1; code <= 109; ++code) {
      ASSERT_EQ(client_.Insert(Concept(code, "N")).status, kOk);
    }
    ASSERT_EQ(client_.Close(), kOk);
    ASSERT_TRUE(FlipKeyImage(path + ".dat", 0, 55, 55, c.to));
    ASSERT_EQ(client_.Open(path), kOk);
    for (const Scan& scan : {forward, backward, locked}) {
      int steps = 0;
      int16_t s = client_.Get(scan.first, 0).status;
      // The cap of 1000 keeps a scan caught in a loop from hanging the test.
      while (s == kOk && steps < 1000) {
        ++steps;
        s = client_.Get(scan.next, 0).status;
      }
      const bool meets = std::any_of(c.meeting.begin(), c.meeting.end(),
                                     [&](const Scan& m) { return m.first == scan.first; });
      // A scan that meets the changed entry ends with kIoError (2), and any other reaches
      // kEndOfFile; neither takes more steps than the 109 records.
      EXPECT_EQ(s, meets ? kIoError : kEndOfFile) << "from " << scan.first << ", " << steps;
      EXPECT_LE(steps, 109) << "from " << scan.first;
    }
    int records = 0;
    // The step reads still visit all 109 records and end with kEndOfFile, though key 0's index is
    // out of order.
    int16_t s = client_.Get(kOpStepFirst, 0).status;
    for (; s == kOk && records < 1000; s = client_.Get(kOpStepNext, 0).status) ++records;
    EXPECT_EQ(s, kEndOfFile);
    EXPECT_EQ(records, 109);
    ASSERT_EQ(client_.Close(), kOk);
  }
}

// Both a SQLite database with a table of its own and a copy of a record file with its table key_0
// dropped open as kNotARecordFile.
TEST_F(EmbeddedFileTest, OtherSqliteDatabasesAreNotRecordFiles) {
  Make(ConceptSpec());
  ASSERT_EQ(client_.Close(), kOk);
  std::filesystem::copy_file(Path() + ".dat", Path("copy") + ".dat");
  struct Case {
    const char* name;
    const char* sql;
  };
  const std::vector<Case> cases = {
      {"foreign", "CREATE TABLE t(x)"}, {"copy", "DROP TABLE key_0"},  // ours, with a table missing
  };
  for (const Case& c : cases) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((Path(c.name) + ".dat").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.name;
    sqlite3_close(db);
    EXPECT_EQ(client_.Open(Path(c.name)), kNotARecordFile) << c.name;
  }
}

// DatabaseName takes `root` off the front of the path, whether the root ends with a separator or
// not and whether it uses backslashes. The path comes back unchanged when it does not start with
// the root, when the root is empty, or when nothing follows the root.
TEST(DatabaseName, RootComesOffTheFront) {
  struct Case {
    const char* path;
    const char* root;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"/srv/kav/DADES/TVRebut.dat", "/srv/kav/", "DADES/TVRebut.dat"},
      {"/srv/kav/DADES/TVRebut.dat", "/srv/kav", "DADES/TVRebut.dat"},
      {"/home/b/DADES/TVRebut.dat", "\\home\\b\\", "DADES/TVRebut.dat"},
      {"/other/DADES/TVRebut.dat", "/srv/kav/", "/other/DADES/TVRebut.dat"},
      {"/srv/kav/DADES/TVRebut.dat", "", "/srv/kav/DADES/TVRebut.dat"},
      {"/srv/kav/", "/srv/kav/", "/srv/kav/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DatabaseName(c.path, c.root), c.name) << c.path << " under " << c.root;
  }
}
// Bytes are read lowest first, so 34 12 gives 0x1234. Get32 at offset 2 reads 78 56 FF with the
// missing fourth byte as 0, giving 0x00FF5678, and a read wholly past the end gives 0.
TEST(ByteOrder, LowestByteFirstAndNothingReadPastTheEnd) {
  const std::string bytes("\x34\x12\x78\x56\xFF", 5);
  EXPECT_EQ(Get16(bytes, 0), 0x1234);
  EXPECT_EQ(Get32(bytes, 0), 0x56781234u);
  EXPECT_EQ(Get32(bytes, 2), 0xFF5678u) << "bytes past the end read as 0";
  EXPECT_EQ(Get16(bytes, 9), 0);
  EXPECT_EQ(Load32(bytes.data()), 0x56781234u);
  std::string out;
  // Only the lowest three bytes of 0xA1B2C3D4 are appended, lowest first.
  AppendLittleEndian(out, 0xA1B2C3D4u, 3);
  EXPECT_EQ(out, "\xD4\xC3\xB2");
  unsigned char stored[4] = {};
  Store32(stored, 0x01020304u);
  EXPECT_EQ(Load32(stored), 0x01020304u);
  // Store32 also puts the lowest byte at the first address.
  EXPECT_EQ(stored[0], 0x04);
}

#endif  // RECMAN_TEST_SERVER

// Create checks its buffer before making any file. The shown limits are record lengths 4 to 4096,
// 1 to 119 keys, 1-based segment positions inside the record, and non-zero segment lengths. A
// buffer cut short, or a collating segment without its block, gives kDataBufferLength. A collating
// block with a changed first byte gives kInvalidCollatingSequence.
TEST_P(EngineTest, CreateValidatesItsBuffer) {
  uint8_t identity[256];
  // A table mapping each byte value to itself fills the collating block.
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  std::string badSignature = CollatingBlock("UPPER", identity);
  badSignature[0] = '\x01';
  struct Case {
    const char* what;
    std::string spec;
    int16_t status;
  };
  const std::vector<Case> cases = {
      {"record length 3", SpecBuffer(3, {{{1, 1}}}), kInvalidRecordLength},
      {"record length 4097", SpecBuffer(4097, {{{1, 1}}}), kInvalidRecordLength},
      {"record length 4", SpecBuffer(4, {{{1, 4}}}), kOk},
      {"page size 500", SpecBuffer(26, {{{1, 1}}}, 500), kPageSizeError},
      {"no keys", SpecBuffer(26, {}), kNumberOfKeys},
      {"120 keys", SpecBuffer(26, std::vector<std::vector<SegmentDef>>(120, {{1, 1}})),
       kNumberOfKeys},
      {"119 keys", SpecBuffer(26, std::vector<std::vector<SegmentDef>>(119, {{1, 1, 1}})), kOk},
      {"segment past the record", SpecBuffer(26, {{{26, 2}}}), kInvalidKeyPosition},
      {"segment at position 0", SpecBuffer(26, {{{0, 2}}}), kInvalidKeyPosition},
      {"segment of length 0", SpecBuffer(26, {{{1, 0}}}), kInvalidKeyLength},
      {"truncated segments", SpecBuffer(26, {{{1, 1}}}).substr(0, 24), kDataBufferLength},
      {"header only", SpecBuffer(26, {{{1, 1}}}).substr(0, 10), kDataBufferLength},
      {"mixed duplicate flags", SpecBuffer(26, {{{1, 1, kSegDuplicates}, {2, 1}}}),
       kInconsistentKeyFlags},
      {"unknown extended type", SpecBuffer(26, {{{1, 2, kSegExtendedType, 2}}}), kKeyTypeError},
      {"integer of length 3", SpecBuffer(26, {{{1, 3, kSegExtendedType, kTypeInteger}}}),
       kInvalidKeyLength},
      {"collating block missing", SpecBuffer(26, {{{1, 1, kSegCollating}}}), kDataBufferLength},
      {"collating signature wrong", SpecBuffer(26, {{{1, 1, kSegCollating}}}, 512, 0, badSignature),
       kInvalidCollatingSequence},
      {"collating block present",
       SpecBuffer(26, {{{1, 1, kSegCollating}}}, 512, 0, CollatingBlock("UPPER", identity)), kOk},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own file, so an earlier success cannot turn a later create into
    // kFileExists.
    const std::string path = Path("c" + std::to_string(n++));
    EXPECT_EQ(client_.Create(path, c.spec), c.status) << c.what;
    // A refused create leaves no file behind.
    EXPECT_EQ(Exists(path), c.status == kOk) << c.what;
  }
}

TEST_P(EngineTest, ReadsBySingleSegmentKey) {
  Make(ConceptSpec());
  // The codes go in out of order, and each insert returns the key it stored.
  for (char code : {5, 1, 9, 3}) {
    const Result r = client_.Insert(Concept(code, "N" + std::to_string(code)));
    ASSERT_EQ(r.status, kOk);
    EXPECT_EQ(r.key, std::string(1, code));
  }
  struct Case {
    int op;
    char key;
    int16_t status;
    char found;
  };
  // The cases probe around the keys 1, 3, 5 and 9: Greater than 3 finds 5, and Less or Equal to 4
  // finds 3. Asking past either end (Greater than 9, Less than 1, Less or Equal to 0) gives
  // kEndOfFile.
  const std::vector<Case> cases = {
      {kOpGetEqual, 3, kOk, 3},          {kOpGetEqual, 4, kKeyNotFound, 0},
      {kOpGetGreater, 3, kOk, 5},        {kOpGetGreater, 9, kEndOfFile, 0},
      {kOpGetGreaterOrEqual, 3, kOk, 3}, {kOpGetGreaterOrEqual, 4, kOk, 5},
      {kOpGetLess, 3, kOk, 1},           {kOpGetLess, 1, kEndOfFile, 0},
      {kOpGetLessOrEqual, 4, kOk, 3},    {kOpGetLessOrEqual, 0, kEndOfFile, 0},
      {kOpGetFirst, 0, kOk, 1},          {kOpGetLast, 0, kOk, 9},
  };
  for (const Case& c : cases) {
    const Result r = client_.Get(c.op, 0, std::string(1, c.key));
    EXPECT_EQ(r.status, c.status) << "op " << c.op << " key " << int(c.key);
    if (c.status == kOk) {
      EXPECT_EQ(r.data, Concept(c.found, "N" + std::to_string(c.found)))
          << "op " << c.op << " key " << int(c.key);
      EXPECT_EQ(r.key, std::string(1, c.found)) << "op " << c.op << " key " << int(c.key);
    }
  }
  ASSERT_EQ(client_.Get(kOpGetFirst, 0).status, kOk);
  std::string walk;
  for (Result r = client_.Get(kOpGetNext, 0); r.status == kOk; r = client_.Get(kOpGetNext, 0)) {
    walk += r.key;
  }
  // These are octal escapes: after Get First on 1, the walk meets 3, 5 and 9 (\11).
  EXPECT_EQ(walk, std::string("\3\5\11"));
  // A Get Next after the end keeps answering kEndOfFile.
  EXPECT_EQ(client_.Get(kOpGetNext, 0).status, kEndOfFile);
  ASSERT_EQ(client_.Get(kOpGetLast, 0).status, kOk);
  // From the last record, 9, the previous one is 5.
  EXPECT_EQ(client_.Get(kOpGetPrevious, 0).key, std::string(1, 5));
  EXPECT_EQ(Get32(client_.Stat().data, 6), 4u);
}

// Each misuse gives its own status: a Get Next with no position yet, and a key number the file
// lacks (it has only key 0). So do a record one byte short or long, unknown operation codes,
// ending or aborting with no transaction, and any call after Close.
TEST_P(EngineTest, StatusesOfMisuse) {
  Make(ConceptSpec());
  EXPECT_EQ(client_.Get(kOpGetNext, 0).status, kInvalidPositioning);
  EXPECT_EQ(client_.Get(kOpGetEqual, 1, "x").status, kInvalidKeyNumber);
  EXPECT_EQ(client_.Get(kOpGetFirst, 0).status, kEndOfFile);
  EXPECT_EQ(client_.Insert(Concept(1, "A")).status, kOk);
  EXPECT_EQ(client_.Insert(Concept(1, "B")).status, kDuplicateKey);
  EXPECT_EQ(client_.Insert(Concept(2, "B").substr(0, 25)).status, kDataBufferLength);
  EXPECT_EQ(client_.Insert(Concept(2, "B") + "x").status, kDataBufferLength);
  EXPECT_EQ(client_.Simple(99), kInvalidOperation);
  EXPECT_EQ(client_.Simple(kOpGetFirst + 300), kInvalidOperation);
  EXPECT_EQ(client_.Get(kOpGetEqual + 50, 0, "\1").status, kInvalidOperation);
  EXPECT_EQ(client_.Simple(kOpEndTransaction), kEndAbortTransactionError);
  EXPECT_EQ(client_.Simple(kOpAbortTransaction), kEndAbortTransactionError);
  ASSERT_EQ(client_.Close(), kOk);
  EXPECT_EQ(client_.Get(kOpGetFirst, 0).status, kFileNotOpen);
  EXPECT_EQ(client_.Close(), kFileNotOpen);
  // A position block of random bytes is not an open file.
  for (int i = 0; i < kPositionBlockSize; ++i) client_.block()[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(client_.Get(kOpGetFirst, 0).status, kFileNotOpen);
}

TEST_P(EngineTest, ShortBuffersGetThePartThatFits) {
  // Key 0 covers bytes 1 and 2 of the record, here code 1 and 'A'.
  Make(SpecBuffer(26, {{{1, 2}}}));
  ASSERT_EQ(client_.Insert(Concept(1, "ABCDEFGHIJ")).status, kOk);
  // A capacity of 10 gets the first 10 bytes of the 26-byte record, with kDataBufferLength.
  Result r = client_.Get(kOpGetFirst, 0, "", 10);
  EXPECT_EQ(r.status, kDataBufferLength);
  EXPECT_EQ(r.data, Concept(1, "ABCDEFGHIJ").substr(0, 10));
  // The position is set all the same.
  EXPECT_GT(client_.Position(), 0);
  r = client_.Get(kOpGetEqual, 0, std::string("\1A"), 26);
  EXPECT_EQ(r.status, kOk);
  std::string data(26, '\0'), key("\1 ");
  // With the last argument 1, this read of the two-byte key is answered kKeyBufferTooShort.
  EXPECT_EQ(client_.Call(kOpGetEqual, &data, &key, 0, 1), kKeyBufferTooShort);
  Result st = client_.Get(kOpStat, 0, "", 20);
  // Stat answers 32 bytes, so 20 is too short.
  EXPECT_EQ(st.status, kDataBufferLength);
}

// Whatever the call, the engine writes no byte past the data length it was given: a record
// longer than the buffer comes back cut with 22, through a read-ahead batch or a seek alike.
TEST_P(EngineTest, NoCallWritesPastTheDataBuffer) {
  Make(ConceptSpec());
  for (char code = 1; code <= 40; ++code) ASSERT_EQ(client_.Insert(Concept(code, "N")).status, kOk);
  constexpr uint32_t kShort = 10;
  struct Case {
    int op;
    char key;  // for the reads that take a key value in
    // Reads not given a capacity get 10 bytes; Get Position is given 3, fewer than it answers
    // with.
    uint32_t capacity = kShort;
  } cases[] = {
      {kOpGetFirst, 0},
      {kOpGetNext, 0},
      {kOpGetNext, 0},
      {kOpGetGreaterOrEqual, 5},
      {kOpGetNext, 0},
      {kOpGetPrevious, 0},
      {kOpGetEqual, 7},
      {kOpGetGreater, 7},
      {kOpGetLess, 7},
      {kOpGetLessOrEqual, 7},
      {kOpGetLast, 0},
      {kOpGetPrevious, 0},
      {kOpStepFirst, 0},
      {kOpStepNext, 0},
      {kOpStepLast, 0},
      {kOpStepPrevious, 0},
      {kOpGetPosition, 0, 3},
      {kOpStat, 0},
      {kOpGetFirst + kBiasNoWaitLock, 0},
      {kOpGetNext + kBiasNoWaitLock, 0},
  };
  // The cases run in order on one position, so each Get Next or Get Previous moves from where the
  // previous short read left it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    // The buffer is filled with '#', so any byte written past the capacity shows.
    std::string buffer(4096, '#');
    std::string key(256, '\0');
    key[0] = c.key;
    uint32_t length = c.capacity;
    EXPECT_EQ(engine_.Call(static_cast<uint16_t>(c.op), client_.block(), buffer.data(), &length,
                           key.data(), 1, 0),
              kDataBufferLength);
    // The length reported back never exceeds the capacity given.
    EXPECT_LE(length, c.capacity);
    EXPECT_EQ(buffer.substr(c.capacity), std::string(4096 - c.capacity, '#'));
  }
  // Get Direct reads its position from the buffer and answers in it.
  std::string buffer(4096, '#');
  // Get Direct takes its position from the first four bytes of the buffer, here the one the last
  // read left.
  Store32(buffer.data(), static_cast<uint32_t>(client_.Position()));
  std::string key(256, '\0');
  uint32_t length = kShort;
  EXPECT_EQ(engine_.Call(kOpGetDirect, client_.block(), buffer.data(), &length, key.data(), 1, 0),
            kDataBufferLength);
  EXPECT_EQ(buffer.substr(kShort), std::string(4096 - kShort, '#'));
  // After all the short reads the file still holds the 40 records.
  EXPECT_EQ(Get32(client_.Stat().data, 6), 40u) << "a short buffer writes nothing either";
}

// Calls the C entry point with bare buffers: a zeroed 128-byte position block, an owner text of
// length 5, and the path as a C string in the key buffer. Reads use a 1536-byte buffer, and their
// length comes back as 26.
TEST_P(EngineTest, CEntryPointOpensAndReads) {
  ASSERT_EQ(client_.Create(Path(), ConceptSpec()), kOk);
  uint8_t block[128] = {};
  std::string path = Path() + ".dat";
  // The path must end with a NUL to be a C string, so one is appended.
  path.push_back('\0');
  char owner[5] = {'Z', 'C', 'A', 'P', 0};
  uint32_t length = 5;
  ASSERT_EQ(BTRCALL(kOpOpen, block, owner, &length, path.data(), 0, 0), kOk);
  std::string record = Concept(7, "SEVEN");
  char key[256] = {};
  length = 26;
  ASSERT_EQ(BTRCALL(kOpInsert, block, record.data(), &length, key, 1, 0), kOk);
  // The inserted record's key comes back in the key buffer.
  EXPECT_EQ(key[0], 7);
  char data[1536];
  length = sizeof data;
  key[0] = 7;
  ASSERT_EQ(BTRCALL(kOpGetEqual, block, data, &length, key, 1, 0), kOk);
  EXPECT_EQ(std::string(data, length), record);
  uint32_t zero = 0;
  // After a Reset with no block and zero length, the block no longer names an open file.
  EXPECT_EQ(BTRCALL(kOpReset, nullptr, nullptr, &zero, nullptr, 0, 0), kOk);
  EXPECT_EQ(BTRCALL(kOpGetFirst, block, data, &length, key, 1, 0), kFileNotOpen);
}

}  // namespace
}  // namespace recman::testing
