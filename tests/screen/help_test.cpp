#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/key_codes.h"
#include "screen/help_line.h"
#include "screen/screen.h"
#include "screen_fixture.h"

namespace screen {
namespace {

using namespace platform::keys;

// Help files are read under the installation root.
class HelpTest : public ScreenFixture {
 protected:
  HelpTest() { session_.RootDir = dir_.Prefix(); }

  // A help file of `count` lines "Line n", each padded to the 80-byte line length.
  void WriteNumberedHelp(const std::string& topic, int count) {
    std::string bytes;
    for (int n = 1; n <= count; ++n) {
      std::string line = "Line " + std::to_string(n);
      line.resize(80, ' ');
      bytes += line;
    }
    dir_.Write("AJUDA/" + topic + ".HLP", bytes);
  }

  // The line number shown on interior row r (screen row 4 + r), 0 for a blank row.
  int ShownLine(int r) const {
    const std::string row = console_.RowText(4 + r);
    return row.compare(2, 5, "Line ") == 0 ? std::atoi(row.c_str() + 7) : 0;
  }

  // Runs the viewer on `topic`; every time it waits for input, `look` is called and the next
  // event of `events` goes in (Esc once they are used up).
  void RunViewer(std::string_view topic, std::vector<platform::InputEvent> events,
                 const std::function<void()>& look) {
    std::size_t next = 0;
    console_.SetEndHandler([&] {
      look();
      console_.PushEvent(next < events.size() ? events[next++]
                                              : platform::InputEvent::Key(kKeyEsc));
    });
    screen_.ShowHelp(topic);
    console_.SetEndHandler(nullptr);
  }
};

TEST_F(HelpTest, PagesThroughA40LineFileAsTheTableSays) {
  WriteNumberedHelp("ZCONCTAB", 40);
  std::vector<std::pair<int, int>> shown;
  RunViewer("ZCONCTAB",
            {platform::InputEvent::Key(kKeyPageDown), platform::InputEvent::Key(kKeyPageDown),
             platform::InputEvent::Key(kKeyPageUp), platform::InputEvent::Key(kKeyPageUp),
             platform::InputEvent::Key(kKeyEnd), platform::InputEvent::Key(kKeyHome),
             platform::InputEvent::Key(kKeyDown), platform::InputEvent::Key(kKeyUp)},
            [&] {
              for (int r = 2; r <= 17; ++r) {
                ASSERT_EQ(ShownLine(r), ShownLine(1) + r - 1) << "row " << r;
              }
              shown.emplace_back(ShownLine(1), ShownLine(17));
            });
  const std::vector<std::pair<int, int>> expected = {{1, 17},  {18, 34}, {24, 40}, {8, 24}, {1, 17},
                                                     {24, 40}, {1, 17},  {2, 18},  {1, 17}};
  EXPECT_EQ(shown, expected);
}

TEST_F(HelpTest, KeysThatCannotMoveDoNothing) {
  struct Case {
    int lines;
    std::uint16_t key;
    int first;
  } cases[] = {
      {17, kKeyDown, 1},   {17, kKeyPageDown, 1}, {17, kKeyEnd, 1}, {40, kKeyUp, 1},
      {40, kKeyPageUp, 1}, {40, kKeyHome, 1},     {40, 'x', 1},     {0, kKeyDown, 0},
      {0, kKeyEnd, 0},     {3, kKeyPageDown, 1},
  };
  for (const Case& c : cases) {
    WriteNumberedHelp("T", c.lines);
    std::vector<int> firsts;
    RunViewer("T",
              {platform::InputEvent::Key(c.key),
               platform::InputEvent::Mouse(platform::kMousePressed, 1, 10, 10)},
              [&] { firsts.push_back(ShownLine(1)); });
    EXPECT_EQ(firsts, std::vector<int>(3, c.first)) << c.lines << " lines, key " << c.key;
  }
}

TEST_F(HelpTest, ViewerFillsTheScreenBetweenRows4And22AndLeavesItAsItWas) {
  WriteNumberedHelp("T", 3);
  FillScreen();
  screen_.SetStyle("n");
  const auto before = Cells();
  RunViewer("T", {}, [&] {
    EXPECT_EQ(console_.RowText(4), "\xC9" + std::string(78, '\xCD') + "\xBB");
    EXPECT_EQ(console_.RowText(22), "\xC8" + std::string(78, '\xCD') + "\xBC");
    EXPECT_EQ(console_.RowText(5).substr(0, 10), "\xBA Line 1  ");
    EXPECT_EQ(console_.RowText(9), "\xBA" + std::string(78, ' ') + "\xBA");
    EXPECT_EQ(screen_.WinDepth(), 1);
  });
  EXPECT_EQ(Cells(), before);
  EXPECT_EQ(screen_.WinDepth(), 0);
  EXPECT_EQ(screen_.CurrentStyle(), 1);
  EXPECT_EQ(screen_.SavedStyles(), 0u);
  EXPECT_FALSE(StackExists());
}

TEST_F(HelpTest, MarkupSwitchesStylesPerCellAndTakesNoCell) {
  // h on, "Hi", h off, " n ", u on, "un", h flips (no change under u), "x", u off, " ",
  // r on, "rv", r off, "." and then enough to pass 76 shown bytes.
  std::string line = "\x1eHi\x1e n \x1fun\x1ex\x1f \x10rv\x10.";
  line += std::string(80, 'z');
  line.resize(80);
  dir_.Write("AJUDA/T.HLP", line);
  RunViewer("T", {}, [&] {
    struct Cell {
      int column;
      char ch;
      int style;
    } cells[] = {{3, 'H', 0},  {4, 'i', 0},  {5, ' ', 1},  {6, 'n', 1},  {7, ' ', 1},
                 {8, 'u', 4},  {9, 'n', 4},  {10, 'x', 4}, {11, ' ', 1}, {12, 'r', 2},
                 {13, 'v', 2}, {14, '.', 1}, {15, 'z', 1}};
    for (const Cell& c : cells) {
      EXPECT_EQ(console_.ReadCell(5, c.column).ch, static_cast<unsigned char>(c.ch)) << c.column;
      EXPECT_EQ(console_.AttributeAt(5, c.column), kStyleAttribute[c.style]) << c.column;
    }
    // 80 bytes less 7 markup bytes leave 73, all shown: the text ends at column 75.
    EXPECT_EQ(console_.RowText(5).substr(75), std::string(4, ' ') + "\xBA");
    EXPECT_EQ(console_.ReadCell(5, 75).ch, 'z');
  });
}

// The help files shipped in data/root, untranslated and in every language: fixed-length lines of
// code page 850 text that the viewer shows as written. A line end or a UTF-8 character in a file
// would shift or garble every line after it; an unbalanced markup byte would change the style of
// the rest of the line; a key table whose descriptions do not start in one column reads badly.
TEST(ShippedHelp, EveryFileIsInTheViewersFormat) {
  const std::filesystem::path root = std::filesystem::path(ZC_SOURCE_DIR) / "data/root/AJUDA";
  // Letters and signs of Catalan, Spanish, Galician and Occitan in code page 850.
  const std::string letters =
      "\x85\xA0\x8A\x82\xA1\x8B\x95\xA2\xA3\x81\x87\xA4\xB7\xB5\xD4\x90\xD6\xD8\xE3\xE0\xE9\x9A"
      "\x80\xA5\xFA\xA8\xAD\xA7\xA6\xAE\xAF";
  std::map<std::string, std::set<std::string>> topics;  // language folder -> topics
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::filesystem::path relative = entry.path().lexically_relative(root);
    topics[relative.parent_path().string()].insert(relative.filename().string());
    if (entry.path().extension() != ".HLP") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    SCOPED_TRACE(relative.string());
    ASSERT_GT(bytes.size(), 0u);
    ASSERT_EQ(bytes.size() % 80, 0u) << "not whole lines of 80 bytes";
    int keyColumn = 0;     // where the descriptions of the key table start
    bool inTable = false;  // the line before was a key line or its continuation
    for (std::size_t start = 0; start < bytes.size(); start += 80) {
      const std::string line = bytes.substr(start, 80);
      const std::size_t number = start / 80 + 1;
      std::string shown;
      int toggles[3] = {0, 0, 0};
      for (char ch : line) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == kHelpHighlight || ch == kHelpUnderline || ch == kHelpReverse) {
          ++toggles[ch == kHelpHighlight ? 0 : ch == kHelpUnderline ? 1 : 2];
        } else {
          EXPECT_TRUE((byte >= 0x20 && byte < 0x7F) || letters.find(ch) != std::string::npos)
              << "line " << number << ": byte 0x" << std::hex << int{byte};
          shown += ch;
        }
      }
      EXPECT_TRUE(toggles[0] % 2 == 0 && toggles[1] % 2 == 0 && toggles[2] % 2 == 0)
          << "line " << number << ": a style left on";
      const std::size_t end = shown.find_last_not_of(' ');
      shown.resize(end == std::string::npos ? 0 : end + 1);
      EXPECT_LE(shown.size(), kHelpLineShown) << "line " << number << " is cut: " << shown;

