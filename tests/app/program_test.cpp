/*
 * Drives the whole Program against a temporary copy of the shipped installation, with a virtual
 * console fed scripted keys, a map environment and a fake timer. Each program test copies
 * data/root, points KAVROOT (and sometimes KAVTMP) at temporary folders, runs Program::Run and
 * then checks the screen, beeps, pending keys and the files left on disk. Keys must be pushed
 * before Run, since the program reads them in order while it runs. A separate group checks
 * InstallationPathProblem's length limits without running anything.
 */
#include "app/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/command_line.h"
#include "platform/virtual_console.h"
#include "support/temp_dir.h"

namespace app {
namespace {

// A copy of the default installation root.
void PrepareRoot(const testing_support::TempDir& root) {
  // Copies the shipped tree recursively; copying fails if the target already holds entries of the
  // same names, so each test needs a fresh TempDir.
  std::filesystem::copy(std::string(ZC_SOURCE_DIR) + "/data/root", root.path(),
                        std::filesystem::copy_options::recursive);
  // DADES holds the record files; the program creates the concept file there from its template, as
  // the first test checks.
  std::filesystem::create_directories(root.path() / "DADES");
}

// Runs the program to its end, which must be 0, and comes back to the test's working directory
// (the program changes into its root).
void RunProgram(platform::Console& console, const platform::Environment& env,
                platform::Timer& timer) {
  // EXPECT_EQ does not return early, so the directory is put back even when the exit code is
  // wrong.
  const auto here = std::filesystem::current_path();
  Program program(console, env, timer);
  EXPECT_EQ(program.Run(), 0);
  std::filesystem::current_path(here);
}

TEST(Program, StartsInTheRootHidesTheCursorAndEndsWithZero) {
  testing_support::TempDir root;
  PrepareRoot(root);
  platform::MapEnvironment env;
  env.Set("KAVROOT", root.Prefix());
  platform::VirtualConsole console;
  console.PushKey(27);  // leave the grid at once
  platform::FakeTimer timer;
  const auto here = std::filesystem::current_path();
  Program program(console, env, timer);
  EXPECT_EQ(program.Run(), 0);
  // canonical resolves any symlink in the temporary path, because current_path reports the
  // resolved directory.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(root.path()));
  std::filesystem::current_path(here);
  // A cursor size of 0 means the program left the cursor hidden.
  EXPECT_EQ(console.CursorSize(), 0);
  EXPECT_EQ(program.ProgramCode(), "ZCONCTAB");
  EXPECT_TRUE(std::filesystem::exists(root.path() / "DADES/TVRebut.dat"))
      << "the concept file is created from its template";
  EXPECT_EQ(program.recordFiles().Entry(40).fileNumber, 0) << "and released at the end";
}

// Another operator's plants in a terminal directory without the sticky bit: a FIFO where the
// session settings belong does not hold the start-up, and a link where the work file belongs
// is refused with the work file's message instead of being written through.
TEST(Program, PlantsInTheTerminalDirectoryAreNeitherWaitedOnNorWrittenThrough) {
  testing_support::TempDir root;
  PrepareRoot(root);
  // The terminal directory, made world-writable without the sticky bit just below, so any user
  // could plant entries in it.
  testing_support::TempDir temp;
  ::chmod(temp.path().c_str(), 0777);
  // Opening a FIFO for reading blocks until a writer appears, so the run ending at all shows these
  // two were not waited on.
  ASSERT_EQ(::mkfifo((temp.Prefix() + "Sessio.ini").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((temp.Prefix() + "NerlTerm.ini").c_str(), 0666), 0);
  const std::string victim = root.Write("victim.txt", "precious");
  // taula.tmp is the work file's name; its link aims at a file whose content must survive the run.
  std::filesystem::create_symlink(victim, temp.path() / "taula.tmp");
  // This link's target does not exist, so following it would create made-elsewhere, which is
  // checked at the end.
  std::filesystem::create_symlink(root.Prefix() + "made-elsewhere", temp.path() / "WinPush.tmp");
  platform::MapEnvironment env;
  env.Set("KAVROOT", root.Prefix());
  env.Set("KAVTMP", temp.Prefix());
  platform::VirtualConsole console;
  bool told = false;
  // Called at each wait for input, so the message is caught while it is on screen rather than
  // after later redraws.
  console.SetWaitHook([&](std::size_t) {
    told = told ||
           console.ScreenText().find("NO ES POT OBRIR EL FITXER DE TREBALL") != std::string::npos;
  });
  console.PushKey(13);  // the message's key
  console.PushKey(27);
  platform::FakeTimer timer;
  RunProgram(console, env, timer);
  EXPECT_TRUE(told) << "the work file's own message";
  EXPECT_EQ(root.Read("victim.txt"), "precious");
  EXPECT_FALSE(std::filesystem::exists(root.path() / "made-elsewhere"));
}

// A folder path of exactly `size` bytes made of names of 100 bytes or fewer.
std::string Deep(std::size_t size) {
  // A '/' goes at every size that is a multiple of 101; for example, Deep(205) is '/', 100 'd',
  // '/', 100 'd', '/', 2 'd'.
  std::string path;
  while (path.size() < size) path += path.size() % 101 == 0 ? '/' : 'd';
  return path;
}

TEST(InstallationPaths, TheRootLeavesRoomForTheRecordFileAndTheTerminalDirectoryForItsFiles) {
  const std::string root238 = "/" + std::string(236, 'r') + "/";  // + DADES/TVRebut.dat = 255
  // An empty problem means the paths are accepted; otherwise the returned message must start with
  // the given text, and it may go on after it.
  struct Case {
    std::string root, temp, problem;
  } cases[] = {
      {root238, "", ""},
      {"/" + std::string(237, 'r') + "/", "", "KAVROOT is too long (239 bytes)"},
      {"", "/" + std::string(255, 't'), ""},
      {"", "/" + std::string(256, 't'), "KAVTMP holds a folder name of 256 bytes"},
      {"", Deep(4082), ""},  // + "/NerlTerm.ini" = 4095
      {"", Deep(4083), "KAVTMP is too long (4083 bytes)"},
      {"", std::string(5000, '/'), "KAVTMP is too long (5000 bytes)"},
  };
  // Each case sets both variables, with an empty string for the one it does not test.
  for (const Case& c : cases) {
    platform::MapEnvironment env;
    env.Set("KAVROOT", c.root);
    env.Set("KAVTMP", c.temp);
    const std::string problem = InstallationPathProblem(env);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "") << c.root.size() << " " << c.temp.size();
    } else {
      // rfind from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    }
  }
}

TEST(Program, ABrokenFormIsReportedAndTouchesNoRecordFile) {
  testing_support::TempDir root;
  PrepareRoot(root);
  // A form cut after its first line.
  root.Write("FORMS/ZCONCTAB.KFM", "1,120\r\n");
  platform::MapEnvironment env;
  env.Set("KAVROOT", root.Prefix());
  platform::VirtualConsole console;
  console.PushKey(13);
  platform::FakeTimer timer;
  RunProgram(console, env, timer);
  // One beep for the message, the pushed Enter consumed to close it, and no concept file created,
  // so the program ended before opening it.
  EXPECT_EQ(console.beeps(), 1);
  EXPECT_EQ(console.PendingEvents(), 0u) << "the message waited for the key";
  EXPECT_FALSE(std::filesystem::exists(root.path() / "DADES/TVRebut.dat"));
}

TEST(Program, AFormWhosePageOneCannotHoldTheConceptsIsRefused) {
  testing_support::TempDir root;
  PrepareRoot(root);
  std::string form = root.Read("FORMS/ZCONCTAB.KFM");
  const std::string keys = "\"4900,5100,d,1b,4800,5000\"";
  ASSERT_NE(form.find(keys), std::string::npos);
  form.replace(form.find(keys), keys.size(), "\"4900,d,1b,4800,5000\"");  // no Page Down
  root.Write("FORMS/ZCONCTAB.KFM", form);
  platform::MapEnvironment env;
  env.Set("KAVROOT", root.Prefix());
  platform::VirtualConsole console;
  std::string shown;
  console.SetWaitHook([&](std::size_t) { shown = console.ScreenText(); });
  console.PushKey(13);
  console.PushKey(27);  // had the grid been shown: to its first cell,
  console.PushKey(27);  // and out
  platform::FakeTimer timer;
  RunProgram(console, env, timer);
  EXPECT_NE(shown.find("les tecles de sortida de la p\x85gina 1"), std::string::npos) << shown;
  // Both Esc keys still queued show that the grid never read input.
  EXPECT_EQ(console.PendingEvents(), 2u);
  EXPECT_FALSE(std::filesystem::exists(root.path() / "DADES/TVRebut.dat"));
}

// EXPECT_EXIT runs the block in a child process; WaitEvent with no queued key calls the end
// handler, and EndNow must end the process with 0 there, because a return from WaitEvent leads to
// code 3 or 4.
TEST(ProgramDeathTest, InputEndingEndsTheProgramWithZero) {
  platform::MapEnvironment env;
  platform::VirtualConsole console;
  platform::FakeTimer timer;
  Program program(console, env, timer);
  bool restored = false;
  program.restoreConsole = [&] { restored = true; };
  console.SetEndHandler([&] { program.EndNow(); });
  EXPECT_EXIT(
      {
        console.WaitEvent();
        std::exit(restored ? 3 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace app
