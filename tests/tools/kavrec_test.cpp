/*
 * Tests for the kavrec command-line tool, which drive Run with argument vectors and capture its
 * exit code, standard output and standard error. Helpers build the inputs by hand: a
 * length-prefixed template, 26-byte records and save files of "length,bytes" lines closed by an
 * end mark. The fixture creates an empty one-key file before each test, and later tests load it,
 * save it, print its layout or check it. The check tests open a copy of the .dat file as a SQLite
 * database and edit its records and key_0 tables directly, so that each kind of disagreement is
 * seen.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "key_damage.h"
#include "recman_fixture.h"
#include "tools/kavrec_commands.h"

namespace kavrec {
namespace {

using recman::testing::SegmentDef;
using recman::testing::SpecBuffer;
using recman::testing::TempDir;

// The result of one Run call, with both streams collected as strings so tests can search them for
// messages.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome RunKavrec(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = Run(args, out, err);
  return {code, out.str(), err.str()};
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Prefixes the spec with its size as two bytes, low byte first; a 300-byte spec gets the prefix
// 0x2C 0x01.
std::string Template(const std::string& spec) {
  std::string t(2, '\0');
  t[0] = static_cast<char>(spec.size() & 0xFF);
  t[1] = static_cast<char>(spec.size() >> 8);
  return t + spec;
}

// A 26-byte record: the code in byte 0, which the fixture's key covers, then the name from byte 1,
// padded with spaces.
std::string Concept(int code, const std::string& name) {
  std::string r(26, ' ');
  r[0] = static_cast<char>(code);
  r.replace(1, name.size(), name);
  return r;
}

// Builds the save file that kavrec itself is expected to write: each record formatted by the
// tool's own FormatSaveRecord, then the 0x1A end mark.
std::string SaveOf(const std::vector<std::string>& records) {
  std::string s;
  for (const auto& r : records) s += FormatSaveRecord(r);
  return s + '\x1a';
}

class KavrecTest : public ::testing::Test {
 protected:
  // The spec gives a record length of 26 and one key whose one segment is position 1, length 1.
  // That segment is the code byte, as the stat test's output confirms.
  void SetUp() override {
    WriteAll(dir_.File("T.xdf"), Template(SpecBuffer(26, {{{1, 1}}})));
    ASSERT_EQ(RunKavrec({"create", file_, dir_.File("T.xdf")}).code, kExitOk);
  }

  TempDir dir_;
  // Initialised from dir_, which works only because dir_ is declared first and so is built first.
  std::string file_ = dir_.File("TVRebut.dat");
};

TEST(Kavrec, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const std::vector<Case> cases = {
      {{}, kExitUsage},
      {{"bogus", "x"}, kExitUsage},
      {{"stat"}, kExitUsage},
      {{"create", "x"}, kExitUsage},
      {{"check", "a", "b"}, kExitUsage},
      {{"stat", ""}, kExitUsage},
      {{"stat", std::string(300, 'a')}, kExitUsage},
      {{"save", "--key", "x", "f", "o"}, kExitUsage},
      {{"save", "--key"}, kExitUsage},
      {{"save", "--sorted", "f", "o"}, kExitUsage},
      {{"stat", "--physical", "f"}, kExitUsage},
      {{"--help"}, kExitOk},
  };
  // Each failing case prints its arguments, so the case that failed can be told apart.
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(RunKavrec(c.args).code, c.code) << joined;
  }
  EXPECT_NE(RunKavrec({"--help"}).out.find("usage: kavrec"), std::string::npos);
}

TEST_F(KavrecTest, CreateReportsStatuses) {
  // Creating over the file SetUp already made must fail with a status, not a usage error.
  const Outcome again = RunKavrec({"create", file_, dir_.File("T.xdf")});
  EXPECT_EQ(again.code, kExitStatus);
  EXPECT_NE(again.err.find("status 59 (file already exists)"), std::string::npos) << again.err;
  // A template shorter than its count reaches Create, which refuses it.
  WriteAll(dir_.File("short.xdf"), Template(SpecBuffer(26, {{{1, 1}}})).substr(0, 20));
  const Outcome shortOne = RunKavrec({"create", dir_.File("other"), dir_.File("short.xdf")});
  EXPECT_EQ(shortOne.code, kExitStatus);
  EXPECT_NE(shortOne.err.find("status 22"), std::string::npos) << shortOne.err;
  // A template file that cannot be read is a usage error, while a missing data file for stat gives
  // a status.
  EXPECT_EQ(RunKavrec({"create", dir_.File("other"), dir_.File("none.xdf")}).code, kExitUsage);
  EXPECT_EQ(RunKavrec({"stat", dir_.File("none")}).code, kExitStatus);
}

TEST_F(KavrecTest, StatShowsTheLayout) {
  WriteAll(dir_.File("in.sav"), SaveOf({Concept(1, "UN"), Concept(2, "DOS")}));
  ASSERT_EQ(RunKavrec({"load", file_, dir_.File("in.sav")}).code, kExitOk);
  // The name is given without ".dat", and stat still finds the file that load filled.
  const Outcome o = RunKavrec({"stat", dir_.File("TVRebut")});
  EXPECT_EQ(o.code, kExitOk);
  for (const char* line : {"Record length: 26\n", "Page size: 512\n", "Records: 2\n", "Keys: 1\n",
                           "Key 0: length 1, 2 distinct values\n",
                           "segment: position 1, length 1, flags 0x0000 (-)\n"}) {
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "in\n" << o.out;
  }
}

TEST_F(KavrecTest, SaveAndLoadRoundTrip) {
  // Records holding the format's own delimiters survive.
  const std::vector<std::string> records = {
      Concept(3, "TRES"), Concept(1, std::string("A,\r\n\x1a\0B", 7)), Concept(200, "\xb5S")};
  WriteAll(dir_.File("in.sav"), SaveOf(records));
  ASSERT_EQ(RunKavrec({"load", file_, dir_.File("in.sav")}).code, kExitOk);
  ASSERT_EQ(RunKavrec({"save", "--physical", file_, dir_.File("out.sav")}).code, kExitOk);
  EXPECT_EQ(ReadAll(dir_.File("out.sav")), SaveOf(records));
  ASSERT_EQ(RunKavrec({"create", dir_.File("copy"), dir_.File("T.xdf")}).code, kExitOk);
  ASSERT_EQ(RunKavrec({"load", dir_.File("copy"), dir_.File("out.sav")}).code, kExitOk);
  // The option is placed after the file name here, so the parser must accept options in either
  // position.
  ASSERT_EQ(RunKavrec({"save", dir_.File("copy"), "--physical", dir_.File("copy.sav")}).code,
            kExitOk);
  EXPECT_EQ(ReadAll(dir_.File("copy.sav")), SaveOf(records));
  // A second file loaded from the first file's output must also pass check.
  EXPECT_EQ(RunKavrec({"check", dir_.File("copy")}).code, kExitOk);
}

TEST_F(KavrecTest, SaveFollowsKeyZeroUnlessAskedOtherwise) {
  const std::vector<std::string> inserted = {Concept(3, "TRES"), Concept(1, "UN"),
                                             Concept(2, "DOS")};
  WriteAll(dir_.File("in.sav"), SaveOf(inserted));
  ASSERT_EQ(RunKavrec({"load", file_, dir_.File("in.sav")}).code, kExitOk);
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> expected;
  };
  // With no option or with --key 0 the records come back in ascending code order. With --physical
  // they come back in insertion order (3, 1, 2).
  const std::vector<Case> cases = {
      {{}, {Concept(1, "UN"), Concept(2, "DOS"), Concept(3, "TRES")}},
      {{"--key", "0"}, {Concept(1, "UN"), Concept(2, "DOS"), Concept(3, "TRES")}},
      {{"--physical"}, inserted},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"save"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(file_);
    args.push_back(dir_.File("out.sav"));
    // options.size() (0, 2 or 1) names the failing case.
    ASSERT_EQ(RunKavrec(args).code, kExitOk) << c.options.size();
    EXPECT_EQ(ReadAll(dir_.File("out.sav")), SaveOf(c.expected)) << c.options.size();
  }
  // The fixture's template defines only key 0, so asking for key 1 is a usage error.
  const Outcome noKey = RunKavrec({"save", "--key", "1", file_, dir_.File("out.sav")});
  EXPECT_EQ(noKey.code, kExitUsage);
  EXPECT_NE(noKey.err.find("has no key 1"), std::string::npos) << noKey.err;
}

TEST_F(KavrecTest, ANameWithAnExtensionIsUsedAsGiven) {
  // As the record layer names files: only a name without an extension gets ".dat".
  ASSERT_EQ(RunKavrec({"create", dir_.File("A.B.C"), dir_.File("T.xdf")}).code, kExitOk);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("A.B.C")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("A.B.C.dat")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("A.dat")));
  ASSERT_EQ(RunKavrec({"create", dir_.File("Plain"), dir_.File("T.xdf")}).code, kExitOk);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("Plain.dat")));
  EXPECT_EQ(RunKavrec({"stat", dir_.File("Plain.dat")}).code, kExitOk);
  EXPECT_EQ(RunKavrec({"stat", dir_.File("A.B.C")}).code, kExitOk);
}

TEST_F(KavrecTest, LoadWithAFailingRecordLeavesTheFileUnchanged) {
  WriteAll(dir_.File("one.sav"), SaveOf({Concept(1, "UN")}));
  ASSERT_EQ(RunKavrec({"load", file_, dir_.File("one.sav")}).code, kExitOk);
  // The third record repeats key value 1, already stored. It fails with status 5, and the first
  // two records are then not kept either.
  WriteAll(dir_.File("dup.sav"), SaveOf({Concept(2, "DOS"), Concept(3, "TRES"), Concept(1, "X")}));
  const Outcome o = RunKavrec({"load", file_, dir_.File("dup.sav")});
  EXPECT_EQ(o.code, kExitStatus);
  EXPECT_NE(o.err.find("record 3: status 5 (duplicate key value)"), std::string::npos) << o.err;
  // A 20-byte record is shorter than the record length of 26, so the insert refuses it with status
  // 22.
  WriteAll(dir_.File("short.sav"), SaveOf({Concept(2, "DOS").substr(0, 20)}));
  EXPECT_NE(RunKavrec({"load", file_, dir_.File("short.sav")}).err.find("record 1: status 22"),
            std::string::npos);
  // The line declares 26 bytes but holds 3, so the save file does not parse. This is reported as a
  // usage error naming record 1.
  WriteAll(dir_.File("bad.sav"), "26,abc\r\n\x1a");
  const Outcome bad = RunKavrec({"load", file_, dir_.File("bad.sav")});
  EXPECT_EQ(bad.code, kExitUsage);
  EXPECT_NE(bad.err.find("record 1"), std::string::npos) << bad.err;
  // After all three failed loads, only the record from the first load is present.
  ASSERT_EQ(RunKavrec({"save", file_, dir_.File("now.sav")}).code, kExitOk);
  EXPECT_EQ(ReadAll(dir_.File("now.sav")), SaveOf({Concept(1, "UN")}));
}

TEST_F(KavrecTest, CheckFindsAnIndexThatDisagrees) {
  WriteAll(dir_.File("in.sav"), SaveOf({Concept(1, "UN"), Concept(2, "DOS"), Concept(3, "TRES")}));
  ASSERT_EQ(RunKavrec({"load", file_, dir_.File("in.sav")}).code, kExitOk);
  EXPECT_EQ(RunKavrec({"check", file_}).code, kExitOk);
  struct Case {
    const char* what;
    const char* sql;
    const char* finding;
  };
  const std::vector<Case> cases = {
      {"entry missing", "DELETE FROM key_0 WHERE image = x'02'", "is not indexed"},
      {"record changed under its entry",
       "UPDATE records SET data = x'09' || substr(data, 2)"
       " WHERE position = 3",
       "not found by its key"},
      {"entry without record", "INSERT INTO key_0 VALUES (x'07', 99)", "distinct values"},
  };
  for (const Case& c : cases) {
    // The case's index in the table (0, 1 or 2) makes a distinct copy name for each case.
    const std::string copy = dir_.File(std::string("bad-") + std::to_string(&c - &cases[0]));
    // Each case edits its own copy, so the cases do not affect one another or file_.
    std::filesystem::copy_file(file_, copy + ".dat");
    sqlite3* db = nullptr;
    // The data file is a SQLite database, so the copy can be edited with plain SQL.
    ASSERT_EQ(sqlite3_open((copy + ".dat").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.what;
    // Closed before check runs, so that the edit is on disk when kavrec opens the file.
    sqlite3_close(db);
    // The name is passed without ".dat", which check adds itself.
    const Outcome o = RunKavrec({"check", copy});
    EXPECT_EQ(o.code, kExitStatus) << c.what;
    EXPECT_NE(o.out.find(c.finding), std::string::npos) << c.what << ":\n" << o.out;
  }
}

// An index entry out of order (one byte changed on disk): the check reports it and ends.
TEST_F(KavrecTest, CheckReportsAnIndexEntryOutOfOrderAndEnds) {
  std::vector<std::string> records;
  // Codes 1 to 109 give 109 distinct key bytes in ascending order.
  for (int code = 1; code <= 109; ++code) records.push_back(Concept(code, "N"));
  WriteAll(dir_.File("in.sav"), SaveOf(records));
  ASSERT_EQ(RunKavrec({"load", file_, dir_.File("in.sav")}).code, kExitOk);
  ASSERT_TRUE(recman::testing::FlipKeyImage(file_, 0, 55, 55, 100));
  const Outcome o = RunKavrec({"check", file_});
  EXPECT_EQ(o.code, kExitStatus);
  // The report names position 55 and status 2, and the check ends there.
  EXPECT_NE(o.out.find("key 0: the index stops after position 55: status 2"), std::string::npos)
      << o.out << o.err;
}

TEST(SaveFormat, ParsesRecordsAndReportsTheFirstBadOne) {
  struct Case {
    std::string bytes;
    bool ok;
    // The record number is 1-based, as the cases show: the bad length on the second line reports
    // 2.
    size_t records;  // when ok; the bad record's number otherwise
  };
  // An empty input parses as zero records, and so does an input holding only the end mark. LF
  // alone ends a line, as does CRLF, and bytes after the end mark are ignored. A missing comma, an
  // empty length, a length that does not match the bytes, and a length larger than the input each
  // fail at their record.
  const std::vector<Case> cases = {
      {"\x1a", true, 0},
      {"", true, 0},
      {"3,abc\r\n4,defg\r\n\x1a", true, 2},
      {"3,abc\r\n4,defg\r\n", true, 2},  // no end mark: the end of the file ends it
      {"3,abc\n\x1a", true, 1},
      {"3,abc\r\n\x1a trailing bytes after the end mark", true, 1},
      {"3abc\r\n\x1a", false, 1},
      {"3,abc\r\n,abc\r\n\x1a", false, 2},
      {"5,abc\r\n\x1a", false, 1},
      {"3,abcd\r\n\x1a", false, 1},
      {"9999999,a\r\n", false, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> records;
    size_t bad = 0;
    const bool ok = ParseSaveFile(c.bytes, &records, &bad);
    EXPECT_EQ(ok, c.ok) << c.bytes;
    // Compares the record count when parsing succeeds and the bad record's number when it fails.
    EXPECT_EQ(ok ? records.size() : bad, c.records) << c.bytes;
  }
}

}  // namespace
}  // namespace kavrec
