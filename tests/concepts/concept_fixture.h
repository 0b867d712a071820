// A temporary installation with the concept file open through the record layer, and a form
// whose page 1 has the grid's shape (20 rows of six cells: code, name, three flags, type).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "concepts/work_table.h"
#include "platform/virtual_console.h"
#include "support/grid_form.h"
#include "support/temp_dir.h"

namespace concepts {

// One row as read back from the concept file, with its name's trailing spaces trimmed;
// expectations compare whole rows.
struct StoredConcept {
  int code;  // the key byte
  std::string name;
  std::string flags;
  int type;
  bool operator==(const StoredConcept&) const = default;
};

// Lets gtest print rows when a vector comparison fails.
inline std::ostream& operator<<(std::ostream& out, const StoredConcept& c) {
  return out << "{" << c.code << ",'" << c.name << "','" << c.flags << "'," << c.type << "}";
}

using testing_support::GridForm;

class ConceptTest : public ::testing::Test {
 protected:
  // screen is built from console, session and environment, so those members must stay declared
  // before it.
  ConceptTest() : screen(console, session, environment) {
    session.RootDir = root.Prefix();
    session.TempDir = root.Prefix() + "tmp/";
    session.LanguageCode = "CAT";
    std::ifstream in(std::string(ZC_SOURCE_DIR) + "/data/root/ddf/TVRebut.xdf", std::ios::binary);
    root.Write("ddf/TVRebut.xdf", std::string(std::istreambuf_iterator<char>(in), {}));
    std::filesystem::create_directories(root.path() / "DADES");
    std::filesystem::create_directories(root.path() / "tmp");
  }
  ~ConceptTest() override { (void)files.RecReset(); }

  void Open() {
    ASSERT_EQ(files.RecOpen(kConceptFileId, root.Prefix() + "DADES\\TVRebut", record), 0);
  }
  // Row layout: byte 0 code, bytes 1-20 the name cut at 20 and space-padded, 21-23 the three
  // flags, 24-25 the type low byte first; type 12 stores 12 and 0.
  void Store(int code, std::string_view name, std::string_view flags = "SSS", int type = 9) {
    std::memset(record, ' ', kConceptRecordSize);
    record[0] = static_cast<char>(code);
    std::memcpy(record + 1, name.data(), std::min<std::size_t>(name.size(), 20));
    std::memcpy(record + 21, flags.data(), 3);
    record[24] = static_cast<char>(type & 0xFF);
    record[25] = static_cast<char>(type >> 8);
    ASSERT_EQ(files.RecInsert(kConceptFileId), 0);
  }
  // Starts at the first record of key 0 and steps forward until a non-zero status such as end of
  // file.
  std::vector<StoredConcept> Stored() {
    std::vector<StoredConcept> out;
    std::int16_t status = files.RecGetByKey(kConceptFileId, 0, "", 1);
    while (status == 0) {
      std::string name(record + 1, 20);
      // For an all-space name find_last_not_of gives npos, and npos + 1 is 0, so the name becomes
      // empty.
      name.erase(name.find_last_not_of(' ') + 1);
      out.push_back({static_cast<unsigned char>(record[0]), name, std::string(record + 21, 3),
                     static_cast<unsigned char>(record[24]) | (record[25] << 8)});
      status = files.RecStep(kConceptFileId, 1);
    }
    return out;
  }
  // Row r (1-based) of form page 1 as its six values joined by '|'.
  std::string Row(int r) {
    std::string row;
    for (int i = 1; i <= 6; ++i) {
      if (i > 1) row += '|';
      // Cells run six per row, so row 3's second value is cell 14.
      row += model.Cell(1, (r - 1) * 6 + i).cellValue;
    }
    return row;
  }
  // db.log gets a line for each row written, so its line count measures writes.
  int LogLines() {
    const std::string log = root.Read("db.log");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

  testing_support::TempDir root;
  session::Session session;
  platform::MapEnvironment environment;
  platform::VirtualConsole console;
  platform::FakeTimer timer;
  screen::Screen screen;
  // The callback is what RecordFiles calls to end the program; here it ends the test process.
  records::RecordFiles files{screen, session, timer, [] { std::exit(0); }};
  char record[kConceptRecordSize] = {};
  form::FormModel model = GridForm();
  std::int16_t formModified = 0;
  std::int16_t currentPage = 1;
};

}  // namespace concepts