      const bool keyLine = line.rfind(std::string("  ") + kHelpUnderline, 0) == 0;
      const bool continuation = inTable && shown.rfind("    ", 0) == 0;
      inTable = keyLine || continuation;
      if (!inTable) continue;
      const std::size_t gap = keyLine ? shown.find("  ", 2) : 0;
      const std::size_t column = shown.find_first_not_of(' ', gap);
      ASSERT_NE(column, std::string::npos) << "line " << number;
      if (keyColumn == 0) keyColumn = static_cast<int>(column);
      EXPECT_EQ(static_cast<int>(column), keyColumn) << "line " << number << " out of line";
    }
  }
  // Each language ships every topic of the untranslated help, and nothing else.
  const std::set<std::string> expected = {"ZCONCTAB.HLP", "ZQTOPIDX.HLP"};
  EXPECT_EQ(topics[""], expected);
  for (const char* language : {"SPA", "GLG", "OCI"}) {
    EXPECT_EQ(topics[language], expected) << language;
  }
}

TEST(HelpLine, ShowsAtMost76BytesOtherThanMarkup) {
  const std::string plain(80, 'a');
  auto segments = HelpLineSegments(plain);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].text, std::string(76, 'a'));

  segments = HelpLineSegments("\x1e" + std::string(79, 'b'));
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[1], (HelpSegment{"h", std::string(76, 'b')}));
}

