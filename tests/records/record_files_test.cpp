/*
 * Tests RecordFiles, the layer that opens record files by number into a 40-slot table, reads,
 * steps, inserts and deletes through record-manager calls, and logs each insert to db.log. The
 * fixture builds a temporary root holding the concept template and a DADES folder, then hands a
 * screen, session, timer and fatal-exit callback to the layer. Some tests pass their own call
 * function in place of BTRCALL, to record what reaches the record manager or to fail chosen
 * operations, and then forward the rest. Other tests fork child processes that act as second
 * stations, to hold locks or to race on creating a file. Each test opens a file before using it,
 * and the fixture's destructor resets the table at the end.
 */
#include "records/record_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/virtual_console.h"
#include "recman/btrcall.h"
#include "support/temp_dir.h"

namespace records {
namespace {

namespace fs = std::filesystem;
// File number of the concept file. Every log line these tests build carries it as the first field.
constexpr std::int16_t kConcepts = 503;

// Reads the template from the source tree. If that file cannot be opened, the stream yields an
// empty string.
std::string TemplateBytes() {
  std::ifstream in(std::string(ZC_SOURCE_DIR) + "/data/root/ddf/TVRebut.xdf", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every call the layer makes, for the tests that look at what reaches the record manager.
struct Recorded {
  // The operation code passed to the call.
  std::uint16_t op;
  // Exactly keyLength bytes of the key buffer. For an open or create call, this is the host path
  // the layer built.
  std::string key;
  // Key number as passed; the create call sends -1.
  std::int8_t keyNumber;
};
// Shared by RecordingCall and StatFailingOnDemand. It is cleared in the fixture constructor and
// before each counted run, so counts cover only the code under test.
std::vector<Recorded> gCalls;
// Logs the call before forwarding it to BTRCALL, so the file operations still really happen on
// disk.
std::int16_t RecordingCall(std::uint16_t op, void* pos, void* data, std::uint32_t* length,
                           void* key, std::uint8_t keyLength, std::int8_t keyNumber) {
  gCalls.push_back({op, std::string(static_cast<char*>(key), keyLength), keyNumber});
  return BTRCALL(op, pos, data, length, key, keyLength, keyNumber);
}

class RecordFilesTest : public ::testing::Test {
 protected:
  // The screen is built in the initializer list from members declared above it, so they already
  // exist. The body then points both root and temp dirs at the temporary root and places the
  // template where the open looks for it.
  RecordFilesTest() : screen(console, session, environment) {
    session.RootDir = root.Prefix();
    session.TempDir = root.Prefix();
    session.LanguageCode = "CAT";
    root.Write("ddf/TVRebut.xdf", TemplateBytes());
    fs::create_directories(root.path() / "DADES");
    gCalls.clear();
  }
  // Closes whatever the test left open. The status is ignored because a failure here cannot change
  // the result.
  ~RecordFilesTest() override { (void)files.RecReset(); }

  // The name uses backslashes and no extension; the open turns it into DADES/TVRebut.dat. An
  // ASSERT failure here leaves only this helper, not the test.
  void OpenConcepts() {
    ASSERT_EQ(files.RecOpen(kConcepts, root.Prefix() + "DADES\\TVRebut", area), 0);
  }
  // Each code becomes one 26-byte record: the code in byte 0, then "Concept X" padded to 20
  // characters. For 'A' that is "Concept A" plus 11 spaces, with snprintf's NUL landing at byte 21
  // and spaces in bytes 22 to 25.
  void InsertCodes(std::string_view codes) {
    for (char code : codes) {
      std::memset(area, ' ', sizeof area);
      area[0] = code;
      std::snprintf(area + 1, 21, "%-20s", (std::string("Concept ") + code).c_str());
      ASSERT_EQ(files.RecInsert(kConcepts), 0);
    }
  }

  // Temporary root; Prefix() gives it as a name prefix and path() as a filesystem path.
  testing_support::TempDir root;
  session::Session session;
  platform::MapEnvironment environment;
  platform::VirtualConsole console;
  // Records each pause it is asked for, which the wait tests check.
  platform::FakeTimer timer;
  screen::Screen screen;
  // The callback is the program's end after a fatal open; the fatal tests replace it to see what
  // the operator saw.
  RecordFiles files{screen, session, timer, [] { std::exit(0); }};
  // Matches the template's record length of 26.
  char area[26] = {};
};

// Each number takes a 14-column field: a leading space for non-negative values, the digits, one
// space, then padding. For example, " 503 " is 5 columns plus 9 spaces, " 2 " is 3 plus 11, and
// the last field " 0 " is followed by CR LF, for 14+14+3+2 = 33. A negative value loses the
// leading space, so "-1 " is 3 columns plus 11 spaces and "-32768 " is 7 plus 7.
TEST(DbLogLine, FixedStopsEvery14Characters) {
  const std::string stop1 = std::string(9, ' '), stop2 = std::string(11, ' ');
  EXPECT_EQ(DbLogLine(503, 2, 0), " 503 " + stop1 + " 2 " + stop2 + " 0 \r\n");
  EXPECT_EQ(DbLogLine(503, 2, 0).size(), 33u) << "31 characters and CR LF";
  EXPECT_EQ(DbLogLine(503, 2, 5), " 503 " + stop1 + " 2 " + stop2 + " 5 \r\n");
  EXPECT_EQ(DbLogLine(-1, 2, 1002), "-1 " + std::string(11, ' ') + " 2 " + stop2 + " 1002 \r\n");
  EXPECT_EQ(DbLogLine(-32768, 2, 0).substr(0, 14), "-32768 " + std::string(7, ' '));
}

// The first open takes slot 40 and creates the data file from the template. The key buffer starts
// as a single NUL, and the lock mode starts at 0.
TEST_F(RecordFilesTest, OpenCreatesTheFileFromItsTemplate) {
  OpenConcepts();
  EXPECT_TRUE(fs::exists(root.path() / "DADES/TVRebut.dat"));
  const FileEntry& entry = files.Entry(40);
  EXPECT_EQ(entry.fileNumber, kConcepts);
  EXPECT_EQ(entry.recordLength, 26);
  EXPECT_EQ(entry.keyBuffer, std::string(1, '\0'));
  EXPECT_EQ(entry.lockMode, 0);
  std::int16_t keyLength, recordLength;
  // The template has one key, so key number 1 is past the end and reports length 0, while the
  // record length is still filled in.
  files.RecKeyInfo(kConcepts, 1, keyLength, recordLength);
  EXPECT_EQ(keyLength, 0) << "key number equal to the number of keys";
  EXPECT_EQ(recordLength, 26);
}

// Slots fill from 40 downward. RecSlot gives the slot of an open number, minus the slot a new open
// would take (-39 after one open), or 0 when the table is full. Reopening a number already in use
// is refused whatever the name.
TEST_F(RecordFilesTest, FileNumbersAndTheTable) {
  OpenConcepts();
  EXPECT_EQ(files.RecOpen(kConcepts, root.Prefix() + "DADES\\Other", area), kStatusAlreadyOpen);
  EXPECT_EQ(files.Entry(40).fileNumber, kConcepts);
  EXPECT_EQ(files.RecSlot(kConcepts), 40);
  EXPECT_EQ(files.RecSlot(1), -39);
  root.Write("ddf/F.xdf", TemplateBytes());
  // Opens 39 more files, one for each slot from 39 down to 1. The template name is the part before
  // the first dot, so ddf/F.xdf serves F.1 to F.39.
  for (std::int16_t n = 1; n < 40; ++n) {
    // Base F, extension .n: one template serves them all.
    ASSERT_EQ(files.RecOpen(n, root.Prefix() + "DADES\\F." + std::to_string(n), area), 0) << n;
  }
  EXPECT_EQ(files.Entry(39).fileNumber, 1) << "filled from the top";
  EXPECT_EQ(files.Entry(1).fileNumber, 39);
  EXPECT_EQ(files.RecSlot(1000), 0);
  EXPECT_EQ(files.RecOpen(1000, root.Prefix() + "DADES\\F1000", area), kStatusTableFull);
}

// Backslashes become slashes, and ".dat" is added only when the last component has no dot. The
// template is named from the last component up to its first dot, so a dot in a folder name such as
// dir.d does not count.
TEST_F(RecordFilesTest, NamesSplitIntoPathAndTemplate) {
  struct Case {
    std::string name, file, templateName;
  } cases[] = {
      {"DADES\\TVRebut", "DADES/TVRebut.dat", "ddf/TVRebut.xdf"},
      {"A.B.C", "A.B.C", "ddf/A.xdf"},
      {"dir.d\\file", "dir.d/file.dat", "ddf/file.xdf"},
  };
  // The folder must exist for the create to succeed.
  fs::create_directories(root.path() / "dir.d");
  // Names given without the root are the current directory's, which start-up makes the root.
  struct InRoot {
    // Moves the working directory to the root for the scope and restores it on destruction, even
    // when an ASSERT leaves the loop early.
    explicit InRoot(const fs::path& root) : here(fs::current_path()) { fs::current_path(root); }
    ~InRoot() { fs::current_path(here); }
    fs::path here;
  } inRoot(root.path());
  std::int16_t number = 1;
  for (const Case& c : cases) {
    root.Write(c.templateName, TemplateBytes());
    // A fresh layer for each case, so every case starts from an empty table and an empty call
    // list.
    RecordFiles recording(
        screen, session, timer, [] { std::exit(0); }, RecordingCall);
    gCalls.clear();
    ASSERT_EQ(recording.RecOpen(number++, c.name, area), 0) << c.name;
    // An open of a missing file makes at least three calls: the failed open, the create, and the
    // open that follows it.
    ASSERT_GE(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0].op, recman::kOpOpen);
    EXPECT_EQ(gCalls[0].key, c.file);
    EXPECT_EQ(gCalls[1].op, recman::kOpCreate) << "a missing file is created";
    EXPECT_EQ(gCalls[1].keyNumber, -1);
    EXPECT_TRUE(fs::exists(root.path() / c.file)) << c.name;
    (void)recording.RecReset();
  }
}

TEST_F(RecordFilesTest, ReadsStepsAndKeys) {
  OpenConcepts();
  InsertCodes("ACEGI");
  EXPECT_EQ(files.RecGetByKey(kConcepts, 0, "", 1), 0) << "empty key, forwards: the first";
  EXPECT_EQ(area[0], 'A');
  // "DX" is cut to "D", and the first key at or after "D" is E.
  EXPECT_EQ(files.RecGetByKey(kConcepts, 0, "DX", 1), 0) << "cut to the key length";
  EXPECT_EQ(area[0], 'E');
  EXPECT_EQ(files.RecGetByKey(kConcepts, 0, "D", -1), 0);
  EXPECT_EQ(area[0], 'C');
  EXPECT_EQ(files.RecGetByKey(kConcepts, 0, "D", 0), 4);
  EXPECT_EQ(files.RecGetByKey(kConcepts, 1, "A", 0), kStatusNoSuchKey);
  EXPECT_EQ(files.Entry(40).keyNumber, 0);

  ASSERT_EQ(files.RecGetByKey(kConcepts, 0, "A", 0), 0);
  const std::string before(area, 26);
  EXPECT_EQ(files.RecStep(kConcepts, 0), 0);
  EXPECT_EQ(std::string(area, 26), before) << "a step of 0 changes nothing";
  EXPECT_EQ(files.RecStep(kConcepts, 3), 0);
  EXPECT_EQ(area[0], 'G') << "the fourth record";
  EXPECT_EQ(files.Entry(40).keyBuffer, "G");
  EXPECT_EQ(files.RecStep(kConcepts, -2), 0);
  EXPECT_EQ(area[0], 'C');
  EXPECT_EQ(files.RecStep(kConcepts, 5), 9) << "past the end";
  EXPECT_EQ(files.RecStep(77, 1), recman::kFileNotOpen);
}

// RecPosition with 0 returns the current record's position. With a nonzero value it rereads that
// record and makes it current, so the next step continues from B. For a file that is not open, the
// query returns 0 while the reload reports kFileNotOpen.
TEST_F(RecordFilesTest, PositionQueryAndReload) {
  OpenConcepts();
  InsertCodes("ABC");
  ASSERT_EQ(files.RecGetByKey(kConcepts, 0, "B", 0), 0);
  const std::int32_t position = files.RecPosition(kConcepts, 0);
  EXPECT_NE(position, 0);
  ASSERT_EQ(files.RecGetByKey(kConcepts, 0, "C", 0), 0);
  EXPECT_EQ(files.RecPosition(kConcepts, position), 0);
  EXPECT_EQ(area[0], 'B');
  EXPECT_EQ(files.RecStep(kConcepts, 1), 0) << "the reload is the current record";
  EXPECT_EQ(area[0], 'C');
  EXPECT_EQ(files.RecPosition(77, 0), 0);
  EXPECT_EQ(files.RecPosition(77, position), recman::kFileNotOpen);
}

// The insert of duplicate code A fails with 5 and resets the key buffer. Every insert on an open
// file writes a log line, refused ones included, but the insert on unopened file 77 writes none,
// so db.log has three lines.
TEST_F(RecordFilesTest, DeleteAndInsertLogEveryInsert) {
  OpenConcepts();
  InsertCodes("AB");
  std::memset(area, ' ', 26);
  area[0] = 'A';
  EXPECT_EQ(files.RecInsert(kConcepts), 5) << "duplicate code";
  EXPECT_EQ(files.Entry(40).keyBuffer, std::string(1, '\0'));
  EXPECT_EQ(files.RecInsert(77), recman::kFileNotOpen);
  EXPECT_EQ(root.Read("db.log"),
            DbLogLine(503, 2, 0) + DbLogLine(503, 2, 0) + DbLogLine(503, 2, 5));

  // Emptying the file as the save does: first record, then delete and step while it works.
  std::int16_t status = files.RecGetByKey(kConcepts, 0, "", 1);
  // Each delete is followed by a step to the next record. The loop ends when the step runs off the
  // end (9) or a delete fails.
  while (status == 0) {
    status = files.RecDelete(kConcepts);
    if (status == 0) status = files.RecStep(kConcepts, 1);
  }
  // Once the file is empty, reading the first record gives 9, and a delete with no current record
  // gives 8.
  EXPECT_EQ(files.RecGetByKey(kConcepts, 0, "", 1), 9);
  EXPECT_EQ(files.RecDelete(kConcepts), 8) << "nothing current";
  EXPECT_EQ(files.Entry(40).keyBuffer, std::string(1, '\0'));
}

// One log line for each of the 12 inserts, counted by line feeds.
TEST_F(RecordFilesTest, TwelveInsertsTwelveLines) {
  OpenConcepts();
  InsertCodes("ABCDEFGHIJKL");
  const std::string log = root.Read("db.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 12);
}

// Letters set the mode: a gives 1, b gives 2 and d gives 0. A '+' saves the current mode on the
// stack, and a '-' restores the last saved mode. Trace: "b+a+d" sets 2, saves 2, sets 1, saves 1,
// sets 0. The '-' calls then restore 1, then 2, and a third '-' with an empty stack changes
// nothing. The status argument is returned as given.
TEST_F(RecordFilesTest, LockModeStack) {
  OpenConcepts();
  EXPECT_EQ(files.RecLockMode(77, "a"), recman::kFileNotOpen);
  EXPECT_EQ(files.RecLockMode(kConcepts, "+a", 12), 12) << "the caller's status is kept";
  EXPECT_EQ(files.Entry(40).lockMode, 1);
  files.RecLockMode(kConcepts, "-");
  EXPECT_EQ(files.Entry(40).lockMode, 0);
  files.RecLockMode(kConcepts, "b+a+d");
  EXPECT_EQ(files.Entry(40).lockMode, 0);
  files.RecLockMode(kConcepts, "-");
  EXPECT_EQ(files.Entry(40).lockMode, 1);
  files.RecLockMode(kConcepts, "-");
  EXPECT_EQ(files.Entry(40).lockMode, 2);
  files.RecLockMode(kConcepts, "-");
  EXPECT_EQ(files.Entry(40).lockMode, 2) << "nothing saved: nothing happens";
  EXPECT_TRUE(files.LockStack().empty());
}

// The .xdf holds a two-byte little-endian length followed by the create block: the file spec, two
// 16-byte segments and a collating table.
TEST_F(RecordFilesTest, KeyImagesOfBinaryAndCollatedSegments) {
  // A file with one key of two segments: 2 bytes binary, then 2 bytes collated.
  std::string spec(16, '\0');
  spec[0] = 8;  // record length
  spec[3] = 2;  // page size 512
  spec[4] = 1;  // one key
  // Segment 1 covers bytes 1 and 2; segment 2 covers bytes 3 and 4.
  std::string seg1(16, '\0'), seg2(16, '\0');
  seg1[0] = 1, seg1[2] = 2, seg1[4] = 0x04 | 0x10;
  seg2[0] = 3, seg2[2] = 2, seg2[4] = 0x20;
  std::string collating =
      "\xac"
      "UPPER   ";
  // A 256-entry table that maps every byte to its uppercase form.
  for (int i = 0; i < 256; ++i) collating += static_cast<char>(std::toupper(i));
  std::string create = spec + seg1 + seg2 + collating;
  std::string xdf(2, '\0');
  xdf[0] = static_cast<char>(create.size() & 0xFF);
  xdf[1] = static_cast<char>(create.size() >> 8);
  root.Write("ddf/K.xdf", xdf + create);
  // The area is given as an 8-byte span, matching the record length in the spec.
  ASSERT_EQ(files.RecOpen(9, root.Prefix() + "K", std::span(area, 8)), 0);
  // The binary segment's two bytes are reversed (01 02 becomes 02 01), and the collated segment
  // goes through the table (ab becomes AB).
  EXPECT_EQ(files.RecKeyImage("\x01\x02"
                              "ab",
                              9),
            "\x02\x01"
            "AB");
  // A one-byte key is padded with a zero to the first segment's two bytes and then reversed,
  // giving 00 01. For a file that is not open, the key comes back unchanged.
  EXPECT_EQ(files.RecKeyImage("\x01", 9), std::string("\0\x01", 2)) << "short keys are extended";
  EXPECT_EQ(files.RecKeyImage("xy", 77), "xy") << "file not open";
  EXPECT_EQ(files.RecCurrentKeyImage(77), "");
  // With no current record, the current key image is the key's four bytes, all zero; a file that
  // is not open gives an empty string.
  EXPECT_EQ(files.RecCurrentKeyImage(9), std::string(4, '\0'));
}

// The reset empties the table slot, while the lock stack keeps what it held before.
TEST_F(RecordFilesTest, ResetEmptiesTheTableButNotTheLockStack) {
  OpenConcepts();
  files.RecLockMode(kConcepts, "+");
  EXPECT_EQ(files.RecReset(), 0);
  EXPECT_EQ(files.Entry(40).fileNumber, 0);
  EXPECT_EQ(files.LockStack().size(), 2u);
}

// Fails only the reset, so open and every other operation still really happen.
std::int16_t FailingReset(std::uint16_t op, void* pos, void* data, std::uint32_t* length, void* key,
                          std::uint8_t keyLength, std::int8_t keyNumber) {
  if (op == recman::kOpReset) return 1;
  return BTRCALL(op, pos, data, length, key, keyLength, keyNumber);
}

// A failed reset returns the manager's status and leaves the table entry in place.
TEST_F(RecordFilesTest, AFailedResetKeepsTheTable) {
  RecordFiles failing(
      screen, session, timer, [] { std::exit(0); }, FailingReset);
  ASSERT_EQ(failing.RecOpen(kConcepts, root.Prefix() + "DADES\\TVRebut", area), 0);
  EXPECT_EQ(failing.RecReset(), 1);
  EXPECT_EQ(failing.Entry(40).fileNumber, kConcepts);
}

// Records every call, and fails Stat while `gStatFails` says so.
bool gStatFails = false;
// A failed stat is still logged in gCalls, so the count sees it, and returns 22 without reaching
// the manager.
std::int16_t StatFailingOnDemand(std::uint16_t op, void* pos, void* data, std::uint32_t* length,
                                 void* key, std::uint8_t keyLength, std::int8_t keyNumber) {
  if (op == recman::kOpStat && gStatFails) {
    gCalls.push_back({op, "", keyNumber});
    return 22;
  }
  return RecordingCall(op, pos, data, length, key, keyLength, keyNumber);
}

// Byte 20 is the first segment's length field: 2 bytes of header plus offset 18 in the create
// block. Setting it to 2 gives a two-byte key.
TEST_F(RecordFilesTest, TheKeyLayoutIsAskedOncePerOpenUnlessStatFailed) {
  std::string twoByteKey = TemplateBytes();
  twoByteKey[20] = 2;  // key 0: one segment of 2 bytes
  root.Write("ddf/Two.xdf", twoByteKey);
  RecordFiles recording(
      screen, session, timer, [] { std::exit(0); }, StatFailingOnDemand);
  // Counts the stat calls that one run makes.
  auto statsDuring = [](auto&& run) {
    gCalls.clear();
    run();
    return std::count_if(gCalls.begin(), gCalls.end(),
                         [](const Recorded& call) { return call.op == recman::kOpStat; });
  };

  gStatFails = true;
  ASSERT_EQ(recording.RecOpen(kConcepts, root.Prefix() + "DADES\\TVRebut", area), 0);
  gStatFails = false;
  // The open's stat failed, so the first read asks for the key layout again; after that answer is
  // kept, three more reads ask nothing.
  EXPECT_EQ(statsDuring([&] { (void)recording.RecGetByKey(kConcepts, 0, "A", 0); }), 2)
      << "a failed answer is not kept";
  EXPECT_EQ(statsDuring([&] {
              for (int i = 0; i < 3; ++i) (void)recording.RecGetByKey(kConcepts, 0, "A", 0);
            }),
            0);

  ASSERT_EQ(recording.RecReset(), 0);
  ASSERT_EQ(recording.RecOpen(kConcepts, root.Prefix() + "DADES\\Two", area), 0);
  // A key buffer of two bytes shows the layout was taken from the newly opened file, not kept from
  // the one before the reset.
  EXPECT_EQ(recording.Entry(40).keyBuffer.size(), 2u) << "the file opened after a reset";
  (void)recording.RecReset();
}

// The counter is static, so it persists across calls: the first two opens report the file in use
// and the third goes through.
std::int16_t LockedTwice(std::uint16_t op, void* pos, void* data, std::uint32_t* length, void* key,
                         std::uint8_t keyLength, std::int8_t keyNumber) {
  static int locked = 0;
  if (op == recman::kOpOpen && locked++ < 2) return recman::kFileInUse;
  return BTRCALL(op, pos, data, length, key, keyLength, keyNumber);
}

// Each busy open waits 3000 ms through the timer and retries without opening a message.
TEST_F(RecordFilesTest, ALockedFileIsWaitedForEveryThreeSeconds) {
  RecordFiles waiting(
      screen, session, timer, [] { std::exit(0); }, LockedTwice);
  ASSERT_EQ(waiting.RecOpen(kConcepts, root.Prefix() + "DADES\\TVRebut", area), 0);
  EXPECT_EQ(timer.pauses, (std::vector<std::int32_t>{3000, 3000}));
  EXPECT_EQ(console.RowText(12).find("FITXER"), std::string::npos) << "no message while waiting";
  (void)waiting.RecReset();
}

TEST_F(RecordFilesTest, AnOpenThatCannotCreateEndsTheProgramAfterItsMessage) {
  // The two header bytes give a block of length 2 whose record length is 0, so the create fails
  // and the open is fatal.
  root.Write("ddf/Bad.xdf", std::string("\x02\x00\x00\x00", 4));  // record length 0: refused
  session.LanguageCode = "OCI";
  // The scripted key answers the message box; the callback then prints the beep count for
  // EXPECT_EXIT to match in the child's stderr.
  console.PushKey('x');
  RecordFiles fatal(screen, session, timer, [this] {
    // What the operator saw, for the test to match, then the program's end.
    std::fprintf(stderr, "beeps=%d\n", console.beeps());
    std::exit(0);
  });
  // EXPECT_EXIT runs the open in a child process, so the exit does not end the test binary.
  EXPECT_EXIT((void)fatal.RecOpen(7, "DADES\\Bad", area), ::testing::ExitedWithCode(0), "beeps=1");
}

TEST_F(RecordFilesTest, TheFatalMessageNamesTheFileAndTheStatus) {
  root.Write("ddf/Bad.xdf", std::string("\x02\x00\x00\x00", 4));
  session.LanguageCode = "OCI";
  // No key is scripted: the wait for it ends the input, while the box is still up.
  console.SetEndHandler([this] {
    for (int r = 1; r <= 25; ++r) std::fprintf(stderr, "%s\n", console.RowText(r).c_str());
    std::exit(0);
  });
  EXPECT_EXIT((void)files.RecOpen(7, "DADES\\Bad", area), ::testing::ExitedWithCode(0),
              "NON SE P.T ACCEDIR ATH FICH.R DADES/Bad.dat \\([0-9]+\\)");
}

// 250 folder characters plus "\TVRebut" and ".dat" pass 255 bytes. The open is fatal with status
// 11, and neither the folder nor any shortened name gains a file.
TEST_F(RecordFilesTest, ANameTooLongForTheRecordManagerIsRefusedNotShortened) {
  // 255 bytes would be cut to "...TVRebut." and a longer root into the folder above it.
  const std::string folder(250, 'd');
  fs::create_directories(root.path() / folder);
  console.SetEndHandler([this] {
    std::fprintf(stderr, "%s\n", console.RowText(12).c_str());
    std::exit(0);
  });
  EXPECT_EXIT((void)files.RecOpen(kConcepts, root.Prefix() + folder + "\\TVRebut", area),
              ::testing::ExitedWithCode(0), "TVRebut.dat \\(11\\)");
  EXPECT_TRUE(fs::is_empty(root.path() / folder)) << "nothing created under a cut name";
  EXPECT_FALSE(fs::exists(root.path() / folder / "TVRebut.")) << "no file under a cut name";
}

// A timer that hands each pause to the test, so a retry loop can be stepped through. A wait the
// operator watches must pause on the console (which shows the screen first and ends the program
// on a hang-up); a blind pause is counted apart.
class SteppingTimer final : public platform::Timer {
 public:
  // Called with the number of the pause just taken, so a test can act at a given retry.
  std::function<void(int)> onPause;
  // Milliseconds requested by each console pause, in order.
  std::vector<std::int32_t> pauses;
  // The console each pause was shown on.
  std::vector<platform::Console*> consoles;
  // Pauses taken without a console; the wait test expects none.
  int blindPauses = 0;
  void Pause(std::int32_t) override { ++blindPauses; }
  void PauseOn(platform::Console& console, std::int32_t ms) override {
    pauses.push_back(ms);
    consoles.push_back(&console);
    if (onPause) onPause(static_cast<int>(pauses.size()));
  }
  // Fixed at 0.25, so a random wait of 1 + 10000 × 0.25 is 2501 ms.
  double Random() override { return 0.25; }
  std::int64_t NowMs() override { return 0; }
};

// A second station: a child process that holds record A locked until told to let it go.
class LockingStation {
 public:
  // The child opens the concept file in mode b, reads A so that it holds the lock, reports 'L' (or
  // 'F' on failure), waits for a byte, resets to let go, then reports 'R'. It ends with _exit so
  // that it runs no exit handlers from the parent. The parent returns only once the lock is held.
  LockingStation(const std::string& root, const session::Session& session) {
    // One pipe in each direction; the stations cannot go on without them.
    if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      platform::VirtualConsole console;
      platform::MapEnvironment environment;
      platform::FakeTimer timer;
      screen::Screen screen(console, session, environment);
      RecordFiles station(screen, session, timer, [] { _exit(2); });
      char area[26] = {};
      if (station.RecOpen(kConcepts, root + "DADES\\TVRebut", area) != 0) _exit(3);
      station.RecLockMode(kConcepts, "b");
      const char held = station.RecGetByKey(kConcepts, 0, "A", 0) == 0 ? 'L' : 'F';
      Send(toParent_[1], held);
      Receive(toChild_[0]);
      (void)station.RecReset();
      Send(toParent_[1], 'R');
      _exit(0);
    }
    EXPECT_EQ(Receive(toParent_[0]), 'L') << "the station could not lock record A";
  }
  // Waits for the child's 'R', so the lock is released before Release returns.
  void Release() {
    Send(toChild_[1], 'r');
    Receive(toParent_[0]);
  }
  // Reaps the child so that no zombie outlives the test.
  ~LockingStation() {
    int status;
    ::waitpid(pid_, &status, 0);
  }

 private:
  // One byte per message; the result of write is deliberately dropped.
  static void Send(int fd, char c) { (void)!::write(fd, &c, 1); }
  // Returns 0 if the read fails or the other end has closed.
  static char Receive(int fd) {
    char c = 0;
    (void)!::read(fd, &c, 1);
    return c;
  }
  // Index 0 of each pair is the read end and index 1 the write end.
  int toChild_[2], toParent_[2];
  pid_t pid_;
};

// Record A is created first and the table is reset, so the waiting layer opens the file fresh. In
// mode a, a locked read pauses and retries: the first pause lasts 2501 ms with no message shown
// yet, and the second pause shows the message. Release happens during the second pause, so the
// next retry reads A, and the message is closed again.
TEST_F(RecordFilesTest, ModeAWaitsOutALockedRecordBehindItsMessage) {
  OpenConcepts();
  InsertCodes("A");
  (void)files.RecReset();
  SteppingTimer stepping;
  // The stepping timer lets the test act inside each pause.
  RecordFiles waiting(screen, session, stepping, [] { std::exit(0); });
  ASSERT_EQ(waiting.RecOpen(kConcepts, root.Prefix() + "DADES\\TVRebut", area), 0);
  LockingStation station(root.Prefix(), session);
  std::string screenAtFirstPause, screenAtSecondPause;
  stepping.onPause = [&](int n) {
    if (n == 1) screenAtFirstPause = console.ScreenText();
    if (n == 2) {
      screenAtSecondPause = console.ScreenText();
      station.Release();
    }
  };
  waiting.RecLockMode(kConcepts, "a");
  EXPECT_EQ(waiting.RecGetByKey(kConcepts, 0, "A", 0), 0);
  EXPECT_EQ(area[0], 'A');
  ASSERT_EQ(stepping.pauses.size(), 2u);
  EXPECT_EQ(stepping.blindPauses, 0);
  EXPECT_EQ(stepping.consoles[1], &console) << "the message reaches the terminal";
  EXPECT_EQ(stepping.pauses[0], 2501) << "1 + 10000 x the random fraction";
  EXPECT_EQ(screenAtFirstPause.find("BLOQUEJAT"), std::string::npos)
      << "not before the first pause";
  EXPECT_NE(screenAtSecondPause.find("FITXER BLOQUEJAT. ESPEREU UN MOMENT."), std::string::npos);
  EXPECT_EQ(screen.WinDepth(), 0) << "the message is closed";
  EXPECT_EQ(console.ScreenText().find("BLOQUEJAT"), std::string::npos);
  (void)waiting.RecReset();
}

// Mode b gives kRecordInUse at once, with no pause and no window. Mode d then reads the same
// record while the other station still holds it.
TEST_F(RecordFilesTest, ModeBReturnsALockedRecordAtOnce) {
  OpenConcepts();
  InsertCodes("A");
  LockingStation station(root.Prefix(), session);
  files.RecLockMode(kConcepts, "b");
  EXPECT_EQ(files.RecGetByKey(kConcepts, 0, "A", 0), recman::kRecordInUse);
  EXPECT_TRUE(timer.pauses.empty());
  EXPECT_EQ(screen.WinDepth(), 0);
  files.RecLockMode(kConcepts, "d");
  EXPECT_EQ(files.RecGetByKey(kConcepts, 0, "A", 0), 0) << "mode D reads without locking";
  station.Release();
}

// Another station creates the file between this station's open (12) and its create (59).
std::int16_t CreatedMeanwhile(std::uint16_t op, void* pos, void* data, std::uint32_t* length,
                              void* key, std::uint8_t keyLength, std::int8_t keyNumber) {
  // Before the layer's create, it creates the file itself through its own position block and
  // copies of the data and key, leaving the layer's buffers as they were. The layer's create then
  // runs against a file that already exists. A failure of the inserted create shows up as 1000
  // plus its status.
  if (op == recman::kOpCreate) {
    unsigned char otherBlock[128] = {};
    std::string otherData(static_cast<char*>(data), *length);
    std::uint32_t otherLength = *length;
    std::string otherKey(static_cast<char*>(key), 256);
    const std::int16_t other = BTRCALL(op, otherBlock, otherData.data(), &otherLength,
                                       otherKey.data(), keyLength, keyNumber);
    if (other != 0) return static_cast<std::int16_t>(1000 + other);
  }
  return BTRCALL(op, pos, data, length, key, keyLength, keyNumber);
}

// The open still ends with the file open, and with the template's record length of 26; the insert
// works and no message opens.
TEST_F(RecordFilesTest, AFileCreatedMeanwhileByAnotherStationIsOpened) {
  RecordFiles racing(
      screen, session, timer, [] { std::exit(3); }, CreatedMeanwhile);
  ASSERT_EQ(racing.RecOpen(kConcepts, root.Prefix() + "DADES\\TVRebut", area), 0);
  EXPECT_EQ(racing.Entry(40).recordLength, 26);
  std::memset(area, ' ', 26);
  area[0] = 'A';
  EXPECT_EQ(racing.RecInsert(kConcepts), 0);
  EXPECT_EQ(screen.WinDepth(), 0) << "no message";
  (void)racing.RecReset();
}

// Two stations open the missing file at the same moment, again and again: both end with it open.
TEST_F(RecordFilesTest, TwoStationsOpeningAMissingFileBothOpenIt) {
  // Each round uses a new extension, so the file is missing at the start of every round.
  for (int round = 0; round < 8; ++round) {
    const std::string name = root.Prefix() + "DADES\\TVRebut." + std::to_string(round);
    // Both children block reading this pipe. Closing its write end in the parent gives them
    // end-of-file together, which starts the two opens at once.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t pids[2];
    for (pid_t& pid : pids) {
      pid = ::fork();
      if (pid == 0) {
        ::close(go[1]);
        char c;
        // Any byte instead of end-of-file means the start signal went wrong.
        if (::read(go[0], &c, 1) != 0) _exit(4);
        platform::VirtualConsole stationConsole;
        platform::MapEnvironment stationEnvironment;
        platform::FakeTimer stationTimer;
        screen::Screen stationScreen(stationConsole, session, stationEnvironment);
        RecordFiles station(stationScreen, session, stationTimer, [] { _exit(2); });
        char record[26] = {};
        const std::int16_t status = station.RecOpen(kConcepts, name, record);
        (void)station.RecReset();
        // The child exits 0 if the open succeeded and 1 if it failed; a fatal open exits 2 through
        // the callback.
        _exit(status == 0 ? 0 : 1);
      }
    }
    ::close(go[0]);
    ::close(go[1]);  // both read the end of the pipe at once
    for (pid_t pid : pids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
  }
}

// Keys whose values hold 0x00 bytes: a three-byte key, records "A\0\0", "A\0B", "B\0\0", "C\0A".
TEST_F(RecordFilesTest, StepsAndDirectReadsKeepKeysWithZeroBytes) {
  // One key of three bytes starting at byte 1 of 8-byte records. The header holds only the low
  // byte of the length, since 32 fits in it.
  std::string create(32, '\0');
  create[0] = 8;   // record length
  create[3] = 2;   // page size 512
  create[4] = 1;   // one key
  create[16] = 1;  // at byte 1
  create[18] = 3;  // three bytes long
  std::string xdf(2, '\0');
  xdf[0] = static_cast<char>(create.size());
  root.Write("ddf/Z.xdf", xdf + create);
  ASSERT_EQ(files.RecOpen(9, root.Prefix() + "Z", std::span(area, 8)), 0);
  const std::string keys[] = {std::string("A\0\0", 3), std::string("A\0B", 3),
                              std::string("B\0\0", 3), std::string("C\0A", 3)};
  for (const std::string& key : keys) {
    // The bytes after each key are filled with dots.
    std::memset(area, '.', 8);
    std::memcpy(area, key.data(), 3);
    ASSERT_EQ(files.RecInsert(9), 0);
  }
  // From the first key "A\0\0", a step of 2 reads "B\0\0". The key buffer keeps all three bytes,
  // not stopping at the first zero byte. A step of -2 then returns to keys[0], and a step of 1
  // reaches keys[1].
  ASSERT_EQ(files.RecGetByKey(9, 0, "", 1), 0);
  EXPECT_EQ(files.RecStep(9, 2), 0) << "skips one, reads the next";
  EXPECT_EQ(std::string(area, 3), keys[2]);
  EXPECT_EQ(files.Entry(40).keyBuffer, keys[2]);
  EXPECT_EQ(files.RecStep(9, -2), 0);
  EXPECT_EQ(std::string(area, 3), keys[0]);
  EXPECT_EQ(files.RecStep(9, 1), 0);
  // The position of "A\0B", saved so it can be reloaded after reading "C\0A".
  const std::int32_t position = files.RecPosition(9, 0);
  ASSERT_EQ(files.RecGetByKey(9, 0, keys[3], 0), 0);
  EXPECT_EQ(files.RecPosition(9, position), 0);
  EXPECT_EQ(files.Entry(40).keyBuffer, keys[1]) << "the direct read keeps the whole key";
  // The step continues from the reloaded keys[1], so it reads keys[2].
  EXPECT_EQ(files.RecStep(9, 1), 0);
  EXPECT_EQ(std::string(area, 3), keys[2]);
}

// Instead of ending the transaction, it aborts it and returns 2, so nothing inserted is kept.
std::int16_t FailingEnd(std::uint16_t op, void* pos, void* data, std::uint32_t* length, void* key,
                        std::uint8_t keyLength, std::int8_t keyNumber) {
  if (op == recman::kOpEndTransaction) {
    (void)BTRCALL(recman::kOpAbortTransaction, pos, data, length, key, keyLength, keyNumber);
    return 2;
  }
  return BTRCALL(op, pos, data, length, key, keyLength, keyNumber);
}

// The lines of a transaction's inserts are written when it ends: as they are when it is kept,
// with the status that ended it when it is rolled back.
TEST_F(RecordFilesTest, TheLogOfATransactionTellsWhatTheFileKept) {
  // Expected results for one transaction run.
  struct Case {
    const char* name;
    bool failEnd;
    std::string codes;  // a repeated code is refused with 5
    bool abort;
    std::int16_t logged;  // the status of the lines of accepted inserts
    std::size_t kept;     // records in the file afterwards
  } cases[] = {
      {"kept", false, "ABC", false, 0, 3},
      {"refused insert, aborted", false, "ABA", true, 5, 0},
      {"failed end", true, "AB", false, 2, 0},
  };
  for (const Case& c : cases) {
    // Each case starts without a log or a data file, so the open creates the file and the log
    // holds only this case's lines.
    fs::remove(root.path() / "db.log");
    fs::remove(root.path() / "DADES/TVRebut.dat");
    RecordFiles saving(
        screen, session, timer, [] { std::exit(3); }, c.failEnd ? FailingEnd : nullptr);
    ASSERT_EQ(saving.RecOpen(kConcepts, root.Prefix() + "DADES\\TVRebut", area), 0);
    ASSERT_EQ(saving.BeginTransaction(), 0);
    std::string expected;
    std::string seen;
    for (char code : c.codes) {
      std::memset(area, ' ', 26);
      area[0] = code;
      const std::int16_t status = saving.RecInsert(kConcepts);
      const bool repeated = seen.find(code) != std::string::npos;
      EXPECT_EQ(status, repeated ? 5 : 0) << c.name;
      // A refused insert is always logged with 5. Accepted inserts are logged with 0 when the
      // transaction is kept, 5 when it is aborted after the refusal, and 2 when the end fails.
      expected += DbLogLine(kConcepts, recman::kOpInsert, repeated ? 5 : c.logged);
      seen += code;
    }
    // The lines are held back until the transaction ends.
    EXPECT_FALSE(fs::exists(root.path() / "db.log")) << c.name << ": nothing before the end";
    if (c.abort) {
      (void)saving.AbortTransaction();
    } else {
      EXPECT_EQ(saving.EndTransaction(), c.failEnd ? 2 : 0) << c.name;
    }
    EXPECT_EQ(root.Read("db.log"), expected) << c.name;
    std::size_t records = 0;
    // Counts records by reading the first and stepping until any nonzero status.
    for (std::int16_t s = saving.RecGetByKey(kConcepts, 0, "", 1); s == 0;
         s = saving.RecStep(kConcepts, 1)) {
      ++records;
    }
    EXPECT_EQ(records, c.kept) << c.name;
    (void)saving.RecReset();
  }
}

}  // namespace
}  // namespace records
