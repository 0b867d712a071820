// A station as a program of its own, for the tests that need separate processes (a forked child
// would carry its parent's descriptors, locks and connections). It speaks only BTRCALL, on the
// backend its environment names, and takes one command a line on standard input, answering one
// line on standard output:
//
//   recman_station writer   <data file> <name>   (creates the file when it is missing)
//                                                 "write <round>": in one transaction reads the
//                                                 table by key 0, deleting each record, then
//                                                 inserts 109 records tagged <name>r<round>.
//                                                 Answers "ok <tags read> <count read>".
//   recman_station reader   <data file> <name>   "read": the table by key 0 through a handle
//                                                 kept open. Answers "ok <tags> <count>".
//   recman_station reopener <data file> <name>   the same, opening and closing for each read.
//   recman_station open     <data file> <name>   "open": opens, closes, answers "ok".
//
// Every call's status is checked: the first that is not what the step expects ends the command
// with "fail <step> <status>". End of input, or "quit", ends the program.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <set>
#include <string>

#include "recman/btrcall.h"
#include "recman/status.h"
#include "station_records.h"

namespace {

using namespace recman;
using recman::testing::StationRecord;
using recman::testing::StationTag;

class File {
 public:
  explicit File(std::string path) : path_(std::move(path)) { std::memset(block_, 0, 128); }

  int16_t Open() {
    char key[256] = {};
    std::memcpy(key, path_.data(), std::min<size_t>(path_.size(), 255));
    char data[8] = {};
    uint32_t length = 0;
    return BTRCALL(kOpOpen, block_, data, &length, key, static_cast<uint8_t>(path_.size()), 0);
  }
  int16_t Create(std::string spec) {
    char key[256] = {};
    std::memcpy(key, path_.data(), std::min<size_t>(path_.size(), 255));
    uint32_t length = static_cast<uint32_t>(spec.size());
    return BTRCALL(kOpCreate, block_, spec.data(), &length, key, static_cast<uint8_t>(path_.size()),
                   -1);
  }
  int16_t Call(int op, std::string* record = nullptr) {
    char data[256] = {};
    uint32_t length = sizeof data;
    if (record != nullptr && op == kOpInsert) {
      std::memcpy(data, record->data(), record->size());
      length = static_cast<uint32_t>(record->size());
    }
    char key[256] = {};
    const int16_t s = BTRCALL(static_cast<uint16_t>(op), block_, data, &length, key, 255, 0);
    if (record != nullptr && op != kOpInsert) record->assign(data, std::min<uint32_t>(length, 256));
    return s;
  }

 private:
  std::string path_;
  uint8_t block_[128];
};

// Reads the table by key 0 from the first record to the end, into "<tags> <count>".
std::string ReadTable(File& f, std::string* failure) {
  std::set<std::string> tags;
  int count = 0;
  std::string record;
  int16_t s = f.Call(kOpGetFirst, &record);
  for (; s == kOk; s = f.Call(kOpGetNext, &record)) {
    tags.insert(StationTag(record));
    ++count;
  }
  if (s != kEndOfFile) {
    *failure = "read " + std::to_string(s);
    return {};
  }
  std::string joined;
  for (const auto& t : tags) joined += (joined.empty() ? "" : ",") + t;
  return (joined.empty() ? "-" : joined) + " " + std::to_string(count);
}

std::string Write(File& f, const std::string& tag) {
  auto fail = [&f](const std::string& step, int16_t s) {
    (void)f.Call(kOpAbortTransaction);
    return "fail " + step + " " + std::to_string(s);
  };
  if (int16_t s = f.Call(kOpBeginTransaction); s != kOk) return fail("begin", s);
  std::set<std::string> tags;
  int count = 0;
  std::string record;
  int16_t s = f.Call(kOpGetFirst, &record);
  while (s == kOk) {
    tags.insert(StationTag(record));
    ++count;
    if (int16_t d = f.Call(kOpDelete); d != kOk) return fail("delete", d);
    s = f.Call(kOpGetNext, &record);
  }
  if (s != kEndOfFile) return fail("scan", s);
  for (int i = 0; i < 109; ++i) {
    std::string r = StationRecord(i, tag);
    if (int16_t in = f.Call(kOpInsert, &r); in != kOk) return fail("insert", in);
  }
  if (int16_t e = f.Call(kOpEndTransaction); e != kOk) return "fail end " + std::to_string(e);
  std::string joined;
  for (const auto& t : tags) joined += (joined.empty() ? "" : ",") + t;
  return "ok " + (joined.empty() ? "-" : joined) + " " + std::to_string(count);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: recman_station writer|reader|reopener|open <data file> <name>\n";
    return 2;
  }
  const std::string role = argv[1];
  const std::string name = argv[3];
  File f(argv[2]);
  const bool keepOpen = role == "writer" || role == "reader";
  if (keepOpen) {
    int16_t s = f.Open();
    // A writer makes a missing file, as the program does.
    if (s == kFileNotFound && role == "writer") {
      s = f.Create(recman::testing::StationSpec());
      if (s == kOk) s = f.Open();
    }
    if (s != kOk) {
      std::cout << "fail open " << s << std::endl;
      return 1;
    }
  }
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
    std::string answer;
    if (role == "writer" && line.rfind("write ", 0) == 0) {
      answer = Write(f, name + "r" + line.substr(6));
    } else if ((role == "reader" || role == "reopener") && line == "read") {
      int16_t s = keepOpen ? kOk : f.Open();
      std::string failure;
      std::string table = s == kOk ? ReadTable(f, &failure) : std::string();
      if (s != kOk) failure = "open " + std::to_string(s);
      if (!keepOpen && s == kOk && (s = f.Call(kOpClose)) != kOk)
        failure = "close " + std::to_string(s);
      answer = failure.empty() ? "ok " + table : "fail " + failure;
    } else if (role == "open" && line == "open") {
      const int16_t s = f.Open();
      answer = s == kOk ? (f.Call(kOpClose) == kOk ? "ok" : "fail close")
                        : "fail open " + std::to_string(s);
    } else {
      answer = "fail command";
    }
    std::cout << answer << std::endl;
  }
  if (keepOpen) (void)f.Call(kOpClose);
  return 0;
}
