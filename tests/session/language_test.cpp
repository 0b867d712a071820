/*
 * Tests translation lookups. TranslateWith picks one language's column from the text of a
 * comma-separated table whose first column is the key. Translate finds LOCALE/<program>.LNG under
 * the session's RootDir, creates the file empty when it is missing, and gives the text back when
 * there is no entry. LanguageFiles memoizes the parsed tables by file stamp, and Translator keeps
 * one reading for all the texts of a form. The file tests use real temporary directories and call
 * WaitUntilSettled so that a read can be kept. The permission tests run in a forked child without
 * root rights.
 */
#include "session/language.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "settled.h"
#include "support/temp_dir.h"

namespace session {
namespace {

using testing_support::TempDir;

// Entries: Catalan, Galician, Occitan, Spanish.
constexpr std::string_view kFile =
    "Sortir,Sa\xa1r,Sortir,Salir\r\n"
    "\"S\xa1, o no\",\"Si, ou non\",\"\xe3"
    "c, o non\",\"S\xa1, o no\"\r\n"
    "Nom,Nome,Nom,Nombre   \r\n"
    "Doble,Dobre,Doble,Doble primer\r\n"
    "Doble,X,X,Doble segon\r\n"
    "Final";

// The key is the Catalan column. GLG, OCI and SPA select the Galician, Occitan and Spanish
// columns. ENG and a blank code give the text back, and the key must match byte for byte.
TEST(TranslateWith, PicksTheItemOfTheLanguage) {
  struct Case {
    std::string_view code, text, expected;
  } cases[] = {
      {"SPA", "Sortir", "Salir"},
      {"GLG", "Sortir", "Sa\xa1r"},
      {"OCI", "Sortir", "Sortir"},
      {"SPA", "S\xa1, o no", "S\xa1, o no"},
      {"GLG", "S\xa1, o no", "Si, ou non"},
      {"SPA", "Nom", "Nombre   "},       // an unquoted text keeps its trailing blanks
      {"SPA", "Doble", "Doble primer"},  // the first entry of a key wins
      {"SPA", "sortir", "sortir"},       // letter case
      {"SPA", "Sortir ", "Sortir "},     // a trailing blank
      {"SPA", "Nom\x82s", "Nom\x82s"},   // no entry
      {"SPA", "Final", "Final"},         // the file ends right after the key
      {"ENG", "Sortir", "Sortir"},
      {"   ", "Sortir", "Sortir"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranslateWith(kFile, c.code, c.text), c.expected) << c.code << " " << c.text;
  }
}

// An entry without its Spanish item gives the text back, even after a trailing comma at end of
// file. An empty item ended by CR LF gives the empty text. Ctrl+Z counts as a character inside the
// item, but ends the file where the item starts.
TEST(TranslateWith, AnEntryCutShortByTheEndGivesNoTranslation) {
  EXPECT_EQ(TranslateWith("Nom,Nome,Nom", "SPA", "Nom"), "Nom");
  EXPECT_EQ(TranslateWith("Nom,Nome,Nom,", "SPA", "Nom"), "Nom");
  EXPECT_EQ(TranslateWith("Nom,Nome,Nom,\r\n", "SPA", "Nom"), "");
  EXPECT_EQ(TranslateWith("Nom,Nome,Nom,Nombre\x1a", "SPA", "Nom"), "Nombre\x1a");
  EXPECT_EQ(TranslateWith("Nom,Nome,Nom,\x1aNombre", "SPA", "Nom"), "Nom");
}

TEST(TranslateWith, ReadsEveryLineEndAlike) {
  const std::string crlf =
      "VERTICAL,VERTICAL,VERTICAL,VERTICAL\r\n"
      "CONCEPTES FIXOS,CONCEPTOS FIXOS,CONC\x90PTES FIXES,CONCEPTOS FIJOS\r\n"
      "\"Nom, curt\",Nome,Nom,\"Nombre, corto\"\r\n";
  const std::string lf =
      "VERTICAL,VERTICAL,VERTICAL,VERTICAL\n"
      "CONCEPTES FIXOS,CONCEPTOS FIXOS,CONC\x90PTES FIXES,CONCEPTOS FIJOS\n"
      "\"Nom, curt\",Nome,Nom,\"Nombre, corto\"\n";
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string_view text, code, expected;
  } cases[] = {
      {"VERTICAL", "SPA", "VERTICAL"},
      {"CONCEPTES FIXOS", "SPA", "CONCEPTOS FIJOS"},
      {"CONCEPTES FIXOS", "OCI", "CONC\x90PTES FIXES"},
      {"Nom, curt", "SPA", "Nombre, corto"},
  };
  // Each table is checked as CR LF, LF alone, and both forms behind a UTF-8 byte-order mark.
  for (const std::string& file : {crlf, lf, bom + crlf, bom + lf}) {
    for (const Case& c : cases) {
      EXPECT_EQ(TranslateWith(file, c.code, c.text), c.expected) << c.text << " in: " << file;
    }
    // The first entry's key must not carry the byte-order mark.
    EXPECT_EQ(TranslateWith(file, "SPA", "VERTICALCONCEPTES FIXOS"), "VERTICALCONCEPTES FIXOS");
  }
}

// SessionIn gives a Session rooted in this test's temporary root with the given language code.
// FileExists checks only the ZCONCTAB table.
class TranslateTest : public ::testing::Test {
 protected:
  Session SessionIn(std::string code) {
    Session s;
    s.RootDir = root.Prefix();
    s.LanguageCode = std::move(code);
    return s;
  }
  bool FileExists() const { return std::filesystem::exists(root.path() / "LOCALE/ZCONCTAB.LNG"); }

