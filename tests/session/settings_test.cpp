/*
 * Tests ReadSetting, which finds a key's value within a section of an ini-style file, and
 * MakeTextSettings, which takes number and date settings from the root's Nerl.ini. ReadSetting
 * comes in two forms: one reads the file at every call, and one goes through a SettingsFiles memo
 * that rereads only when the file's stamp changes. kCases pins down the parsing rules through the
 * uncached form, and the memo test checks each kind of file change the stamp must reveal.
 */
#include "session/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "settled.h"
#include "support/temp_dir.h"

namespace session {
namespace {

// One parsing rule: file text, the section and key to look up, and the value expected.
struct Case {
  const char* name;
  std::string file;
  std::string section, key;
  std::string expected;
};

const Case kCases[] = {
    {"section header with blanks and lower case", "[ menu ]\r\n  titol=Rebre\r\n", "Menu", "Titol",
     "Rebre"},
    {"value keeps blanks around it up to the comment", "[Menu]\r\nTitol = Rebre ; note\r\n", "Menu",
     "Titol", " Rebre "},
    {"quoted path loses its quotes", "[S]\r\nDir=\"C:\\A B\\\"\r\n", "S", "Dir", "C:\\A B\\"},
    {"a blank before the quote keeps both quotes", "[S]\r\nDir= \"C:\\A\"\r\n", "S", "Dir",
     " \"C:\\A\""},
    {"two quotes give the empty text", "[S]\r\nK=\"\"\r\n", "S", "K", ""},
    {"one quote stays", "[S]\r\nK=\"\r\n", "S", "K", "\""},
    {"a semicolon cuts the value", "[S]\r\nK=a;b\r\n", "S", "K", "a"},
    {"first of two keys wins", "[S]\r\nK=1\r\nK=2\r\n", "S", "K", "1"},
    {"a second section of the same name is not searched", "[S]\r\nA=1\r\n[T]\r\n[S]\r\nK=2\r\n",
     "S", "K", ""},
    {"a key before any header is never found", "K=1\r\n[S]\r\n", "S", "K", ""},
    {"a header without its bracket opens the section", "[Sistema\r\nData=20240115\r\n", "Sistema",
     "Data", "20240115"},
    {"names compare without blanks and case", "[Pantalla]\r\nCOL0  =0714\r\n", " pantalla ",
     " col0 ", "0714"},
    {"a commented header is ignored", ";[S]\r\n[T]\r\nK=1\r\n", "S", "K", ""},
    {"a line without = is skipped", "[S]\r\nnothing here\r\nK=v\r\n", "S", "K", "v"},
    {"the next header ends the section", "[S]\r\n[T]\r\nK=v\r\n", "S", "K", ""},
    {"empty value", "[S]\r\nK=\r\n", "S", "K", ""},
    {"value runs to the end of a file without a line end", "[S]\r\nK=end", "S", "K", "end"},
    {"a tab is an ordinary character", "[S]\r\n\tK=1\r\nK=2\r\n", "S", "K", "2"},
    {"value after the first =", "[S]\r\nK=a=b\r\n", "S", "K", "a=b"},
    {"lone LF line ends (files edited on this host)", "[S]\nA=1\nK=2\n", "S", "K", "2"},
    {"leading blanks before the header", "   [S]\r\nK=v\r\n", "S", "K", "v"},
};

TEST(ReadSetting, FindsValuesAsTheSuiteWritesThem) {
  testing_support::TempDir dir;
  for (const Case& c : kCases) {
    // Each case overwrites the same file, so no case can see another's contents.
    const std::string path = dir.Write("s.ini", c.file);
    EXPECT_EQ(ReadSetting(path, c.section, c.key), c.expected) << c.name;
  }
}

TEST(ReadSetting, ReadsEveryLineEndAlike) {
  testing_support::TempDir dir;
  const std::string bom = "\xEF\xBB\xBF";
  const std::string crlf = "[Usuari]\r\nIdioma=SPA\r\n[Menu]\r\nTitol=Rebre\r\n";
  const std::string lf = "[Usuari]\nIdioma=SPA\n[Menu]\nTitol=Rebre\n";
  for (const std::string& file : {crlf, lf, bom + crlf, bom + lf}) {
    const std::string path = dir.Write("s.ini", file);
    EXPECT_EQ(ReadSetting(path, "Usuari", "Idioma"), "SPA") << file;
    EXPECT_EQ(ReadSetting(path, "Menu", "Titol"), "Rebre") << file;
  }
}

TEST(ReadSetting, MissingFileGivesTheEmptyText) {
  EXPECT_EQ(ReadSetting("/nonexistent/Nerl.ini", "Usuari", "Idioma"), "");
  // An empty path behaves like a missing file.
  EXPECT_EQ(ReadSetting("", "Usuari", "Idioma"), "");
}

TEST(ReadSetting, ReadsTheFileAfreshAtEveryCall) {
  testing_support::TempDir dir;
  const std::string path = dir.Write("s.ini", "[S]\r\nK=1\r\n");
  EXPECT_EQ(ReadSetting(path, "S", "K"), "1");
  dir.Write("s.ini", "[S]\r\nK=2\r\n");
  EXPECT_EQ(ReadSetting(path, "S", "K"), "2");
}

TEST(ReadSetting, AnUnchangedFileIsReadOnceAndAChangedOneAtTheNextLookup) {
  namespace fs = std::filesystem;
  testing_support::TempDir dir;
  const std::string path = dir.Write("Nerl.ini", "[Usuari]\r\nIdioma=SPA\r\nDecCaracter=,\r\n");
  SettingsFiles files(&SettingsFile::Parse);
  // The write has settled, so the first read is kept for every later lookup.
  WaitUntilSettled(path);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(ReadSetting(files, path, "Usuari", "Idioma"), "SPA");
    EXPECT_EQ(ReadSetting(files, path, "Usuari", "DecCaracter"), ",");
  }
  // Forty lookups across two keys need one read, since a single parse serves any key of the file.
  EXPECT_EQ(files.reads(), 1);

