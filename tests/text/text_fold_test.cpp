#include "text/text_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/cp850.h"

namespace text {
namespace {

constexpr std::int16_t kCapitalForm = 0;
constexpr std::int16_t kSearchForm = -1;

std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

// Characters of code page 850 with what each fold must give, written from the code page's
// own layout: the letters of Catalan, Spanish, Galician and Occitan, the ASCII that must
// stay, and symbols on both sides of the folded range.
struct CharCase {
  unsigned char byte;
  const char* shown;      // the character, in UTF-8
  unsigned char capital;  // the capital form
  unsigned char search;   // the search form
};

constexpr CharCase kChars[] = {
    {0x85, "à", 0xB7, 'A'},
    {0xB7, "À", 0xB7, 'A'},
    {0xA0, "á", 0xB5, 'A'},
    {0xB5, "Á", 0xB5, 'A'},
    {0x8A, "è", 0xD4, 'E'},
    {0xD4, "È", 0xD4, 'E'},
    {0x82, "é", 0x90, 'E'},
    {0x90, "É", 0x90, 'E'},
    {0xA1, "í", 0xD6, 'I'},
    {0xD6, "Í", 0xD6, 'I'},
    {0x8B, "ï", 0xD8, 'I'},
    {0xD8, "Ï", 0xD8, 'I'},
    {0x95, "ò", 0xE3, 'O'},
    {0xE3, "Ò", 0xE3, 'O'},
    {0xA2, "ó", 0xE0, 'O'},
    {0xE0, "Ó", 0xE0, 'O'},
    {0xA3, "ú", 0xE9, 'U'},
    {0xE9, "Ú", 0xE9, 'U'},
    {0x81, "ü", 0x9A, 'U'},
    {0x9A, "Ü", 0x9A, 'U'},
    {0x87, "ç", 0x80, 'C'},
    {0x80, "Ç", 0x80, 'C'},
    {0xA4, "ñ", 0xA5, 'N'},
    {0xA5, "Ñ", 0xA5, 'N'},
    // Accents met in names and borrowed words.
    {0x83, "â", 0xB6, 'A'},
    {0x88, "ê", 0xD2, 'E'},
    {0x93, "ô", 0xE2, 'O'},
    {0x94, "ö", 0x99, 'O'},
    {0xC6, "ã", 0xC7, 'A'},
    // Ordinal indicators read as their letters; letters without a capital in the code page.
    {0xA6, "ª", 0xA6, 'A'},
    {0xA7, "º", 0xA7, 'O'},
    {0xE1, "ß", 0xE1, 'S'},
    {0x98, "ÿ", 0x98, 'Y'},
    // ASCII letters.
    {'a', "a", 'A', 'A'},
    {'n', "n", 'N', 'N'},
    {'z', "z", 'Z', 'Z'},
    {'A', "A", 'A', 'A'},
    {'Z', "Z", 'Z', 'Z'},
    // Symbols inside the folded range: kept by the capital form, blanks in the search form.
    {'@', "@", '@', ' '},
    {'[', "[", '[', ' '},
    {'_', "_", '_', ' '},
    {'`', "`", '`', ' '},
    {'{', "{", '{', ' '},
    {'~', "~", '~', ' '},
    {0xA8, "¿", 0xA8, ' '},
    {0xAD, "¡", 0xAD, ' '},
    {0xAE, "«", 0xAE, ' '},
    {0xAF, "»", 0xAF, ' '},
    {0x9C, "£", 0x9C, ' '},
    {0xC4, "─", 0xC4, ' '},
    // Outside the folded range: digits, blank, punctuation, the middle dot of "l·l".
    {'0', "0", '0', '0'},
    {'9', "9", '9', '9'},
    {' ', " ", ' ', ' '},
    {'-', "-", '-', '-'},
    {'.', ".", '.', '.'},
    {',', ",", ',', ','},
    {'/', "/", '/', '/'},
    {'?', "?", '?', '?'},
    {0xFA, "·", 0xFA, 0xFA},
    {0xF8, "°", 0xF8, 0xF8},
    {0xEF, "´", 0xEF, 0xEF},
};

TEST(TextFold, FoldsCodePageCharacters) {
  for (const CharCase& c : kChars) {
    // The byte values above are the code page's; this guards the table itself.
    ASSERT_EQ(platform::Cp850ToUtf8(Byte(c.byte)), c.shown) << "byte 0x" << std::hex << +c.byte;
    EXPECT_EQ(TextFold(Byte(c.byte), kCapitalForm), Byte(c.capital)) << c.shown;
    EXPECT_EQ(TextFold(Byte(c.byte), kSearchForm), Byte(c.search)) << c.shown;
  }
}

// Promises that hold for every byte whatever the tables say.
TEST(TextFold, FormsAgreeOnEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const std::string capital = TextFold(Byte(b), kCapitalForm);
    const std::string search = TextFold(Byte(b), kSearchForm);
    if (b < kFoldFirst || b > kFoldLast) {
      EXPECT_EQ(capital, Byte(b)) << "byte 0x" << std::hex << b;
      EXPECT_EQ(search, Byte(b)) << "byte 0x" << std::hex << b;
      continue;
    }
    ASSERT_EQ(search.size(), 1u);
    EXPECT_TRUE(search[0] == ' ' || (search[0] >= 'A' && search[0] <= 'Z'))
        << "byte 0x" << std::hex << b << " searches as 0x"
        << +static_cast<unsigned char>(search[0]);
    // A capital is its own capital and searches like the letter it came from.
    EXPECT_EQ(TextFold(capital, kCapitalForm), capital) << "byte 0x" << std::hex << b;
    EXPECT_EQ(TextFold(capital, kSearchForm), search) << "byte 0x" << std::hex << b;
  }
}

TEST(TextFold, FoldsWholeTexts) {
  struct Case {
    std::int16_t mode;
    std::string text;  // code page 850
    std::string expected;
  };
  const auto cp850 = [](std::string_view utf8) { return platform::Utf8ToCp850(utf8); };
  const Case cases[] = {
      {kCapitalForm, "mar\x87", "MAR\x80"},      // març -> MARÇ
      {kCapitalForm, "g\x8Ar", "G\xD4R"},        // gèr -> GÈR
      {kCapitalForm, "15/3 2024", "15/3 2024"},  // digits, blanks, "/" unchanged
      {kCapitalForm, "\xD5", "\xD5"},
      {kSearchForm, "\xB7vila", "AVILA"},  // Àvila
      {kSearchForm, "avila", "AVILA"},
      {kSearchForm, "\xA5\xA4\x87", "NNC"},  // Ññç
      {kSearchForm, "-1", "-1"},
      {kSearchForm, "\x40\x9C", "  "},  // @ and £
      {kSearchForm, "\xD5", "E"},
      {kCapitalForm, "", ""},
      {kSearchForm, "", ""},
      {1, "a\x87", "A\x80"},  // only -1 selects the search form
      {kCapitalForm, cp850("col·lecció"), cp850("COL·LECCIÓ")},
      {kSearchForm, cp850("col·lecció"), cp850("COL·LECCIO")},
      {kCapitalForm, cp850("¿Año?"), cp850("¿AÑO?")},
      {kSearchForm, cp850("¿Año?"), " ANO?"},
      {kCapitalForm, cp850("Xuño, pingüí"), cp850("XUÑO, PINGÜÍ")},
      {kSearchForm, cp850("Xuño, pingüí"), "XUNO, PINGUI"},
      {kCapitalForm, cp850("Occitània òc"), cp850("OCCITÀNIA ÒC")},
      {kSearchForm, cp850("Occitània òc"), "OCCITANIA OC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextFold(c.text, c.mode), c.expected)
        << "mode " << c.mode << " text " << platform::Cp850ToUtf8(c.text);
  }
}

TEST(TextFold, FollowsTheProgramsFoldMode) {
  TextSettings settings;
  EXPECT_EQ(TextFold(settings, "\x85"), "\xB7");
  settings.FoldSearchMode = -1;
  EXPECT_EQ(TextFold(settings, "\x85"), "A");
}

}  // namespace
}  // namespace text
