// A record file, or a creation template, whose record length is not the size of the caller's
// record area: refused at open with the fatal message and status 28, and nothing of the file
// read into the area or written from it. Built twice: on the embedded files, and on a
// throw-away server (records_server_tests).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/virtual_console.h"
#include "recman/btrcall.h"
#include "recman/byte_order.h"
#include "records/record_files.h"
#include "support/screen_world.h"

namespace records {
namespace {

namespace fs = std::filesystem;
constexpr std::int16_t kConcepts = 503;
constexpr std::size_t kAreaSize = 26;

// The default template with another record length.
std::string TemplateOfLength(int recordLength) {
  std::ifstream in(std::string(ZC_SOURCE_DIR) + "/data/root/ddf/TVRebut.xdf", std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  recman::StoreLittleEndian(bytes.data() + 2, static_cast<std::uint64_t>(recordLength), 2);
  return bytes;
}

class RecordLengthTest : public ::testing::Test, public testing_support::ScreenWorld {
 protected:
  RecordLengthTest() { fs::create_directories(root.path() / "DADES"); }
  ~RecordLengthTest() override { (void)BTRCALL(recman::kOpReset, block, data, &length, key, 0, 0); }
  void SetUp() override {
#ifdef RECMAN_TEST_SERVER
    ASSERT_NE(std::getenv("KAVDB"), nullptr) << "no PostgreSQL server started for this binary";
#endif
  }

  std::int16_t Call(int op, std::string_view path, int keyNumber = 0) {
    std::memset(key, 0, sizeof key);
    std::memcpy(key, path.data(), path.size());
    return BTRCALL(static_cast<std::uint16_t>(op), block, data, &length, key,
                   static_cast<std::uint8_t>(path.size()), static_cast<std::int8_t>(keyNumber));
  }
  // A concept file of `recordLength` holding one record: code 'Q', then 'r' to its end.
  void MakeFile(const std::string& hostPath, int recordLength) {
    const std::string layout = TemplateOfLength(recordLength).substr(2);
    std::memcpy(data, layout.data(), layout.size());
    length = static_cast<std::uint32_t>(layout.size());
    ASSERT_EQ(Call(recman::kOpCreate, hostPath), 0);
    length = 0;
    ASSERT_EQ(Call(recman::kOpOpen, hostPath), 0);
    std::memset(data, 'r', sizeof data);
    data[0] = 'Q';
    length = static_cast<std::uint32_t>(recordLength);
    ASSERT_EQ(Call(recman::kOpInsert, "", 0), 0);
    ASSERT_EQ(Call(recman::kOpClose, ""), 0);
  }
  // The one record the file holds, read with room for any record.
  std::string OnlyRecord(const std::string& hostPath) {
    length = 0;
    if (Call(recman::kOpOpen, hostPath) != 0) return "not open";
    length = sizeof data;
    std::string record;
    if (Call(recman::kOpGetFirst, "") == 0) record.assign(reinterpret_cast<char*>(data), length);
    length = sizeof data;
    if (Call(recman::kOpGetNext, "") != recman::kEndOfFile) record += " and more";
    (void)Call(recman::kOpClose, "");
    return record;
  }
  // Opens `name` in a child; no key is scripted, so the wait under the message ends the input
  // while the message is up, and the child prints the screen and the area.
  void ExpectRefused(const std::string& name) {
    RecordFiles files(screen, session, timer, [] { std::_Exit(4); });
    console.SetEndHandler([this] {
      for (int r = 1; r <= 25; ++r) std::fprintf(stderr, "%s\n", console.RowText(r).c_str());
      std::fprintf(stderr, "area=%.*s\n", static_cast<int>(kAreaSize), area);
      // No exit handlers: the server binary's cluster belongs to the parent.
      std::_Exit(0);
    });
    EXPECT_EXIT((void)files.RecOpen(kConcepts, name, std::span(area, kAreaSize)),
                ::testing::ExitedWithCode(0),
                "NO ES POT ACCEDIR AL FITXER .*DADES/TVRebut.dat \\(28\\)(.|\n)*area=\\.{26}\n");
  }

  platform::FakeTimer timer;
  // The area, with guard bytes after it that nothing may touch.
  char area[kAreaSize + 200];
  unsigned char block[128] = {};
  unsigned char data[1536] = {};
  unsigned char key[256] = {};
  std::uint32_t length = 0;
};

TEST_F(RecordLengthTest, AFileOfAnotherRecordLengthIsRefusedAtOpenAndKeptAsItWas) {
  for (const int recordLength : {10, 200}) {
    SCOPED_TRACE(recordLength);
    const std::string hostPath = (root.path() / "DADES/TVRebut.dat").string();
    MakeFile(hostPath, recordLength);
    const std::string before = OnlyRecord(hostPath);
    ASSERT_EQ(before.size(), static_cast<std::size_t>(recordLength));
    std::memset(area, '.', sizeof area);
    ExpectRefused(root.Prefix() + "DADES\\TVRebut");
    EXPECT_EQ(OnlyRecord(hostPath), before);
  }
}

TEST_F(RecordLengthTest, ATemplateOfAnotherRecordLengthCreatesNothing) {
  for (const int recordLength : {10, 200}) {
    SCOPED_TRACE(recordLength);
    root.Write("ddf/TVRebut.xdf", TemplateOfLength(recordLength));
    std::memset(area, '.', sizeof area);
    ExpectRefused(root.Prefix() + "DADES\\TVRebut");
    EXPECT_EQ(OnlyRecord((root.path() / "DADES/TVRebut.dat").string()), "not open");
    EXPECT_FALSE(fs::exists(root.path() / "DADES/TVRebut.dat"));
  }
}

// With a file of the area's length, every call gets the area's size and no more, so a record
// read back fills the area exactly and the guard bytes after it stay.
TEST_F(RecordLengthTest, AFileOfTheAreaLengthIsReadAndWrittenWithinTheArea) {
  root.Write("ddf/TVRebut.xdf", TemplateOfLength(static_cast<int>(kAreaSize)));
  RecordFiles files(screen, session, timer, [] { std::abort(); });
  std::memset(area, '.', sizeof area);
  ASSERT_EQ(files.RecOpen(kConcepts, root.Prefix() + "DADES\\TVRebut", std::span(area, kAreaSize)),
            0);
  std::memset(area, 'w', kAreaSize);
  area[0] = 'A';
  ASSERT_EQ(files.RecInsert(kConcepts), 0);
  std::memset(area, ' ', kAreaSize);
  ASSERT_EQ(files.RecGetByKey(kConcepts, 0, "A", 0), 0);
  EXPECT_EQ(std::string(area, kAreaSize), "A" + std::string(kAreaSize - 1, 'w'));
  EXPECT_EQ(std::string(area + kAreaSize, 200), std::string(200, '.'));
  (void)files.RecReset();
  EXPECT_EQ(OnlyRecord((root.path() / "DADES/TVRebut.dat").string()),
            "A" + std::string(kAreaSize - 1, 'w'));
}

}  // namespace
}  // namespace records
