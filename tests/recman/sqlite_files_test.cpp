// The embedded backend's files as the file system and other people leave them: hostile or newer
// files refused at open without running anything, and a good file on a full disk or in a place
// this user may not write reported as what happened. Opens that might not end run in a station
// program of their own, so a hang is a failure with a time limit instead of a stuck suite.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "recman_fixture.h"
#include "station_process.h"
#include "station_records.h"
#include "tools/kavrec_commands.h"

namespace recman::testing {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs `sql` on the file through a plain connection of the library, as a tool would.
void Tamper(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error != nullptr ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// As root a permission is no obstacle: the station then runs as nobody.
std::vector<std::string> Unprivileged() {
  if (::geteuid() != 0) return {};
  return {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

// Whether `prefix` (another user, say) can read `path` and run the station program.
bool Reaches(std::vector<std::string> prefix, const std::string& path) {
  std::string command;
  for (const auto& p : prefix) command += p + " ";
  return std::system(
             (command + "test -r " + path + " -a -x " + StationProgram() + " > /dev/null 2>&1")
                 .c_str()) == 0;
}

int Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A command prefix that runs the station under `mask`, as another user when given.
std::vector<std::string> WithUmask(const std::string& mask, std::vector<std::string> prefix = {}) {
  prefix.insert(prefix.end(), {"sh", "-c", "umask " + mask + "; exec \"$0\" \"$@\""});
  return prefix;
}

// Throw-away operators in a group of their own, removed again with the object.
class Operators {
 public:
  explicit Operators(int count) {
    const std::string tag = std::to_string(::getpid());
    group_ = "zcgrp" + tag;
    if (!Run("groupadd " + group_)) {
      group_.clear();
      return;
    }
    for (int i = 0; i < count; ++i) {
      const std::string name = "zcop" + std::to_string(i) + "x" + tag;
      if (!Run("useradd -M -N -g " + group_ + " -s /usr/sbin/nologin " + name)) return;
      users_.push_back(name);
    }
  }
  ~Operators() {
    for (const auto& u : users_) Run("userdel " + u);
    if (!group_.empty()) Run("groupdel " + group_);
  }
  bool Ready(int count) const { return static_cast<int>(users_.size()) == count; }
  const std::string& group() const { return group_; }
  // The command prefix of operator `i`: that user, the group, umask 002.
  std::vector<std::string> As(int i) const {
    return WithUmask("002",
                     {"setpriv", "--reuid=" + users_[i], "--regid=" + group_, "--clear-groups"});
  }

 private:
  static bool Run(const std::string& command) {
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
  }
  std::string group_;
  std::vector<std::string> users_;
};

class SqliteFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine engine;
    Client c(engine);
    ASSERT_EQ(c.Create(Good(), SpecBuffer(16, {{{1, 4}}})), kOk);
    ASSERT_EQ(c.Open(Good()), kOk);
    ASSERT_EQ(c.Insert("0001............").status, kOk);
    ASSERT_EQ(c.Close(), kOk);
  }
  std::string Good() const { return dir_.File("good"); }
  std::string Copy(const std::string& name) {
    std::filesystem::copy_file(Good() + ".dat", dir_.File(name) + ".dat");
    return dir_.File(name);
  }
  // What a station program answers when it opens `name` (without ".dat").
  static std::string OpenAsStation(const std::string& name, std::vector<std::string> prefix = {}) {
    Station s(StationCommand("open", name + ".dat", "opener", std::move(prefix)));
    s.Send("open");
    return s.Receive(20);
  }

  TempDir dir_;
};

TEST_F(SqliteFilesTest, FilesWithMoreThanTheFormatsTablesAreRefusedAtOnce) {
  struct Case {
    const char* what;
    const char* sql;
  };
  const std::vector<Case> cases = {
      {"layout table replaced by a view that never ends",
       "DROP TABLE file_spec; CREATE VIEW file_spec(id, record_length, page_size, key_count, "
       "layout) AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
       "SELECT 1, 16, 512, 1, x'' FROM n WHERE i < 0"},
      {"trigger that loops on insert",
       "CREATE TRIGGER spin AFTER INSERT ON records BEGIN WITH RECURSIVE n(i) AS (SELECT 1 "
       "UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n; END"},
      {"view beside the tables", "CREATE VIEW everything AS SELECT * FROM records"},
      {"index of its own", "CREATE INDEX by_data ON records(data)"},
      {"table of its own", "CREATE TABLE notes(x)"},
      {"records table with a check of its own",
       "DROP TABLE records; CREATE TABLE records(position INTEGER PRIMARY KEY, "
       "data BLOB NOT NULL CHECK (length(data) < 100000))"},
      {"key table for a key the layout lacks",
       "CREATE TABLE key_1(image BLOB NOT NULL PRIMARY KEY, position INTEGER NOT NULL) "
       "WITHOUT ROWID"},
      {"key table of the other kind",
       "DROP TABLE key_0; CREATE TABLE key_0(image BLOB NOT NULL, position INTEGER NOT NULL, "
       "PRIMARY KEY (image, position)) WITHOUT ROWID"},
  };
  EXPECT_EQ(OpenAsStation(Good()), "ok");
  for (const Case& c : cases) {
    const std::string name = Copy("hostile-" + std::to_string(&c - &cases[0]));
    Tamper(name + ".dat", c.sql);
    EXPECT_EQ(OpenAsStation(name), "fail open 30") << c.what;
  }
}

TEST_F(SqliteFilesTest, ANewerFormatIsRefusedAndLeftAsItWas) {
  const std::string name = Copy("newer");
  Tamper(name + ".dat", "PRAGMA user_version = 3");
  const std::string before = ReadAll(name + ".dat");
  Engine engine;
  Client c(engine);
  EXPECT_EQ(c.Open(name), kNotARecordFile);
  EXPECT_EQ(c.Create(name, SpecBuffer(16, {{{1, 4}}}), -1), kFileExists);
  EXPECT_EQ(ReadAll(name + ".dat"), before);
  // The format this engine knows still opens.
  Tamper(name + ".dat", "PRAGMA user_version = 2");
  EXPECT_EQ(c.Open(name), kOk);
}

// A folder this user may read but not write: the library opens the file read-only and cannot
// make its shared index beside it, which is no reason to call the file foreign.
TEST_F(SqliteFilesTest, AGoodFileInAFolderThisUserMayNotWriteGives46) {
  const std::string place = dir_.File("readonly");
  std::filesystem::create_directory(place);
  std::filesystem::copy_file(Good() + ".dat", place + "/table.dat");
  ASSERT_EQ(::chmod(place.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  if (!Reaches(Unprivileged(), place + "/table.dat")) {
    GTEST_SKIP() << "nobody (the user without root's rights) cannot reach " << place
                 << " or the station program";
  }
  EXPECT_EQ(OpenAsStation(place + "/table", Unprivileged()), "fail open 46");
  ASSERT_EQ(::chmod(place.c_str(), 0755), 0);
}

// No room for the shared index: a limit on the size of the files this process writes stands in
// for a full disk, which a test cannot make without mounting one.
TEST_F(SqliteFilesTest, AGoodFileWithNoRoomBesideItGives18) {
  const std::string full = Copy("full");
  EXPECT_EQ(OpenAsStation(full, {"sh", "-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\""}),
            "fail open 18");
}

// The same on a real full disk and a real read-only mount, where this process may mount them:
// each station runs in a mount namespace of its own, so nothing stays mounted after it.
TEST_F(SqliteFilesTest, AGoodFileOnAFullDiskOrAReadOnlyMountSaysWhich) {
  const std::string place = dir_.File("mounted");
  std::filesystem::create_directory(place);
  if (std::system(
          ("unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs " + place + "' > /dev/null 2>&1")
              .c_str()) != 0) {
    GTEST_SKIP() << "this process may not mount a file system in a namespace of its own";
  }
  struct Case {
    const char* what;
    std::string mount;
    const char* answer;
  };
  const std::string file = place + "/table.dat";
  const std::vector<Case> cases = {
      {"full disk",
       "mount -t tmpfs -o size=64k tmpfs " + place + " && cp " + Good() + ".dat " + file +
           " && { dd if=/dev/zero of=" + place + "/filler bs=1k count=100 2> /dev/null; true; }",
       "fail open 18"},
      {"read-only mount",
       "cp " + Good() + ".dat " + file + " && mount --bind " + place + " " + place +
           " && mount -o remount,bind,ro " + place,
       "fail open 46"},
  };
  for (const Case& c : cases) {
    Station s(StationCommand("open", file, "opener",
                             {"unshare", "-m", "sh", "-c", c.mount + " && exec \"$0\" \"$@\""}));
    s.Send("open");
    EXPECT_EQ(s.Receive(20), c.answer) << c.what;
  }
}

// The lock file beside the data file is taken only when it is a regular file of that name:
// whatever else stands there is an open failure, with nothing written anywhere.
TEST_F(SqliteFilesTest, ALockFileThatIsNotARegularFileRefusesTheOpen) {
  const std::string victim = dir_.File("victim");
  std::ofstream(victim) << "victim";
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::function<int(const std::string&)> plant;
  };
  const std::vector<Case> cases = {
      {"link to another file",
       [&](const std::string& at) { return ::symlink(victim.c_str(), at.c_str()); }},
      {"dangling link",
       [&](const std::string& at) { return ::symlink(dir_.File("nowhere").c_str(), at.c_str()); }},
      {"FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0666); }},
      {"folder", [](const std::string& at) { return ::mkdir(at.c_str(), 0777); }},
  };
  for (const Case& c : cases) {
    const std::string name = Copy("planted-" + std::to_string(&c - &cases[0]));
    const std::string lock = name + ".dat-lock";
    ASSERT_EQ(c.plant(lock), 0) << c.what;
    EXPECT_EQ(OpenAsStation(name), "fail open 46") << c.what;
    std::filesystem::remove(lock);
    EXPECT_EQ(OpenAsStation(name), "ok") << c.what << ", removed";
  }
  EXPECT_EQ(ReadAll(victim), "victim");
  EXPECT_EQ(Mode(victim), 0600);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("nowhere")));
}

TEST_F(SqliteFilesTest, FilesTheEngineCreatesTakeTheUmask) {
  struct Case {
    const char* umask;
    int mode;
  };
  for (const Case& c : {Case{"002", 0664}, Case{"077", 0600}, Case{"022", 0644}}) {
    const std::string data = dir_.File(std::string("new-") + c.umask + ".dat");
    Station writer(StationCommand("writer", data, "a", WithUmask(c.umask)));
    ASSERT_EQ(writer.Ask("write 1"), "ok - 0") << c.umask;
    // While the file is open its log and index exist; they follow the data file.
    for (const char* suffix : {"", "-wal", "-shm", "-lock"}) {
      EXPECT_EQ(Mode(data + suffix), c.mode) << c.umask << " " << suffix;
    }
  }
}

// A folder shared by a group (setgid, group-writable) and operators of that group with umask
// 002: each one's save works after the other's, whoever made the files.
TEST_F(SqliteFilesTest, OperatorsOfOneGroupTakeTurnsSaving) {
  if (::geteuid() != 0) GTEST_SKIP() << "making throw-away users and a group needs root";
  Operators operators(2);
  if (!operators.Ready(2)) GTEST_SKIP() << "groupadd or useradd did not work here";
  const std::string dades = dir_.File("DADES");
  std::filesystem::create_directory(dades);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(std::system(("chgrp " + operators.group() + " " + dades).c_str()), 0);
  ASSERT_EQ(::chmod(dades.c_str(), 02775), 0);
  if (!Reaches({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, dades)) {
    GTEST_SKIP() << "other users cannot reach " << dades << " or the station program";
  }
  const std::string data = dades + "/TVRebut.dat";
  struct Turn {
    int who;
    const char* read;
  };
  const std::vector<Turn> turns = {{0, "- 0"}, {1, "ar1 109"}, {0, "br2 109"}, {1, "ar3 109"}};
  for (size_t i = 0; i < turns.size(); ++i) {
    // Each save a program of its own, so the log and index are made again by the next.
    Station writer(
        StationCommand("writer", data, turns[i].who == 0 ? "a" : "b", operators.As(turns[i].who)));
    EXPECT_EQ(writer.Ask("write " + std::to_string(i + 1)), std::string("ok ") + turns[i].read)
        << "save " << i + 1;
  }
  EXPECT_EQ(Mode(data), 0664);
  EXPECT_EQ(Mode(data + "-lock"), 0664);
  std::ostringstream out, err;
  EXPECT_EQ(kavrec::Run({"check", data}, out, err), kavrec::kExitOk) << out.str() << err.str();
}

}  // namespace
}  // namespace recman::testing
