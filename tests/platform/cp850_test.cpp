#include "platform/cp850.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>

#include "platform/environment.h"

namespace platform {
namespace {

// The box glyphs are the code page's line-drawing characters, by their Unicode names.
TEST(Cp850, BoxGlyphsDrawTheirLines) {
  struct Case {
    const char* what;
    char glyph;
    char32_t codePoint;
  };
  const Case cases[] = {
      {"single top left", kSingleBox.topLeft, 0x250C},
      {"single top right", kSingleBox.topRight, 0x2510},
      {"single bottom left", kSingleBox.bottomLeft, 0x2514},
      {"single bottom right", kSingleBox.bottomRight, 0x2518},
      {"single horizontal", kSingleBox.horizontal, 0x2500},
      {"single vertical", kSingleBox.vertical, 0x2502},
      {"single tee from the left", kSingleBox.teeLeft, 0x251C},
      {"single tee from the right", kSingleBox.teeRight, 0x2524},
      {"double top left", kDoubleBox.topLeft, 0x2554},
      {"double top right", kDoubleBox.topRight, 0x2557},
      {"double bottom left", kDoubleBox.bottomLeft, 0x255A},
      {"double bottom right", kDoubleBox.bottomRight, 0x255D},
      {"double horizontal", kDoubleBox.horizontal, 0x2550},
      {"double vertical", kDoubleBox.vertical, 0x2551},
      {"double tee from the left", kDoubleBox.teeLeft, 0x2560},
      {"double tee from the right", kDoubleBox.teeRight, 0x2563},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp850Glyph(static_cast<unsigned char>(c.glyph)), c.codePoint) << c.what;
  }
}

// What goes on to a library (a server's connection string) must not pass through code page 850,
// which has no euro sign; what the program shows does.
TEST(Environment, HostValuesGoOnUntouched) {
  ::setenv("ZC_TEST_PASSWORD", "clau\xE2\x82\xAC\xC3\xA7", 1);  // "clau€ç"
  const ProcessEnvironment process;
  EXPECT_EQ(process.GetHost("ZC_TEST_PASSWORD"), "clau\xE2\x82\xAC\xC3\xA7");
  EXPECT_EQ(process.Get("ZC_TEST_PASSWORD").substr(0, 4), "clau");
  EXPECT_EQ(process.Get("ZC_TEST_PASSWORD").back(), '\x87') << "ç in code page 850";
  ::unsetenv("ZC_TEST_PASSWORD");
  EXPECT_EQ(process.GetHost("ZC_TEST_PASSWORD"), "");
  MapEnvironment map;
  map.Set("KAVROOT",
          "/dades/Pla\x87"
          "a/");
  EXPECT_EQ(map.GetHost("KAVROOT"),
            "/dades/Pla\xC3\xA7"
            "a/");
}

TEST(Cp850, EveryByteMatchesIconv) {
  iconv_t cd = iconv_open("UTF-8", "IBM850");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[8] = {};
    char* inp = &in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1)) << b;
    const std::string expected(out, sizeof out - outLeft);
    EXPECT_EQ(Cp850ToUtf8(std::string(1, in)), expected) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(Cp850, RoundTripsEveryByteThroughUtf8) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp850(Cp850ToUtf8(byte)), byte) << b;
  }
}

TEST(Cp850, ControlBytesShowAsVisibleGlyphsAndReadBack) {
  for (int b = 1; b < 32; ++b) {
    const char32_t glyph = Cp850Glyph(static_cast<unsigned char>(b));
    EXPECT_GE(glyph, 0xA0u) << b;
    unsigned char back = 0;
    ASSERT_TRUE(CodePointToCp850(glyph, back)) << b;
    // The pilcrow and section sign are ordinary characters of the code page too, and read
    // back as those.
    if (b != 0x14 && b != 0x15) {
      EXPECT_EQ(back, b);
    }
  }
  EXPECT_EQ(Cp850Glyph(0x10), U'\u25BA');
  EXPECT_EQ(Cp850Glyph(0x11), U'\u25C4');
  EXPECT_EQ(Cp850Glyph(0x7F), U'\u2302');
  EXPECT_EQ(Cp850Glyph(0), U' ');
}

TEST(Cp850, UnmappableAndMalformedUtf8BecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp850("a\xe2\x82\xac"
                        "b"),
            "a?b");  // the euro sign is not in the table
  EXPECT_EQ(Utf8ToCp850("\xff\xc3"), "??");
  EXPECT_EQ(Utf8ToCp850("\xc3\xa7"), "\x87");  // ç
}

// Written as text in the source, held as the bytes the run-time conversion gives: letters of
// each of the four languages, the signs messages use and the frame lines.
TEST(Cp850, LiteralsConvertWhileCompilingToTheRunTimeBytes) {
  struct Case {
    std::string_view converted, utf8, bytes;
  };
  constexpr Case kCases[] = {
      {"Això és català: ç, l·l, ïü"_cp850, "Això és català: ç, l·l, ïü",
       "Aix\x95 \x82s catal\x85: \x87, l\xFAl, \x8B\x81"},
      {"¿Señal? ¡Sí! ÁÉÍÓÚÑ"_cp850, "¿Señal? ¡Sí! ÁÉÍÓÚÑ",
       "\xA8Se\xA4"
       "al? \xADS\xA1! \xB5\x90\xD6\xE0\xE9\xA5"},
      {"ESTACIÓN, DEMPUÈI, FICHÈR, PÒT"_cp850, "ESTACIÓN, DEMPUÈI, FICHÈR, PÒT",
       "ESTACI\xE0N, DEMPU\xD4I, FICH\xD4R, P\xE3T"},
      {"╔═╗║╚╝┌─┐│└┘ ░▒▓█"_cp850, "╔═╗║╚╝┌─┐│└┘ ░▒▓█",
       "\xC9\xCD\xBB\xBA\xC8\xBC\xDA\xC4\xBF\xB3\xC0\xD9 \xB0\xB1\xB2\xDB"},
      {"{F}\tplain ASCII\r\n"_cp850, "{F}\tplain ASCII\r\n", "{F}\tplain ASCII\r\n"},
      {""_cp850, "", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.converted, c.bytes) << c.utf8;
    EXPECT_EQ(Utf8ToCp850(c.utf8), c.bytes) << c.utf8;
    EXPECT_EQ(c.converted.data()[c.converted.size()], '\0') << "closed for C interfaces";
  }
}

}  // namespace
}  // namespace platform
