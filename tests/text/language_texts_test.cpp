#include "text/language_texts.h"

#include <gtest/gtest.h>

namespace text {
namespace {

TEST(LanguageTexts, PicksByTheSessionsCodeAndFallsBackToCatalan) {
  constexpr LanguageTexts kTexts = {"cat", "spa", "glg", "oci"};
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"CAT", "cat"},
      {"SPA", "spa"},
      {"GLG", "glg"},
      {"OCI", "oci"},
      // Codes come cut or padded to three characters; anything else reads as Catalan.
      {"   ", "cat"},
      {"", "cat"},
      {"spa", "cat"},
      {"SP ", "cat"},
  };
  for (const Case& c : cases) EXPECT_EQ(kTexts.In(c.code), c.expected) << "'" << c.code << "'";
}

}  // namespace
}  // namespace text