  struct Change {
    const char* name;
    std::function<void()> change;
    std::string_view expected;
  } cases[] = {
      {"rewritten in place, same size",
       [&] { dir.Write("Nerl.ini", "[Usuari]\r\nIdioma=GLG\r\nDecCaracter=,\r\n"); }, "GLG"},
      {"rewritten and its times set back, as a copy keeping times does",
       [&] {
         // The old times are taken before the rewrite so they can be put back afterwards.
         struct stat before;
         ::stat(path.c_str(), &before);
         dir.Write("Nerl.ini", "[Usuari]\r\nIdioma=OCI\r\nDecCaracter=,\r\n");
         // Modified time is set back to its old value. Setting times still moves the change time,
         // so the stamp must differ through that field.
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, path.c_str(), times, 0);
       },
       "OCI"},
      {"replaced by a rename",
       [&] {
         // The rename gives the path a new inode even when size and times match.
         fs::rename(dir.Write("new.ini", "[Usuari]\r\nIdioma=CAT\r\nDecCaracter=,\r\n"), path);
       },
       "CAT"},
      {"deleted", [&] { fs::remove(path); }, ""},
  };
  std::string_view before = "SPA";
  for (const Change& c : cases) {
    // Waiting makes the lookup before each change a kept read.
    WaitUntilSettled(path);
    EXPECT_EQ(ReadSetting(files, path, "Usuari", "Idioma"), before) << c.name;
    c.change();
    EXPECT_EQ(ReadSetting(files, path, "Usuari", "Idioma"), c.expected) << c.name;
    before = c.expected;
  }
}

TEST(MakeTextSettings, ReadsTheRootsNerlIniWhenAValueIsFirstNeeded) {
  testing_support::TempDir root;
  text::TextSettings settings = MakeTextSettings(root.Prefix());
  // Written after the settings were made: what counts is the file at first use.
  root.Write("Nerl.ini",
             "[Menu]\r\nDecCaracter=;\r\n[Usuari]\r\nDecCaracter=,\r\nMilCaracter=_\r\n"
             "DatCaracter=-\r\nDatOrdre=AMD\r\n");
  // The [Menu] DecCaracter is ignored; only [Usuari] values are taken.
  text::LoadNumberSeparators(settings);
  text::LoadDateSettings(settings);
  EXPECT_EQ(settings.decimalSeparator, ',');
  EXPECT_EQ(settings.thousandsSeparator, '_');
  EXPECT_EQ(settings.DateSeparator, '-');
  EXPECT_EQ(settings.DateOrder, "AMD");

  testing_support::TempDir empty;
  text::TextSettings defaults = MakeTextSettings(empty.Prefix());
  text::LoadNumberSeparators(defaults);
  text::LoadDateSettings(defaults);
  // With no Nerl.ini, each value keeps its default.
  EXPECT_EQ(defaults.decimalSeparator, '\'');
  EXPECT_EQ(defaults.thousandsSeparator, '.');
  EXPECT_EQ(defaults.DateSeparator, '/');
  EXPECT_EQ(defaults.DateOrder, "DMA");
}

}  // namespace
}  // namespace session