  TempDir root;
};

// Catalan is the key column, so the text comes back with no lookup and no file is created.
TEST_F(TranslateTest, CatalanTouchesNoFile) {
  std::filesystem::create_directories(root.path() / "LOCALE");
  EXPECT_EQ(Translate(SessionIn("CAT"), "ZCONCTAB", "Sortir"), "Sortir");
  EXPECT_FALSE(FileExists());
}

TEST_F(TranslateTest, AMissingFileIsCreatedEmptyForEveryOtherCode) {
  for (const char* code : {"   ", "ENG", "SPA"}) {
    std::filesystem::create_directories(root.path() / "LOCALE");
    EXPECT_EQ(Translate(SessionIn(code), "ZCONCTAB", "Sortir"), "Sortir") << code;
    EXPECT_TRUE(FileExists()) << code;
    EXPECT_EQ(root.Read("LOCALE/ZCONCTAB.LNG"), "");
    // Removed so that the next code starts again without the file.
    std::filesystem::remove(root.path() / "LOCALE/ZCONCTAB.LNG");
  }
}

TEST_F(TranslateTest, ReadsTheProgramsFileUnderTheRoot) {
  root.Write("LOCALE/ZCONCTAB.LNG", kFile);
  EXPECT_EQ(Translate(SessionIn("SPA"), "ZCONCTAB", "Sortir"), "Salir");
  EXPECT_EQ(Translate(SessionIn("GLG"), "ZCONCTAB", "Nom"), "Nome");
  // A different program name uses its own file, which is absent here, so the text comes back.
  EXPECT_EQ(Translate(SessionIn("SPA"), "ALTRE", "Sortir"), "Sortir");
}

TEST_F(TranslateTest, AnUnchangedFileIsReadOnceAndAChangedOneAtTheNextLookup) {
  namespace fs = std::filesystem;
  const std::string file = root.Write("LOCALE/ZCONCTAB.LNG", kFile);
  const Session spanish = SessionIn("SPA");
  // A private memo, so that reads() counts only this test's lookups.
  LanguageFiles files(&LanguageTable::Parse);
  // Read, rewritten in place with the same size and read again at once, as fast as it goes:
  // the second version may carry the first one's stamp.
  EXPECT_EQ(Translate(files, spanish, "ZCONCTAB", "Sortir"), "Salir");
  std::string sameSize(kFile);
  // Salir becomes Salid, five letters for five, so the size stays the same and the stamp may not
  // tell the two versions apart.
  sameSize.replace(sameSize.find("Salir"), 5, "Salid");
  root.Write("LOCALE/ZCONCTAB.LNG", sameSize);
  // The first read was still inside the settling window, so this lookup reads the file again and
  // sees the new text.
  EXPECT_EQ(Translate(files, spanish, "ZCONCTAB", "Sortir"), "Salid");

  WaitUntilSettled(file);
  const std::int64_t reads = files.reads();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Translate(files, spanish, "ZCONCTAB", "Nom"), "Nombre   ");
  // Exactly one read after settling: the earlier read was not trusted, and this one is kept for
  // all 20 lookups.
  EXPECT_EQ(files.reads(), reads + 1);