TEST(HelpLine, LineCountRoundsHalvesToEven) {
  struct Case {
    std::int64_t size;
    std::int64_t lines;
  } cases[] = {{0, 0}, {39, 0}, {40, 0}, {41, 1}, {80, 1}, {120, 2}, {200, 2}, {280, 4}};
  for (const Case& c : cases) EXPECT_EQ(HelpLineCount(c.size, 80), c.lines) << c.size;
}

TEST_F(HelpTest, F1OpensTheGeneralHelpOnceAndNotFromItself) {
  WriteNumberedHelp("T", 40);
  dir_.Write("AJUDA/ZQTOPIDX.HLP", std::string("General") + std::string(73, ' '));
  std::vector<std::string> firstRows;
  // F1 in T opens the general help; F1 there does nothing; Esc closes it, Esc closes T.
  RunViewer("T",
            {platform::InputEvent::Key(kKeyPageDown), platform::InputEvent::Key(kKeyF1),
             platform::InputEvent::Key(kKeyF1)},
            [&] {
              firstRows.push_back(console_.RowText(5).substr(2, 7));
              EXPECT_LE(screen_.WinDepth(), 2);
            });
  const std::vector<std::string> expected = {"Line 1 ", "Line 18", "General", "General", "Line 18"};
  EXPECT_EQ(firstRows, expected);
  EXPECT_EQ(screen_.WinDepth(), 0);
}

TEST_F(HelpTest, MissingHelpFileGivesAnEmptyViewer) {
  RunViewer("NOWHERE", {platform::InputEvent::Key(kKeyDown)},
            [&] { EXPECT_EQ(console_.RowText(5), "\xBA" + std::string(78, ' ') + "\xBA"); });
  EXPECT_EQ(screen_.WinDepth(), 0);
}

