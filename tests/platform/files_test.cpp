#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/host_path.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;

TEST(HostPath, MapsSuitePathsLiterally) {
  struct Case {
    std::string suite, host;
  } cases[] = {
      {"DADES\\TVRebut", "DADES/TVRebut"},
      {"C:\\TMP\\Sessio.ini", "/TMP/Sessio.ini"},
      {"C:Sessio.ini", "Sessio.ini"},
      {"C:", ""},
      {"/srv/kav/FORMS\\ZCONCTAB.KFM", "/srv/kav/FORMS/ZCONCTAB.KFM"},
      {"AJUDA\\\x80"
       "ATALA.HLP",
       "AJUDA/\xc3\x87"
       "ATALA.HLP"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPathLiteral(c.suite), c.host) << c.suite;
}

TEST(HostPath, FindsExistingComponentsIgnoringCase) {
  TempDir dir;
  dir.Write("Forms/zconctab.kfm", "x");
  EXPECT_EQ(HostPath(dir.Prefix() + "FORMS\\ZCONCTAB.KFM"), dir.Prefix() + "Forms/zconctab.kfm");
  // A file about to be created keeps its name, under the matched folder.
  EXPECT_EQ(HostPath(dir.Prefix() + "FORMS\\new.tmp"), dir.Prefix() + "Forms/new.tmp");
  EXPECT_EQ(HostPath(dir.Prefix() + "NONE\\X"), dir.Prefix() + "NONE/X");
  // Messages show the same path with the host's separators, still in code page 850.
  EXPECT_EQ(ShownPath(dir.Prefix() + "FORMS\\ZCONCTAB.KFM"), dir.Prefix() + "Forms/zconctab.kfm");
  EXPECT_EQ(ShownPath("C:\\ZCNONE\\taula\x87.tmp"), "/ZCNONE/taula\x87.tmp");
}

TEST(File, CreatesWithoutTruncatingAndUsesOneBasedPositions) {
  TempDir dir;
  const std::string path = dir.Prefix() + "a.tmp";
  {
    File f;
    ASSERT_TRUE(f.Open(path, Share::kReadWriteShared, true));
    ASSERT_TRUE(f.Write(1, "hello"));
    ASSERT_TRUE(f.Write(7, "!"));  // a gap reads back as a zero byte
  }
  File f;
  ASSERT_TRUE(f.Open(path, Share::kReadWriteShared, true));
  EXPECT_EQ(f.Size(), 7);
  char buffer[3] = {};
  EXPECT_EQ(f.Read(2, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "ell");
  EXPECT_EQ(f.Read(8, buffer, 3), 0u);
  EXPECT_EQ(f.Read(0, buffer, 3), 0u);
  EXPECT_EQ(*f.ReadAll(), std::string("hello\0!", 7));
}

TEST(File, ExclusiveOpenExcludesOtherOpensAcrossProcesses) {
  TempDir dir;
  const std::string path = dir.Prefix() + "taula.tmp";
  File holder;
  ASSERT_TRUE(holder.Open(path, Share::kExclusive, true));
  // OFD locks conflict between descriptors even in one process; a child shows the same.
  File second;
  EXPECT_FALSE(second.Open(path, Share::kReadShared, false));
  EXPECT_FALSE(second.Open(path, Share::kExclusive, true));
  const pid_t child = fork();
  if (child == 0) {
    File other;
    _exit(other.Open(path, Share::kReadWriteShared, true) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  holder.Close();
  EXPECT_TRUE(second.Open(path, Share::kExclusive, false));
}

TEST(File, SharedOpensCoexistAndMissingFilesFail) {
  TempDir dir;
  const std::string path = dir.Prefix() + "Nerl.ini";
  File a, b;
  EXPECT_FALSE(a.Open(path, Share::kReadShared, false));
  ASSERT_TRUE(a.Open(path, Share::kReadWriteShared, true));
  EXPECT_TRUE(b.Open(path, Share::kReadShared, false));
  EXPECT_FALSE(File().Open(dir.Prefix(), Share::kReadShared, false)) << "a directory is no file";
  EXPECT_FALSE(ReadFileShared(dir.Prefix() + "none").has_value());
  EXPECT_TRUE(DeleteFile(path));
  EXPECT_FALSE(FileExists(path));
}

// What another operator could leave where a work file belongs, in a folder without the sticky
// bit (so the kernel's protection of such folders does not help).
TEST(File, WritesNeverFollowALinkNorUseAnythingButARegularFile) {
  struct Plant {
    const char* what;
    std::function<void(const TempDir&, const std::string&)> make;
  };
  const Plant plants[] = {
      {"link to a victim file",
       [](const TempDir& d, const std::string& at) {
         std::filesystem::create_symlink(d.Prefix() + "victim", at);
       }},
      {"dangling link",
       [](const TempDir& d, const std::string& at) {
         std::filesystem::create_symlink(d.Prefix() + "made-elsewhere", at);
       }},
      {"FIFO",
       [](const TempDir&, const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
      {"directory",
       [](const TempDir&, const std::string& at) { std::filesystem::create_directory(at); }},
  };
  struct Opener {
    const char* how;
    std::function<bool(const std::string&)> open;
  };
  const Opener openers[] = {
      {"exclusive, created",
       [](const std::string& p) {
         return File().Open(p, Share::kExclusive, true, Access::kPrivate);
       }},
      {"shared write, created",
       [](const std::string& p) { return File().Open(p, Share::kReadWriteShared, true); }},
      {"shared write, existing",
       [](const std::string& p) { return File().Open(p, Share::kReadWriteShared, false); }},
      {"read-only, created",
       [](const std::string& p) { return File().Open(p, Share::kReadShared, true); }},
      {"appended", [](const std::string& p) { return AppendToFile(p, "line\r\n"); }},
  };
  for (const Plant& plant : plants) {
    for (const Opener& opener : openers) {
      TempDir dir;
      ::chmod(dir.path().c_str(), 0777);  // world-writable, no sticky bit
      dir.Write("victim", "precious");
      const std::string at = dir.Prefix() + "taula.tmp";
      plant.make(dir, at);
      EXPECT_FALSE(opener.open(at)) << plant.what << ", " << opener.how;
      EXPECT_EQ(dir.Read("victim"), "precious") << plant.what << ", " << opener.how;
      EXPECT_FALSE(std::filesystem::exists(dir.Prefix() + "made-elsewhere"))
          << plant.what << ", " << opener.how;
    }
  }
}

TEST(File, ReadsNeverWaitOnAFifoOrADevice) {
  TempDir dir;
  const std::string fifo = dir.Prefix() + "Sessio.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  // Without a writer on the other end, an ordinary open would wait for ever.
  EXPECT_FALSE(ReadFileShared(fifo).has_value());
  File help;
  EXPECT_FALSE(help.Open(fifo, Share::kReadShared, false));
  // A device that never ends is no file either.
  EXPECT_FALSE(ReadFileShared("/dev/zero").has_value());
  // An administrator's link to a settings file is still read: only writes refuse links.
  dir.Write("shared/Nerl.ini", "[Usuari]\r\n");
  std::filesystem::create_symlink(dir.Prefix() + "shared/Nerl.ini", dir.Prefix() + "Nerl.ini");
  EXPECT_EQ(ReadFileShared(dir.Prefix() + "Nerl.ini").value_or(""), "[Usuari]\r\n");
}

TEST(File, PrivateFilesAreTheOperatorsOwn) {
  TempDir dir;
  const mode_t oldMask = ::umask(0);
  const std::string fresh = dir.Prefix() + "WinPush.tmp";
  EXPECT_TRUE(File().Open(fresh, Share::kReadWriteShared, true, Access::kPrivate));
  const std::string shared = dir.Prefix() + "db.log";
  EXPECT_TRUE(AppendToFile(shared, "x"));
  ::umask(oldMask);
  struct stat st;
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u) << "files every station writes stay shared";

  // One left readable by an older version is made private at its next use.
  const std::string old = dir.Write("KAVCALC.TMP", "state");
  ::chmod(old.c_str(), 0644);
  EXPECT_TRUE(File().Open(old, Share::kReadWriteShared, true, Access::kPrivate));
  ASSERT_EQ(::stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second name for someone's file would be written like that file.
  const std::string victim = dir.Write("victim", "precious");
  ASSERT_EQ(::link(victim.c_str(), (dir.Prefix() + "taula.tmp").c_str()), 0);
  EXPECT_FALSE(File().Open(dir.Prefix() + "taula.tmp", Share::kExclusive, true, Access::kPrivate));
  EXPECT_EQ(dir.Read("victim"), "precious");

  // A work file another operator owns is not ours to use; only root can make one here.
  if (::geteuid() == 0) {
    const std::string foreign = dir.Write("Browse.tmp", "rows");
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    File f;
    EXPECT_FALSE(f.Open(foreign, Share::kReadWriteShared, true, Access::kPrivate));
    EXPECT_EQ(f.error(), EPERM);
  }
}

TEST(Environment, MapAndProcessLookups) {
  MapEnvironment env;
  env.Set("KAVROOT", "C:\\KAV\\");
  EXPECT_EQ(env.Get("KAVROOT"), "C:\\KAV\\");
  EXPECT_EQ(env.Get("KAVTMP"), "");
  setenv("ZC_TEST_VALUE", "pla\xc3\xa7", 1);
  EXPECT_EQ(ProcessEnvironment().Get("ZC_TEST_VALUE"), "pla\x87");
  EXPECT_EQ(ProcessEnvironment().Get("ZC_TEST_UNSET_VALUE"), "");
}

TEST(RunProcess, RunsAnArgumentVectorWithoutAShell) {
  TempDir dir;
  const std::string marker = dir.Prefix() + "a b;touch pwned $(touch pwned)";
  EXPECT_EQ(RunProcess({"touch", marker}), 0);
  EXPECT_TRUE(FileExists(marker));
  EXPECT_FALSE(FileExists("pwned"));
  EXPECT_EQ(RunProcess({"false"}), 1);
  EXPECT_EQ(RunProcess({"/no/such/program"}), -1);
  EXPECT_EQ(RunProcess({}), -1);
}

}  // namespace
}  // namespace platform