  struct Case {
    const char* name;
    std::function<void()> change;
    std::string_view expected;
  } cases[] = {
      {"rewritten in place, same size",
       [&] { root.Write("LOCALE/ZCONCTAB.LNG", "Nom,Nome,Nom,Nombra   "); }, "Nombra   "},
      {"replaced by a rename",
       [&] { fs::rename(root.Write("LOCALE/new", "Nom,Nome,Nom,Nombre   "), file); }, "Nombre   "},
      // A missing file is created empty again, as at any lookup.
      {"deleted", [&] { fs::remove(file); }, "Nom"},
  };
  std::string_view before = "Nombre   ";
  for (const Case& c : cases) {
    // Waiting first makes the lookup before the change a kept read, so the change must be noticed
    // from the stamp alone.
    WaitUntilSettled(file);
    EXPECT_EQ(Translate(files, spanish, "ZCONCTAB", "Nom"), before) << c.name;
    c.change();
    EXPECT_EQ(Translate(files, spanish, "ZCONCTAB", "Nom"), c.expected) << c.name;
    before = c.expected;
  }
  EXPECT_TRUE(FileExists());
  // The deleted case leaves the file created again with nothing in it.
  EXPECT_EQ(root.Read("LOCALE/ZCONCTAB.LNG"), "");
}

TEST_F(TranslateTest, AFormsTextsComeFromOneReadingOfTheFile) {
  const std::string file = root.Write("LOCALE/ZCONCTAB.LNG", kFile);
  const Session spanish = SessionIn("SPA");
  // The first Translate call reads the file; later calls on the same Translator use that reading.
  Translator form(spanish, "ZCONCTAB");
  EXPECT_EQ(form.Translate("Sortir"), "Salir");
  root.Write("LOCALE/ZCONCTAB.LNG", "Nom,Nome,Nom,Nombra   ");
  // The file was rewritten, but this form still answers from the version its first text came from.
  EXPECT_EQ(form.Translate("Nom"), "Nombre   ") << "the version its first text came from";
  EXPECT_EQ(Translator(spanish, "ZCONCTAB").Translate("Nom"), "Nombra   ") << "the next form";

  std::filesystem::remove(file);
  Translator missing(spanish, "ZCONCTAB");
  EXPECT_EQ(missing.Translate("Nom"), "Nom");
  EXPECT_TRUE(FileExists()) << "created empty, as any lookup does";
  // Made while the file exists. The lookup below, after the removal, shows Catalan does not
  // recreate the file.
  Translator catalan(SessionIn("CAT"), "ZCONCTAB");
  std::filesystem::remove(file);
  EXPECT_EQ(catalan.Translate("Nom"), "Nom");
  EXPECT_FALSE(FileExists());
}

// With no LOCALE directory, nothing is created, the directory included.
TEST_F(TranslateTest, WithoutALocaleFolderTheTextComesBack) {
  EXPECT_EQ(Translate(SessionIn("SPA"), "ZCONCTAB", "Sortir"), "Sortir");
  EXPECT_FALSE(std::filesystem::exists(root.path() / "LOCALE"));
}