TEST_F(HelpTest, WindowsSettingRunsTheLauncherAndWaits) {
  session_.PlatformTag = "WIN";
  const std::string script =
      dir_.Write("cmd.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  environment_.Set("COMSPEC", script);
  const auto before = Cells();
  screen_.ShowHelp("ZCONCTAB");
  EXPECT_EQ(dir_.Read("args.txt"), "/C|QLAUNCH|AJUDA\\ZCONCTAB.HTM|");
  EXPECT_EQ(Cells(), before);
  EXPECT_FALSE(console_.RanDry());
}

// A translation in AJUDA\<LanguageCode>\ comes first; without one the untranslated file shows,
// as in an installation that ships none.
TEST_F(HelpTest, ShowsTheTranslationOfTheSessionLanguageWhenThereIsOne) {
  auto line = [](std::string text) {
    text.resize(80, ' ');
    return text;
  };
  dir_.Write("AJUDA/T.HLP", line("Catala"));
  dir_.Write("AJUDA/SPA/T.HLP", line("Castellano"));
  dir_.Write("AJUDA/gLg/t.hlp", line("Galego"));  // copied from a case-blind file system
  dir_.Write("T.HLP", line("Outside"));
  struct Case {
    const char* language;
    const char* shown;
  } cases[] = {
      {"SPA", "Castellano"}, {"GLG", "Galego"},
      {"OCI", "Catala"},  // no Occitan translation installed
      {"CAT", "Catala"},     {"   ", "Catala"},
      {"..", "Catala"},  // never a folder outside AJUDA
  };
  for (const Case& c : cases) {
    session_.LanguageCode = c.language;
    std::string shown;
    RunViewer("T", {}, [&] { shown = console_.RowText(5).substr(2, 10); });
    EXPECT_EQ(shown, line(c.shown).substr(0, 10)) << "language \"" << c.language << '"';
  }
}

// NomMenu names a topic, never a path: nothing outside AJUDA shows, whatever it holds.
TEST_F(HelpTest, ATopicThatIsNotANameShowsNoFile) {
  std::string outside = "Outside";
  outside.resize(80, ' ');
  dir_.Write("outside.HLP", outside);
  dir_.Write("AJUDA/SPA/outside.HLP", outside);
  dir_.Write("AJUDA/ok.HLP", outside);
  for (const char* topic :
       {"..\\outside", "../outside", "SPA\\outside", "SPA/outside", "C:outside", "..", "a..b"}) {
    std::string shown = "unset";
    RunViewer(topic, {}, [&] { shown = console_.RowText(5).substr(2, 7); });
    EXPECT_EQ(shown, std::string(7, ' ')) << topic;
    EXPECT_EQ(screen_.WinDepth(), 0) << topic;
  }
  RunViewer("ok", {}, [&] { EXPECT_EQ(console_.RowText(5).substr(2, 7), "Outside"); });

  session_.PlatformTag = "WIN";
  const std::string script =
      dir_.Write("cmd.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  environment_.Set("COMSPEC", script);
  screen_.ShowHelp("..\\..\\outside");
  EXPECT_FALSE(std::filesystem::exists(dir_.Prefix() + "args.txt")) << "no launcher for a path";
}

TEST_F(HelpTest, WindowsSettingOpensTheTranslatedPageWhenThereIsOne) {
  session_.PlatformTag = "WIN";
  const std::string script =
      dir_.Write("cmd.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  environment_.Set("COMSPEC", script);
  dir_.Write("AJUDA/OCI/ZCONCTAB.HTM", "<html></html>");
  struct Case {
    const char* language;
    const char* page;
  } cases[] = {{"OCI", "AJUDA\\OCI\\ZCONCTAB.HTM"}, {"SPA", "AJUDA\\ZCONCTAB.HTM"}};
  for (const Case& c : cases) {
    session_.LanguageCode = c.language;
    screen_.ShowHelp("ZCONCTAB");
    EXPECT_EQ(dir_.Read("args.txt"), "/C|QLAUNCH|" + std::string(c.page) + "|") << c.language;
  }
}

TEST_F(HelpTest, WindowsSettingWithoutALauncherReturnsAtOnce) {
  session_.PlatformTag = "WIN";
  for (const char* comspec : {"", "/nonexistent/cmd"}) {
    environment_.Set("COMSPEC", comspec);
    screen_.ShowHelp("ZCONCTAB");
    EXPECT_FALSE(console_.RanDry()) << comspec;
    EXPECT_EQ(screen_.WinDepth(), 0) << comspec;
  }
}

}  // namespace
}  // namespace screen
