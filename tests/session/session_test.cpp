/*
 * Tests SetUpSession, which builds a Session from a MapEnvironment and up to three ini files.
 * KAVROOT and KAVTMP give the root and temporary directories, Sessio.ini the menu and terminal
 * directory, NerlTerm.ini the screen palette, date and language, and Nerl.ini a fallback language.
 * The tests check backslash endings, defaults when files or keys are missing, the TERM fallback
 * and the choice of platform tag.
 */
#include "session/session.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace session {
namespace {

using platform::MapEnvironment;
using testing_support::TempDir;

// Each test gets three fresh directories and an empty environment.
class SessionTest : public ::testing::Test {
 protected:
  TempDir root, temp, term;
  MapEnvironment env;
};

TEST_F(SessionTest, TempDirGetsItsBackslash) {
  struct Case {
    std::string kavtmp, tempDir;
  } cases[] = {{"C:\\TMP", "C:\\TMP\\"}, {"C:", "C:"}, {"C:\\TMP\\", "C:\\TMP\\"}};
  for (const Case& c : cases) {
    env.Set("KAVTMP", c.kavtmp);
    EXPECT_EQ(SetUpSession(env).TempDir, c.tempDir) << c.kavtmp;
  }
}

TEST_F(SessionTest, ReadsAllThreeFiles) {
  env.Set("KAVROOT", root.Prefix());
  env.Set("KAVTMP", temp.Prefix());
  temp.Write("Sessio.ini", "[Menu]\r\nTitol=Rebuts\r\nNomMenu=ZCONCTAB\r\n[Terminal]\r\nDir=" +
                               term.Prefix() + "\r\n");
  temp.Write("NerlTerm.ini",
             "[Pantalla]\r\nSeleccio=2\r\nCol0=01020304050607080910\r\nCol2=0714\r\n"
             "[Sistema]\r\nData=20240115\r\nIdioma=SPANISH\r\n");
  const Session s = SetUpSession(env);
  EXPECT_EQ(s.RootDir, root.Prefix());
  EXPECT_EQ(s.TempDir, temp.Prefix() + "\\");
  EXPECT_EQ(s.TermDir, term.Prefix() + "\\");
  EXPECT_EQ(s.MenuTitle, " Rebuts ");
  EXPECT_EQ(s.HelpTopic, "ZCONCTAB");
  // Seleccio=2 selects Col2, whose "0714" fills only the first pair with 7 and 14; the other pairs
  // stay zero.
  const StylePaletteTable palette = {{{7, 14}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}};
  EXPECT_EQ(s.StylePalette, palette);
  EXPECT_EQ(s.SessionDate, "\x94\x98\x81\x8f");
  // The test expects the code SPA from Idioma=SPANISH.
  EXPECT_EQ(s.LanguageCode, "SPA");
  EXPECT_EQ(s.PlatformTag, "DOS");
}

TEST_F(SessionTest, WithoutKavtmpTheTerminalDirectoryServes) {
  // Sessio.ini is looked for in the current directory, NerlTerm.ini in the terminal's.
  const std::string here = std::filesystem::current_path();
  std::filesystem::current_path(temp.path());
  temp.Write("Sessio.ini", "[Terminal]\r\nDir=" + term.path().string() + "\r\n");
  term.Write("NerlTerm.ini", "[Sistema]\r\nIdioma=GLG\r\n");
  const Session s = SetUpSession(env);
  // The working directory is restored before any check, so a failure does not leave it moved.
  std::filesystem::current_path(here);
  EXPECT_EQ(s.TempDir, term.path().string() + "\\");
  EXPECT_EQ(s.TermDir, s.TempDir);
  EXPECT_EQ(s.LanguageCode, "GLG");
}

TEST_F(SessionTest, DefaultsWhenNothingIsThere) {
  env.Set("KAVROOT", root.Prefix());
  env.Set("KAVTMP", temp.Prefix());
  Session s = SetUpSession(env);
  const StylePaletteTable palette = {{{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}}};
  EXPECT_EQ(s.StylePalette, palette);
  // An empty title still gets its blank on each side.
  EXPECT_EQ(s.MenuTitle, "  ");
  EXPECT_EQ(s.SessionDate, "");
  EXPECT_EQ(s.LanguageCode, "   ");
  // Only Nerl.ini names a language.
  root.Write("Nerl.ini", "[Usuari]\r\nIdioma=OCI\r\n");
  temp.Write("NerlTerm.ini", "[Sistema]\r\nIdioma=   \r\n[Pantalla]\r\nSeleccio=x\r\n");
  s = SetUpSession(env);
  EXPECT_EQ(s.LanguageCode, "OCI");
  // Neither file gives a usable palette, so the defaults stay.
  EXPECT_EQ(s.StylePalette, palette) << "no Seleccio number selects Col0, absent here";
}

TEST_F(SessionTest, TermIsATerminalDirectoryOnlyWhenItIsADirectory) {
  env.Set("KAVTMP", temp.Prefix());
  env.Set("TERM", "xterm-256color");
  // A TERM value that is not an existing directory gives no terminal directory.
  EXPECT_EQ(SetUpSession(env).TermDir, "");
  env.Set("TERM", term.path().string());
  EXPECT_EQ(SetUpSession(env).TermDir, term.path().string() + "\\");
}

TEST_F(SessionTest, PlatformTag) {
  struct Case {
    const char* userAgent;
    const char* accept;
    const char* windir;
    const char* systemRoot;
    const char* tag;
  } cases[] = {
      {"", "", "", "", "DOS"},
      {"Mozilla", "", "C:\\W", "", "CGI"},
      {"", "text/html", "C:\\W", "", "CGI"},
      {"", "", "C:\\W", "", "WIN"},
      {"", "", "", "C:\\W", "WIN"},
  };
  for (const Case& c : cases) {
    env.Set("HTTP_USER_AGENT", c.userAgent);
    env.Set("HTTP_ACCEPT", c.accept);
    env.Set("WINDIR", c.windir);
    env.Set("SYSTEMROOT", c.systemRoot);
    EXPECT_EQ(SetUpSession(env).PlatformTag, c.tag);
  }
}

}  // namespace
}  // namespace session