// Runs `check` in a child process without root's right to write any file, so that file
// permissions bite as they do for an operator; returns the child's exit code, or 77 when root
// cannot be given up here.
int RunAsOperator(const std::function<int()>& check) {
  // The child drops root rights if it has them and exits with check's result, or with 77 if it
  // cannot drop them. The parent waits for it.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // 128 marks a child that did not exit normally, for example one killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(TranslateTest, AReadOnlyLocaleIsStillRead) {
  namespace fs = std::filesystem;
  root.Write("LOCALE/ZCONCTAB.LNG", kFile);
  const fs::path locale = root.path() / "LOCALE";
  // The root stays searchable by anyone, so the dropped user can still reach LOCALE.
  fs::permissions(root.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(locale / "ZCONCTAB.LNG",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The table becomes read-only and LOCALE readable and searchable but not writable.
  fs::permissions(locale, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  const Session spanish = SessionIn("SPA");
  const std::string file = (locale / "ZCONCTAB.LNG").string();
  const std::string missing = (locale / "ALTRE.LNG").string();
  const int code = RunAsOperator([&] {
    // Without these the case would prove nothing.
    if (::open(file.c_str(), O_RDWR) >= 0) return 2;
    if (::access(locale.c_str(), W_OK) == 0) return 3;
    if (Translate(spanish, "ZCONCTAB", "Sortir") != "Salir") return 4;
    if (Translate(spanish, "ZCONCTAB", "Nom") != "Nombre   ") return 5;
    // A missing file that cannot be created gives no translation, and nothing else happens.
    if (Translate(spanish, "ALTRE", "Sortir") != "Sortir") return 6;
    if (::access(missing.c_str(), F_OK) == 0) return 7;
    return 0;
  });
  // Write rights come back to LOCALE before the result is checked, so a skip or a failure does not
  // leave it unwritable.
  fs::permissions(locale, fs::perms::owner_all, fs::perm_options::add);
  if (code == 77) GTEST_SKIP() << "cannot give up root to make permissions bite";
  EXPECT_EQ(code, 0) << "2, 3: permissions did not bite; 4, 5: not read; 6, 7: missing file";
}

TEST_F(TranslateTest, AFileMadeUnreadableTranslatesNoLonger) {
  namespace fs = std::filesystem;
  const std::string file = root.Write("LOCALE/ZCONCTAB.LNG", kFile);
  fs::permissions(root.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // The operator owns the file here, so it can take its own right to read it away.
  if (::geteuid() == 0 && ::chown(file.c_str(), 65534, 65534) != 0) FAIL() << "chown";
  const Session spanish = SessionIn("SPA");
  const int code = RunAsOperator([&] {
    LanguageFiles files(&LanguageTable::Parse);
    // Settled first, so a later reread can only come from the stamp changing.
    WaitUntilSettled(file);
    if (Translate(files, spanish, "ZCONCTAB", "Sortir") != "Salir") return 2;
    // chmod moves the change time, so the stamp differs and the memo tries the read, which now
    // fails.
    if (::chmod(file.c_str(), 0) != 0) return 3;
    if (::access(file.c_str(), R_OK) == 0) return 4;
    if (Translate(files, spanish, "ZCONCTAB", "Sortir") != "Sortir") return 5;
    if (::chmod(file.c_str(), 0644) != 0) return 6;
    // With read rights back, the lookup reads the file again instead of keeping the failed state.
    if (Translate(files, spanish, "ZCONCTAB", "Sortir") != "Salir") return 7;
    return 0;
  });
  if (code == 77) GTEST_SKIP() << "cannot give up root to make permissions bite";
  EXPECT_EQ(code, 0) << "2, 7: not read; 3, 6: chmod failed; 4: permissions did not bite; "
                        "5: the unreadable file was still used";
}

}  // namespace
}  // namespace session
